// The sound's meters as the card reports them: plain values, so the card
// can serve them without the engine that measures them.
#pragma once

#include <array>
#include <cstdint>

#include "engine/Meters.h"

namespace card {

constexpr float kSilenceDb = -120.0f;  // meters read this for silence and below

struct MeterLevel {
  float peakDb = kSilenceDb;
  float rmsDb = kSilenceDb;
};

struct MeterReading {
  // By engine::MeterPoint, then left and right.
  std::array<std::array<MeterLevel, 2>, engine::kMeterPointCount> levels{};
  std::uint64_t window = 0;  // counts the measuring windows; 0: none yet
  int sampleRate = 0;
};

}  // namespace card
