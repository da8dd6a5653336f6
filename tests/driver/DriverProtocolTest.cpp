// The card-information record's layout, shared by the card that fills it and
// every reader: fields lie apart from each other and from the record's own
// words, and a parameter's value joins its fields by their shifts.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>

#include "platform/driver/DriverProtocol.h"
#include "platform/driver/LittleEndian.h"

namespace {

TEST(CardInfoRecord, FieldsClaimEachByteOnceAndLeaveTheRecordsOwnWords) {
  std::set<std::size_t> claimed;
  std::set<std::size_t> own;
  for (std::size_t at :
       {drv::kInfoSize, drv::kInfoCaps, drv::kInfoExtClock, drv::kInfoClockSource}) {
    own.insert({at, at + 1});
  }
  own.insert(drv::kInfoModel);
  for (const drv::RecordField& f : drv::RecordFields()) {
    ASSERT_LE(f.offset + f.width, drv::kCardInfoSize) << int(f.param);
    ASSERT_LE(f.shift + 8 * f.width, 32) << int(f.param);
    for (std::size_t at = f.offset; at < f.offset + f.width; ++at) {
      EXPECT_TRUE(claimed.insert(at).second) << "byte " << at << " twice";
      EXPECT_FALSE(own.contains(at)) << "byte " << at << " is the record's own";
    }
  }
}

struct FieldCase {
  std::uint32_t param;
  std::size_t offset;
  std::vector<std::uint8_t> bytes;
  std::uint32_t value;
};

TEST(CardInfoRecord, AParametersValueJoinsItsFields) {
  const FieldCase cases[] = {
      {0, 10, {1}, 1},                              // record source: one byte
      {1, 11, {0x64, 0x50}, 0x6450},                // record level: left byte first
      {45, 67, {0x38, 0x01}, 0x0138},               // configuration: a word
      {16, 33, {100, 64, 32}, 0x644020},            // MIDI mix: volume, pan L/R, pan F/B
      {53, 79, {0xF6, 0xEC}, 0xF6EC},               // Out1 level: left byte first
      {62, 94, {0x00, 0x00, 0x01, 0x00}, 0x10000},  // wave pitch: a double word
      {20, 41, {0xFF}, 0},                          // a peak register: not in the record
  };
  for (const FieldCase& c : cases) {
    std::array<std::uint8_t, drv::kCardInfoSize> record{};
    std::copy(c.bytes.begin(), c.bytes.end(), record.begin() + c.offset);
    EXPECT_EQ(drv::RecordParam(record, c.param), c.value) << c.param;
  }
}

TEST(LittleEndian, AnyWidthLowestByteFirst) {
  std::array<std::uint8_t, 4> b{};
  le::Put32(b.data(), 0x04030201);
  EXPECT_EQ(b, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
  EXPECT_EQ(le::Get16(b.data() + 1), 0x0302);
  EXPECT_EQ(le::Get(std::span(b).first(3)), 0x030201u);
  le::Put(std::span(b).first(2), 0xAABBCCDD);  // only the low bytes
  EXPECT_EQ(b, (std::array<std::uint8_t, 4>{0xDD, 0xCC, 3, 4}));
  EXPECT_EQ(le::Get({}), 0u);
}

}  // namespace
