#include "engine/Pitch.h"

#include <algorithm>
#include <cmath>

#include "engine/dsp/PitchBlock.h"
#include "engine/dsp/PitchBlock48.h"

namespace engine {

namespace {

constexpr int kShifterCount = 2 + kMaxVoices;  // Wave, MOD, the voice channels
constexpr std::array<const char*, 1> kLabels{"semitones"};
// The shifter's two taps reach back two of its 50 ms windows.
constexpr double kReachSeconds = 0.1;
// While priming, a shifter takes up to this many frames of the past per frame.
constexpr int kPrimeSpeed = 8;

int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

Pitch::Pitch(int sampleRate, int maxBlock)
    : maxBlock_(maxBlock),
      primeFrames_(static_cast<int>(kReachSeconds * sampleRate) + 2),
      ringSize_(PowerOfTwoAtLeast(primeFrames_ + 2 * maxBlock)),
      shifters_(kShifterCount),
      buffers_(static_cast<std::size_t>(kShifterCount + 1) * 2 * maxBlock, 0.0f),
      zeros_(maxBlock, 0.0f) {
  for (Shifter& s : shifters_) {
    s.block = faust::MakeForRate<faust::PitchBlock48, faust::PitchBlock>(sampleRate);
    s.semitones = faust::Zones(*s.block, kLabels)[0];
    s.wet = Glide(FramesOf(kPitchFadeSeconds, sampleRate));
    s.recent.assign(static_cast<std::size_t>(2) * ringSize_, 0.0f);
  }
}

Pitch::~Pitch() = default;

int Pitch::ShifterOf(int strip) {
  if (strip == kWave) return 0;
  if (strip == kMod) return 1;
  return strip >= kVoice1 ? 2 + strip - kVoice1 : -1;
}

void Pitch::Apply(const std::array<StripSettings, kStripCount>& strips, bool jump) {
  for (int strip = 0; strip < kStripCount; ++strip) {
    const int index = ShifterOf(strip);
    if (index < 0) continue;
    Shifter& s = shifters_[index];
    const float factor = strips[strip].pitch;
    s.wanted = factor != 1.0f && factor > 0;
    if (s.wanted) *s.semitones = 12.0f * std::log2(factor);
    if (jump) {
      // Before any sound there is no past to prime from.
      s.written = s.fed = 0;
      if (s.wanted && s.state == State::kOff) s.block->instanceClear();
      s.state = s.wanted ? State::kOn : State::kOff;
      s.wet.Set(s.wanted ? 1.0f : 0.0f, true);
      continue;
    }
    if (s.wanted && s.state == State::kOff) {
      s.state = State::kPriming;
      s.fed = std::max(0LL, s.written - primeFrames_);
    }
    if (s.state == State::kOn) s.wet.Set(s.wanted ? 1.0f : 0.0f, false);
  }
}

// The block goes into the rings in at most two straight copies (the ring
// holds more than a block).
void Pitch::Remember(Shifter& s, const float* const* in, int frames) {
  const int at = static_cast<int>(s.written & (ringSize_ - 1));
  const int first = std::min(frames, ringSize_ - at);
  for (int ch = 0; ch < 2; ++ch) {
    float* ring = s.recent.data() + static_cast<std::size_t>(ch) * ringSize_;
    std::copy_n(in[ch], first, ring + at);
    std::copy_n(in[ch] + first, frames - first, ring);
  }
  s.written += frames;
}

// Feeds the shifter a bounded piece of the past; true once it has taken
// everything before this block.
bool Pitch::Prime(Shifter& s, int frames) {
  long long left =
      std::min<long long>(s.written - frames - s.fed, static_cast<long long>(kPrimeSpeed) * frames);
  float* scratch[] = {Out(kShifterCount, 0), Out(kShifterCount, 1)};
  while (left > 0) {
    const int at = static_cast<int>(s.fed & (ringSize_ - 1));
    const int n = static_cast<int>(std::min<long long>({left, maxBlock_, ringSize_ - at}));
    float* in[] = {s.recent.data() + at, s.recent.data() + ringSize_ + at};
    s.block->compute(n, in, scratch);
    s.fed += n;
    left -= n;
  }
  return s.fed == s.written - frames;
}

void Pitch::Process(int strip, const float*& left, const float*& right, int frames) {
  const int index = ShifterOf(strip);
  if (index < 0) return;
  Shifter& s = shifters_[index];
  const float* dry[] = {left != nullptr ? left : zeros_.data(),
                        right != nullptr ? right : zeros_.data()};
  Remember(s, dry, frames);
  if (s.state == State::kPriming) {
    if (!s.wanted) {
      s.state = State::kOff;
    } else if (Prime(s, frames)) {
      s.state = State::kOn;
      s.wet.Set(0, true);
      s.wet.Set(1, false);
    }
  }
  if (s.state != State::kOn) return;
  float* out[] = {Out(index, 0), Out(index, 1)};
  float* in[] = {const_cast<float*>(dry[0]), const_cast<float*>(dry[1])};
  s.block->compute(frames, in, out);
  s.fed += frames;
  if (s.wet.Moving() || s.wet.Target() != 1.0f) s.wet.Mix(out, dry, out, 2, frames);
  if (!s.wet.Moving() && s.wet.Target() == 0.0f) s.state = State::kOff;
  left = out[0];
  right = out[1];
}

}  // namespace engine
