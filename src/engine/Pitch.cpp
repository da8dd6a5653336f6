#include "engine/Pitch.h"

#include <cmath>

#include "engine/dsp/PitchBlock.h"

namespace engine {

namespace {

constexpr int kShifterCount = 2 + kMaxVoices;  // Wave, MOD, the voice channels
constexpr std::array<const char*, 1> kLabels{"semitones"};

}  // namespace

Pitch::Pitch(int sampleRate, int maxBlock)
    : maxBlock_(maxBlock),
      shifters_(kShifterCount),
      buffers_(static_cast<std::size_t>(kShifterCount) * 2 * maxBlock, 0.0f) {
  for (Shifter& s : shifters_) {
    s.block = std::make_unique<faust::PitchBlock>();
    s.block->init(sampleRate);
    s.semitones = faust::Zones(*s.block, kLabels)[0];
  }
}

Pitch::~Pitch() = default;

int Pitch::ShifterOf(int strip) {
  if (strip == kWave) return 0;
  if (strip == kMod) return 1;
  return strip >= kVoice1 ? 2 + strip - kVoice1 : -1;
}

void Pitch::Apply(const std::array<StripSettings, kStripCount>& strips) {
  for (int strip = 0; strip < kStripCount; ++strip) {
    const int index = ShifterOf(strip);
    if (index < 0) continue;
    Shifter& s = shifters_[index];
    const float factor = strips[strip].pitch;
    const bool shifts = factor != 1.0f && factor > 0;
    // A shifter switched in starts from rest rather than from what it held.
    if (shifts && !s.running) s.block->instanceClear();
    s.running = shifts;
    if (shifts) *s.semitones = 12.0f * std::log2(factor);
  }
}

void Pitch::Process(int strip, const float*& left, const float*& right, int frames) {
  const int index = ShifterOf(strip);
  if (index < 0 || !shifters_[index].running) return;
  float* out[] = {buffers_.data() + static_cast<std::size_t>(2 * index) * maxBlock_,
                  buffers_.data() + static_cast<std::size_t>(2 * index + 1) * maxBlock_};
  float* in[] = {const_cast<float*>(left), const_cast<float*>(right)};
  shifters_[index].block->compute(frames, in, out);
  left = out[0];
  right = out[1];
}

}  // namespace engine
