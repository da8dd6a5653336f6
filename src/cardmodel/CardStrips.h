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

// The output sliders' bottom: this level byte and below is silence.
inline constexpr int kOut1Floor = -86;
inline constexpr int kOut2Floor = -92;
inline constexpr int kOutputFloors[] = {kOut1Floor, kOut2Floor};

}  // namespace cardmodel
