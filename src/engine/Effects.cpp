#include "engine/Effects.h"

#include <algorithm>

#include "engine/dsp/ChorusBlock.h"
#include "engine/dsp/DelayBlock.h"
#include "engine/dsp/ReverbBlock.h"

namespace engine {

namespace {

constexpr std::array<const char*, 5> kReverbLabels{"predelay_ms", "low_t60", "mid_t60", "damp_hz",
                                                   "diffusion"};
constexpr std::array<const char*, 3> kDelayLabels{"delay_ms", "feedback", "pingpong"};
constexpr std::array<const char*, 4> kChorusLabels{"delay_ms", "depth_ms", "rate_hz", "feedback"};

// Buffers: the three returns' pairs, then VSpace's pair.
constexpr int kSpaceBuffer = 6;
constexpr int kBufferCount = 8;

// Held to what the blocks are built for: any feedback dies away, any decay is finite.
float Feedback(float x) {
  return std::clamp(x, 0.0f, 0.95f);
}
float Decay(float seconds) {
  return std::clamp(seconds, 0.1f, 30.0f);
}

template <typename Block>
std::unique_ptr<Block> Made(int sampleRate) {
  auto block = std::make_unique<Block>();
  block->init(sampleRate);
  return block;
}

template <std::size_t N>
void Set(const std::array<float*, N>& zones, const std::array<float, N>& values) {
  for (std::size_t i = 0; i < N; ++i) *zones[i] = values[i];
}

}  // namespace

Effects::Effects(int sampleRate, int maxBlock)
    : maxBlock_(maxBlock),
      buffers_(static_cast<std::size_t>(kBufferCount) * maxBlock, 0.0f),
      reverb_(Made<faust::ReverbBlock>(sampleRate)),
      reverbDelay_(Made<faust::DelayBlock>(sampleRate)),
      chorus_(Made<faust::ChorusBlock>(sampleRate)),
      echo_(Made<faust::DelayBlock>(sampleRate)),
      space_(Made<faust::DelayBlock>(sampleRate)) {
  reverbZones_ = faust::Zones(*reverb_, kReverbLabels);
  reverbDelayZones_ = faust::Zones(*reverbDelay_, kDelayLabels);
  chorusZones_ = faust::Zones(*chorus_, kChorusLabels);
  echoZones_ = faust::Zones(*echo_, kDelayLabels);
  spaceZones_ = faust::Zones(*space_, kDelayLabels);
  SetControls();
}

Effects::~Effects() = default;

void Effects::Apply(const EffectSettings& next) {
  StartFromRest(next);
  settings_ = next;
  levels_[kReverbReturn].target = next.reverb.on ? next.reverb.level : 0.0f;
  levels_[kChorusReturn].target = next.chorus.on ? next.chorus.level : 0.0f;
  levels_[kEchoReturn].target = next.echo.on ? 1.0f : 0.0f;
  SetControls();
}

// A block switched on (or to another kind) must not play what it held long ago.
void Effects::StartFromRest(const EffectSettings& next) {
  const ReverbSettings& was = settings_.reverb;
  const ReverbSettings& now = next.reverb;
  const bool roomStarts =
      now.on && now.kind == ReverbKind::kRoom && !(was.on && was.kind == ReverbKind::kRoom);
  const bool delayStarts =
      now.on && now.kind != ReverbKind::kRoom && !(was.on && was.kind != ReverbKind::kRoom);
  if (roomStarts) reverb_->instanceClear();
  if (delayStarts) reverbDelay_->instanceClear();
  if (roomStarts || delayStarts) levels_[kReverbReturn].current = 0;
  if (next.chorus.on && !settings_.chorus.on) chorus_->instanceClear();
  if (next.echo.on && !settings_.echo.on) echo_->instanceClear();
  if (next.space.on && !settings_.space.on) space_->instanceClear();
}

void Effects::SetControls() {
  const ReverbSettings& r = settings_.reverb;
  Set(reverbZones_, {r.predelayMs, Decay(r.lowT60), Decay(r.t60), r.dampHz,
                     std::clamp(r.diffusion, 0.0f, 0.75f)});
  Set(reverbDelayZones_,
      {r.delayMs, Feedback(r.feedback), r.kind == ReverbKind::kPingPong ? 1.0f : 0.0f});
  const ChorusSettings& c = settings_.chorus;
  Set(chorusZones_, {c.delayMs, c.depthMs, c.rateHz, Feedback(c.feedback)});
  Set(echoZones_, {settings_.echo.delayMs, Feedback(settings_.echo.feedback), 0.0f});
  Set(spaceZones_, {settings_.space.delayMs, Feedback(settings_.space.feedback), 0.0f});
}

void Effects::Process(const float* const* sends, float* const* mains, int frames) {
  sounding_.fill(false);
  if (settings_.reverb.on) RunReverb(sends, frames);
  if (settings_.chorus.on) RunChorus(sends + 2, frames);
  if (settings_.echo.on) RunEcho(sends + 4, frames);
  if (settings_.space.on) RunSpace(mains, frames);
  for (int r = 0; r < kReturnCount; ++r) {
    if (sounding_[r]) ScaleReturn(static_cast<Return>(r), levels_[r], frames);
    levels_[r].current = levels_[r].target;
  }
}

void Effects::RunReverb(const float* const* in, int frames) {
  float* ins[] = {const_cast<float*>(in[0]), const_cast<float*>(in[1])};
  float* out[] = {Buffer(2 * kReverbReturn), Buffer(2 * kReverbReturn + 1)};
  if (settings_.reverb.kind == ReverbKind::kRoom) {
    reverb_->compute(frames, ins, out);
  } else {
    reverbDelay_->compute(frames, ins, out);
  }
  sounding_[kReverbReturn] = true;
}

void Effects::RunChorus(const float* const* in, int frames) {
  float* ins[] = {const_cast<float*>(in[0]), const_cast<float*>(in[1])};
  float* out[] = {Buffer(2 * kChorusReturn), Buffer(2 * kChorusReturn + 1)};
  chorus_->compute(frames, ins, out);
  sounding_[kChorusReturn] = true;
}

void Effects::RunEcho(const float* const* in, int frames) {
  float* ins[] = {const_cast<float*>(in[0]), const_cast<float*>(in[1])};
  float* out[] = {Buffer(2 * kEchoReturn), Buffer(2 * kEchoReturn + 1)};
  echo_->compute(frames, ins, out);
  sounding_[kEchoReturn] = true;
}

// The delayed side signal, added in phase left and out of phase right,
// widens the front; with four speakers the delayed front pair also feeds the rear.
void Effects::RunSpace(float* const* mains, int frames) {
  float* in[] = {mains[0], mains[1]};
  float* out[] = {Buffer(kSpaceBuffer), Buffer(kSpaceBuffer + 1)};
  space_->compute(frames, in, out);
  if (settings_.space.fourSpeakers) {
    for (int ch = 0; ch < 2; ++ch) {
      for (int i = 0; i < frames; ++i) mains[2 + ch][i] += out[ch][i];
    }
  }
  for (int i = 0; i < frames; ++i) {
    const float side = 0.5f * (out[0][i] - out[1][i]);
    mains[0][i] += side;
    mains[1][i] -= side;
  }
}

void Effects::ScaleReturn(Return r, Level& level, int frames) {
  const float step = (level.target - level.current) / static_cast<float>(frames);
  for (int ch = 0; ch < 2; ++ch) {
    float* x = Buffer(2 * r + ch);
    for (int i = 0; i < frames; ++i) x[i] *= level.current + step * static_cast<float>(i + 1);
  }
}

void Effects::AddReturns(float* left, float* right, int frames) const {
  float* mains[] = {left, right};
  for (int r = 0; r < kReturnCount; ++r) {
    if (!sounding_[r]) continue;
    for (int ch = 0; ch < 2; ++ch) {
      const float* x = Buffer(2 * r + ch);
      for (int i = 0; i < frames; ++i) mains[ch][i] += x[i];
    }
  }
}

}  // namespace engine
