// The audio thread's work never allocates or locks: this program counts
// every allocation and mutex lock made while the card's sound processes,
// with every kind of setting changing between blocks, every effect and pitch
// shifter running.
#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "card/CardSound.h"
#include "card/SimCard.h"

namespace {

// Counting is switched on only around the calls being measured, so the test framework's own
// allocations are not counted.
bool counting = false;
long allocations = 0;
long locks = 0;

void Count(long& counter) {
  if (counting) ++counter;
}

}  // namespace

extern "C" {
// The replacements forward to glibc's own entry points, so counting never calls back into the
// replaced malloc.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);

// free is not replaced: only acquisitions are counted.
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
// The next definition is looked up once, on the first call, through RTLD_NEXT. std::mutex's lock
// is expected to pass through here, which the probe below checks.
int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using Lock = int (*)(pthread_mutex_t*);
  static const Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  Count(locks);
  return real(mutex);
}
}

// Goes to __libc_malloc rather than malloc, so one new counts once, not twice. A size of 0 asks
// for 1 byte, so even an empty allocation returns a usable pointer.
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

namespace {

// With voice set, target and item pick a voice channel's item for WriteVc; otherwise target is the
// parameter number for WriteParam, and item is unused.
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

TEST(CardSoundRealtime, ProcessNeverAllocatesNorLocks) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer replaces malloc itself, so these hooks could not count.
  GTEST_SKIP() << "the sanitizer owns malloc";
#endif
  // The counters see what they should.
  std::mutex probe;
  counting = true;
  // The volatile pointer stops the compiler from removing the new/delete pair, which it is allowed
  // to do.
  void* volatile block = ::operator new(16);
  ::operator delete(block);
  probe.lock();
  probe.unlock();
  counting = false;
  // Exactly one of each proves the hooks are in place before the real measurement starts.
  ASSERT_EQ(allocations, 1);
  ASSERT_EQ(locks, 1);
  allocations = locks = 0;

  card::SimCard card;
  card::CardSound sound(card, 48000, 256);
  const auto& ports = sound.Ports();
  // Each buffer holds 256 frames, the largest block processed below.
  std::vector<std::vector<float>> in(ports.InputNames().size(), std::vector<float>(256));
  std::vector<std::vector<float>> out(ports.OutputNames().size(), std::vector<float>(256));
  for (std::size_t ch = 0; ch < in.size(); ++ch) {
    // A ramp with a 50-sample period, from -0.9 up to just under 0.9. For channel 0 and i = 1 it
    // gives 0.9 × (3 − 25) / 25 ≈ −0.79.
    for (int i = 0; i < 256; ++i) in[ch][i] = 0.9f * ((i * (ch + 3)) % 50 - 25) / 25.0f;
  }
  std::vector<const float*> inputs;
  std::vector<float*> outputs;
  for (auto& ch : in) inputs.push_back(ch.data());
  for (auto& ch : out) outputs.push_back(ch.data());
  card::MeterReading reading;

  std::vector<Write> writes(std::begin(kWrites), std::end(kWrites));
  writes.insert(writes.end(), std::begin(kEffectWrites), std::end(kEffectWrites));
  for (int round = 0; round < 3; ++round) {
    for (const Write& w : writes) {
      if (w.voice) {
        // Adding the round number makes each voice write differ between rounds.
        card.WriteVc(w.target, w.item, w.value + round);
      } else {
        card.WriteParam(w.target, w.value);
      }
      // Update and ReadMeters run outside the counting window; only Process is held to no
      // allocations and no locks.
      sound.Update();
      // The block sizes vary, down to a single frame.
      for (int frames : {64, 256, 1, 100}) {
        counting = true;
        sound.Process(inputs.data(), outputs.data(), frames);
        counting = false;
      }
      sound.ReadMeters(reading);
    }
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(locks, 0);
  EXPECT_GT(reading.window, 0u) << "meters were handed back meanwhile";
}

}  // namespace
