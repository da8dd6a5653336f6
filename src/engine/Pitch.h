// The pitch shifters of the strips that have a pitch switch (Wave, MOD and
// the voice channels): a strip at factor 1 passes untouched (bit-exact) and
// costs nothing. Every shifter is made and set up at construction.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/Settings.h"

namespace engine {

namespace faust {
class PitchBlock;
}  // namespace faust

class Pitch {
 public:
  Pitch(int sampleRate, int maxBlock);
  ~Pitch();
  Pitch(const Pitch&) = delete;
  Pitch& operator=(const Pitch&) = delete;

  // Real-time safe: each strip's factor (StripSettings::pitch).
  void Apply(const std::array<StripSettings, kStripCount>& strips);

  // Shifts a strip's input pair in place of the pointers; leaves them alone
  // for a strip without a shifter or at factor 1.
  void Process(int strip, const float*& left, const float*& right, int frames);

 private:
  struct Shifter {
    std::unique_ptr<faust::PitchBlock> block;
    float* semitones = nullptr;
    bool running = false;
  };
  // The shifter of a strip, or -1.
  static int ShifterOf(int strip);

  int maxBlock_;
  std::vector<Shifter> shifters_;
  std::vector<float> buffers_;  // a pair per shifter
};

}  // namespace engine
