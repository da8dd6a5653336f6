// The names of the card's device parameters, by number, as every tool shows
// them; empty for the unnamed numbers (the peak registers).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace drv {

inline constexpr std::uint32_t kParamNameCount = 68;

inline constexpr std::array<std::string_view, kParamNameCount> kParamNames{
    "dpRecordSource",
    "dpRecordLevel",
    "dpEq4GainLow",
    "dpEq4GainLowMid",
    "dpEq4GainHighMid",
    "dpEq4GainHigh",
    "dpEq4FreqLow",
    "dpEq4FreqLowMid",
    "dpEq4FreqHighMid",
    "dpEq4FreqHigh",
    "dpEq2GainLow",
    "dpEq2GainHigh",
    "dpEq2FreqLow",
    "dpEq2FreqHigh",
    "dpMidiReverbSend",
    "dpMidiChorusSend",
    "dpMidiMix",
    "dpIn2Mix",
    "dpIn2ReverbSend",
    "dpIn2ChorusSend",
    "",
    "",
    "dpIn2Mute",
    "dpIn2EchoSend",
    "dpEchoDelay",
    "dpEchoFeedback",
    "dpSpaceFeedback",
    "dpSpaceDelay",
    "",
    "dpSpace24",
    "dpReverbLevel",
    "dpReverbProgram",
    "dpReverbTime",
    "dpReverbFeedback",
    "dpChorusLevel",
    "dpChorusProgram",
    "dpChorusDelay",
    "dpChorusFeedback",
    "dpChorusRate",
    "dpChorusDepth",
    "dpMidiPost",
    "dpWavePost",
    "dpModPost",
    "dpIn2Post",
    "dpEffectsPost",
    "dpConfig",
    "dpSoftClip",
    "dpSampleRate",
    "dpExtSync",
    "dpAutoSync",
    "dpMidiRouting",
    "dpLockedMode",
    "dpIn2Source",
    "dpOut1Level",
    "dpOut1Mute",
    "dpOut2Level",
    "dpOut2Mute",
    "",
    "dpWaveMix",
    "dpWaveReverbSend",
    "dpWaveChorusSend",
    "dpWaveMute",
    "dpWavePitch",
    "dpModMix",
    "dpModReverbSend",
    "dpModChorusSend",
    "dpModMute",
    "dpModPitch",
};

// A parameter's number by its name, at compile time: a misspelt name does not
// build.
consteval std::uint32_t ParamNumber(std::string_view name) {
  for (std::uint32_t i = 0; i < kParamNames.size(); ++i)
    if (kParamNames[i] == name) return i;
  throw "no such parameter";
}

// The effects' programs (dpReverbProgram, dpChorusProgram) by number, as
// every tool names them.
inline constexpr std::array<std::string_view, 8> kReverbProgramNames{
    "Room 1", "Room 2", "Room 3", "Hall 1", "Hall 2", "Plate", "Delay", "Pan Delay"};
inline constexpr std::array<std::string_view, 8> kChorusProgramNames{
    "Chorus 1", "Chorus 2", "Chorus 3",    "Chorus 4",
    "Feedback", "Flanger",  "Short Delay", "Feedb. Delay"};

}  // namespace drv
