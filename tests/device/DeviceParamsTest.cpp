// The value encodings and the pitch conversion.
#include <gtest/gtest.h>

#include "device/DeviceParams.h"

using namespace device;

// Exact halves go to the even neighbour on both sides of zero: 2.5 gives 2 and -1.5 gives -2.
// Values just off a half round normally.
TEST(RoundEven, HalvesGoToTheEvenNeighbour) {
  const struct {
    long double in;
    std::int64_t out;
  } cases[] = {{0.5L, 0},   {1.5L, 2},    {2.5L, 2},    {3.5L, 4},      {-0.5L, 0}, {-1.5L, -2},
               {-2.5L, -2}, {2.4999L, 2}, {2.5001L, 3}, {-2.5001L, -3}, {7.0L, 7}};
  for (const auto& c : cases) EXPECT_EQ(RoundEven(c.in), c.out) << static_cast<double>(c.in);
}

// Every switch position must come back unchanged from its pitch, which checks the rounding on both
// slopes.
TEST(Pitch, EveryPositionRoundTrips) {
  for (int v = 0; v < kPitchPositions; ++v) {
    EXPECT_EQ(PitchToSwitchValue(SwitchValueToPitch(v)), v) << v;
  }
}

TEST(Pitch, FixedValues) {
  EXPECT_EQ(SwitchValueToPitch(0), 16384u);
  // Below the centre each step is (65536 - 16384) / 20 = 2457.6, so position 1 is 18841.6, which
  // rounds to 18842. Above it the step is (262143 - 65536) / 19, about 10347.7, so position 21 is
  // about 75883.7, which rounds to 75884.
  EXPECT_EQ(SwitchValueToPitch(1), 18842u);  // 2457.6 rounds up
  EXPECT_EQ(SwitchValueToPitch(20), 65536u);
  EXPECT_EQ(SwitchValueToPitch(21), 75884u);
  EXPECT_EQ(SwitchValueToPitch(39), 262143u);
  EXPECT_EQ(PitchToSwitchValue(65536), 20);  // not above the centre: the lower slope
  EXPECT_EQ(PitchToSwitchValue(65537), 20);
  EXPECT_EQ(PitchToSwitchValue(0x4000), 0);
  EXPECT_EQ(PitchToSwitchValue(0x3FFFF), 39);
  // Values the console never sends still convert without overflow.
  EXPECT_EQ(PitchToSwitchValue(0), -7);
}

TEST(Encodings, GainAndLevelsAndMix) {
  // The gain byte fills both halves: 64 is 0x40, giving 0x4040 = 16448.
  EXPECT_EQ(GainToParam(64), 16448u);
  EXPECT_EQ(GainToParam(0), 0u);
  EXPECT_EQ(GainToParam(127), 0x7F7Fu);
  EXPECT_EQ(OutputSliderLevel(170, kOut1Offset), 0);
  EXPECT_EQ(OutputSliderLevel(164, kOut2Offset), 0);
  EXPECT_EQ(OutputLevelByte(86, kOut1Offset), 0);
  EXPECT_EQ(OutputLevelByte(106, kOut1Offset), 20);
  EXPECT_EQ(OutputLevelByte(0, kOut1Offset), 170);
  EXPECT_EQ(LevelPair(0x14, 0x15), 0x1415u);
  EXPECT_EQ(PairLeft(0x1415), 0x14);
  EXPECT_EQ(PairRight(0x1415), 0x15);
  // Replacing the volume keeps the pans and bits 24-31.
  EXPECT_EQ(WithMixVolume(0xAB112233, 0x7F), 0xAB7F2233u);
  EXPECT_EQ(WithMixPanLR(0xAB112233, 0x40), 0xAB114033u);
  EXPECT_EQ(WithMixPanFB(0xAB112233, 0x40), 0xAB112240u);
  // Volume goes in bits 16-23, the left-right pan in bits 8-15 and the front-back pan in bits 0-7:
  // 100, 64, 64 gives 0x00644040.
  EXPECT_EQ(PackMix(100, 64, 64), 0x00644040u);
}

TEST(Names, ParametersAndItemsByName) {
  EXPECT_EQ(DeviceParamName(dpRecordSource), "dpRecordSource");
  EXPECT_EQ(DeviceParamName(dpOut1Level), "dpOut1Level");
  EXPECT_EQ(DeviceParamName(dpModPitch), "dpModPitch");
  for (std::uint32_t unnamed : {20u, 21u, 28u, 57u, 68u}) {
    EXPECT_TRUE(DeviceParamName(unnamed).empty()) << unnamed;
  }
  for (std::uint32_t p = 0; p < kDeviceParamCount; ++p) {
    if (!DeviceParamName(p).empty()) {
      // Every named parameter must map back to its own number. Lookup is exact, so the lower-case
      // spelling and the empty name find nothing.
      EXPECT_EQ(DeviceParamByName(DeviceParamName(p)), p);
    }
  }
  EXPECT_EQ(DeviceParamByName(""), std::nullopt);
  EXPECT_EQ(DeviceParamByName("dpout1level"), std::nullopt);
  EXPECT_EQ(VcItemByName("vcPitch"), 4u);
}
