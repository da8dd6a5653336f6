/*
 * Sums the codec's lines into a mix pair, scales that pair into the master, and sums four record
 * sources into the record pair, each through its own ramped gain. Apply sets the gain targets and
 * Process renders one block of at most maxBlock frames.
 */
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
      gains_(rampFrames),
      buffers_(static_cast<std::size_t>(kBufferCount) * maxBlock, 0.0f) {
  // Starting from the default settings without a ramp makes the first block play at those levels
  // immediately.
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
    // Only the selected source gets a nonzero record gain, so changing the source ramps the old
    // one down and the new one up. For example, the mic with micBoost on and recordLeft 0.5 gives
    // 5.0.
    targets[kRecordGains + 2 * source + ch] = (ch == 0 ? s.recordLeft : s.recordRight) * boost;
  }
  for (int i = 0; i < kGainCount; ++i) gains_[i].target = targets[i];
  gains_.Start(ramp);
}

void CodecMix::Process(const Inputs& in, int frames) {
  // Each bus is built by summing several inputs into it, so it is cleared first.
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
      gains_.MixInto(Buffer(kMix + ch), in.lines[line][ch], gains_[kLineGains + 2 * line + ch],
                     frames);
    }
    gains_.MixInto(Buffer(kMaster + ch), Buffer(kMix + ch), gains_[kMasterGains + ch], frames);
    float* record = Buffer(kRecord + ch);
    for (int source = 0; source < 4; ++source) {
      gains_.MixInto(record, recordInputs[source][ch], gains_[kRecordGains + 2 * source + ch],
                     frames);
    }
    for (int i = 0; i < frames; ++i) record[i] = std::clamp(record[i], -kFullScale, kFullScale);
  }
  gains_.Advance(frames);
}

}  // namespace engine
