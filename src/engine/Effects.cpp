#include "engine/Effects.h"

#include <algorithm>

#include "engine/dsp/ChorusBlock.h"
#include "engine/dsp/ChorusBlock48.h"
#include "engine/dsp/DelayBlock.h"
#include "engine/dsp/DelayBlock48.h"
#include "engine/dsp/ReverbBlock.h"
#include "engine/dsp/ReverbBlock48.h"

namespace engine {

namespace {

constexpr std::array<const char*, 5> kReverbLabels{"predelay_ms", "low_t60", "mid_t60", "damp_hz",
                                                   "diffusion"};
constexpr std::array<const char*, 3> kDelayLabels{"delay_ms", "feedback", "pingpong"};
constexpr std::array<const char*, 4> kChorusLabels{"delay_ms", "depth_ms", "rate_hz", "feedback"};

// Buffers: the reverb, chorus and echo returns' pairs, one unit's output
// pair, its input pair while that fades in, and the returns' share through
// the equalizer frame by frame while it moves.
constexpr int kUnitBuffer = 6;
constexpr int kInputBuffer = 8;
constexpr int kThroughEqBuffer = 10;
constexpr int kBufferCount = 11;

// A stopped block is cleared in pieces of this many bytes per frame
// processed (at least kLeastClearBytes), so no block clears megabytes at once.
constexpr std::size_t kClearBytesPerFrame = 512;
constexpr std::size_t kLeastClearBytes = 64 * 1024;

// Held to what the blocks are built for: any feedback dies away, any decay is finite.
float Feedback(float x) {
  return std::clamp(x, 0.0f, 0.95f);
}
float Decay(float seconds) {
  return std::clamp(seconds, 0.1f, 30.0f);
}

template <typename Small, typename Large, std::size_t N>
void Make(std::unique_ptr<faust::ClearableBlock>& block, std::vector<float*>& zones, int sampleRate,
          const std::array<const char*, N>& labels) {
  block = faust::MakeClearable<Small, Large>(sampleRate);
  const auto found = faust::Zones(block->Dsp(), labels);
  zones.assign(found.begin(), found.end());
}

void Set(const std::vector<float*>& zones, std::initializer_list<float> values) {
  auto zone = zones.begin();
  for (float v : values) **zone++ = v;
}

// The room settings a block plays; a change of any of them crossfades to the
// other room block. (The diffusion glides within the block.)
bool SameRoom(const ReverbSettings& a, const ReverbSettings& b) {
  return a.t60 == b.t60 && a.lowT60 == b.lowT60 && a.predelayMs == b.predelayMs &&
         a.dampHz == b.dampHz;
}

}  // namespace

Effects::Effects(int sampleRate, int maxBlock)
    : sampleRate_(sampleRate),
      maxBlock_(maxBlock),
      spaceRear_(FramesOf(kReturnGlideSeconds, sampleRate)),
      throughEq_(FramesOf(kReturnGlideSeconds, sampleRate)),
      buffers_(static_cast<std::size_t>(kBufferCount) * maxBlock, 0.0f) {
  for (int u : {kRoomA, kRoomB}) {
    Make<faust::ReverbBlock48, faust::ReverbBlock>(units_[u].block, units_[u].zones, sampleRate,
                                                   kReverbLabels);
  }
  for (int u : {kDelayUnit, kEchoUnit, kSpaceUnit}) {
    Make<faust::DelayBlock48, faust::DelayBlock>(units_[u].block, units_[u].zones, sampleRate,
                                                 kDelayLabels);
  }
  Make<faust::ChorusBlock48, faust::ChorusBlock>(
      units_[kChorusUnit].block, units_[kChorusUnit].zones, sampleRate, kChorusLabels);
  const Return outputs[] = {kReverbReturn, kReverbReturn, kReverbReturn,
                            kChorusReturn, kEchoReturn,   kSpaceReturn};
  for (int u = 0; u < kUnitCount; ++u) {
    units_[u].output = outputs[u];
    units_[u].level = Glide(FramesOf(kReturnGlideSeconds, sampleRate));
    units_[u].input = Glide(FramesOf(kReturnGlideSeconds, sampleRate));
    SetControls(u);
  }
}

Effects::~Effects() = default;

void Effects::Apply(const EffectSettings& next, bool jump) {
  settings_ = next;
  ChangeRoom(jump);
  for (int u = kDelayUnit; u < kUnitCount; ++u) SetControls(u);
  SetTargets(jump);
  if (jump) StartAndStop(true);
}

// The live room takes new room settings at once while it is silent;
// sounding, the other room block takes them and the two crossfade (once
// that block is at rest).
void Effects::ChangeRoom(bool jump) {
  const ReverbSettings& wanted = settings_.reverb;
  Unit& live = LiveRoom();
  const bool sounding = live.running && !jump;
  if (!sounding || SameRoom(roomSettings_[liveRoom_], wanted)) {
    roomSettings_[liveRoom_] = wanted;
    SetControls(liveRoom_);
    return;
  }
  const int other = liveRoom_ == kRoomA ? kRoomB : kRoomA;
  if (units_[other].running || !units_[other].block->AtRest()) return;  // tried again next block
  roomSettings_[other] = wanted;
  SetControls(other);
  liveRoom_ = other;
  SetTargets(false);
}

void Effects::SetTargets(bool jump) {
  const ReverbSettings& r = settings_.reverb;
  const bool room = r.on && r.kind == ReverbKind::kRoom;
  float want[kUnitCount] = {};
  want[liveRoom_] = room ? r.level : 0.0f;
  want[kDelayUnit] = r.on && !room ? r.level : 0.0f;
  want[kChorusUnit] = settings_.chorus.on ? settings_.chorus.level : 0.0f;
  want[kEchoUnit] = settings_.echo.on ? 1.0f : 0.0f;
  want[kSpaceUnit] = settings_.space.on ? 1.0f : 0.0f;
  for (int u = 0; u < kUnitCount; ++u) {
    Glide& level = units_[u].level;
    if (want[u] != level.Target() || jump) level.Set(want[u], jump || !units_[u].running);
  }
  const float through = settings_.returnsThroughEq ? 1.0f : 0.0f;
  if (through != throughEq_.Target() || jump) throughEq_.Set(through, jump);
  const float rear = settings_.space.fourSpeakers ? 1.0f : 0.0f;
  if (rear != spaceRear_.Target() || jump) {
    spaceRear_.Set(rear, jump || !units_[kSpaceUnit].running);
  }
}

void Effects::SetControls(int unit) {
  const std::vector<float*>& zones = units_[unit].zones;
  switch (unit) {
    case kRoomA:
    case kRoomB: {
      const ReverbSettings& r = roomSettings_[unit];
      Set(zones, {r.predelayMs, Decay(r.lowT60), Decay(r.t60), r.dampHz,
                  std::clamp(settings_.reverb.diffusion, 0.0f, 0.75f)});
      break;
    }
    case kDelayUnit: {
      const ReverbSettings& r = settings_.reverb;
      Set(zones, {r.delayMs, Feedback(r.feedback), r.kind == ReverbKind::kPingPong ? 1.0f : 0.0f});
      break;
    }
    case kChorusUnit: {
      const ChorusSettings& c = settings_.chorus;
      Set(zones, {c.delayMs, c.depthMs, c.rateHz, Feedback(c.feedback)});
      break;
    }
    case kEchoUnit:
      Set(zones, {settings_.echo.delayMs, Feedback(settings_.echo.feedback), 0.0f});
      break;
    default:
      Set(zones, {settings_.space.delayMs, Feedback(settings_.space.feedback), 0.0f});
      break;
  }
}

// A unit wanted and at rest starts (its input fading in, or at once with
// `jump`); a unit whose level reached 0 stops and is cleared piece by piece
// from the next block on. Before any sound (`jump`) every stopped unit is
// brought to rest at once.
void Effects::StartAndStop(bool jump) {
  for (int u = 0; u < kUnitCount; ++u) {
    Unit& unit = units_[u];
    if (unit.running && unit.level.Silent()) {
      unit.running = false;
      unit.block->Used();
    }
    if (unit.running) continue;
    if (jump) ClearPiece(u, unit.block->Bytes());
    if (unit.level.Target() > 0 && unit.block->AtRest()) {
      unit.running = true;
      unit.input.Set(0, true);
      unit.input.Set(1, jump);
    }
  }
}

// Clears up to `bytes` of a stopped unit's memory; once all is clear it is
// as freshly set up, with its settings.
void Effects::ClearPiece(int unit, std::size_t bytes) {
  if (units_[unit].block->ClearPiece(bytes)) SetControls(unit);
}

void Effects::Process(const float* const* sends, float* const* mains, int frames) {
  ChangeRoom(false);
  StartAndStop(false);
  sounding_.fill(false);
  const float* const* inputs[] = {sends, sends, sends, sends + 2, sends + 4};
  for (int u = 0; u < kSpaceUnit; ++u) {
    if (units_[u].running) RunUnit(units_[u], inputs[u], frames);
  }
  if (units_[kSpaceUnit].running) RunSpace(mains, frames);
  returnsSplit_ = throughEq_.Moving();
  if (returnsSplit_) {
    float* share = Buffer(kThroughEqBuffer);
    std::fill_n(share, frames, 1.0f);
    throughEq_.Scale(&share, 1, frames);
  }
  // One stopped block at a time is cleared, a piece per block.
  for (int u = 0; u < kUnitCount; ++u) {
    if (!units_[u].running && !units_[u].block->AtRest()) {
      ClearPiece(
          u, std::max(kLeastClearBytes, kClearBytesPerFrame * static_cast<std::size_t>(frames)));
      break;
    }
  }
}

float** Effects::FadedInput(Unit& unit, const float* const* in, int frames) {
  auto& pointers = inputs_;
  if (!unit.input.Moving()) {
    pointers[0] = const_cast<float*>(in[0]);
    pointers[1] = const_cast<float*>(in[1]);
    return pointers.data();
  }
  pointers[0] = Buffer(kInputBuffer);
  pointers[1] = Buffer(kInputBuffer + 1);
  for (int ch = 0; ch < 2; ++ch) std::copy_n(in[ch], frames, pointers[ch]);
  unit.input.Scale(pointers.data(), 2, frames);
  return pointers.data();
}

void Effects::RunUnit(Unit& unit, const float* const* in, int frames) {
  float* out[] = {Buffer(kUnitBuffer), Buffer(kUnitBuffer + 1)};
  unit.block->Dsp().compute(frames, FadedInput(unit, in, frames), out);
  unit.level.Scale(out, 2, frames);
  for (int ch = 0; ch < 2; ++ch) {
    float* sum = Buffer(2 * unit.output + ch);
    if (sounding_[unit.output]) {
      for (int i = 0; i < frames; ++i) sum[i] += out[ch][i];
    } else {
      std::copy_n(out[ch], frames, sum);
    }
  }
  sounding_[unit.output] = true;
}

// The delayed side signal, added in phase left and out of phase right,
// widens the front; with four speakers the delayed front pair also feeds the
// rear (a switch between two and four speakers glides).
void Effects::RunSpace(float* const* mains, int frames) {
  Unit& unit = units_[kSpaceUnit];
  float* out[] = {Buffer(kUnitBuffer), Buffer(kUnitBuffer + 1)};
  unit.block->Dsp().compute(frames, FadedInput(unit, mains, frames), out);
  unit.level.Scale(out, 2, frames);
  for (int i = 0; i < frames; ++i) {
    const float side = 0.5f * (out[0][i] - out[1][i]);
    mains[0][i] += side;
    mains[1][i] -= side;
  }
  if (spaceRear_.Silent()) return;
  if (spaceRear_.Moving()) spaceRear_.Scale(out, 2, frames);
  for (int ch = 0; ch < 2; ++ch) {
    for (int i = 0; i < frames; ++i) mains[2 + ch][i] += out[ch][i];
  }
}

void Effects::AddReturns(float* left, float* right, int frames, bool beforeEq) const {
  if (!returnsSplit_ && (throughEq_.Target() == 1.0f) != beforeEq) return;
  const float* share = Buffer(kThroughEqBuffer);
  float* mains[] = {left, right};
  for (int r = kReverbReturn; r < kSpaceReturn; ++r) {
    if (!sounding_[r]) continue;
    for (int ch = 0; ch < 2; ++ch) {
      const float* x = Buffer(2 * r + ch);
      if (!returnsSplit_) {
        for (int i = 0; i < frames; ++i) mains[ch][i] += x[i];
      } else if (beforeEq) {
        for (int i = 0; i < frames; ++i) mains[ch][i] += x[i] * share[i];
      } else {
        for (int i = 0; i < frames; ++i) mains[ch][i] += x[i] - x[i] * share[i];
      }
    }
  }
}

}  // namespace engine
