// The effects' load: one 64-frame block at 48 kHz with every input playing
// and its sends open, as a share of the block's duration, with no effect,
// with each effect alone (its share is the difference), and with all of
// them and the 4-band equalizer, without and with every pitch shifter on.
// Measured in the thread's processor time. Goal: the glides and crossfades
// (and the input guard) add at most 25 % to the engine without them, which
// took 0.37 % of the block with nothing on ("none") and 0.88 % with every
// effect and the equalizer ("effects_eq"); compare with a build of that
// engine in the same run, as the machine's load moves every figure.
#include <benchmark/benchmark.h>

#include <time.h>

#include <random>
#include <vector>

#include "card/SimCard.h"
#include "cardsound/CardSound.h"

namespace {

// The thread's own processor time: other programs on a shared machine do not count.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

constexpr int kRate = 48000;
constexpr int kBlock = 64;
constexpr double kBlockSeconds = static_cast<double>(kBlock) / kRate;

constexpr std::uint32_t kConfig = 45, kReverbProgram = 31, kWavePitch = 62, kModPitch = 67;
constexpr std::uint32_t kVcPitch = 4;
constexpr std::uint32_t kEcho = 0x04, kReverb = 0x20, kChorus = 0x40, kSpace = 0x80;
constexpr std::uint32_t kShifted = 0x18000;  // a fifth up

// What each run switches on.
struct Load {
  const char* name;
  std::uint32_t config;
  std::uint32_t reverbProgram;
  bool pitch;
};
const Load kLoads[] = {
    {"none", 0, 3, false},
    {"reverb_hall", kReverb, 3, false},
    {"reverb_delay", kReverb, 7, false},
    {"chorus", kChorus, 0, false},
    {"echo", kEcho, 0, false},
    {"vspace", kSpace, 0, false},
    {"pitch_all_9", 0, 0, true},
    {"effects_eq", kReverb | kChorus | kEcho | kSpace | 0x18, 3, false},
    {"everything", kReverb | kChorus | kEcho | kSpace | 0x18, 3, true},
};

void BM_EffectsLoad(benchmark::State& state) {
  const Load& load = kLoads[state.range(0)];
  card::SimCard card;
  for (std::uint32_t mix : {58u, 63u, 17u}) card.WriteParam(mix, 128u << 16 | 64u << 8 | 64u);
  for (std::uint32_t send : {59u, 60u, 64u, 65u, 18u, 19u, 23u}) card.WriteParam(send, 100);
  for (std::uint32_t vc = 0; vc < card.VcCount(); ++vc) {
    card.WriteVc(vc, 2, 64);
    card.WriteVc(vc, 3, 64);
    if (load.pitch) card.WriteVc(vc, kVcPitch, kShifted);
  }
  if (load.pitch) {
    card.WriteParam(kWavePitch, kShifted);
    card.WriteParam(kModPitch, kShifted);
  }
  card.WriteParam(kConfig, load.config);
  card.WriteParam(kReverbProgram, load.reverbProgram);
  card.WriteParam(46, 1);
  card::CardSound sound(card, kRate, kBlock);

  const std::size_t inputs = sound.Ports().InputNames().size();
  std::vector<std::vector<float>> in(inputs, std::vector<float>(kBlock));
  std::vector<std::vector<float>> out(engine::kOutputChannels, std::vector<float>(kBlock));
  std::mt19937 random(1);
  std::uniform_real_distribution<float> noise(-0.2f, 0.2f);
  for (auto& ch : in) {
    for (float& x : ch) x = noise(random);
  }
  std::vector<const float*> inPointers;
  std::vector<float*> outPointers;
  for (auto& ch : in) inPointers.push_back(ch.data());
  for (auto& ch : out) outPointers.push_back(ch.data());

  card::MeterReading meters;
  const double start = ThreadSeconds();
  for (auto _ : state) {
    sound.Process(inPointers.data(), outPointers.data(), kBlock);
    if ((state.iterations() & 1023) == 0) sound.ReadMeters(meters);
  }
  const double seconds = (ThreadSeconds() - start) / static_cast<double>(state.iterations());
  state.SetLabel(load.name);
  state.counters["load_percent"] = 100.0 * seconds / kBlockSeconds;
  state.counters["block_ns"] = seconds * 1e9;
}
BENCHMARK(BM_EffectsLoad)->DenseRange(0, std::size(kLoads) - 1)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
