// Levels the engine measures while it runs, gathered until taken.
#pragma once

#include <array>
#include <cmath>

#include "engine/Settings.h"

namespace engine {

// Where the engine measures: each strip after its fader and mute, and the
// outputs before the clip stage.
enum MeterPoint : int { kMeterOut1 = kStripCount, kMeterOut2, kMeterRec };
constexpr int kMeterPointCount = kMeterRec + 1;

struct ChannelLevel {
  float peak = 0;         // largest magnitude
  double sumSquares = 0;  // over Meters::frames
};

struct Meters {
  std::array<std::array<ChannelLevel, 2>, kMeterPointCount> levels{};
  long frames = 0;
  bool outputClip = false;  // Out1 or Out2 at or above full scale before the clip stage
  bool inputClip = false;   // the IN2 input above full scale

  float Peak(int point, int channel) const { return levels[point][channel].peak; }
  float Rms(int point, int channel) const {
    return frames == 0 ? 0.0f
                       : static_cast<float>(std::sqrt(levels[point][channel].sumSquares / frames));
  }
};

}  // namespace engine
