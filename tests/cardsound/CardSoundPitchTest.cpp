// The pitch switches as heard: a 1 kHz tone through every position of the
// switch comes out at the position's factor times 1 kHz, and the centre
// (0x10000) passes the input bit-exact.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "card/SimCard.h"
#include "cardsound/CardSound.h"
#include "support/EngineRig.h"

namespace {

using engine_test::Sine;

constexpr int kRate = 48000;
constexpr std::uint32_t kWaveMix = 58, kWavePitch = 62, kModMix = 63, kModPitch = 67;
constexpr std::uint32_t kVcMix = 0, kVcPitch = 4;
constexpr std::uint32_t kCentred = 128 << 16 | 64 << 8 | 64;

// The switch's position as a 16.16 factor: linear on each side of the centre.
std::uint32_t SwitchPitch(int position) {
  if (position > 20)
    return static_cast<std::uint32_t>(std::lrint((position - 20) * 10347.73684211) + 65536);
  return static_cast<std::uint32_t>(std::lrint(position * 2457.6) + 16384);
}

// The power of a windowed signal at `hz` (Goertzel).
double PowerAt(const std::vector<double>& x, double hz) {
  const double coefficient = 2 * std::cos(2 * std::numbers::pi * hz / kRate);
  double s1 = 0, s2 = 0;
  for (double v : x) {
    const double s0 = v + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coefficient * s1 * s2;
}

// The strongest frequency of x[from, from + count) within +-5 % of `near`:
// scanned in steps of 0.1 %, then around the best in steps of 0.01 %.
double StrongestNear(const std::vector<float>& x, int from, int count, double near) {
  std::vector<double> windowed(count);
  for (int i = 0; i < count; ++i) {
    windowed[i] = x[from + i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / count));
  }
  auto scan = [&](double low, double high, double step) {
    double best = low, bestPower = -1;
    for (double hz = low; hz <= high; hz += step) {
      const double power = PowerAt(windowed, hz);
      if (power > bestPower) {
        bestPower = power;
        best = hz;
      }
    }
    return best;
  };
  const double coarse = scan(near * 0.95, near * 1.05, near * 0.001);
  return scan(coarse - near * 0.001, coarse + near * 0.001, near * 0.0001);
}

// A strip with a pitch switch: its input port and how its pitch is written.
struct PitchStrip {
  const char* port;
  bool voice;
  std::uint32_t mix, pitch;
};
const PitchStrip kStrips[] = {{"wave", false, kWaveMix, kWavePitch},
                              {"mod", false, kModMix, kModPitch},
                              {"vc3", true, 2, kVcPitch}};

struct Bench {
  explicit Bench(const PitchStrip& strip, std::uint32_t factor)
      : sound(card, kRate, 64), rig(sound) {
    for (std::uint32_t mix : {kWaveMix, kModMix, 17u}) card.WriteParam(mix, 0);
    for (std::uint32_t vc = 0; vc < card.VcCount(); ++vc) card.WriteVc(vc, kVcMix, 0);
    if (strip.voice) {
      card.WriteVc(strip.mix, kVcMix, kCentred);
      card.WriteVc(strip.mix, kVcPitch, factor);
    } else {
      card.WriteParam(strip.mix, kCentred);
      card.WriteParam(strip.pitch, factor);
    }
    sound.Update();
  }
  card::SimCard card;
  card::CardSound sound;
  engine_test::SoundRig<card::CardSound> rig;
};

TEST(CardSoundPitch, EveryPositionShiftsToItsFactor) {
  constexpr int kFrames = kRate * 3 / 4;
  const auto tone = Sine(1000, 0.5, kFrames);
  for (const PitchStrip& strip : kStrips) {
    for (int position = 0; position < 40; ++position) {
      if (strip.voice && position % 4 != 1) continue;  // a voice channel: a sample of them
      const std::uint32_t factor = SwitchPitch(position);
      Bench b(strip, factor);
      b.rig.Feed(strip.port, tone);
      b.rig.Run(kFrames);
      const double expected = 1000.0 * factor / 65536;
      const double measured = StrongestNear(b.rig.Out("out1_l"), kRate / 4, kRate / 2, expected);
      EXPECT_NEAR(measured / expected, 1.0, 0.005) << strip.port << " position " << position;
    }
  }
}

TEST(CardSoundPitch, CentreIsBitExact) {
  const auto tone = Sine(1000, 0.5, kRate / 4);
  for (const PitchStrip& strip : kStrips) {
    Bench b(strip, 0x10000);
    b.rig.Feed(strip.port, tone);
    b.rig.Run(kRate / 4);
    EXPECT_EQ(b.rig.Out("out1_l"), tone) << strip.port;
    EXPECT_EQ(b.rig.Out("out1_r"), tone) << strip.port;
  }
}

TEST(CardSoundPitch, FactorsOutsideTheSwitchAreHeldToItsRange) {
  EXPECT_EQ(card::PitchRatio(0x10000), 1.0f);
  EXPECT_EQ(card::PitchRatio(0), 0.25f);
  EXPECT_EQ(card::PitchRatio(0x4000), 0.25f);
  EXPECT_FLOAT_EQ(card::PitchRatio(0xFFFFFFFF), 0x3FFFF / 65536.0f);
}

}  // namespace
