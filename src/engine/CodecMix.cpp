#include "engine/CodecMix.h"

#include <algorithm>

namespace engine {

namespace {

constexpr float kMicBoost = 10.0f;  // +20 dB
constexpr float kFullScale = 1.0f;

float Level(const OutputSettings& s, int channel) {
  return s.mute ? 0.0f : channel == 0 ? s.left : s.right;
}

}  // namespace

CodecMix::CodecMix(int maxBlock, int rampFrames)
    : block_(maxBlock),
      rampFrames_(rampFrames),
      buffers_(static_cast<std::size_t>(kBufferCount) * maxBlock, 0.0f) {
  Apply(CodecSettings{}, false);
}

void CodecMix::Apply(const CodecSettings& s, bool ramp) {
  std::array<float, kGainCount> targets{};
  for (int ch = 0; ch < 2; ++ch) {
    for (int line = 0; line < kCodecLineCount; ++line) {
      targets[kLineGains + 2 * line + ch] = Level(s.lines[line], ch);
    }
    targets[kMasterGains + ch] = Level(s.master, ch);
    const int source = static_cast<int>(s.recordSource);
    const float boost = s.recordSource == CodecRecordSource::kMic && s.micBoost ? kMicBoost : 1.0f;
    targets[kRecordGains + 2 * source + ch] = (ch == 0 ? s.recordLeft : s.recordRight) * boost;
  }
  rampLeft_ = ramp ? rampFrames_ : 0;
  for (int i = 0; i < kGainCount; ++i) {
    Gain& g = gains_[i];
    g.target = targets[i];
    if (!ramp) g.current = g.target;
    g.step = ramp ? (g.target - g.current) / static_cast<float>(rampFrames_) : 0.0f;
  }
}

void CodecMix::MixInto(float* dst, const float* src, const Gain& g, int frames) const {
  if (src == nullptr || (g.current == 0 && g.target == 0)) return;
  // The glide's last frame lands on the target exactly; so does all after it.
  const int gliding = rampLeft_ == 0 ? 0 : std::min(frames, rampLeft_ - 1);
  for (int i = 0; i < gliding; ++i)
    dst[i] += src[i] * (g.current + g.step * static_cast<float>(i + 1));
  if (g.target == 0) return;
  for (int i = gliding; i < frames; ++i) dst[i] += src[i] * g.target;
}

void CodecMix::AdvanceRamp(int frames) {
  if (rampLeft_ == 0) return;
  const bool done = frames >= rampLeft_;
  rampLeft_ = done ? 0 : rampLeft_ - frames;
  for (Gain& g : gains_) {
    g.current = done ? g.target : g.current + g.step * static_cast<float>(frames);
    if (done) g.step = 0;
  }
}

void CodecMix::Process(const Inputs& in, int frames) {
  for (int b = 0; b < kBufferCount; ++b) std::fill_n(Buffer(b), frames, 0.0f);
  // The record selector's inputs, by CodecRecordSource.
  const std::array<std::array<const float*, 2>, 4> recordInputs{{
      {Buffer(kMix), Buffer(kMix + 1)},
      in.lines[kCodecSynthLine],
      in.lines[kCodecIn1Line],
      {in.mic, in.mic},
  }};
  for (int ch = 0; ch < 2; ++ch) {
    for (int line = 0; line < kCodecLineCount; ++line) {
      MixInto(Buffer(kMix + ch), in.lines[line][ch], gains_[kLineGains + 2 * line + ch], frames);
    }
    MixInto(Buffer(kMaster + ch), Buffer(kMix + ch), gains_[kMasterGains + ch], frames);
    float* record = Buffer(kRecord + ch);
    for (int source = 0; source < 4; ++source) {
      MixInto(record, recordInputs[source][ch], gains_[kRecordGains + 2 * source + ch], frames);
    }
    for (int i = 0; i < frames; ++i) record[i] = std::clamp(record[i], -kFullScale, kFullScale);
  }
  AdvanceRamp(frames);
}

}  // namespace engine
