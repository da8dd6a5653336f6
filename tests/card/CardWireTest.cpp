// Whatever bytes a client sends, the card's decoders answer or refuse them
// without reading or writing outside what they were given (run under ASan).
#include <gtest/gtest.h>

#include <random>

#include "card/CardService.h"
#include "cardmodel/CardControl.h"
#include "platform/mixer/MixerWire.h"

namespace {

// Draws a length from 0 to maxSize inclusive, because the modulo is by maxSize + 1, so empty
// inputs occur too. Each byte is then the low eight bits of a fresh draw.
std::vector<std::uint8_t> RandomBytes(std::mt19937& random, std::size_t maxSize) {
  std::vector<std::uint8_t> bytes(random() % (maxSize + 1));
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// The fixed seed makes every run feed the same 20000 inputs, so a sanitizer failure reproduces on
// the next run.
TEST(CardWire, RandomMixerCallsAndCardControlsAreAnsweredOrRefused) {
  card::SimCard card({.extClockHz = 48000});
  card::CardSession session(card, {});
  std::mt19937 random(1234);
  int answered = 0;
  for (int i = 0; i < 20000; ++i) {
    auto bytes = RandomBytes(random, 200);
    // Forcing the first byte into 1 to 9 steers most inputs past the opcode check into the
    // decoders' bodies. An empty input is left empty so the zero-length path is exercised as well.
    if (!bytes.empty()) bytes[0] = static_cast<std::uint8_t>(1 + random() % 9);  // mostly real ops
    std::vector<std::uint8_t> out;
    // The bool result adds 1 when the call is answered. The same out vector then goes to
    // ServeCardControl without being cleared, so that decoder is handed whatever the mixer call
    // left in it.
    answered += mix::ServeMixerCall(session, bytes, out);
    card::ServeCardControl(card, bytes, out);
  }
  // At least one random call must be answered, which shows the inputs reached real handlers rather
  // than all being refused on their first byte.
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
  // The open-instance message must return the same id that Open gave before the other messages are
  // sent with it.
  ASSERT_EQ(session.Message(instance, drv::kDrvOpenInstance, 1, 0, none),
            static_cast<drv::LRESULT>(instance));
  const drv::UINT messages[] = {0x42C5, 0x42EE, 0x42EF, 0x42F0, 0x42F1, 0x42F2, 0x42F3, 0x42F4};
  std::mt19937 random(99);
  for (int i = 0; i < 20000; ++i) {
    // Zero to two blocks. Each block's address is 0x27 + 8 b shifted into the high 16 bits, so
    // block 1 sits at 0x2F0000 and no two blocks share an address.
    std::vector<drv::VdmBlock> blocks(random() % 3);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      blocks[b].address = static_cast<drv::DWORD>((0x27 + 8 * b) << 16);
      blocks[b].bytes = RandomBytes(random, 120);
    }
    // Point at a block, into one, or nowhere.
    drv::DWORD address = blocks.empty() || random() % 4 == 0
                             ? static_cast<drv::DWORD>(random())
                             : blocks[random() % blocks.size()].address + random() % 16;
    // The copy taken before the call is what the sizes are compared against. A message may change
    // a block's bytes but not its length or the number of blocks.
    auto before = blocks;
    session.Message(instance, messages[random() % std::size(messages)], instance, address, blocks);
    ASSERT_EQ(blocks.size(), before.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      ASSERT_EQ(blocks[b].bytes.size(), before[b].bytes.size()) << "a block changed its size";
    }
  }
}

// The meters request: silent without sound, else the card's points (its
// voice channels only) in 0.01 dB; a reply cut short is refused.
TEST(CardWire, MetersAreAnsweredForTheCardsPoints) {
  card::SimCard card({.voices = 2});
  const std::vector<std::uint8_t> ask{drv::kControlMeters};
  std::vector<std::uint8_t> out;

  ASSERT_TRUE(card::ServeCardControl(card, ask, out));
  auto silent = drv::DecodeMeterReport(out);
  ASSERT_TRUE(silent);
  EXPECT_FALSE(silent->sounding);
  EXPECT_TRUE(silent->points.empty());

  card::MeterReading reading;
  reading.window = 7;
  reading.sampleRate = 44100;
  reading.levels[engine::kWave][1] = {-6.02f, -9.03f};
  reading.levels[engine::kMeterOut2][0] = {3.5f, -130.0f};
  card::MeterSource source = [&] { return std::optional(reading); };
  ASSERT_TRUE(card::ServeCardControl(card, ask, out, source));
  auto report = drv::DecodeMeterReport(out);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->sounding);
  EXPECT_EQ(report->sampleRate, 44100u);
  EXPECT_EQ(report->window, 7u);
  std::vector<std::string> names;
  for (const auto& p : report->points) names.push_back(drv::kMeterPointNames[p.point]);
  EXPECT_EQ(names, (std::vector<std::string>{"wave", "mod", "midi", "in2", "vc1", "vc2", "out1",
                                             "out2", "rec"}));
  EXPECT_FLOAT_EQ(report->points[0].peakDb[1], -6.02f);
  EXPECT_FLOAT_EQ(report->points[0].rmsDb[1], -9.03f);
  EXPECT_FLOAT_EQ(report->points[7].peakDb[0], 3.5f);
  EXPECT_FLOAT_EQ(report->points[7].rmsDb[0], -130.0f);
  EXPECT_FLOAT_EQ(report->points[1].peakDb[0], card::kSilenceDb);

  for (std::size_t cut = 0; cut < out.size(); ++cut) {
    EXPECT_FALSE(drv::DecodeMeterReport(std::span(out).first(cut))) << "cut at " << cut;
  }
  const std::vector<std::uint8_t> longer{drv::kControlMeters, 0};
  EXPECT_FALSE(card::ServeCardControl(card, longer, out, source));
}

// MIDI requests reach the service's handler whole and its answer comes back;
// a card without controllers refuses them with a reason; a request or an
// answer cut short is refused.
TEST(CardWire, MidiRequestsReachTheHandlerAndTheAnswerComesBack) {
  card::SimCard card;
  const drv::MidiRequest request{drv::kMidiForget, 77, "/vrx/strip/wave/volume"};
  const std::vector<std::uint8_t> ask = drv::EncodeMidiRequest(request);
  std::vector<std::uint8_t> out;

  ASSERT_TRUE(card::ServeCardControl(card, ask, out));
  auto refused = drv::DecodeMidiAnswer(out);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, drv::MidiStatus::kRefused);
  EXPECT_FALSE(refused->text.empty());

  std::optional<drv::MidiRequest> heard;
  card::MidiHandler handler = [&](const drv::MidiRequest& r) {
    heard = r;
    return drv::MidiAnswer{drv::MidiStatus::kWaiting, 78, "text"};
  };
  ASSERT_TRUE(card::ServeCardControl(card, ask, out, {}, handler));
  ASSERT_TRUE(heard);
  EXPECT_EQ(heard->op, request.op);
  EXPECT_EQ(heard->ticket, request.ticket);
  EXPECT_EQ(heard->text, request.text);
  auto answer = drv::DecodeMidiAnswer(out);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, drv::MidiStatus::kWaiting);
  EXPECT_EQ(answer->ticket, 78u);
  EXPECT_EQ(answer->text, "text");

  for (std::size_t cut = 1; cut < ask.size(); ++cut) {
    EXPECT_FALSE(card::ServeCardControl(card, std::span(ask).first(cut), out, {}, handler))
        << "cut at " << cut;
  }
  const auto answered = out;
  for (std::size_t cut = 0; cut < answered.size(); ++cut) {
    EXPECT_FALSE(drv::DecodeMidiAnswer(std::span(answered).first(cut))) << "cut at " << cut;
  }
  std::vector<std::uint8_t> unknownOp = ask;
  unknownOp[1] = 0;
  EXPECT_FALSE(card::ServeCardControl(card, unknownOp, out, {}, handler));
}

}  // namespace
