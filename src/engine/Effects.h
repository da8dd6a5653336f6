// The card's effects: reverb, chorus and echo on their send buses, and the
// VSpace widener on the front mix. Every Faust block is made and set up at
// construction for its longest delay; Process neither allocates, locks nor
// waits. An effect switched on starts from rest with its input fading in;
// switched off its return fades out, then it stops running, and its memory
// is cleared a bounded piece per block. The rooms have two blocks, so that a
// new room program crossfades from the old one.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/Crossfade.h"
#include "engine/EffectSettings.h"

namespace engine {

namespace faust {
class ClearableBlock;
}  // namespace faust

class Effects {
 public:
  Effects(int sampleRate, int maxBlock);
  ~Effects();
  Effects(const Effects&) = delete;
  Effects& operator=(const Effects&) = delete;

  // Real-time safe; takes effect at the next Process. With `jump` (before
  // any sound) the settings hold from the first sample, without a fade.
  void Apply(const EffectSettings& settings, bool jump = false);

  // sends: reverb L, R, chorus L, R, echo L, R. mains: front L, R, rear L,
  // R, to which VSpace adds. Runs every effect that is on or fading.
  void Process(const float* const* sends, float* const* mains, int frames);

  // Adds the reverb, chorus and echo returns of the last Process: their
  // share that joins the front pair before the equalizer (`beforeEq`) or
  // after it. A move from the one place to the other glides.
  void AddReturns(float* left, float* right, int frames, bool beforeEq) const;

 private:
  // The blocks, each with the return it feeds.
  enum UnitId : int { kRoomA, kRoomB, kDelayUnit, kChorusUnit, kEchoUnit, kSpaceUnit, kUnitCount };
  enum Return : int { kReverbReturn, kChorusReturn, kEchoReturn, kSpaceReturn };
  struct Unit {
    std::unique_ptr<faust::ClearableBlock> block;
    std::vector<float*> zones;
    Return output = kReverbReturn;
    Glide level;  // its return's level: glides to a new level, fades it out when off
    Glide input;  // fades its input in when it starts, so its first output has no edge
    bool running = false;
  };

  Unit& LiveRoom() { return units_[liveRoom_]; }
  void SetTargets(bool jump);
  void ChangeRoom(bool jump);
  void SetControls(int unit);
  void StartAndStop(bool jump);
  void ClearPiece(int unit, std::size_t bytes);
  void RunUnit(Unit& unit, const float* const* in, int frames);
  float** FadedInput(Unit& unit, const float* const* in, int frames);
  void RunSpace(float* const* mains, int frames);
  float* Buffer(int index) { return buffers_.data() + static_cast<std::size_t>(index) * maxBlock_; }
  const float* Buffer(int index) const {
    return buffers_.data() + static_cast<std::size_t>(index) * maxBlock_;
  }

  int sampleRate_;
  int maxBlock_;
  EffectSettings settings_;
  ReverbSettings roomSettings_[2];  // what each room block plays
  int liveRoom_ = kRoomA;
  std::array<Unit, kUnitCount> units_;
  std::array<float*, 2> inputs_{};  // what a unit takes in this piece
  std::array<bool, 4> sounding_{};  // the return holds this piece's output
  Glide spaceRear_;                 // VSpace's share to the rear pair: 1 with four speakers
  Glide throughEq_;                 // the returns' share that passes the equalizer
  bool returnsSplit_ = false;       // this piece's returns join both before and after it
  std::vector<float> buffers_;      // the returns' pairs by Return, a unit's pair, an input pair
};

}  // namespace engine
