/*
 * Binds MIDI controllers to card addresses: fields, codec controls and raw parameters.
 * ParseMidiMap reads a text map line by line, resolving each address with FindMidiTarget to a
 * MidiTarget with its value range, and FormatMidiMap writes a map back. MidiControl turns incoming
 * control-change and pitch-bend messages into target writes, but a binding writes only while it is
 * engaged. Bindings given at construction start engaged. Learned bindings, and bindings whose
 * value changed elsewhere, must first pick the value up: the controller must land on it or cross
 * it. Follow reads every target, notices outside changes and sends the controller its new
 * position.
 */
#include "card/MidiControl.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "card/CardFields.h"
#include "cardmodel/ParamNames.h"
#include "platform/mixer/Mixer.h"

namespace card {

namespace {

// Status bytes for channel 1; the low nibble carries the channel.
constexpr std::uint8_t kControlChange = 0xB0, kPitchBendStatus = 0xE0;
constexpr int kChannels = 16;

// Only text that is wholly a number parses: "", "12x", " 3" and "+3" fail, while "-5" parses for a
// signed type.
template <typename Number>
std::optional<Number> ParseWhole(std::string_view text) {
  Number value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  // Runs of spaces, tabs and carriage returns separate words, and leading or trailing runs give no
  // empty words.
  constexpr std::string_view kSpace = " \t\r";
  for (std::size_t at = line.find_first_not_of(kSpace); at != line.npos;
       at = line.find_first_not_of(kSpace, at)) {
    // With no separator after the word, npos is cut back to the line's end.
    const std::size_t end = std::min(line.find_first_of(kSpace, at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// Walks every field, including those of the card's voice channels, and keeps the first whose
// address matches; the target takes the field's own lowest and highest.
std::optional<MidiTarget> FieldTarget(const SimCard& card, std::string_view address) {
  std::optional<MidiTarget> found;
  drv::ForEachField(card.VcCount(), [&](std::string_view group, const std::string& member,
                                        std::string_view field, const drv::FieldRef& ref) {
    if (!found && drv::FieldAddress(group, member, field) == address) {
      found = MidiTarget{MidiTarget::Kind::kField, ref, {}, 0, ref.lowest, ref.highest};
    }
  });
  return found;
}

// Matches the address against the known codec item names. A mux is refused, and any other
// control's range is 0 to its maximum: 0xFFFF for volumes, 1 for switches.
std::optional<MidiTarget> CodecTarget(const SimCard& card, std::string_view address,
                                      std::string* why) {
  for (const char* name : drv::kCodecItemNames) {
    if (drv::CodecAddress(name) != address) continue;
    const CodecControl* control = card.Codec() ? card.Codec()->FindControl(name) : nullptr;
    // With no codec, or no control of that name, this falls through to the common "has no" reason.
    if (control == nullptr) break;
    if (control->record.dwControlType == mix::MIXERCONTROL_CONTROLTYPE_MUX) {
      *why = std::string(address) + " is a selector; a controller cannot move it";
      return std::nullopt;
    }
    return MidiTarget{
        MidiTarget::Kind::kCodec, {}, name, 0, 0, long(control->record.Bounds.dwMaximum)};
  }
  *why = "the card has no " + std::string(address);
  return std::nullopt;
}

std::optional<MidiTarget> ParamTarget(std::string_view name) {
  for (std::uint32_t param = 0; param < drv::kParamNames.size(); ++param) {
    if (!name.empty() && drv::kParamNames[param] == name) {
      // A parameter's range is the full 32-bit span, so a binding to it must give its own range.
      return MidiTarget{MidiTarget::Kind::kParam, {}, {}, param, 0, 0xFFFFFFFFL};
    }
  }
  return std::nullopt;
}

// Nullopt with the reason in `why` for a bad line; no binding for a blank one.
std::optional<std::optional<MidiBinding>> ParseLine(std::string_view line, const SimCard& card,
                                                    std::string* why) {
  // Text from '#' on is a comment. An outer nullopt is an error, and an empty inner optional is a
  // blank line.
  const std::vector<std::string_view> words = Words(line.substr(0, line.find('#')));
  if (words.empty()) return std::optional<MidiBinding>();
  if (words.size() != 3 && words.size() != 5) {
    *why = "a binding is CHANNEL CONTROLLER ADDRESS [LOW HIGH]";
    return std::nullopt;
  }
  const auto controller = ParseController(words[0], words[1], why);
  if (!controller) return std::nullopt;
  MidiBinding binding{controller->first, controller->second, std::string(words[2]), std::nullopt};
  const std::optional<MidiTarget> target = FindMidiTarget(card, binding.address, why);
  if (!target) return std::nullopt;
  if (words.size() == 3) {
    // Fields and codec controls have a range of their own, so three words are enough for them.
    if (target->kind != MidiTarget::Kind::kParam) return binding;
    *why = binding.address + " needs a range (LOW HIGH): a parameter has no range of its own";
    return std::nullopt;
  }
  const auto low = ParseWhole<long>(words[3]), high = ParseWhole<long>(words[4]);
  // Equal ends are refused; reversed ends are allowed and turn the controller's direction around.
  if (!low || !high || *low == *high) {
    *why = "the range is two different whole numbers, not " + std::string(words[3]) + " " +
           std::string(words[4]);
    return std::nullopt;
  }
  // Both ends must lie within the target's range, in either order.
  if (std::min(*low, *high) < target->lowest || std::max(*low, *high) > target->highest) {
    *why = binding.address + " is from " + std::to_string(target->lowest) + " to " +
           std::to_string(target->highest) + "; the range " + std::string(words[3]) + " " +
           std::string(words[4]) + " is beyond it";
    return std::nullopt;
  }
  binding.range = {*low, *high};
  return binding;
}

}  // namespace

std::optional<std::pair<std::uint8_t, int>> ParseController(std::string_view channel,
                                                            std::string_view controller,
                                                            std::string* why) {
  const auto channelNumber = ParseWhole<int>(channel);
  // Channels are written 1 to 16 and stored 0 to 15.
  if (!channelNumber || *channelNumber < 1 || *channelNumber > kChannels) {
    *why = "the channel is 1 to 16, not " + std::string(channel);
    return std::nullopt;
  }
  const auto number = controller == "pb" ? kPitchBend : ParseWhole<int>(controller);
  // Written as digits, any number from kPitchBend up is refused; only "pb" gives kPitchBend.
  if (!number || *number < 0 || (*number >= kPitchBend && controller != "pb")) {
    *why = "the controller is 0 to 127 or pb, not " + std::string(controller);
    return std::nullopt;
  }
  // For example, "1" "7" gives channel 0, controller 7.
  return std::pair(std::uint8_t(*channelNumber - 1), *number);
}

std::optional<MidiTarget> FindMidiTarget(const SimCard& card, std::string_view address,
                                         std::string* why) {
  // Codec addresses set their own reason; the other two kinds get a generic "no address" reason.
  if (address.starts_with(drv::kOscCodecPrefix)) return CodecTarget(card, address, why);
  std::optional<MidiTarget> target = address.starts_with(drv::kOscParamPrefix)
                                         ? ParamTarget(address.substr(drv::kOscParamPrefix.size()))
                                         : FieldTarget(card, address);
  if (!target) *why = "no address " + std::string(address) + " (vrxctl osc-info lists them)";
  return target;
}

long ReadTarget(const SimCard& card, const MidiTarget& target) {
  switch (target.kind) {
    case MidiTarget::Kind::kField:
      return ReadField(card, target.field);
    case MidiTarget::Kind::kCodec: {
      const CodecControl* control = card.Codec()->FindControl(target.codecItem);
      // The codec's first stored value: the first channel's, or a uniform control's only value.
      return control->values.empty() ? 0 : long(control->values.front());
    }
    case MidiTarget::Kind::kParam:
      return long(card.Param(target.param).value_or(0));
  }
  return 0;
}

void WriteTarget(SimCard& card, const MidiTarget& target, long value) {
  switch (target.kind) {
    case MidiTarget::Kind::kField:
      WriteField(card, target.field, value);
      return;
    case MidiTarget::Kind::kCodec: {
      const CodecControl* control = card.Codec()->FindControl(target.codecItem);
      // One value for every stored slot, so all channels move together; StoreValues then clamps it
      // and reports the change.
      const std::vector<mix::DWORD> values(control->values.size(), mix::DWORD(value));
      card.Codec()->StoreValues(control->record.dwControlID, values);
      return;
    }
    case MidiTarget::Kind::kParam:
      card.WriteParam(target.param, std::uint32_t(value));
      return;
  }
}

ParsedMidiMap ParseMidiMap(std::string_view text, std::string_view name, const SimCard& card) {
  ParsedMidiMap map;
  std::size_t number = 0;
  // Lines are numbered from 1, and a bad line adds "name:number: reason" while the other lines
  // still bind. A final newline adds no empty line, because the loop stops at the text's end.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    ++number;
    std::string why;
    if (auto line = ParseLine(text.substr(at, end - at), card, &why)) {
      if (*line) map.bindings.push_back(std::move(**line));
    } else {
      map.errors.push_back(std::string(name) + ":" + std::to_string(number) + ": " + why);
    }
    // Steps past the newline.
    at = end + 1;
  }
  return map;
}

std::string BindingLine(const MidiBinding& binding) {
  // Reverses ParseLine: the channel goes back to 1-based and pitch bend to "pb"; {0, 7, address,
  // {0, 100}} gives "1 7 address 0 100".
  std::string line =
      std::to_string(binding.channel + 1) + " " +
      (binding.controller == kPitchBend ? std::string("pb") : std::to_string(binding.controller)) +
      " " + binding.address;
  if (binding.range) {
    line +=
        " " + std::to_string(binding.range->first) + " " + std::to_string(binding.range->second);
  }
  return line;
}

std::string FormatMidiMap(const std::vector<MidiBinding>& bindings) {
  // The header lines start with '#', so ParseLine skips them when the map is read back.
  std::string text =
      "# MIDI controllers of vrxcardd: CHANNEL (1-16) CONTROLLER (0-127, or pb for pitch bend)\n"
      "# ADDRESS (vrxctl osc-info) [LOW HIGH: the part of its range the controller covers]\n";
  for (const MidiBinding& binding : bindings) text += BindingLine(binding) + "\n";
  return text;
}

std::vector<MidiBinding> DefaultMidiMap(const SimCard& card) {
  // Controllers 0 to 7 on channel 1 (stored as 0), each on a fixed fader address.
  const std::pair<int, std::string> faders[] = {
      {0, "/vrx/strip/wave/volume"}, {1, "/vrx/strip/mod/volume"}, {2, "/vrx/strip/midi/volume"},
      {3, "/vrx/strip/in2/volume"},  {4, "/vrx/vc/1/volume"},      {5, "/vrx/vc/2/volume"},
      {6, "/vrx/out/2/level"},       {7, "/vrx/out/1/level"},
  };
  std::vector<MidiBinding> bindings;
  for (const auto& [controller, address] : faders) {
    std::string why;
    const auto target = FindMidiTarget(card, address, &why);
    if (!target) continue;  // a card with fewer voice channels
    MidiBinding binding{0, controller, address, std::nullopt};
    // An output's top is above unity: the fader's top is unity, as on the console's default.
    if (address.starts_with("/vrx/out/")) binding.range = {target->lowest, 0};
    bindings.push_back(std::move(binding));
  }
  return bindings;
}

std::optional<ControlMove> ReadControlMove(std::span<const std::uint8_t> bytes) {
  // Only three-byte messages whose two data bytes are below 0x80 count.
  if (bytes.size() != 3 || (bytes[1] | bytes[2]) & 0x80) return std::nullopt;
  const auto channel = std::uint8_t(bytes[0] & 0x0F);
  switch (bytes[0] & 0xF0) {
    case kControlChange:
      return ControlMove{channel, bytes[1], bytes[2]};
    case kPitchBendStatus:
      // Pitch bend joins the two 7-bit bytes, high byte last: E0 00 40 gives position 0x40 << 7,
      // which is 8192.
      return ControlMove{channel, kPitchBend, bytes[2] << 7 | bytes[1]};
    default:
      return std::nullopt;
  }
}

std::array<std::uint8_t, 3> ControlMessage(const ControlMove& move) {
  if (move.controller == kPitchBend) {
    // Sends pitch bend as the low 7 bits, then the next 7 bits, matching ReadControlMove.
    return {std::uint8_t(kPitchBendStatus | move.channel), std::uint8_t(move.position & 0x7F),
            std::uint8_t(move.position >> 7 & 0x7F)};
  }
  return {std::uint8_t(kControlChange | move.channel), std::uint8_t(move.controller),
          std::uint8_t(move.position & 0x7F)};
}

bool TakesOver(std::optional<int> from, int to, int current) {
  if (to == current) return true;
  // The controller takes over when it lands on the current position, or when the old and new
  // positions lie on opposite sides of it. With no earlier position, only an exact landing counts.
  // For example, with current 50, 40 to 60 takes over but 40 to 45 does not.
  return from && (*from < current) != (to < current);
}

MidiControl::MidiControl(SimCard& card, const std::vector<MidiBinding>& bindings, Send send)
    : card_(card), send_(std::move(send)) {
  for (const MidiBinding& binding : bindings) {
    std::string why;
    // A binding whose address no longer resolves is dropped without an error.
    if (auto target = FindMidiTarget(card_, binding.address, &why)) Bind(binding, *target, true);
  }
  // Marks each starting value as already told, so no feedback goes out until a value changes or
  // TellAll runs.
  for (Bound& bound : bound_) bound.told = bound.written;
}

void MidiControl::Bind(const MidiBinding& binding, const MidiTarget& target, bool engaged) {
  Bound bound;
  bound.binding = binding;
  bound.target = target;
  bound.engaged = engaged;
  // written records the target's value at binding time; Follow compares later reads against it.
  bound.written = ReadTarget(card_, target);
  bound_.push_back(std::move(bound));
}

std::pair<long, long> MidiControl::Range(const Bound& bound) const {
  // The binding's own range if it has one, else the target's full range.
  return bound.binding.range.value_or(std::pair(bound.target.lowest, bound.target.highest));
}

long MidiControl::ValueAt(const Bound& bound, int position) const {
  const auto [low, high] = Range(bound);
  const double share = double(position) / PositionMax(bound.binding.controller);
  // Linear and rounded: if the controller's top position is 127, position 64 over a range of 0 to
  // 100 gives 64/127 × 100, about 50.4, so 50. A reversed range counts down from low.
  return low + std::lround(share * double(high - low));
}

int MidiControl::PositionOf(const Bound& bound, long value) const {
  const auto [low, high] = Range(bound);
  const int top = PositionMax(bound.binding.controller);
  const double share = double(value - low) / double(high - low);
  // Values outside the range show at the nearer end, position 0 or top.
  return int(std::clamp(std::lround(share * top), 0L, long(top)));
}

std::optional<MidiBinding> MidiControl::Receive(std::span<const std::uint8_t> bytes) {
  const std::optional<ControlMove> move = ReadControlMove(bytes);
  if (!move) return std::nullopt;
  // While learning, the next move of any controller binds it. An older binding of that controller
  // is removed, and the new one starts disengaged at the move's position, so it must pick the
  // value up.
  if (learning_) {
    MidiBinding binding{move->channel, move->controller, learning_->first, std::nullopt};
    ForgetController(move->channel, move->controller);
    Bind(binding, learning_->second, false);
    bound_.back().position = move->position;
    learning_.reset();
    return binding;
  }
  // Several addresses can share one controller; each of them moves.
  for (Bound& bound : bound_) {
    if (bound.binding.channel == move->channel && bound.binding.controller == move->controller) {
      Move(bound, move->position);
    }
  }
  return std::nullopt;
}

void MidiControl::Move(Bound& bound, int position) {
  // The previous position stays available to TakesOver.
  const std::optional<int> from = std::exchange(bound.position, position);
  if (!bound.engaged) {
    // Where the controller shows the value: a value between two positions
    // is met at the nearer one.
    const int current = PositionOf(bound, ReadTarget(card_, bound.target));
    bound.engaged = TakesOver(from, position, current);
    if (!bound.engaged) return;
  }
  WriteTarget(card_, bound.target, ValueAt(bound, position));
  // Reads back rather than storing the asked value, so a store that clamps or rounds is not
  // mistaken by Follow for an outside change.
  bound.written = ReadTarget(card_, bound.target);
}

void MidiControl::Follow() {
  for (Bound& bound : bound_) {
    const long value = ReadTarget(card_, bound.target);
    // A value changed elsewhere disengages the binding until the controller picks it up again.
    if (value != bound.written) bound.engaged = false;
    bound.written = value;
    // Feedback goes out only when the value differs from what the controller was last told.
    if (bound.told == value) continue;
    bound.told = value;
    send_(ControlMessage(
        {bound.binding.channel, bound.binding.controller, PositionOf(bound, value)}));
  }
}

void MidiControl::TellAll() {
  // Forgetting what was told makes Follow send every binding's position.
  for (Bound& bound : bound_) bound.told.reset();
  Follow();
}

bool MidiControl::Learn(const std::string& address, std::string* why) {
  auto target = FindMidiTarget(card_, address, why);
  if (!target) return false;
  // Parameters are refused, since a learned binding has no range and a parameter's own range is
  // the full 32-bit span.
  if (target->kind == MidiTarget::Kind::kParam) {
    *why = address + " needs a range: bind it in the map file with LOW HIGH";
    return false;
  }
  // Replaces any learn still pending; the controller that moves next is bound to this address.
  learning_.emplace(address, *target);
  return true;
}

std::size_t MidiControl::ForgetAddress(std::string_view address) {
  // Returns how many bindings were removed; a pending learn is untouched.
  return std::erase_if(bound_, [&](const Bound& b) { return b.binding.address == address; });
}

std::size_t MidiControl::ForgetController(std::uint8_t channel, int controller) {
  return std::erase_if(bound_, [&](const Bound& b) {
    return b.binding.channel == channel && b.binding.controller == controller;
  });
}

std::vector<MidiBinding> MidiControl::Bindings() const {
  std::vector<MidiBinding> bindings;
  // Bindings come in binding order, learned ones included, ready for FormatMidiMap.
  for (const Bound& bound : bound_) bindings.push_back(bound.binding);
  return bindings;
}

}  // namespace card
