/*
 * Implements vrxctl's strip, vc and out commands on the card link. The words are checked against a
 * command group and the card's members, then resolved through drv::FindField to a parameter slot,
 * plus a voice channel when there is one. The field is read through GetParam or a decoded
 * voice-channel state block, and written through SetParam or SetVcParam. Each bad word throws
 * UsageError naming the accepted choices. A write reads the field back and reports when the card
 * kept something else.
 */
#include "vrxctl/FieldCommands.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

#include "cardmodel/MixFields.h"
#include "device/DeviceParams.h"

namespace vrxctl {

namespace {

using namespace device;

// The fields each command takes, in vrxctl's words; the field table (the one
// OSC reads) says which member has which, and their ranges.
struct Group {
  std::string_view command;
  std::string_view noun;
  // Groups with fewer than seven fields leave the trailing entries as empty strings.
  std::array<std::string_view, 7> fields;
};
constexpr Group kGroups[] = {
    {"strip", "strip field", {"volume", "pan", "pan-fb", "mute", "reverb", "chorus", "echo"}},
    {"vc", "voice-channel field", {"volume", "pan", "pan-fb", "mute", "reverb", "chorus"}},
    {"out", "output field", {"level", "pan", "mute"}},
};

// The group's fields as "a, b or c".
std::string Listed(const Group& group) {
  // Counts the non-empty names, which come first in each group. For out the count is 3, giving
  // "level, pan or mute".
  const auto count = std::size_t(
      std::ranges::count_if(group.fields, [](std::string_view field) { return !field.empty(); }));
  std::string text(group.fields[0]);
  for (std::size_t i = 1; i < count; ++i) {
    text += (i + 1 == count ? " or " : ", ") + std::string(group.fields[i]);
  }
  return text;
}

const Group* GroupOf(std::string_view command) {
  for (const Group& group : kGroups)
    if (group.command == command) return &group;
  return nullptr;
}

// The table's name for a field where vrxctl's word differs.
std::string_view TableField(std::string_view word) {
  return word == "pan-fb" ? "fb" : word;
}

std::optional<long> Integer(std::string_view text) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
  // Rejects empty text, trailing characters and values beyond long. "-6" parses, but from_chars
  // refuses a leading '+'.
  if (text.empty() || ec != std::errc{} || at != end) return std::nullopt;
  return value;
}

long InRange(std::string_view text, long min, long max, std::string_view what) {
  const std::optional<long> value = Integer(text);
  if (!value || *value < min || *value > max) {
    throw UsageError(std::string(what) + " must be from " + std::to_string(min) + " to " +
                     std::to_string(max) + ", not \"" + std::string(text) + "\"");
  }
  return *value;
}

long OnOff(std::string_view text) {
  if (text == "on" || text == "1") return 1;
  if (text == "off" || text == "0") return 0;
  throw UsageError("mute is on or off, not \"" + std::string(text) + "\"");
}

// A member the card lacks, named in the command's terms.
void CheckMember(TVrx64& link, std::string_view command, std::string_view member) {
  if (command == "strip") {
    const bool known =
        std::any_of(std::begin(drv::kStrips), std::end(drv::kStrips),
                    [member](const drv::StripFields& s) { return s.name == member; });
    if (!known)
      throw UsageError("no strip \"" + std::string(member) + "\" (midi, in2, wave or mod)");
  } else if (command == "vc") {
    if (link.VcCount == 0) throw UsageError("the card has no voice channels");
    // Voice channels are numbered from 1 up to the card's VcCount.
    InRange(member, 1, link.VcCount, "the voice channel");
  } else {
    // Outputs are numbered from 1 to the count of drv::kOutputs entries.
    InRange(member, 1, long(std::size(drv::kOutputs)), "the output");
  }
}

drv::FieldRef FieldOf(TVrx64& link, const Group& group, std::string_view member,
                      std::string_view field) {
  CheckMember(link, group.command, member);
  // An empty field would match the empty padding entries of the group, so it is refused before the
  // search.
  if (field.empty() ||
      std::find(group.fields.begin(), group.fields.end(), field) == group.fields.end()) {
    throw UsageError("no " + std::string(group.noun) + " \"" + std::string(field) + "\" (" +
                     Listed(group) + ")");
  }
  // The member and field have been checked, so a missing ref means the strip lacks that field.
  // "pan-fb" is looked up as "fb".
  const auto ref = drv::FindField(group.command, member, TableField(field), link.VcCount);
  // Only strips lack some of their group's fields.
  if (!ref) throw UsageError("the " + std::string(member) + " strip has no " + std::string(field));
  return *ref;
}

std::uint32_t Read(TVrx64& link, const drv::FieldRef& ref) {
  // Without a channel the slot is a plain parameter. Otherwise the channel's whole state block is
  // fetched and decoded, and the slot picks the item from it.
  if (!ref.channel) return link.GetParam(ref.slot);
  VcStateBlock block{};
  link.GetVcState(std::uint16_t(*ref.channel), block);
  return VcItemValue(DecodeVcState(block), ref.slot);
}

void Write(TVrx64& link, const drv::FieldRef& ref, std::uint32_t value) {
  if (ref.channel) {
    link.SetVcParam(std::uint16_t(*ref.channel), ref.slot, value);
  } else {
    link.SetParam(ref.slot, value);
  }
}

// The field as a message names it: "wave volume", "VC2 pan", "out 1 level".
std::string What(std::span<const std::string_view> w) {
  // For the words vc, 2, pan this gives "VC2 pan"; for out, 1, level it gives "out 1 level".
  const std::string prefix = w[0] == "vc" ? "VC" : w[0] == "out" ? "out " : "";
  return prefix + std::string(w[1]) + " " + std::string(w[2]);
}

}  // namespace

bool IsFieldCommand(std::string_view command) {
  return GroupOf(command) != nullptr;
}

namespace {

void CheckShape(std::span<const std::string_view> w, std::size_t count) {
  if (w.size() != count) {
    throw UsageError(std::string(w[0]) + " takes " +
                     (w[0] == "strip" ? "NAME FIELD [VALUE]" : "N FIELD [VALUE]"));
  }
}

}  // namespace

std::string ReadFieldCommand(TVrx64& link, std::span<const std::string_view> w) {
  CheckShape(w, 3);
  const drv::FieldRef ref = FieldOf(link, *GroupOf(w[0]), w[1], w[2]);
  const long shown = ref.Shown(Read(link, ref));
  // Mute prints as on or off; every other field prints as the number the console shows.
  if (w[2] == "mute") return shown != 0 ? "on" : "off";
  return std::to_string(shown);
}

std::string RunFieldCommand(TVrx64& link, std::span<const std::string_view> w) {
  CheckShape(w, 4);
  const drv::FieldRef ref = FieldOf(link, *GroupOf(w[0]), w[1], w[2]);
  const long shown =
      w[2] == "mute" ? OnOff(w[3])
                     : InRange(w[3], ref.lowest, ref.highest, w[2] == "level" ? "the level" : w[2]);
  // Read-modify-write: the value's other fields stay as they are.
  const std::uint32_t wrote = ref.With(Read(link, ref), shown);
  Write(link, ref, wrote);
  // The read-back compares packed values, so any field the card changed is caught. The message
  // shows the kept value in console terms.
  const std::uint32_t kept = Read(link, ref);
  if (kept == wrote) return {};
  return "the card kept " + std::to_string(ref.Shown(kept)) + " for " + What(w) + ", not " +
         std::to_string(shown);
}

}  // namespace vrxctl
