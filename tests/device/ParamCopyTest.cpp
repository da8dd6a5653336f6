// The driver link's copy of the card's parameters: what it saves (a change of
// one field of a packed parameter is one message), and that it never answers
// with a value the card has since changed: another program's write, a clip
// report, the external clock, a new service after a reconnect.
#include <gtest/gtest.h>

#include "card/EmbeddedCard.h"
#include "device/CardPort.h"
#include "device/ServiceKeeper.h"
#include "device/vrx64.h"
#include "platform/driver/RecordingDriver.h"
#include "support/CardDaemon.h"
#include "support/RecordingQueue.h"

namespace {

using namespace device;

constexpr win::HWND kWindow = 0x51;

// One fader step as a strip makes it: the packed mix read, its volume field
// changed and written with the echo dropped, the port telling the history.
void VolumeStep(TCardPort& port, std::uint8_t volume) {
  const std::uint32_t was = port.GetParam(dpMidiMix);
  port.SetParamIgnoringEcho(dpMidiMix, WithMixVolume(was, volume));
}

// A link whose messages are recorded, on whatever driver `inner` is.
struct RecordedLink {
  explicit RecordedLink(drv::IDriverDevice* inner, bool keepsCopy = true) : recorder(inner) {
    drv::SetDriverOverride(&recorder);
    opened = link.Open();
    link.RegisterAllNotify(kWindow);
    link.KeepCopy(keepsCopy);
    recorder.Clear();
  }
  ~RecordedLink() { drv::SetDriverOverride(nullptr); }
  // The messages since the last call.
  std::size_t Messages() {
    const std::size_t n = recorder.Messages().size();
    recorder.Clear();
    return n;
  }
  drv::RecordingDriver recorder;
  TVrx64 link;
  bool opened = false;
};

class ParamCopy : public ::testing::Test {
 protected:
  void SetUp() override { card::ReinstallEmbeddedCard({.extClockHz = 48000}); }
  card::SimCard& Card() { return card::EmbeddedSession()->Card(); }
  testing_support::RecordingQueue queue_;
};

// The step the console makes on every mouse move of a fader: with the copy
// one write; without it the packed value, the history's value before and
// after are each asked of the card.
TEST_F(ParamCopy, AFaderStepIsOneWriteAndItsHistoryHoldsTheKeptValues) {
  const struct {
    bool keepsCopy;
    std::size_t messages;
  } cases[] = {{true, 1}, {false, 4}};
  for (const auto& c : cases) {
    SetUp();
    RecordedLink l(card::EmbeddedSession(), c.keepsCopy);
    ASSERT_EQ(l.link.CopyActive(), c.keepsCopy);
    TCardPort port(l.link, nullptr);
    std::vector<TPortWrite> history;
    port.OnWrite = [&](const TPortWrite& w) { history.push_back(w); };
    VolumeStep(port, 90);  // the first read of the mix fills the copy
    l.Messages();
    history.clear();

    VolumeStep(port, 91);
    EXPECT_EQ(l.Messages(), c.messages) << c.keepsCopy;
    // Beyond the strip's maximum: the card clamps, and the history and the
    // next step see what it kept.
    VolumeStep(port, 250);
    EXPECT_EQ(l.Messages(), c.messages) << c.keepsCopy;
    const std::uint32_t clamped = *Card().Param(dpMidiMix);
    EXPECT_NE(clamped >> 16 & 0xFF, 250u);
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].before[0], WithMixVolume(clamped, 90));
    EXPECT_EQ(history[0].after[0], WithMixVolume(clamped, 91));
    EXPECT_EQ(history[1].before[0], WithMixVolume(clamped, 91));
    EXPECT_EQ(history[1].after[0], clamped);
    EXPECT_EQ(port.GetParam(dpMidiMix), clamped);
  }
}

// Changes that are not the link's own, told only by the notification the
// card posts: the next read asks the card, even before the queue delivers
// the notification; reads after it are answered from the copy again.
TEST_F(ParamCopy, ChangesOfOthersAreAskedOnceTheirNotificationIsPosted) {
  RecordedLink l(card::EmbeddedSession());
  const struct {
    const char* what;
    std::uint32_t param;
    std::function<void()> change;
  } cases[] = {
      {"another program's write", dpReverbTime, [&] { Card().WriteParam(dpReverbTime, 99); }},
      {"a clip report", 57, [&] { Card().ReportClip(57, 0x1234, 0x5678); }},
  };
  for (const auto& c : cases) {
    l.link.GetParam(c.param);
    l.Messages();
    c.change();
    EXPECT_EQ(l.link.GetParam(c.param), *Card().Param(c.param)) << c.what;
    EXPECT_EQ(l.Messages(), 1u) << c.what;
    l.link.GetParam(c.param);
    EXPECT_EQ(l.Messages(), 0u) << c.what;
  }
  // The external clock's state is always asked: it changed without a
  // notification of its own when the sample rate was written.
  l.link.SetParam(dpExtSync, 0);
  EXPECT_EQ(l.link.GetParam(dpExtSync), 48000u << 16 | 1);
  l.link.SetParam(dpSampleRate, 44100);
  EXPECT_EQ(l.link.GetParam(dpExtSync), 0u);
}

// A link without notifications, or whose registrations the driver refused,
// keeps no copy: it could not know when a value went stale.
TEST_F(ParamCopy, NoCopyWithoutNotifications) {
  {
    RecordedLink silent(nullptr);
    EXPECT_FALSE(silent.link.CopyActive());
  }
  drv::RecordingDriver recorder(card::EmbeddedSession());
  drv::SetDriverOverride(&recorder);
  TVrx64 link;
  ASSERT_TRUE(link.Open());
  EXPECT_FALSE(link.CopyActive());
  link.GetParam(dpReverbTime);
  Card().WriteParam(dpReverbTime, 17);
  EXPECT_EQ(link.GetParam(dpReverbTime), 17u);
  drv::SetDriverOverride(nullptr);
}

// Through the card service: another client's change reaches the copy, and
// after the service is replaced by a new one the copy is filled from it.
TEST(ParamCopyService, AnotherClientsChangeAndANewServiceAreSeen) {
  testing_support::RecordingQueue queue;
  testing_support::CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  auto client = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
  ASSERT_NE(client, nullptr);
  TServiceKeeper keeper(*client, {});
  RecordedLink l(&client->Driver());
  ASSERT_TRUE(l.link.CopyActive());
  TCardPort port(l.link, nullptr);
  port.OnWrite = [](const TPortWrite&) {};

  const auto otherWrites = [&](std::uint32_t param, std::uint32_t value) {
    auto other = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
    ASSERT_NE(other, nullptr);
    drv::SetDriverOverride(&other->Driver());
    TVrx64 otherLink;
    ASSERT_TRUE(otherLink.Open());
    otherLink.SetParam(param, value);
    drv::SetDriverOverride(&l.recorder);
  };

  VolumeStep(port, 80);
  l.Messages();
  VolumeStep(port, 81);
  EXPECT_EQ(l.Messages(), 1u);
  // The echo of our own write came with its answer and costs nothing.
  EXPECT_EQ(queue.posted.back(), (testing_support::PostedMessage{kWindow, win::WM_VRX_NOTIFY,
                                                                 drv::nkParameter, dpMidiMix}));
  keeper.Pump();
  EXPECT_EQ(port.GetParam(dpMidiMix) >> 16 & 0xFF, 81u);
  EXPECT_EQ(l.Messages(), 0u);

  // Another client moves the pan: our next step keeps it.
  otherWrites(dpMidiMix, WithMixPanLR(port.GetParam(dpMidiMix), 20));
  client->WaitIncoming(2000);  // its notification is waiting, not yet taken in
  VolumeStep(port, 82);
  EXPECT_EQ(l.Messages(), 2u);  // the changed mix is asked once, then written
  EXPECT_EQ(port.GetParam(dpMidiMix) >> 8 & 0xFF, 20u);
  EXPECT_EQ(port.GetParam(dpMidiMix) >> 16 & 0xFF, 82u);
  EXPECT_EQ(l.Messages(), 0u);

  // A new service with another value, written before our link is made again.
  daemon.Stop(SIGKILL);
  client->WaitIncoming(2000);
  keeper.Pump();
  ASSERT_TRUE(keeper.Lost());
  ASSERT_TRUE(daemon.Start());
  otherWrites(dpMidiMix, 0x334455);
  ASSERT_TRUE(keeper.TryReconnect());
  EXPECT_TRUE(l.link.CopyActive());
  l.Messages();
  EXPECT_EQ(port.GetParam(dpMidiMix), 0x334455u);
  EXPECT_EQ(port.GetParam(dpMidiMix), 0x334455u);
  EXPECT_EQ(l.Messages(), 1u);
}

}  // namespace
