#include "card/CardParams.h"

#include <algorithm>
#include <array>

#include "cardmodel/CardStrips.h"
#include "platform/driver/LittleEndian.h"

namespace card {

namespace {

enum class Rule {
  kClamp,        // 0..a, larger values clamp to a
  kRange,        // a..b, others ignored
  kAnyByte,      // 0..255, others ignored
  kPlainPair,    // two level bytes (bits 8-15 left, 0-7 right), each 0..a
  kOffsetPair,   // two signed level bytes, each clamped to -a..+b
  kMix,          // volume 0..a (bits 16-23), pan L/R 0..b, pan F/B 0..c; bits 24-31 kept
  kGain,         // gain code 0..127 in the low byte, kept as code * 257
  kWord,         // a 16-bit word of flags; bits 16-31 dropped
  kPitch,        // 16.16 factor clamped to 0x4000..0x3FFFF
  kPeak,         // read-only peak register
  kSampleRate,   // 32000, 44100 or 48000
  kMidiRouting,  // 1 "Dream", 2 "CoDec", 3 "off"; only 3 without MIDI routing
  kIn2Source,    // 1 codec, 2 analog, 3 coaxial, 4 optical; 3 and 4 need digital inputs
  kClock,        // the card's own clock logic
};

struct ParamRule {
  Rule rule;
  std::uint32_t a = 0, b = 0, c = 0;
  std::uint32_t powerOn = 0;
};

constexpr std::uint32_t Mix(std::uint32_t volume) {
  return volume << 16 | 64 << 8 | 64;
}

// A mix's volume, pan left/right and pan front/back maxima.
constexpr ParamRule MixRule(const cardmodel::StripLimits& l) {
  return {Rule::kMix, l.volumeMax, l.panMax, l.panMax, Mix(100)};
}
constexpr const cardmodel::StripLimits& kMidiLimits =
    cardmodel::kSourceLimits[cardmodel::kMidiStrip];
constexpr const cardmodel::StripLimits& kIn2Limits = cardmodel::kSourceLimits[cardmodel::kIn2Strip];

constexpr ParamRule kRestMix128 = MixRule(cardmodel::kVoiceLimits);
constexpr ParamRule kGainRest{Rule::kGain, 0, 0, 0, 64 * 257};
constexpr ParamRule kSwitch{Rule::kRange, 0, 1, 0, 0};
constexpr ParamRule kSend127{Rule::kClamp, kMidiLimits.sendMax, 0, 0, 0};
constexpr ParamRule kSend128{Rule::kClamp, cardmodel::kVoiceLimits.sendMax, 0, 0, 0};
constexpr ParamRule kPeak{Rule::kPeak};
constexpr ParamRule kPitchRest{Rule::kPitch, 0, 0, 0, 0x10000};

constexpr ParamRule Knob(std::uint32_t rest) {
  return {Rule::kClamp, cardmodel::kKnobMax, 0, 0, rest};
}
constexpr ParamRule OutputLevel(const cardmodel::OutputLimits& l) {
  return {Rule::kOffsetPair, static_cast<std::uint32_t>(-l.floor),
          static_cast<std::uint32_t>(l.top), 0, 0};
}
constexpr ParamRule Program(std::uint32_t rest) {
  return {Rule::kRange, 0, 7, 0, rest};
}

constexpr std::array<ParamRule, kParamCount> kRules{{
    kSwitch,                                                       // 0 record source
    {Rule::kPlainPair, cardmodel::kRecordLevelMax, 0, 0, 0x6464},  // 1 record level
    kGainRest,
    kGainRest,
    kGainRest,
    kGainRest,  // 2-5 4-band gains
    Knob(16),
    Knob(40),
    Knob(80),
    Knob(110),  // 6-9 4-band frequencies
    kGainRest,
    kGainRest,  // 10, 11 2-band gains
    Knob(30),
    Knob(100),  // 12, 13 2-band frequencies
    kSend127,
    kSend127,              // 14, 15 MIDI sends
    MixRule(kMidiLimits),  // 16 MIDI mix
    MixRule(kIn2Limits),   // 17 IN2 mix
    kSend127,
    kSend127,  // 18, 19 IN2 sends
    kPeak,
    kPeak,     // 20, 21
    kSwitch,   // 22 IN2 mute
    kSend127,  // 23 IN2 echo send
    Knob(64),
    Knob(32),
    Knob(32),
    Knob(64),  // 24-27 echo and VSpace
    kPeak,     // 28
    kSwitch,   // 29 VSpace 2/4
    Knob(64),
    Program(3),
    Knob(64),
    Knob(32),  // 30-33 reverb
    Knob(64),
    Program(0),
    Knob(64),
    Knob(32),
    Knob(32),
    Knob(64),  // 34-39 chorus
    kSwitch,
    kSwitch,
    kSwitch,
    kSwitch,
    kSwitch,                                   // 40-44 post switches
    {Rule::kWord, 0, 0, 0, 0},                 // 45 configuration: effects off
    {Rule::kRange, 1, 2, 0, 2},                // 46 soft clipping off
    {Rule::kSampleRate, 0, 0, 0, 44100},       // 47
    {Rule::kClock},                            // 48 external sync
    {Rule::kRange, 1, 2, 0, 1},                // 49 automatic sync off
    {Rule::kMidiRouting},                      // 50
    {Rule::kAnyByte, 0, 0, 0, 2},              // 51 locked mode
    {Rule::kIn2Source, 0, 0, 0, 2},            // 52 analog
    OutputLevel(cardmodel::kOutputLimits[0]),  // 53 output 1 at rest
    kSwitch,                                   // 54
    OutputLevel(cardmodel::kOutputLimits[1]),  // 55 output 2 at rest
    kSwitch,                                   // 56
    kPeak,                                     // 57
    kRestMix128,
    kSend128,
    kSend128,
    kSwitch,
    kPitchRest,  // 58-62 Wave
    kRestMix128,
    kSend128,
    kSend128,
    kSwitch,
    kPitchRest,  // 63-67 MOD
}};

constexpr std::array<ParamRule, kVcItemCount> kVcRules{{
    MixRule(cardmodel::kVoiceLimits),
    kSwitch,
    kSend128,
    kSend128,
    kPitchRest,
}};

std::uint32_t Byte(std::uint32_t v, int shift) {
  return v >> shift & 0xFF;
}

std::uint32_t ClampOffsetByte(std::uint32_t raw, std::uint32_t below, std::uint32_t above) {
  int level = static_cast<std::int8_t>(static_cast<std::uint8_t>(raw));
  level = std::clamp(level, -static_cast<int>(below), static_cast<int>(above));
  return static_cast<std::uint8_t>(level);
}

std::optional<std::uint32_t> Apply(const ParamRule& r, std::uint32_t v, const CardCaps& caps) {
  switch (r.rule) {
    case Rule::kClamp:
      return std::min(v, r.a);
    case Rule::kRange:
      if (v < r.a || v > r.b) return std::nullopt;
      return v;
    case Rule::kAnyByte:
      if (v > 0xFF) return std::nullopt;
      return v;
    case Rule::kPlainPair:
      return std::min(Byte(v, 8), r.a) << 8 | std::min(Byte(v, 0), r.a);
    case Rule::kOffsetPair:
      return ClampOffsetByte(Byte(v, 8), r.a, r.b) << 8 | ClampOffsetByte(Byte(v, 0), r.a, r.b);
    case Rule::kMix:
      return (v & 0xFF000000) | std::min(Byte(v, 16), r.a) << 16 | std::min(Byte(v, 8), r.b) << 8 |
             std::min(Byte(v, 0), r.c);
    case Rule::kGain:
      return std::min(Byte(v, 0), 127u) * 257;
    case Rule::kWord:
      return v & 0xFFFF;
    case Rule::kPitch:
      return std::clamp<std::uint32_t>(v, 0x4000, 0x3FFFF);
    case Rule::kSampleRate:
      if (v != 32000 && v != 44100 && v != 48000) return std::nullopt;
      return v;
    case Rule::kMidiRouting:
      if (v < 1 || v > 3 || (!caps.midiRouting && v != 3)) return std::nullopt;
      return v;
    case Rule::kIn2Source:
      if (v < 1 || v > 4 || (!caps.digitalIn && v > 2)) return std::nullopt;
      return v;
    case Rule::kPeak:
    case Rule::kClock:
      break;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> AcceptParam(std::uint32_t param, std::uint32_t value,
                                         const CardCaps& caps) {
  if (param >= kParamCount) return std::nullopt;
  return Apply(kRules[param], value, caps);
}

std::uint32_t PowerOnValue(std::uint32_t param, const CardCaps& caps) {
  if (param == kMidiRouting) return caps.midiRouting ? 1 : 3;
  return param < kParamCount ? kRules[param].powerOn : 0;
}

bool IsPeakParam(std::uint32_t param) {
  return param < kParamCount && kRules[param].rule == Rule::kPeak;
}

std::optional<std::uint32_t> AcceptVcItem(std::uint32_t item, std::uint32_t value) {
  if (item >= kVcItemCount) return std::nullopt;
  auto accepted = Apply(kVcRules[item], value, CardCaps{});
  // A voice channel's mix has no bits above the volume.
  if (accepted && item == 0) *accepted &= 0x00FFFFFF;
  return accepted;
}

std::uint32_t PowerOnVcItem(std::uint32_t item) {
  return item < kVcItemCount ? kVcRules[item].powerOn : 0;
}

void FillRecordParams(std::span<const std::uint32_t, kParamCount> params,
                      std::span<std::uint8_t, drv::kCardInfoSize> record) {
  for (const drv::RecordField& f : drv::RecordFields()) {
    le::Put(record.subspan(f.offset, f.width), params[f.param] >> f.shift);
  }
}

void FillVcState(std::span<const std::uint32_t, kVcItemCount> items,
                 std::span<std::uint8_t, drv::kVcStateSize> block) {
  using F = drv::VcStateFields;
  std::fill(block.begin(), block.end(), 0);
  block[F::kVolume] = static_cast<std::uint8_t>(items[0] >> 16);
  block[F::kPanLR] = static_cast<std::uint8_t>(items[0] >> 8);
  block[F::kPanFB] = static_cast<std::uint8_t>(items[0]);
  block[F::kMute] = static_cast<std::uint8_t>(items[1]);
  block[F::kReverb] = static_cast<std::uint8_t>(items[2]);
  block[F::kChorus] = static_cast<std::uint8_t>(items[3]);
  le::Put32(&block[F::kPitch], items[4]);
}

}  // namespace card
