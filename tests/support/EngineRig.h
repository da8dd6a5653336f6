// Runs an engine offline over whole signals named by port, in blocks as a
// sound server would.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "engine/Engine.h"

namespace engine_test {

inline std::vector<float> Sine(double hz, double amplitude, int frames, int rate = 48000) {
  std::vector<float> x(frames);
  for (int i = 0; i < frames; ++i) {
    x[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
  }
  return x;
}

// RMS of x[from, from + count).
inline double Rms(const std::vector<float>& x, int from, int count) {
  double sum = 0;
  for (int i = from; i < from + count; ++i) sum += double{x[i]} * x[i];
  return std::sqrt(sum / count);
}

inline double Db(double ratio) {
  return 20 * std::log10(ratio);
}

inline float Peak(const std::vector<float>& x, int from = 0) {
  float peak = 0;
  for (std::size_t i = from; i < x.size(); ++i) peak = std::max(peak, std::fabs(x[i]));
  return peak;
}

// The fundamental of a steady tone: the first autocorrelation peak within
// 90 % of the highest, between 50 Hz and 2 kHz, refined by a parabola.
inline double Fundamental(const std::vector<float>& x, int from, int count, int rate = 48000) {
  auto r = [&](int lag) {
    double sum = 0;
    for (int i = from; i < from + count; ++i) sum += double{x[i]} * x[i + lag];
    return sum;
  };
  const int minLag = rate / 2000, maxLag = rate / 50;
  std::vector<double> c(maxLag + 2);
  double best = 0;
  for (int lag = minLag - 1; lag <= maxLag + 1; ++lag) {
    c[lag] = r(lag);
    if (lag >= minLag && lag <= maxLag) best = std::max(best, c[lag]);
  }
  for (int lag = minLag; lag <= maxLag; ++lag) {
    if (c[lag] >= 0.9 * best && c[lag] >= c[lag - 1] && c[lag] >= c[lag + 1]) {
      const double shift = 0.5 * (c[lag - 1] - c[lag + 1]) / (c[lag - 1] - 2 * c[lag] + c[lag + 1]);
      return rate / (lag + shift);
    }
  }
  return 0;
}

// Runs anything with the engine's Ports() and Process() over whole signals.
template <typename Processor>
class SoundRig {
 public:
  explicit SoundRig(Processor& processor) : processor_(processor) {}

  // Feeds a stereo port pair ("wave") or a single channel ("codec_mic", "wave_l").
  void Feed(const std::string& port, const std::vector<float>& signal) {
    const auto& names = processor_.Ports().InputNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == port || names[i] == port + "_l" || names[i] == port + "_r") {
        inputs_[static_cast<int>(i)] = signal;
      }
    }
  }
  void Clear() { inputs_.clear(); }
  // MIDI events that come with the next block processed (frames within it).
  void Send(std::vector<engine::MidiEvent> events) { midi_ = std::move(events); }

  // Processes `frames` frames from the start of the fed signals, in blocks
  // of `block`; outputs by port name.
  void Run(int frames, int block = 64) {
    Size(frames);
    RunRange(0, frames, block);
  }

  // Outputs of `frames` frames, silent until a RunRange fills them.
  void Size(int frames) {
    for (const auto& name : processor_.Ports().OutputNames()) outputs_[name].assign(frames, 0.0f);
  }

  // Processes frames [from, to) of the fed signals in blocks of `block`,
  // so that settings can change in between.
  void RunRange(int from, int to, int block) {
    const auto& outNames = processor_.Ports().OutputNames();
    std::vector<const float*> in(processor_.Ports().InputNames().size());
    std::vector<float*> out(outNames.size());
    for (int at = from; at < to; at += block) {
      const int n = std::min(block, to - at);
      for (std::size_t i = 0; i < in.size(); ++i) {
        auto it = inputs_.find(static_cast<int>(i));
        in[i] = it == inputs_.end() ? nullptr : it->second.data() + at;
      }
      for (std::size_t o = 0; o < out.size(); ++o) out[o] = outputs_[outNames[o]].data() + at;
      processor_.Process(in.data(), out.data(), n, midi_);
      midi_.clear();
    }
  }

  const std::vector<float>& Out(const std::string& port) { return outputs_.at(port); }

  // Plays a sine into `port` past the gain ramps and gives the gain in dB
  // from it to `out` (-inf for digital silence).
  double GainDb(const std::string& port, const std::string& out, double hz, double amplitude) {
    constexpr int kSettle = 480, kWindow = 960;  // whole cycles of 1 kHz
    const auto in = Sine(hz, amplitude, kSettle + kWindow);
    Clear();
    Feed(port, in);
    Run(kSettle + kWindow);
    return Db(Rms(Out(out), kSettle, kWindow) / Rms(in, kSettle, kWindow));
  }

 private:
  Processor& processor_;
  std::map<int, std::vector<float>> inputs_;
  std::map<std::string, std::vector<float>> outputs_;
  std::vector<engine::MidiEvent> midi_;
};

// An engine of its own with the rig around it.
class EngineRig : public SoundRig<engine::Engine> {
 public:
  explicit EngineRig(engine::EngineConfig config = {48000, 64, 7, true})
      : SoundRig(engine_), engine_(config) {}
  engine::Engine& Engine() { return engine_; }

 private:
  engine::Engine engine_;
};

}  // namespace engine_test
