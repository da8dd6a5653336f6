#include "vrxctl/FieldCommands.h"

#include <charconv>
#include <optional>

#include "device/DeviceParams.h"
#include "platform/driver/MixFields.h"

namespace vrxctl {

namespace {

using namespace device;

constexpr int kNone = drv::kNoField;
constexpr std::uint8_t kVcMax = drv::kVcFieldMax;
using drv::kOutputs;
using drv::kStrips;
using drv::OutputFields;
using drv::StripFields;

long Same(std::uint32_t v) {
  return long(v);
}
long Volume(std::uint32_t v) {
  return MixVolume(v);
}
long PanLR(std::uint32_t v) {
  return MixPanLR(v);
}
long PanFB(std::uint32_t v) {
  return MixPanFB(v);
}
long Level(std::uint32_t v) {
  return static_cast<std::int8_t>(PairLeft(v));
}

// How a written value shows the field it was written for.
using FieldOf = long (*)(std::uint32_t);
FieldOf MixFieldOf(std::string_view field) {
  return field == "volume" ? Volume : field == "pan" ? PanLR : PanFB;
}

std::optional<long> Integer(std::string_view text) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [at, ec] = std::from_chars(text.data(), end, value);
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

std::uint32_t OnOff(std::string_view text) {
  if (text == "on" || text == "1") return 1;
  if (text == "off" || text == "0") return 0;
  throw UsageError("mute is on or off, not \"" + std::string(text) + "\"");
}

std::string Kept(std::string_view what, std::uint32_t wrote, std::uint32_t kept, FieldOf field) {
  if (wrote == kept) return {};
  return "the card kept " + std::to_string(field(kept)) + " for " + std::string(what) + ", not " +
         std::to_string(field(wrote));
}

std::string WriteParam(TVrx64& link, std::uint32_t param, std::uint32_t value,
                       std::string_view what, FieldOf field = Same) {
  link.SetParam(param, value);
  return Kept(what, value, link.GetParam(param), field);
}

// The mix fields share one packed value: only the named one changes.
std::optional<std::uint32_t> WithMixField(std::uint32_t mix, std::string_view field,
                                          std::string_view text, std::uint8_t volumeMax,
                                          std::uint8_t panMax) {
  if (field == "volume") {
    return WithMixVolume(mix, std::uint8_t(InRange(text, 0, volumeMax, "volume")));
  }
  if (field == "pan") return WithMixPanLR(mix, std::uint8_t(InRange(text, 0, panMax, "pan")));
  if (field == "pan-fb") {
    return WithMixPanFB(mix, std::uint8_t(InRange(text, 0, panMax, "pan-fb")));
  }
  return std::nullopt;
}

std::string Strip(TVrx64& link, std::string_view name, std::string_view field,
                  std::string_view text) {
  const StripFields* strip = nullptr;
  for (const StripFields& s : kStrips)
    if (s.name == name) strip = &s;
  if (strip == nullptr) {
    throw UsageError("no strip \"" + std::string(name) + "\" (midi, in2, wave or mod)");
  }
  const std::string what = std::string(name) + " " + std::string(field);
  if (auto mix =
          WithMixField(link.GetParam(strip->mix), field, text, strip->volumeMax, strip->panMax)) {
    return WriteParam(link, strip->mix, *mix, what, MixFieldOf(field));
  }
  const struct {
    std::string_view field;
    int param;
  } singles[] = {{"mute", strip->mute},
                 {"reverb", strip->reverb},
                 {"chorus", strip->chorus},
                 {"echo", strip->echo}};
  for (const auto& single : singles) {
    if (single.field != field) continue;
    if (single.param == kNone)
      throw UsageError("the " + std::string(name) + " strip has no " + std::string(field));
    const std::uint32_t value =
        field == "mute" ? OnOff(text) : std::uint32_t(InRange(text, 0, strip->sendMax, field));
    return WriteParam(link, std::uint32_t(single.param), value, what);
  }
  throw UsageError("no strip field \"" + std::string(field) +
                   "\" (volume, pan, pan-fb, mute, reverb, chorus or echo)");
}

std::string VoiceChannel(TVrx64& link, std::string_view number, std::string_view field,
                         std::string_view text) {
  if (link.VcCount == 0) throw UsageError("the card has no voice channels");
  const auto channel = std::uint16_t(InRange(number, 1, link.VcCount, "the voice channel") - 1);
  VcStateBlock block{};
  link.GetVcState(channel, block);
  const VcState s = DecodeVcState(block);
  const std::string what = "VC" + std::string(number) + " " + std::string(field);
  std::uint32_t item = 0, value = 0;
  FieldOf shown = Same;
  if (auto mix = WithMixField(PackMix(s.volume, s.panLR, s.panFB), field, text, kVcMax, kVcMax)) {
    item = vcMix;
    value = *mix;
    shown = MixFieldOf(field);
  } else if (field == "mute") {
    item = vcMute;
    value = OnOff(text);
  } else if (field == "reverb" || field == "chorus") {
    item = field == "reverb" ? vcReverbSend : vcChorusSend;
    value = std::uint32_t(InRange(text, 0, kVcMax, field));
  } else {
    throw UsageError("no voice-channel field \"" + std::string(field) +
                     "\" (volume, pan, pan-fb, mute, reverb or chorus)");
  }
  link.SetVcParam(channel, item, value);
  link.GetVcState(channel, block);
  const VcState now = DecodeVcState(block);
  const std::uint32_t kept = item == vcMix          ? PackMix(now.volume, now.panLR, now.panFB)
                             : item == vcMute       ? now.mute
                             : item == vcReverbSend ? now.reverb
                                                    : now.chorus;
  return Kept(what, value, kept, shown);
}

std::string Output(TVrx64& link, std::string_view number, std::string_view field,
                   std::string_view text) {
  const OutputFields& out = kOutputs[InRange(number, 1, 2, "the output") - 1];
  const std::string what = "out " + std::string(number) + " " + std::string(field);
  if (field == "mute") return WriteParam(link, out.mute, OnOff(text), what);
  if (field != "level")
    throw UsageError("no output field \"" + std::string(field) + "\" (level or mute)");
  // Both sides at the one level.
  const auto level = std::uint8_t(InRange(text, out.lowest, out.highest, "the level"));
  return WriteParam(link, out.level, LevelPair(level, level), what, Level);
}

}  // namespace

bool IsFieldCommand(std::string_view command) {
  return command == "strip" || command == "vc" || command == "out";
}

std::string RunFieldCommand(TVrx64& link, std::span<const std::string_view> w) {
  if (w.size() != 4) {
    throw UsageError(std::string(w[0]) + " takes " +
                     (w[0] == "strip" ? "NAME FIELD VALUE" : "N FIELD VALUE"));
  }
  if (w[0] == "strip") return Strip(link, w[1], w[2], w[3]);
  if (w[0] == "vc") return VoiceChannel(link, w[1], w[2], w[3]);
  return Output(link, w[1], w[2], w[3]);
}

}  // namespace vrxctl
