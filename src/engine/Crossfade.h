// Glides and crossfades that take a fixed time whatever the period: a level
// moving in a straight line to its target, and a crossfade from an old
// signal to a new one. Their last frame lands on the target exactly.
#pragma once

#include <algorithm>

namespace engine {

// Glide and crossfade times, in seconds.
constexpr double kEqFadeSeconds = 0.02;       // equalizer settings and modes
constexpr double kReturnGlideSeconds = 0.02;  // effect returns, on, off and levels
constexpr double kPitchFadeSeconds = 0.02;    // a pitch shifter switched in or out
constexpr double kClipFadeSeconds = 0.02;     // the clip stage's mode
constexpr double kMidiFadeSeconds = 0.02;     // the synth moving to another place, or off

inline int FramesOf(double seconds, int sampleRate) {
  return std::max(1, static_cast<int>(seconds * sampleRate + 0.5));
}

// A level gliding linearly to its target over a fixed number of frames.
class Glide {
 public:
  explicit Glide(int frames = 1) : frames_(frames) {}

  float Current() const { return current_; }
  float Target() const { return target_; }
  bool Moving() const { return left_ > 0; }
  bool Silent() const { return current_ == 0 && target_ == 0; }

  void Set(float target, bool jump) {
    target_ = target;
    left_ = jump || current_ == target ? 0 : frames_;
    if (left_ == 0) current_ = target;
    step_ = left_ == 0 ? 0.0f : (target_ - current_) / static_cast<float>(left_);
  }

  // x *= the level, frame by frame; advances the glide.
  void Scale(float* const* x, int channels, int frames) {
    const int gliding = std::min(frames, left_);
    for (int ch = 0; ch < channels; ++ch) {
      for (int i = 0; i < gliding; ++i) {
        x[ch][i] *= i + 1 == left_ ? target_ : current_ + step_ * static_cast<float>(i + 1);
      }
      for (int i = gliding; i < frames; ++i) x[ch][i] *= target_;
    }
    Advance(frames);
  }

  // into[ch] = dry[ch] + the level × (wet[ch] − dry[ch]), frame by frame; advances.
  void Mix(float* const* into, const float* const* dry, const float* const* wet, int channels,
           int frames) {
    const int gliding = std::min(frames, left_);
    for (int ch = 0; ch < channels; ++ch) {
      for (int i = 0; i < frames; ++i) {
        const float w =
            i >= gliding || i + 1 == left_ ? target_ : current_ + step_ * static_cast<float>(i + 1);
        into[ch][i] = dry[ch][i] + w * (wet[ch][i] - dry[ch][i]);
      }
    }
    Advance(frames);
  }

  void Advance(int frames) {
    if (frames >= left_) {
      left_ = 0;
      current_ = target_;
    } else {
      left_ -= frames;
      current_ += step_ * static_cast<float>(frames);
    }
  }

 private:
  int frames_;
  int left_ = 0;
  float current_ = 0, target_ = 0, step_ = 0;
};

// A linear crossfade from an old signal to a new one.
class Crossfade {
 public:
  explicit Crossfade(int frames) : frames_(frames) {}

  bool Running() const { return done_ < frames_; }
  void Start() { done_ = 0; }
  void Finish() { done_ = frames_; }

  // into[ch] = old[ch] × (1 − w) + now[ch] × w; advances.
  void Mix(float* const* into, const float* const* old, const float* const* now, int channels,
           int frames) {
    const int fading = std::min(frames, frames_ - done_);
    const float scale = 1.0f / static_cast<float>(frames_);
    for (int ch = 0; ch < channels; ++ch) {
      for (int i = 0; i < fading; ++i) {
        const float w = static_cast<float>(done_ + i + 1) * scale;
        into[ch][i] = old[ch][i] + w * (now[ch][i] - old[ch][i]);
      }
      std::copy(now[ch] + fading, now[ch] + frames, into[ch] + fading);
    }
    done_ += fading;
  }

  // Splits x between an old place and a new one: old[ch] = x[ch] × (1 − w),
  // now[ch] = x[ch] × w, the same w as Mix; advances.
  void Split(const float* const* x, float* const* old, float* const* now, int channels,
             int frames) {
    const int fading = std::min(frames, frames_ - done_);
    const float scale = 1.0f / static_cast<float>(frames_);
    for (int ch = 0; ch < channels; ++ch) {
      for (int i = 0; i < fading; ++i) {
        now[ch][i] = static_cast<float>(done_ + i + 1) * scale * x[ch][i];
        old[ch][i] = x[ch][i] - now[ch][i];
      }
      std::copy(x[ch] + fading, x[ch] + frames, now[ch] + fading);
      std::fill(old[ch] + fading, old[ch] + frames, 0.0f);
    }
    done_ += fading;
  }

 private:
  int frames_;
  int done_ = frames_;
};

}  // namespace engine
