// The pitch shifters of the strips that have a pitch switch (Wave, MOD and
// the voice channels): a strip at factor 1 passes untouched (bit-exact) and
// costs nothing but keeping its last moments. Switched in, a shifter is
// first primed with those moments (a bounded piece per block, so it holds
// sound at once), then crossfades in; switched out, it crossfades to the dry
// input and stops. Every shifter is made and set up at construction.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/Crossfade.h"
#include "engine/Settings.h"

namespace engine {

namespace faust {
class FaustBlock;
}  // namespace faust

class Pitch {
 public:
  Pitch(int sampleRate, int maxBlock);
  ~Pitch();
  Pitch(const Pitch&) = delete;
  Pitch& operator=(const Pitch&) = delete;

  // Real-time safe: each strip's factor (StripSettings::pitch). With `jump`
  // (before any sound) a shifter switched in plays at once.
  void Apply(const std::array<StripSettings, kStripCount>& strips, bool jump = false);

  // Shifts a strip's input pair in place of the pointers (null: silence);
  // leaves them alone for a strip without a shifter or at factor 1.
  void Process(int strip, const float*& left, const float*& right, int frames);

 private:
  enum class State { kOff, kPriming, kOn };
  struct Shifter {
    std::unique_ptr<faust::FaustBlock> block;
    float* semitones = nullptr;
    State state = State::kOff;
    bool wanted = false;
    Glide wet;                  // the shifted sound's share
    std::vector<float> recent;  // the input's last moments, L and R rings
    long long written = 0;      // frames written to the rings
    long long fed = 0;          // frames the shifter has taken
  };
  // The shifter of a strip, or -1.
  static int ShifterOf(int strip);
  void Remember(Shifter& s, const float* const* in, int frames);
  bool Prime(Shifter& s, int frames);
  float* Out(int index, int ch) {
    return buffers_.data() + static_cast<std::size_t>(2 * index + ch) * maxBlock_;
  }

  int maxBlock_;
  int primeFrames_;  // what a shifter reaches back to
  int ringSize_;     // a power of two
  std::vector<Shifter> shifters_;
  std::vector<float> buffers_;  // a pair per shifter, then a scratch pair
  std::vector<float> zeros_;
};

}  // namespace engine
