// Whatever bytes a client sends, the card's decoders answer or refuse them
// without reading or writing outside what they were given (run under ASan).
#include <gtest/gtest.h>

#include <random>

#include "card/CardService.h"
#include "platform/mixer/MixerWire.h"

namespace {

std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t maxSize) {
  std::vector<std::uint8_t> bytes(random() % (maxSize + 1));
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

TEST(CardWire, RandomMixerCallsAndCardControlsAreAnsweredOrRefused) {
  card::SimCard card({.extClockHz = 48000});
  card::CardSession session(card, {});
  std::mt19937 random(1234);
  int answered = 0;
  for (int i = 0; i < 20000; ++i) {
    auto bytes = RandomBytes(random, 200);
    if (!bytes.empty()) bytes[0] = static_cast<std::uint8_t>(1 + random() % 9);  // mostly real ops
    std::vector<std::uint8_t> out;
    answered += mix::ServeMixerCall(session, bytes, out);
    card::ServeCardControl(card, bytes, out);
  }
  EXPECT_GT(answered, 0);
  // The card still works afterwards.
  EXPECT_TRUE(card.WriteParam(53, 0x1414));
  EXPECT_EQ(card.Param(53), 0x1414u);
}

TEST(CardWire, DriverMessagesWithRandomBlocksStayInsideTheirBlocks) {
  card::SimCard card;
  card::CardSession session(card, {});
  std::uint32_t instance = session.Open();
  std::vector<drv::VdmBlock> none;
  ASSERT_EQ(session.Message(instance, drv::kDrvOpenInstance, 1, 0, none),
            static_cast<drv::LRESULT>(instance));
  const drv::UINT messages[] = {0x42C5, 0x42EE, 0x42EF, 0x42F0, 0x42F1, 0x42F2, 0x42F3, 0x42F4};
  std::mt19937 random(99);
  for (int i = 0; i < 20000; ++i) {
    std::vector<drv::VdmBlock> blocks(random() % 3);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      blocks[b].address = static_cast<drv::DWORD>((0x27 + 8 * b) << 16);
      blocks[b].bytes = RandomBytes(random, 120);
    }
    // Point at a block, into one, or nowhere.
    drv::DWORD address = blocks.empty() || random() % 4 == 0
                             ? static_cast<drv::DWORD>(random())
                             : blocks[random() % blocks.size()].address + random() % 16;
    auto before = blocks;
    session.Message(instance, messages[random() % std::size(messages)], instance, address, blocks);
    ASSERT_EQ(blocks.size(), before.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      ASSERT_EQ(blocks[b].bytes.size(), before[b].bytes.size()) << "a block changed its size";
    }
  }
}

}  // namespace
