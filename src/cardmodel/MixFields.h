// The fields a person moves on the card, as the console's controls show
// them: which parameter or voice-channel item holds each, which part of it,
// and the values it takes. Every tool that writes a field reads the packed
// value, changes its one part and writes it back, so that the other fields
// stay.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cardmodel/CardStrips.h"
#include "cardmodel/ParamNames.h"

namespace drv {

inline constexpr int kNoField = -1;

// A strip's parameters (kNoField: the strip has no such field) and the
// largest values the card takes for them.
struct StripFields {
  std::string_view name;
  std::uint32_t mix;
  int mute, reverb, chorus, echo;
  std::uint8_t volumeMax, panMax, sendMax;
};

constexpr StripFields Strip(std::string_view name, std::uint32_t mix, int mute, int reverb,
                            int chorus, int echo, cardmodel::SourceStrip strip) {
  const cardmodel::StripLimits& l = cardmodel::kSourceLimits[strip];
  return {name,
          mix,
          mute,
          reverb,
          chorus,
          echo,
          static_cast<std::uint8_t>(l.volumeMax),
          static_cast<std::uint8_t>(l.panMax),
          static_cast<std::uint8_t>(l.sendMax)};
}

inline constexpr StripFields kStrips[] = {
    Strip("midi", ParamNumber("dpMidiMix"), kNoField, int(ParamNumber("dpMidiReverbSend")),
          int(ParamNumber("dpMidiChorusSend")), kNoField, cardmodel::kMidiStrip),
    Strip("in2", ParamNumber("dpIn2Mix"), int(ParamNumber("dpIn2Mute")),
          int(ParamNumber("dpIn2ReverbSend")), int(ParamNumber("dpIn2ChorusSend")),
          int(ParamNumber("dpIn2EchoSend")), cardmodel::kIn2Strip),
    Strip("wave", ParamNumber("dpWaveMix"), int(ParamNumber("dpWaveMute")),
          int(ParamNumber("dpWaveReverbSend")), int(ParamNumber("dpWaveChorusSend")), kNoField,
          cardmodel::kWaveStrip),
    Strip("mod", ParamNumber("dpModMix"), int(ParamNumber("dpModMute")),
          int(ParamNumber("dpModReverbSend")), int(ParamNumber("dpModChorusSend")), kNoField,
          cardmodel::kModStrip),
};

// A voice channel's volume, pans and sends all go up to this.
inline constexpr std::uint8_t kVcFieldMax = cardmodel::kVoiceLimits.volumeMax;

// An output's level as the console shows it: its slider less the offset,
// from minus the offset up to the loudest the card takes; its balance beside
// it, both held in the one level pair.
struct OutputFields {
  std::uint32_t level, mute;
  long lowest, highest;
};
inline constexpr int kOutputOffsets[] = {-cardmodel::kOut1Floor, -cardmodel::kOut2Floor};
inline constexpr OutputFields kOutputs[] = {
    {ParamNumber("dpOut1Level"), ParamNumber("dpOut1Mute"), -kOutputOffsets[0], 20},
    {ParamNumber("dpOut2Level"), ParamNumber("dpOut2Mute"), -kOutputOffsets[1], 14}};

// The parts of a packed mix value: volume bits 16-23, pan left/right bits
// 8-15, pan front/back bits 0-7.
enum class MixPart : std::uint8_t { kVolume = 16, kPanLR = 8, kPanFB = 0 };

constexpr std::uint8_t MixPartOf(std::uint32_t mix, MixPart part) {
  return static_cast<std::uint8_t>(mix >> unsigned(part));
}
// Replaces one part, keeping every other bit.
constexpr std::uint32_t WithMixPart(std::uint32_t mix, MixPart part, std::uint8_t value) {
  const unsigned shift = unsigned(part);
  return (mix & ~(0xFFu << shift)) | std::uint32_t{value} << shift;
}

// A level pair (left byte in bits 8-15, right in 0-7, each a slider level
// less the offset) as the console's slider and balance switch show it.
inline constexpr int kBalancePositions = 24;  // 0 full left, 24 full right
inline constexpr int kBalanceCentre = 12;
struct Balance {
  long slider;  // 0 up to the offset plus the loudest level
  // Nullopt when both sides are at level 0: the pair then holds no balance.
  std::optional<int> position;
};
std::uint32_t LevelPairOf(long slider, int position, int offset);
Balance BalanceOf(std::uint32_t pair, int offset);

// The 40 pitch switch positions and the card's 16.16 pitch factor.
inline constexpr int kPitchPositions = 40;
inline constexpr int kPitchCentre = 20;
std::uint32_t PitchOfPosition(int position);
int PositionOfPitch(std::uint32_t pitch);

// One field by its place: a group (strip, vc or out), a member of it (a
// strip's name, a voice channel or output counted from 1) and the field.
struct FieldRef {
  enum class Shape : std::uint8_t { kWhole, kMix, kOutputLevel, kOutputBalance, kPitchPosition };
  std::optional<std::uint32_t> channel;  // a voice channel's item, else a parameter
  std::uint32_t slot;                    // the parameter or the item
  Shape shape;
  MixPart part;  // for kMix
  long lowest, highest;
  int offset;  // for kOutputLevel and kOutputBalance: the output's offset

  // The field as shown, from the value that holds it.
  long Shown(std::uint32_t value) const;
  // The value with the field at `shown` (within lowest..highest), the other
  // fields kept.
  std::uint32_t With(std::uint32_t value, long shown) const;
  // The shown value at `unit` of the way from lowest to highest, rounded to
  // the nearest; nullopt outside 0..1 (or not a number).
  std::optional<long> OfUnit(float unit) const;
};

// Nullopt when the card has no such field.
std::optional<FieldRef> FindField(std::string_view group, std::string_view member,
                                  std::string_view field, std::uint32_t vcCount);

// Every field of a card with `vcCount` voice channels, as group, member and
// field names.
void ForEachField(std::uint32_t vcCount,
                  const std::function<void(std::string_view group, const std::string& member,
                                           std::string_view field, const FieldRef&)>& visit);

// The same values as OSC addresses: "/vrx/param/NAME" for a parameter,
// "/vrx/GROUP/MEMBER/FIELD" for a field.
inline constexpr std::string_view kOscRoot = "/vrx/";
inline constexpr std::string_view kOscParamPrefix = "/vrx/param/";
std::string FieldAddress(std::string_view group, const std::string& member, std::string_view field);

// The codec's items by the short names of their controls, as vrxctl codec
// names them; over OSC "/vrx/codec/NAME", a space written as '_' (OSC
// addresses take no spaces).
inline constexpr std::array<const char*, 20> kCodecItemNames{
    "Master",     "MasterMute", "Wave Vol",   "DAC Mute",    "LineInVol",
    "LineInMute", "Aux1InVol",  "Aux1InMute", "Aux2InVol",   "Aux2InMute",
    "MonoInVol",  "MonoInMute", "Mon Vol",    "MonitorMute", "WaveInMux",
    "LoopInGain", "LineInGain", "Aux1InGain", "MicInGain",   "Mic Boost"};
inline constexpr std::string_view kOscCodecPrefix = "/vrx/codec/";
std::string CodecAddress(std::string_view itemName);
// The address space, one address a line with its argument and its values.
std::string DescribeOscAddresses();

}  // namespace drv
