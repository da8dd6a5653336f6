// The codec's own mixer: its lines summed into its master (IN2's "CODEC"
// source) and its record selector into `codec_rec`. Its gains glide over the
// engine's ramp. Process neither allocates, locks nor waits.
#pragma once

#include <array>
#include <vector>

#include "engine/GainRamp.h"
#include "engine/Settings.h"

namespace engine {

class CodecMix {
 public:
  struct Inputs {
    // Per line its left and right input (a mono line: the same twice);
    // nullptr is silence.
    std::array<std::array<const float*, 2>, kCodecLineCount> lines{};
    const float* mic = nullptr;
  };

  CodecMix(int maxBlock, int rampFrames);

  void Apply(const CodecSettings& settings, bool ramp);
  void Process(const Inputs& in, int frames);

  // The last piece processed: the master after its volume and mute, and the
  // record output (held within full scale, as a converter would).
  const float* Master(int channel) const { return Buffer(kMaster + channel); }
  const float* Record(int channel) const { return Buffer(kRecord + channel); }

 private:
  enum GainIndex : int {
    kLineGains = 0,                      // by line, then channel
    kMasterGains = 2 * kCodecLineCount,  // L, R
    kRecordGains = kMasterGains + 2,     // by record source, then channel
    kGainCount = kRecordGains + 2 * 4,
  };
  enum BufferIndex : int { kMix = 0, kMaster = 2, kRecord = 4, kBufferCount = 6 };

  float* Buffer(int index) { return buffers_.data() + static_cast<std::size_t>(index) * block_; }
  const float* Buffer(int index) const {
    return buffers_.data() + static_cast<std::size_t>(index) * block_;
  }

  int block_;
  GainRamp<kGainCount> gains_;
  std::vector<float> buffers_;
};

}  // namespace engine
