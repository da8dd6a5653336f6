// Identifiers from a wrapping counter never repeat one that is still in use.
#include "platform/driver/FreeId.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>

namespace {

constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();

// NextFreeId returns the first value from next onward that the predicate reports free, and leaves
// next one past it. From kMax it wraps to the first value, 0x100. A next below the first value
// starts at the first value.
TEST(FreeId, WrapsToTheFirstValueAndSkipsLiveOnes) {
  const struct {
    const char* what;
    std::uint32_t next;
    std::set<std::uint32_t> live;
    std::uint32_t expected;
    std::uint32_t nextAfter;
  } cases[] = {
      {"plain", 0x100, {}, 0x100, 0x101},
      {"skips a live one", 0x100, {0x100, 0x101}, 0x102, 0x103},
      {"the last value", kMax, {}, kMax, 0x100},
      {"wraps past the last value", kMax, {kMax}, 0x100, 0x101},
      {"wraps and skips the live first ones", kMax, {kMax, 0x100, 0x101}, 0x102, 0x103},
      {"never below the first", 0, {}, 0x100, 0x101},
  };
  for (const auto& c : cases) {
    std::uint32_t next = c.next;
    auto id = drv::NextFreeId(next, std::uint32_t{0x100},
                              [&](std::uint32_t v) { return c.live.contains(v); });
    EXPECT_EQ(id, c.expected) << c.what;
    EXPECT_EQ(next, c.nextAfter) << c.what;
  }
}

// The signed counter starts at INT_MAX, which is live. The test expects a wrap to the first value,
// 1, which is also live. The result is 2, leaving next at 3.
TEST(FreeId, SignedCountersWrapWithoutOverflow) {
  int next = std::numeric_limits<int>::max();
  std::set<int> live{std::numeric_limits<int>::max(), 1};
  EXPECT_EQ(drv::NextFreeId(next, 1, [&](int v) { return live.contains(v); }), 2);
  EXPECT_EQ(next, 3);
}

}  // namespace
