// What the remotes tell: each meter window once, however the server's period
// places the windows' ends; nothing looked for more often than needed while
// the card is silent.
#include <gtest/gtest.h>

#include <set>

#include "service/CardNews.h"

namespace {

using vrxcardd::MeterNews;
using Clock = MeterNews::Clock;
using namespace std::chrono_literals;

// A card sounding from `start`: window k ends with the first block of
// `block` frames at 48 kHz that completes k × 50 ms.
struct Sounding {
  Clock::time_point start;
  int block;
  std::uint64_t WindowAt(Clock::time_point now) const {
    const double frames = std::chrono::duration<double>(now - start).count() * 48000;
    const long blocks = long(frames) / block;  // the blocks done by now
    return std::uint64_t(blocks * block / 2400);
  }
};

TEST(MeterNews, EachWindowIsToldOnceWhateverThePeriod) {
  const Clock::time_point start{1h};
  for (int block : {256, 1024, 2048}) {
    const Sounding card{start, block};
    Clock::time_point now = start;
    MeterNews news([&]() -> std::optional<card::MeterReading> {
      card::MeterReading reading;
      reading.window = card.WindowAt(now);
      return reading;
    });
    std::set<std::uint64_t> told;
    int looks = 0;
    for (; now < start + 10s; ++looks) {
      Clock::time_point next;
      if (auto reading = news.Take(now, next)) {
        EXPECT_TRUE(told.insert(reading->window).second) << "window " << reading->window;
      }
      ASSERT_GT(next, now);
      now = next + 1ms;  // the loop wakes a little late
    }
    // All 200 but, at the most, one at each end: the first (ended while
    // silence waited a whole period) and the last (after the last look).
    EXPECT_GE(told.size(), 198u) << block << "-frame blocks";
    EXPECT_LT(looks, 10 * 20 * 6) << block << "-frame blocks: looked for too often";
  }
}

TEST(MeterNews, ASilentCardIsLookedAtOnceAPeriod) {
  MeterNews news([] { return std::optional<card::MeterReading>(); });
  const Clock::time_point now{1h};
  Clock::time_point next;
  EXPECT_FALSE(news.Take(now, next));
  EXPECT_EQ(next, now + MeterNews::kPeriod);
  EXPECT_FALSE(news.Take(now + 10ms, next)) << "not yet due";
  EXPECT_EQ(next, now + MeterNews::kPeriod);
}

}  // namespace
