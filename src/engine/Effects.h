// The card's effects: reverb, chorus and echo on their send buses, and the
// VSpace widener on the front mix. Every Faust block is made and set up at
// construction for its longest delay; Process neither allocates, locks nor
// waits, and an effect that is off is not run at all.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/EffectSettings.h"

namespace engine {

namespace faust {
class ReverbBlock;
class DelayBlock;
class ChorusBlock;
}  // namespace faust

class Effects {
 public:
  Effects(int sampleRate, int maxBlock);
  ~Effects();
  Effects(const Effects&) = delete;
  Effects& operator=(const Effects&) = delete;

  // Real-time safe; takes effect at the next Process. An effect switched on
  // starts from rest.
  void Apply(const EffectSettings& settings);

  // sends: reverb L, R, chorus L, R, echo L, R. mains: front L, R, rear L,
  // R, to which VSpace adds. Runs every effect that is on.
  void Process(const float* const* sends, float* const* mains, int frames);

  // Adds the reverb, chorus and echo returns of the last Process.
  void AddReturns(float* left, float* right, int frames) const;
  bool ReturnsThroughEq() const { return settings_.returnsThroughEq; }

 private:
  // A return level that glides over one piece to its new value.
  struct Level {
    float current = 0;
    float target = 0;
  };
  enum Return : int { kReverbReturn, kChorusReturn, kEchoReturn, kReturnCount };

  void StartFromRest(const EffectSettings& next);
  void SetControls();
  void RunReverb(const float* const* in, int frames);
  void RunChorus(const float* const* in, int frames);
  void RunEcho(const float* const* in, int frames);
  void RunSpace(float* const* mains, int frames);
  void ScaleReturn(Return r, Level& level, int frames);
  float* Buffer(int index) { return buffers_.data() + static_cast<std::size_t>(index) * maxBlock_; }
  const float* Buffer(int index) const {
    return buffers_.data() + static_cast<std::size_t>(index) * maxBlock_;
  }

  int maxBlock_;
  EffectSettings settings_;
  std::array<Level, kReturnCount> levels_{};
  std::array<bool, kReturnCount> sounding_{};  // the return holds this piece's output
  std::vector<float> buffers_;                 // returns L, R by Return, then VSpace L, R

  std::unique_ptr<faust::ReverbBlock> reverb_;
  std::unique_ptr<faust::DelayBlock> reverbDelay_;  // the Delay and Pan Delay programs
  std::unique_ptr<faust::ChorusBlock> chorus_;
  std::unique_ptr<faust::DelayBlock> echo_;
  std::unique_ptr<faust::DelayBlock> space_;
  std::array<float*, 5> reverbZones_{};       // predelay, low T60, mid T60, damping, diffusion
  std::array<float*, 3> reverbDelayZones_{};  // delay, feedback, ping-pong
  std::array<float*, 4> chorusZones_{};       // delay, depth, rate, feedback
  std::array<float*, 3> echoZones_{};
  std::array<float*, 3> spaceZones_{};
};

}  // namespace engine
