// The card's device parameters, voice-channel items, notification kinds, and
// the encodings of their values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "cardmodel/MixFields.h"
#include "platform/driver/DriverProtocol.h"
#include "platform/driver/LittleEndian.h"

namespace device {

enum DeviceParam : std::uint32_t {
  dpRecordSource = 0,
  dpRecordLevel = 1,
  dpEq4GainLow = 2,
  dpEq4GainLowMid = 3,
  dpEq4GainHighMid = 4,
  dpEq4GainHigh = 5,
  dpEq4FreqLow = 6,
  dpEq4FreqLowMid = 7,
  dpEq4FreqHighMid = 8,
  dpEq4FreqHigh = 9,
  dpEq2GainLow = 10,
  dpEq2GainHigh = 11,
  dpEq2FreqLow = 12,
  dpEq2FreqHigh = 13,
  dpMidiReverbSend = 14,
  dpMidiChorusSend = 15,
  dpMidiMix = 16,
  dpIn2Mix = 17,
  dpIn2ReverbSend = 18,
  dpIn2ChorusSend = 19,
  dpIn2Mute = 22,
  dpIn2EchoSend = 23,
  dpEchoDelay = 24,
  dpEchoFeedback = 25,
  dpSpaceFeedback = 26,
  dpSpaceDelay = 27,
  dpSpace24 = 29,
  dpReverbLevel = 30,
  dpReverbProgram = 31,
  dpReverbTime = 32,
  dpReverbFeedback = 33,
  dpChorusLevel = 34,
  dpChorusProgram = 35,
  dpChorusDelay = 36,
  dpChorusFeedback = 37,
  dpChorusRate = 38,
  dpChorusDepth = 39,
  dpMidiPost = 40,
  dpWavePost = 41,
  dpModPost = 42,
  dpIn2Post = 43,
  dpEffectsPost = 44,
  dpConfig = 45,
  dpSoftClip = 46,
  dpSampleRate = 47,
  dpExtSync = 48,
  dpAutoSync = 49,
  dpMidiRouting = 50,
  dpLockedMode = 51,
  dpIn2Source = 52,
  dpOut1Level = 53,
  dpOut1Mute = 54,
  dpOut2Level = 55,
  dpOut2Mute = 56,
  dpWaveMix = 58,
  dpWaveReverbSend = 59,
  dpWaveChorusSend = 60,
  dpWaveMute = 61,
  dpWavePitch = 62,
  dpModMix = 63,
  dpModReverbSend = 64,
  dpModChorusSend = 65,
  dpModMute = 66,
  dpModPitch = 67,
};

constexpr std::uint32_t kDeviceParamCount = 68;
// dpLockedMode while a console runs on the card.
constexpr std::uint32_t kLockedByConsole = 2;

// The name of a parameter ("dpOut1Level"); empty for the unnamed numbers
// 20, 21, 28 and 57 and anything above 67.
std::string_view DeviceParamName(std::uint32_t param);
std::optional<std::uint32_t> DeviceParamByName(std::string_view name);

enum VcItem : std::uint32_t {
  vcMix = 0,
  vcMute = 1,
  vcReverbSend = 2,
  vcChorusSend = 3,
  vcPitch = 4,
};
constexpr std::uint32_t kVcItemCount = 5;
std::string_view VcItemName(std::uint32_t item);
std::optional<std::uint32_t> VcItemByName(std::string_view name);

// The console hears the card's notifications by the protocol's kinds.
using drv::NotifyKind;
using enum drv::NotifyKind;

using CardInfoRecord = std::array<std::uint8_t, drv::kCardInfoSize>;
using VcStateBlock = std::array<std::uint8_t, drv::kVcStateSize>;
// The fields of a voice-channel state block.
struct VcState {
  std::uint8_t volume;
  std::uint8_t panLR;
  std::uint8_t panFB;
  std::uint8_t mute;
  std::uint8_t reverb;
  std::uint8_t chorus;
  std::uint32_t pitch;
};
constexpr VcState DecodeVcState(const VcStateBlock& b) {
  using F = drv::VcStateFields;
  return {b[F::kVolume],
          b[F::kPanLR],
          b[F::kPanFB],
          b[F::kMute],
          b[F::kReverb],
          b[F::kChorus],
          le::Get32(&b[F::kPitch])};
}

// One item of a voice channel's state, as SetVcParam writes it.
constexpr std::uint32_t VcItemValue(const VcState& s, std::uint32_t item) {
  switch (item) {
    case vcMix:
      return static_cast<std::uint32_t>(s.volume) << 16 | s.panLR << 8 | s.panFB;
    case vcMute:
      return s.mute;
    case vcReverbSend:
      return s.reverb;
    case vcChorusSend:
      return s.chorus;
    default:
      return s.pitch;
  }
}

// dpConfig bits.
constexpr std::uint32_t kConfigEcho = 0x0004;
constexpr std::uint32_t kConfigEq4Band = 0x0008;
constexpr std::uint32_t kConfigEqOn = 0x0010;
constexpr std::uint32_t kConfigReverb = 0x0020;
constexpr std::uint32_t kConfigChorus = 0x0040;
constexpr std::uint32_t kConfigVSpace = 0x0080;
constexpr std::uint32_t kConfigWaveFx = 0x0100;
constexpr std::uint32_t kConfigModFx = 0x0200;

// Level pair: left byte in bits 8-15, right byte in bits 0-7.
constexpr std::uint32_t LevelPair(std::uint8_t left, std::uint8_t right) {
  return std::uint32_t{left} << 8 | right;
}
constexpr std::uint8_t PairLeft(std::uint32_t v) {
  return static_cast<std::uint8_t>(v >> 8);
}
constexpr std::uint8_t PairRight(std::uint32_t v) {
  return static_cast<std::uint8_t>(v);
}

// Output levels: a slider level less the output's offset, as a
// two's-complement byte.
constexpr int kOut1Offset = drv::kOutputOffsets[0];
constexpr int kOut2Offset = drv::kOutputOffsets[1];
constexpr std::uint8_t OutputLevelByte(int sliderLevel, int offset) {
  return static_cast<std::uint8_t>(sliderLevel - offset);
}
constexpr int OutputSliderLevel(std::uint8_t levelByte, int offset) {
  return static_cast<std::int8_t>(levelByte) + offset;
}

// Mix triple: volume bits 16-23, pan left/right bits 8-15, pan front/back 0-7.
constexpr std::uint32_t kPanCentre = 64;
constexpr std::uint8_t MixVolume(std::uint32_t v) {
  return static_cast<std::uint8_t>(v >> 16);
}
constexpr std::uint8_t MixPanLR(std::uint32_t v) {
  return static_cast<std::uint8_t>(v >> 8);
}
constexpr std::uint8_t MixPanFB(std::uint32_t v) {
  return static_cast<std::uint8_t>(v);
}
constexpr std::uint32_t PackMix(std::uint8_t volume, std::uint8_t panLR, std::uint8_t panFB) {
  return std::uint32_t{volume} << 16 | std::uint32_t{panLR} << 8 | panFB;
}
// Replace one field, keeping every other bit (bits 24-31 too).
constexpr std::uint32_t WithMixVolume(std::uint32_t v, std::uint8_t volume) {
  return (v & ~0x00FF0000u) | std::uint32_t{volume} << 16;
}
constexpr std::uint32_t WithMixPanLR(std::uint32_t v, std::uint8_t pan) {
  return (v & ~0x0000FF00u) | std::uint32_t{pan} << 8;
}
constexpr std::uint32_t WithMixPanFB(std::uint32_t v, std::uint8_t pan) {
  return (v & ~0x000000FFu) | pan;
}

// Equalizer gain: the code in both bytes of a 16-bit value.
constexpr std::uint32_t GainToParam(std::uint8_t code) {
  return std::uint32_t{code} * 257;
}

// The one real-to-integer rounding: nearest, halves to even.
std::int64_t RoundEven(long double value);

// The 40 pitch switch positions and the card's 16.16 pitch factor.
constexpr int kPitchPositions = drv::kPitchPositions;
constexpr int kPitchCentre = drv::kPitchCentre;
std::uint32_t SwitchValueToPitch(int position);
int PitchToSwitchValue(std::uint32_t pitch);

}  // namespace device
