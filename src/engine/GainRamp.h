// Gains that glide in a straight line from where they are to new targets
// over one ramp, so that no change clicks. The glide's last frame lands on
// the target exactly, and so does everything after it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace engine {

struct Gain {
  float current = 0;
  float target = 0;
  float step = 0;
  bool Silent() const { return current == 0 && target == 0; }
};

template <std::size_t N>
class GainRamp {
 public:
  explicit GainRamp(int rampFrames) : rampFrames_(rampFrames) {}

  Gain& operator[](std::size_t i) { return gains_[i]; }
  const Gain& operator[](std::size_t i) const { return gains_[i]; }

  // After the targets were set: glide to them over one ramp, or jump.
  void Start(bool glide) {
    rampLeft_ = glide ? rampFrames_ : 0;
    for (Gain& g : gains_) {
      if (!glide) g.current = g.target;
      g.step = glide ? (g.target - g.current) / static_cast<float>(rampFrames_) : 0.0f;
    }
  }

  // dst += src × g over the block, where the glide stands now.
  void MixInto(float* dst, const float* src, const Gain& g, int frames) const {
    if (src == nullptr || g.Silent()) return;
    const int gliding = rampLeft_ == 0 ? 0 : std::min(frames, rampLeft_ - 1);
    const float start = g.current, step = g.step, target = g.target;
    for (int i = 0; i < gliding; ++i) dst[i] += src[i] * (start + step * static_cast<float>(i + 1));
    if (target == 0) return;
    for (int i = gliding; i < frames; ++i) dst[i] += src[i] * target;
  }

  // After a block of `frames`.
  void Advance(int frames) {
    if (rampLeft_ == 0) return;
    const bool done = frames >= rampLeft_;
    rampLeft_ = done ? 0 : rampLeft_ - frames;
    for (Gain& g : gains_) {
      g.current = done ? g.target : g.current + g.step * static_cast<float>(frames);
      if (done) g.step = 0;
    }
  }

 private:
  int rampFrames_;
  int rampLeft_ = 0;
  std::array<Gain, N> gains_{};
};

}  // namespace engine
