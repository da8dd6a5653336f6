// The card's strips and the largest values it takes for each, and the
// outputs' floors: the one place that states them.
#pragma once

#include <cstdint>

namespace cardmodel {

// The top of a strip's fader, pans and sends.
struct StripLimits {
  std::uint32_t volumeMax, panMax, sendMax;
};

// The source strips, in the order the packed-field tables list them.
enum SourceStrip { kMidiStrip, kIn2Strip, kWaveStrip, kModStrip, kSourceStripCount };

// A voice channel's volume, pans and sends all go up to 128; Wave and MOD are
// voice-channel-like, MIDI and IN2 stop at 127.
inline constexpr StripLimits kVoiceLimits{128, 128, 128};
inline constexpr StripLimits kSourceLimits[kSourceStripCount] = {
    {127, 127, 127},  // MIDI
    {128, 127, 127},  // IN2
    kVoiceLimits,     // Wave
    kVoiceLimits,     // MOD
};

// The record strip's two level bytes each go up to this.
inline constexpr std::uint32_t kRecordLevelMax = 128;
// Every knob of the effects and the equalizer's frequencies goes up to this.
inline constexpr std::uint32_t kKnobMax = 127;

// An output's signed level bytes: at its floor and below is silence, and it
// goes up to its top; the slider spans the two.
struct OutputLimits {
  int floor, top;
  constexpr int Span() const { return top - floor; }
};
inline constexpr OutputLimits kOutputLimits[] = {{-86, 20}, {-92, 14}};
inline constexpr int kOut1Floor = kOutputLimits[0].floor;
inline constexpr int kOut2Floor = kOutputLimits[1].floor;
inline constexpr int kOutputFloors[] = {kOut1Floor, kOut2Floor};

}  // namespace cardmodel
