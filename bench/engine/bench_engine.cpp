// The engine's load: one 64-frame block at 48 kHz with every input playing,
// as a share of the block's duration (goal: at most 1 %), and against the
// floor of the same work, every input summed into the four outputs with
// fixed gains in a plain loop (goal: at most 3x). The synth's load playing
// 32 voices, the same way.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <random>
#include <vector>

#include "card/SimCard.h"
#include "cardsound/CardSound.h"

namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 64;
constexpr double kBlockSeconds = static_cast<double>(kBlock) / kRate;

using Clock = std::chrono::steady_clock;

struct Signals {
  explicit Signals(std::size_t inputs)
      : in(inputs, std::vector<float>(kBlock)),
        out(engine::kOutputChannels, std::vector<float>(kBlock)) {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
    for (auto& ch : in) {
      for (float& x : ch) x = noise(random);
    }
    for (auto& ch : in) inPointers.push_back(ch.data());
    for (auto& ch : out) outPointers.push_back(ch.data());
  }
  std::vector<std::vector<float>> in, out;
  std::vector<const float*> inPointers;
  std::vector<float*> outPointers;
};

// Every input summed into the four outputs, each with its own fixed gain.
void Floor(Signals& s) {
  for (int o = 0; o < 4; ++o) std::fill(s.out[o].begin(), s.out[o].end(), 0.0f);
  for (std::size_t ch = 0; ch < s.in.size(); ++ch) {
    const float* x = s.in[ch].data();
    for (int o = 0; o < 4; ++o) {
      float* y = s.out[o].data();
      const float gain = 0.5f + 0.01f * static_cast<float>(o + ch);
      for (int i = 0; i < kBlock; ++i) y[i] += x[i] * gain;
    }
  }
  benchmark::DoNotOptimize(s.out[3][kBlock - 1]);
}

double SecondsPerBlock(const std::function<void()>& block, int blocks) {
  for (int i = 0; i < blocks / 10; ++i) block();
  const auto start = Clock::now();
  for (int i = 0; i < blocks; ++i) block();
  return std::chrono::duration<double>(Clock::now() - start).count() / blocks;
}

// Every strip at unity, centred, with its sends open; the equalizer and the
// soft clip as the argument says (0: power-on, 1: 4-band and soft clip).
void BM_EngineLoad(benchmark::State& state) {
  card::SimCard card;
  for (std::uint32_t mix : {58u, 63u, 17u}) card.WriteParam(mix, 128u << 16 | 64u << 8 | 64u);
  for (std::uint32_t send : {59u, 60u, 64u, 65u, 18u, 19u, 23u}) card.WriteParam(send, 100);
  for (std::uint32_t vc = 0; vc < card.VcCount(); ++vc) card.WriteVc(vc, 2, 64);
  if (state.range(0) == 1) {
    card.WriteParam(45, 0x18);
    card.WriteParam(46, 1);
    for (std::uint32_t gain = 2; gain <= 5; ++gain) card.WriteParam(gain, 90 * 257);
  }
  card::CardSound sound(card, kRate, kBlock);
  Signals s(sound.Ports().InputNames().size());
  auto block = [&] { sound.Process(s.inPointers.data(), s.outPointers.data(), kBlock); };
  const double floor = SecondsPerBlock([&] { Floor(s); }, 200000);
  card::MeterReading meters;
  const auto start = Clock::now();
  for (auto _ : state) {
    block();
    if ((state.iterations() & 1023) == 0) sound.ReadMeters(meters);
  }
  const double engine =
      std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
  state.counters["load_percent"] = 100.0 * engine / kBlockSeconds;
  state.counters["x_floor"] = engine / floor;
  state.counters["floor_ns"] = floor * 1e9;
  state.counters["block_ns"] = engine * 1e9;
}
BENCHMARK(BM_EngineLoad)->Arg(0)->Arg(1)->MinTime(1.0);

// The synth holding 32 voices (organ notes, which never decay) on the MIDI
// strip, the codec mixing every input into IN2; argument 0: the same without
// the synth, so the difference is the synth's share.
void BM_SynthLoad(benchmark::State& state) {
  constexpr int kVoices = 32;
  card::SimCard card;
  card.WriteParam(16, 127u << 16 | 64u << 8 | 64u);
  card.WriteParam(52, 1);
  card::CardSound sound(card, kRate, kBlock);
  Signals s(sound.Ports().InputNames().size());
  std::vector<engine::MidiEvent> notes;
  if (state.range(0) == 1) {
    const engine::SoundFontStatus status = sound.LoadSoundFont();
    if (!status.loaded) {
      state.SkipWithError(status.message.c_str());
      return;
    }
    notes.push_back({0, 0xC0, 16, 0});  // Drawbar Organ
    for (std::uint8_t note = 36; note < 36 + kVoices; ++note) notes.push_back({0, 0x90, note, 100});
  }
  sound.Process(s.inPointers.data(), s.outPointers.data(), kBlock, notes);
  for (int i = 0; i < 100; ++i) sound.Process(s.inPointers.data(), s.outPointers.data(), kBlock);
  const auto start = Clock::now();
  for (auto _ : state) sound.Process(s.inPointers.data(), s.outPointers.data(), kBlock);
  const double seconds =
      std::chrono::duration<double>(Clock::now() - start).count() / state.iterations();
  state.counters["load_percent"] = 100.0 * seconds / kBlockSeconds;
  state.counters["block_ns"] = seconds * 1e9;
  state.counters["voices"] = sound.SynthVoices();
}
BENCHMARK(BM_SynthLoad)->Arg(0)->Arg(1)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
