// The lock-free ring between the audio thread and the service's loop: values
// arrive in order and whole, a full ring refuses instead of overwriting, and
// the counters wrap past the capacity many times.
#include "platform/audio/SpscRing.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace {

using Message = std::array<std::uint8_t, 3>;

TEST(SpscRingTest, AFullRingRefusesTheNewestAndKeepsTheRest) {
  platform::audio::SpscRing<int, 4> ring;
  EXPECT_FALSE(ring.Pop());
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(ring.Push(i));
  EXPECT_FALSE(ring.Push(4));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ring.Pop(), i);
  EXPECT_FALSE(ring.Pop());
}

TEST(SpscRingTest, ValuesCrossThreadsInOrderAndWhole) {
  platform::audio::SpscRing<Message, 8> ring;
  constexpr int kCount = 100000;
  std::thread producer([&] {
    for (int i = 0; i < kCount;) {
      const auto b = std::uint8_t(i);
      if (ring.Push({b, std::uint8_t(b ^ 0x55), std::uint8_t(b ^ 0xAA)})) ++i;
    }
  });
  int expected = 0;
  while (expected < kCount) {
    const auto m = ring.Pop();
    if (!m) continue;
    const auto b = std::uint8_t(expected++);
    ASSERT_EQ(*m, (Message{b, std::uint8_t(b ^ 0x55), std::uint8_t(b ^ 0xAA)}));
  }
  producer.join();
  EXPECT_FALSE(ring.Pop());
}

}  // namespace
