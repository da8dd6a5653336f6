// An output's level pair as the console's slider and balance switch: the
// pair from both, both back from the pair, and a field written over OSC or
// vrxctl changing one of them while the other stays.
#include "cardmodel/MixFields.h"

#include <gtest/gtest.h>

namespace {

constexpr int kOut1 = 86, kOut2 = 92;

constexpr std::uint32_t Pair(std::uint8_t left, std::uint8_t right) {
  return std::uint32_t{left} << 8 | right;
}

TEST(LevelPair, SliderAndBalanceMakeThePairAndComeBackFromIt) {
  const struct {
    long slider;
    int position;
    int offset;
    std::uint32_t pair;
  } cases[] = {
      {86, 12, kOut1, Pair(0, 0)},      // rest position, centred: level 0 both sides
      {106, 24, kOut2, Pair(164, 14)},  // loudest, full right: left at level 0
      {106, 0, kOut1, Pair(20, 170)},   // loudest, full left
      {90, 3, kOut1, Pair(4, 192)},     // right 22.5 - 86 rounds to the even -64
      {100, 13, kOut1, Pair(6, 14)},    // left factor 11/12 in single precision
      {80, 6, kOut1, Pair(250, 210)},   // half left: right at half the level
      {106, 12, kOut1, Pair(20, 20)},   // the console's fader at its top
      {100, 6, kOut1, Pair(14, 220)},   // half left
      {128, 0, 0, Pair(128, 0)},        // the record strip: no offset
      {128, 24, 0, Pair(0, 128)},       // the record strip, full right
  };
  for (const auto& c : cases) {
    EXPECT_EQ(drv::LevelPairOf(c.slider, c.position, c.offset), c.pair)
        << c.slider << " at " << c.position;
    const drv::Balance back = drv::BalanceOf(c.pair, c.offset);
    EXPECT_EQ(back.slider, c.slider) << c.pair;
    EXPECT_EQ(back.position, c.position) << c.pair;
  }
}

TEST(LevelPair, ASilentOutputHoldsNoBalance) {
  for (int position : {0, 12, 24}) {
    EXPECT_EQ(drv::LevelPairOf(0, position, kOut1), Pair(170, 170));
  }
  const drv::Balance silent = drv::BalanceOf(Pair(170, 170), kOut1);
  EXPECT_EQ(silent.slider, 0);
  EXPECT_EQ(silent.position, std::nullopt);
}

drv::FieldRef Out1(std::string_view field) {
  auto ref = drv::FindField("out", "1", field, 7);
  EXPECT_TRUE(ref) << field;
  return ref.value_or(drv::FieldRef{});
}

TEST(OutputFields, EachKeepsTheOtherInThePair) {
  const drv::FieldRef level = Out1("level"), balance = Out1("pan");
  const std::uint32_t start = drv::LevelPairOf(100, 13, kOut1);
  EXPECT_EQ(level.Shown(start), 100 - kOut1);
  EXPECT_EQ(balance.Shown(start), 13);

  const struct {
    const drv::FieldRef& field;
    long shown;
    std::uint32_t written;
  } cases[] = {
      {balance, 6, Pair(14, 220)},
      {level, -6, Pair(243, 250)},  // slider 80, still at position 13
      {level, 20, Pair(11, 20)},
      {level, -86, Pair(170, 170)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.field.With(start, c.shown), c.written) << c.shown;
  }
}

TEST(OutputFields, ASilentOutputShowsCentredAndTakesTheLevelCentred) {
  const drv::FieldRef level = Out1("level"), balance = Out1("pan");
  const std::uint32_t silent = Pair(170, 170);
  EXPECT_EQ(balance.Shown(silent), drv::kBalanceCentre);
  EXPECT_EQ(balance.With(silent, 3), silent) << "no balance without a level";
  EXPECT_EQ(level.With(silent, 0), Pair(0, 0));
}

TEST(OutputFields, TheBalanceRunsOverTheSwitchPositions) {
  for (const char* out : {"1", "2"}) {
    auto ref = drv::FindField("out", out, "pan", 7);
    ASSERT_TRUE(ref) << out;
    EXPECT_EQ(ref->lowest, 0);
    EXPECT_EQ(ref->highest, drv::kBalancePositions);
  }
  EXPECT_FALSE(drv::FindField("out", "3", "pan", 7));
}

}  // namespace
