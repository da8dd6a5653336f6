// The audio thread's work never allocates or locks: this program counts
// every allocation and mutex lock made while the card's sound processes,
// with every kind of setting changing between blocks, and while the MIDI
// controllers' messages pass through it.
#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "card/SimCard.h"
#include "cardsound/CardSound.h"
#include "service/MidiService.h"

namespace {

bool counting = false;
long allocations = 0;
long locks = 0;

[[maybe_unused]] void Count(long& counter) {
  if (counting) ++counter;
}

}  // namespace

// The sanitizer brings its own allocator: there the counting allocator
// would hand it memory it never made, so the test is skipped instead.
#if !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size) {
  Count(allocations);
  return __libc_malloc(size);
}
void* calloc(std::size_t n, std::size_t size) {
  Count(allocations);
  return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t size) {
  Count(allocations);
  return __libc_realloc(p, size);
}
int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using Lock = int (*)(pthread_mutex_t*);
  static const Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  Count(locks);
  return real(mutex);
}
}

void* operator new(std::size_t size) {
  Count(allocations);
  if (void* p = __libc_malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  return operator new(size);
}
void operator delete(void* p) noexcept {
  __libc_free(p);
}
void operator delete[](void* p) noexcept {
  __libc_free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  __libc_free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  __libc_free(p);
}
#endif

namespace {

struct Write {
  bool voice;
  std::uint32_t target;  // parameter, or voice channel
  std::uint32_t item;
  std::uint32_t value;
};

// Every kind of setting the sound follows, each changed at least twice.
const Write kWrites[] = {
    {false, 58, 0, 0x00402000}, {false, 63, 0, 0x00017F00},
    {false, 17, 0, 0x00800000}, {false, 16, 0, 0x007F4040},
    {true, 0, 0, 0x00200080},   {true, 6, 0, 0x00800040},
    {false, 61, 0, 1},          {false, 66, 0, 1},
    {false, 22, 0, 1},          {true, 2, 1, 1},
    {false, 59, 0, 128},        {false, 64, 0, 64},
    {false, 18, 0, 127},        {false, 23, 0, 100},
    {true, 1, 2, 128},          {true, 1, 3, 50},
    {false, 41, 0, 1},          {false, 43, 0, 1},
    {false, 53, 0, 0x14AA},     {false, 55, 0, 0x0E0E},
    {false, 54, 0, 1},          {false, 56, 0, 1},
    {false, 0, 0, 1},           {false, 1, 0, 0x8010},
    {false, 52, 0, 3},          {false, 52, 0, 4},
    {false, 52, 0, 1},          {false, 45, 0, 0x10},
    {false, 10, 0, 0x7F7F},     {false, 13, 0, 90},
    {false, 45, 0, 0x18},       {false, 3, 0, 0x1010},
    {false, 8, 0, 70},          {false, 45, 0, 0},
    {false, 46, 0, 1},          {false, 46, 0, 2},
    {false, 61, 0, 0},          {false, 22, 0, 0},
    {false, 54, 0, 0},          {false, 0, 0, 0},
    {false, 52, 0, 2},          {false, 46, 0, 1},
};

// Then every effect and every pitch shifter on, their programs and knobs
// changing while they run.
const Write kEffectWrites[] = {
    {false, 45, 0, 0xF4}, {false, 62, 0, 0x8000}, {false, 67, 0, 0x20000}, {true, 0, 4, 0x30000},
    {true, 6, 4, 0x6000}, {false, 31, 0, 6},      {false, 31, 0, 7},       {false, 31, 0, 4},
    {false, 32, 0, 127},  {false, 33, 0, 0},      {false, 30, 0, 90},      {false, 35, 0, 5},
    {false, 35, 0, 7},    {false, 36, 0, 127},    {false, 37, 0, 127},     {false, 38, 0, 0},
    {false, 39, 0, 127},  {false, 34, 0, 10},     {false, 24, 0, 127},     {false, 25, 0, 127},
    {false, 26, 0, 127},  {false, 27, 0, 0},      {false, 29, 0, 1},       {false, 44, 0, 1},
    {false, 45, 0, 0xE4}, {false, 44, 0, 0},
};

// Switches toggled with time between them, so that every fade, crossfade,
// priming of a pitch shifter and clearing of a stopped effect runs to its end.
const Write kToggles[] = {
    {false, 45, 0, 0xF4}, {false, 62, 0, 0x18000}, {false, 31, 0, 1},    {false, 3, 0, 0x3030},
    {false, 45, 0, 0x0C}, {false, 62, 0, 0x10000}, {false, 45, 0, 0xFC}, {false, 31, 0, 7},
    {false, 45, 0, 0},    {false, 67, 0, 0x8000},  {false, 45, 0, 0xF4}, {false, 67, 0, 0x10000},
};

// The counters see what they should.
void ExpectCountersWork() {
  std::mutex probe;
  counting = true;
  void* volatile block = ::operator new(16);
  ::operator delete(block);
  probe.lock();
  probe.unlock();
  counting = false;
  ASSERT_EQ(allocations, 1);
  ASSERT_EQ(locks, 1);
  allocations = locks = 0;
}

// Every input playing a sawtooth of its own, blocks of up to 256 frames.
struct Signals {
  explicit Signals(const engine::PortTable& ports)
      : in(ports.InputNames().size(), std::vector<float>(256)),
        out(ports.OutputNames().size(), std::vector<float>(256)) {
    for (std::size_t ch = 0; ch < in.size(); ++ch) {
      for (int i = 0; i < 256; ++i) in[ch][i] = 0.9f * ((i * (ch + 3)) % 50 - 25) / 25.0f;
    }
    for (auto& ch : in) inputs.push_back(ch.data());
    for (auto& ch : out) outputs.push_back(ch.data());
  }
  std::vector<std::vector<float>> in, out;
  std::vector<const float*> inputs;
  std::vector<float*> outputs;
};

TEST(CardSoundRealtime, ProcessNeverAllocatesNorLocks) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer owns malloc";
#endif
  ASSERT_NO_FATAL_FAILURE(ExpectCountersWork());

  card::SimCard card;
  card::CardSound sound(card, 48000, 256);
  Signals signals(sound.Ports());
  auto& inputs = signals.inputs;
  auto& outputs = signals.outputs;
  card::MeterReading reading;

  std::vector<Write> writes(std::begin(kWrites), std::end(kWrites));
  writes.insert(writes.end(), std::begin(kEffectWrites), std::end(kEffectWrites));
  for (int round = 0; round < 3; ++round) {
    for (const Write& w : writes) {
      if (w.voice) {
        card.WriteVc(w.target, w.item, w.value + round);
      } else {
        card.WriteParam(w.target, w.value);
      }
      sound.Update();
      for (int frames : {64, 256, 1, 100}) {
        counting = true;
        sound.Process(inputs.data(), outputs.data(), frames);
        counting = false;
      }
      sound.ReadMeters(reading);
    }
  }
  for (int round = 0; round < 2; ++round) {
    for (const Write& w : kToggles) {
      card.WriteParam(w.target, w.value);
      sound.Update();
      for (int block = 0; block < 24; ++block) {  // 128 ms
        counting = true;
        sound.Process(inputs.data(), outputs.data(), 256);
        counting = false;
      }
    }
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(locks, 0);
  EXPECT_GT(reading.window, 0u) << "meters were handed back meanwhile";
}

}  // namespace

namespace {

struct CodecWrite {
  const char* control;
  std::vector<std::uint32_t> values;
};

// Every codec control and the MIDI routing, each changed.
const CodecWrite kCodecWrites[] = {
    {"Master", {0xFFFF, 0x8000}},
    {"Wave Vol", {0x1000, 0xFFFF}},
    {"LineInVol", {0xF000, 0xF000}},
    {"Aux1InVol", {0, 0x4000}},
    {"Aux2InVol", {0x9000, 0x9000}},
    {"MonoInVol", {0x2000}},
    {"Mon Vol", {0xFFFF}},
    {"DAC Mute", {1}},
    {"LineInMute", {1}},
    {"Aux1InMute", {1}},
    {"MasterMute", {1}},
    {"WaveInMux", {0, 1, 0, 0}},
    {"LineInGain", {0x3000, 0x3000}},
    {"WaveInMux", {0, 0, 0, 1}},
    {"MicInGain", {0xFFFF, 0x1000}},
    {"Mic Boost", {1}},
    {"WaveInMux", {1, 0, 0, 0}},
    {"LoopInGain", {0x8000, 0x8000}},
    {"DAC Mute", {0}},
    {"LineInMute", {0}},
    {"MasterMute", {0}},
};

// A block's MIDI: new programs, a chord growing to 32 notes on four
// channels and the drums, controllers, bends, then notes ending.
std::vector<engine::MidiEvent> MidiFor(int block) {
  std::vector<engine::MidiEvent> events;
  const auto b = static_cast<std::uint8_t>(block);
  const std::uint8_t channel = b % 4, note = static_cast<std::uint8_t>(40 + block % 48);
  events.push_back({0, static_cast<std::uint8_t>(0xC0 | channel),
                    static_cast<std::uint8_t>((block * 37) % 128), 0});
  events.push_back({1, static_cast<std::uint8_t>(0x90 | channel), note, 100});
  events.push_back({2, 0x99, static_cast<std::uint8_t>(35 + block % 46), 90});
  events.push_back({3, static_cast<std::uint8_t>(0xB0 | channel),
                    static_cast<std::uint8_t>(block % 2 ? 7 : 10),
                    static_cast<std::uint8_t>(block % 128)});
  events.push_back(
      {10, static_cast<std::uint8_t>(0xE0 | channel), 0, static_cast<std::uint8_t>(block % 128)});
  if (block >= 32) {
    events.push_back({20, static_cast<std::uint8_t>(0x80 | (b - 32) % 4),
                      static_cast<std::uint8_t>(40 + (block - 32) % 48), 0});
  }
  events.push_back({30, 0xF8, 0, 0});  // a clock tick: nothing for the synth
  return events;
}

TEST(CardSoundRealtime, TheSynthAndTheCodecNeverAllocateNorLock) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer owns malloc";
#endif
  ASSERT_NO_FATAL_FAILURE(ExpectCountersWork());
  card::SimCard card;
  card.WriteParam(52, 1);  // IN2 hears the codec
  card::CardSound sound(card, 48000, 256);
  const engine::SoundFontStatus status = sound.LoadSoundFont();
  ASSERT_TRUE(status.loaded) << status.message;
  Signals signals(sound.Ports());
  card::CodecMixer& codec = *card.Codec();

  int block = 0;
  for (std::uint32_t routing : {1u, 2u, 3u, 1u, 2u}) {
    card.WriteParam(50, routing);
    for (const CodecWrite& w : kCodecWrites) {
      codec.StoreValues(codec.FindControl(w.control)->record.dwControlID, w.values);
      sound.Update();
      for (int frames : {64, 256, 1, 100}) {
        const auto midi = MidiFor(block++);
        counting = true;
        sound.Process(signals.inputs.data(), signals.outputs.data(), frames, midi);
        counting = false;
      }
    }
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(locks, 0);
}

}  // namespace

namespace {

// Takes what the audio thread writes to control_out.
class CountingSink : public platform::audio::MidiSink {
 public:
  bool Write(std::span<const std::uint8_t>) override {
    ++written;
    return true;
  }
  int written = 0;
};

// The controllers' side of the audio thread: messages arriving on
// control_in and feedback leaving on control_out, with the service's loop
// taking and sending between blocks as it does live.
TEST(CardSoundRealtime, TheControllersLinkNeverAllocatesNorLocks) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer owns malloc";
#endif
  ASSERT_NO_FATAL_FAILURE(ExpectCountersWork());
  vrxcardd::ControlLink link;
  CountingSink sink;
  int taken = 0;
  for (int block = 0; block < 200; ++block) {
    const auto value = static_cast<std::uint8_t>(block % 128);
    const std::uint8_t cc[] = {0xB0, static_cast<std::uint8_t>(block % 8), value};
    const std::uint8_t bend[] = {0xE0, 0, value};
    counting = true;
    for (int i = 0; i < 4; ++i) link.Arrived(cc);
    link.Arrived(bend);
    link.EndBlock(sink);
    counting = false;
    while (link.Take()) ++taken;
    link.Send({0xB0, static_cast<std::uint8_t>(block % 8), value});
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(locks, 0);
  EXPECT_EQ(taken, 200 * 5) << "every message reached the loop";
  EXPECT_GE(sink.written, 199) << "the feedback left";
}

}  // namespace
