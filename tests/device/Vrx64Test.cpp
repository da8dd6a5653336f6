// The driver link against a recorded silent driver (exact messages and
// blocks) and against the embedded card (what comes back).
#include <gtest/gtest.h>

#include <cstring>

#include "card/EmbeddedCard.h"
#include "device/vrx64.h"
#include "platform/driver/RecordingDriver.h"
#include "support/RecordingQueue.h"

using device::TVrx64;
using drv::DriverCall;

namespace {

// Reads four bytes at `offset` in host byte order through memcpy, so the offset needs no
// alignment; nothing checks the size, so the caller must know that offset + 4 lies inside the
// block.
std::uint32_t Dword(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// The two-byte version of Dword, used for the channel number that starts the voice-channel blocks.
std::uint16_t Word(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint16_t v;
  std::memcpy(&v, bytes.data() + offset, 2);
  return v;
}

// Installs a recorder in front of `inner` (nullptr: a driver that never answers).
class Vrx64Test : public ::testing::Test {
 protected:
  // The recorder wraps `inner` and becomes the driver override, so the links the tests open after
  // this call send their messages through it; a second call replaces the earlier recorder.
  void Install(drv::IDriverDevice* inner) {
    recorder_ = std::make_unique<drv::RecordingDriver>(inner);
    drv::SetDriverOverride(recorder_.get());
  }
  // The override is reset before recorder_ is destroyed with the fixture. Any block a call
  // allocated and did not release fails the test here.
  void TearDown() override {
    drv::SetDriverOverride(nullptr);
    EXPECT_TRUE(drv::LiveBlocks().empty()) << "a call kept its 16-bit block";
  }
  // Returned by value, so a later Clear does not change the vector the test is holding.
  std::vector<DriverCall> Messages() const { return recorder_->Messages(); }
  drv::RecordingDriver& Recorder() { return *recorder_; }

 private:
  std::unique_ptr<drv::RecordingDriver> recorder_;
};

// Exactly three messages go out: the first has p1 1 and p2 0, the second has p2 0, and the third
// carries one block whose address is its p2.
TEST_F(Vrx64Test, OpenSendsOpenInstanceThenReadsCapabilities) {
  Install(nullptr);
  TVrx64 link;
  ASSERT_TRUE(link.Open());
  auto messages = Messages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].msg, 0x42BFu);
  EXPECT_EQ(messages[0].p1, 1u);
  EXPECT_EQ(messages[0].p2, 0u);
  EXPECT_EQ(messages[1].msg, 0x42C5u);
  EXPECT_EQ(messages[1].p2, 0u);
  EXPECT_EQ(messages[2].msg, 0x42F2u);
  // The record block goes out as 111 bytes holding only its size.
  ASSERT_EQ(messages[2].before.size(), 1u);
  const auto& record = messages[2].before[0].bytes;
  ASSERT_EQ(record.size(), 111u);
  EXPECT_EQ(Dword(record, 0), 111u);
  EXPECT_TRUE(std::all_of(record.begin() + 4, record.end(), [](auto b) { return b == 0; }));
  EXPECT_EQ(messages[2].p2, messages[2].before[0].address);
}

// With no answer from the driver, GetParam returns the number it asked for; 0x12345678 shows that
// all 32 bits come back unmasked.
TEST_F(Vrx64Test, SilentDriverHandsBackTheParameterNumber) {
  Install(nullptr);
  TVrx64 link;
  link.Open();
  EXPECT_EQ(link.GetParam(53), 53u);
  EXPECT_EQ(link.GetParam(0x12345678), 0x12345678u);
}

// Clear after Open so that only the destructor's calls are counted: five cancels with p2 0,
// because no registration gave a slot, and then the close as the sixth call.
TEST_F(Vrx64Test, DestroyOfUnregisteredLinkCancelsFiveTimesWithZeroThenCloses) {
  Install(nullptr);
  {
    TVrx64 link;
    link.Open();
    Recorder().Clear();
  }
  const auto& calls = Recorder().Calls();
  ASSERT_EQ(calls.size(), 6u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(calls[i].msg, 0x42EFu);
    EXPECT_EQ(calls[i].p2, 0u);
  }
  EXPECT_EQ(calls[5].kind, DriverCall::Kind::kClose);
}

TEST_F(Vrx64Test, FailedOpenSendsNothingThenOrAtDestroy) {
  struct Refusing : drv::IDriverDevice {
    drv::DWORD Open() override { return 0; }
    drv::LRESULT Message(drv::DWORD, drv::UINT, drv::DWORD, drv::DWORD,
                         std::vector<drv::VdmBlock>&) override {
      ADD_FAILURE() << "message sent to a driver that did not open";
      return 0;
    }
    void Close(drv::DWORD) override { ADD_FAILURE() << "closed a driver that did not open"; }
  } refusing;
  Install(&refusing);
  {
    TVrx64 link;
    EXPECT_FALSE(link.Open());
    EXPECT_EQ(link.GetParam(7), 7u);  // later calls go to a zero handle
    link.RegisterAllNotify(1);
  }
  // Only the open was recorded: GetParam, RegisterAllNotify and the destructor sent no message and
  // no close.
  ASSERT_EQ(Recorder().Calls().size(), 1u);
  EXPECT_EQ(Recorder().Calls()[0].kind, DriverCall::Kind::kOpen);
}

// SetParam's block is 8 bytes, the parameter and then the value. SetVcParam's block is 10 bytes
// with no padding: a word channel at 0, a dword item at 2 and a dword value at 6, and 0x3FFFF
// shows the value keeps more than 16 bits.
TEST_F(Vrx64Test, BlocksCarryTheirLayouts) {
  Install(nullptr);
  TVrx64 link;
  link.Open();
  Recorder().Clear();
  link.SetParam(45, 0xA1B2C3D4);
  link.SetVcParam(6, 4, 0x3FFFF);
  device::VcStateBlock state{};
  link.GetVcState(2, state);
  auto m = Messages();
  ASSERT_EQ(m.size(), 3u);

  EXPECT_EQ(m[0].msg, 0x42F0u);
  ASSERT_EQ(m[0].before[0].bytes.size(), 8u);
  EXPECT_EQ(Dword(m[0].before[0].bytes, 0), 45u);
  EXPECT_EQ(Dword(m[0].before[0].bytes, 4), 0xA1B2C3D4u);

  EXPECT_EQ(m[1].msg, 0x42F3u);
  ASSERT_EQ(m[1].before[0].bytes.size(), 10u);
  EXPECT_EQ(Word(m[1].before[0].bytes, 0), 6u);
  EXPECT_EQ(Dword(m[1].before[0].bytes, 2), 4u);
  EXPECT_EQ(Dword(m[1].before[0].bytes, 6), 0x3FFFFu);

  // The request names the separate 12-byte reply block by its 16:16 address.
  EXPECT_EQ(m[2].msg, 0x42F4u);
  ASSERT_EQ(m[2].before.size(), 2u);
  // The two blocks may be recorded in either order. The request is the one whose address equals
  // p2, and the reply is the other one.
  const drv::VdmBlock& request =
      m[2].before[0].address == m[2].p2 ? m[2].before[0] : m[2].before[1];
  const drv::VdmBlock& reply = &request == &m[2].before[0] ? m[2].before[1] : m[2].before[0];
  ASSERT_EQ(request.bytes.size(), 14u);
  ASSERT_EQ(reply.bytes.size(), 12u);
  // Request layout: channel word, a zero dword, the reply's size (12) and the reply's address.
  EXPECT_EQ(Word(request.bytes, 0), 2u);
  EXPECT_EQ(Dword(request.bytes, 2), 0u);
  EXPECT_EQ(Dword(request.bytes, 6), 12u);
  EXPECT_EQ(Dword(request.bytes, 10), reply.address);
}

TEST_F(Vrx64Test, RegistersFiveKindsInOrderAndCancelsWhatTheDriverAnswered) {
  card::ReinstallEmbeddedCard({});
  Install(card::EmbeddedSession());
  std::vector<std::uint32_t> answers;
  {
    TVrx64 link;
    ASSERT_TRUE(link.Open());
    Recorder().Clear();
    EXPECT_TRUE(link.RegisterAllNotify(0x77));
    auto m = Messages();
    ASSERT_EQ(m.size(), 5u);
    // The kinds in the order they are sent; each block's third dword is the kind ORed with
    // 0x10000, after the window and a zero.
    const std::uint32_t kinds[] = {1, 4, 32, 2, 8};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(m[i].msg, 0x42EEu);
      const auto& block = m[i].before[0].bytes;
      ASSERT_EQ(block.size(), 12u);
      EXPECT_EQ(Dword(block, 0), 0x77u);
      EXPECT_EQ(Dword(block, 4), 0u);
      EXPECT_EQ(Dword(block, 8), kinds[i] | 0x10000);
      answers.push_back(static_cast<std::uint32_t>(m[i].result));
      EXPECT_NE(answers.back(), 0u);
    }
    Recorder().Clear();
  }
  auto m = Messages();
  ASSERT_EQ(m.size(), 5u);
  // Destruction cancels each registration with the answer the driver gave it as p2, in the same
  // order the registrations were made.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m[i].p2, answers[i]);
}

TEST_F(Vrx64Test, RegistrationAnswersZeroOrAllOnesFail) {
  // A driver whose registration answer is chosen by the test.
  struct Answering : drv::IDriverDevice {
    drv::LRESULT answer = 0;
    drv::DWORD Open() override { return 1; }
    drv::LRESULT Message(drv::DWORD, drv::UINT msg, drv::DWORD, drv::DWORD,
                         std::vector<drv::VdmBlock>&) override {
      return msg == 0x42EE ? answer : 0;
    }
    void Close(drv::DWORD) override {}
  } driver;
  Install(&driver);
  TVrx64 link;
  link.Open();
  const struct {
    drv::LRESULT answer;
    bool ok;
  } cases[] = {{0, false}, {-1, false}, {1, true}, {0x7FFFFFFF, true}, {-2, true}};
  for (const auto& c : cases) {
    driver.answer = c.answer;
    std::uint32_t slot = 0xDEAD;
    EXPECT_EQ(link.RegisterNotify(1, 1, slot), c.ok) << c.answer;
    EXPECT_EQ(slot, static_cast<std::uint32_t>(c.answer));
  }
}

TEST_F(Vrx64Test, EmbeddedCardReadsBackWritesAndNotifiesTheWindow) {
  card::ReinstallEmbeddedCard({});
  Install(card::EmbeddedSession());
  testing_support::RecordingQueue queue;
  TVrx64 link;
  ASSERT_TRUE(link.Open());
  EXPECT_EQ(link.VcCount, 7);
  EXPECT_TRUE(link.DigitalInAvail);
  EXPECT_TRUE(link.MidiRoutingAvail);
  link.RegisterAllNotify(0x42);
  link.SetParam(device::dpOut1Level, 0x1414);
  // Parameter 53 is dpOut1Level, as the notification below shows; 0x1414 reads back as the decimal
  // 5140.
  EXPECT_EQ(link.GetParam(53), 5140u);
  device::CardInfoRecord record{};
  link.GetCardInfo(record);
  // The record's first byte is its size, 111, and bytes 79 and 80 hold the level's two 0x14 bytes.
  EXPECT_EQ(record[0], 111);
  EXPECT_EQ(record[79], 0x14);
  EXPECT_EQ(record[80], 0x14);
  link.SetVcParam(2, device::vcPitch, 0x20000);
  device::VcStateBlock state{};
  link.GetVcState(2, state);
  std::uint32_t pitch;
  std::memcpy(&pitch, state.data() + 8, 4);
  EXPECT_EQ(pitch, 0x20000u);
  std::vector<testing_support::PostedMessage> expected{{0x42, 0x03DD, 1, 53},
                                                       {0x42, 0x03DD, 8, 2 | 4 << 16}};
  EXPECT_EQ(queue.posted, expected);
}

TEST_F(Vrx64Test, CapabilitiesComeFromTheCard) {
  // A card built with no voices gives VcCount 0, and each flag follows its setting.
  card::ReinstallEmbeddedCard({.voices = 0, .digitalIn = false, .midiRouting = true});
  Install(card::EmbeddedSession());
  TVrx64 link;
  ASSERT_TRUE(link.Open());
  EXPECT_EQ(link.VcCount, 0);
  EXPECT_FALSE(link.DigitalInAvail);
  EXPECT_TRUE(link.MidiRoutingAvail);
}

}  // namespace
