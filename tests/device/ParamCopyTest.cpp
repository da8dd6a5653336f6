// The driver link's copy of the card's parameters and voice channels: what it
// saves (a change of one field of a packed parameter is one message, a voice
// channel's its write and one read), and that it never answers with a value
// the card has since changed: another program's write, a clip report, the
// external clock, a new service after a reconnect.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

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
constexpr TCardKey kMidiMix{TCardKey::Target::Param, -1, dpMidiMix};
constexpr std::uint16_t kVc = 2;
constexpr TCardKey kVcMix{TCardKey::Target::VcItem, kVc, vcMix};

// One fader step as a strip makes it: the packed mix read, its volume field
// changed and written with the echo dropped, the port telling the history.
void VolumeStep(TCardPort& port, std::uint8_t volume, const TCardKey& fader = kMidiMix) {
  const std::uint32_t was = port.Read(fader)[0];
  port.IgnoreNextNotification = true;
  port.Write(fader, {WithMixVolume(was, volume)});
}

std::uint32_t VcMixOf(TVrx64& link, std::uint16_t channel) {
  VcStateBlock state{};
  link.GetVcState(channel, state);
  return VcItemValue(DecodeVcState(state), vcMix);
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

// The step the console makes on every mouse move of a fader. A parameter's
// with the copy is one write; a voice channel's is its write and the
// history's read after it (the write's answer carries no state). Without the
// copy the packed value, the history's value before and after are each asked
// of the card.
TEST_F(ParamCopy, AFaderStepCostsItsWriteAndItsHistoryHoldsTheKeptValues) {
  const struct {
    TCardKey fader;
    bool keepsCopy;
    std::size_t messages;
  } cases[] = {
      {kMidiMix, true, 1},
      {kMidiMix, false, 4},
      {kVcMix, true, 2},
      {kVcMix, false, 4},
  };
  for (const auto& c : cases) {
    SetUp();
    RecordedLink l(card::EmbeddedSession(), c.keepsCopy);
    ASSERT_EQ(l.link.CopyActive(), c.keepsCopy);
    TCardPort port(l.link, nullptr);
    std::vector<TPortWrite> history;
    port.OnWrite = [&](const TPortWrite& w) { history.push_back(w); };
    const auto held = [&] {
      return c.fader.target == TCardKey::Target::Param ? *Card().Param(c.fader.id)
                                                       : *Card().VcItem(kVc, c.fader.id);
    };
    const std::string what = std::to_string(c.fader.id) + (c.keepsCopy ? " kept" : " asked");
    VolumeStep(port, 90, c.fader);  // the first read of the mix fills the copy
    l.Messages();
    history.clear();

    VolumeStep(port, 91, c.fader);
    EXPECT_EQ(l.Messages(), c.messages) << what;
    // Beyond the strip's maximum: the card clamps, and the history and the
    // next step see what it kept.
    VolumeStep(port, 250, c.fader);
    EXPECT_EQ(l.Messages(), c.messages) << what;
    const std::uint32_t clamped = held();
    EXPECT_NE(clamped >> 16 & 0xFF, 250u) << what;
    ASSERT_EQ(history.size(), 2u) << what;
    EXPECT_EQ(history[0].before[0], WithMixVolume(clamped, 90)) << what;
    EXPECT_EQ(history[0].after[0], WithMixVolume(clamped, 91)) << what;
    EXPECT_EQ(history[1].before[0], WithMixVolume(clamped, 91)) << what;
    EXPECT_EQ(history[1].after[0], clamped) << what;
    EXPECT_EQ(port.Read(c.fader)[0], clamped) << what;
  }
}

// Changes that are not the link's own, told only by the notification the
// card posts: the next read of what changed asks the card, even before the
// queue delivers the notification; reads after it, and of its neighbour, are
// answered from the copy.
TEST_F(ParamCopy, ChangesOfOthersAreAskedOnceTheirNotificationIsPosted) {
  RecordedLink l(card::EmbeddedSession());
  const auto param = [&](std::uint32_t p) {
    return std::pair{[&l, p] { return l.link.GetParam(p); },
                     [this, p] { return *Card().Param(p); }};
  };
  const auto vc = [&](std::uint16_t ch) {
    return std::pair{[&l, ch] { return VcMixOf(l.link, ch); },
                     [this, ch] { return *Card().VcItem(ch, vcMix); }};
  };
  using Read = std::function<std::uint32_t()>;
  const struct {
    const char* what;
    std::pair<Read, Read> changed;  // read through the link, held by the card
    Read neighbour;
    std::function<void()> change;
  } cases[] = {
      {"another program's write", param(dpReverbTime), param(dpChorusLevel).first,
       [&] { Card().WriteParam(dpReverbTime, 99); }},
      {"a clip report", param(57), param(58).first, [&] { Card().ReportClip(57, 0x1234, 0x5678); }},
      {"another program's voice-channel write", vc(kVc), vc(kVc + 1).first,
       [&] { Card().WriteVc(kVc, vcMix, PackMix(33, 44, 55)); }},
  };
  for (const auto& c : cases) {
    c.changed.first();
    c.neighbour();
    l.Messages();
    c.change();
    EXPECT_EQ(c.changed.first(), c.changed.second()) << c.what;
    EXPECT_EQ(l.Messages(), 1u) << c.what;
    c.changed.first();
    c.neighbour();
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

// Only the card's own channels are kept: others are asked every time and a
// notification naming one disturbs nothing. The copy that was off while a
// channel changed is refilled from the card.
TEST_F(ParamCopy, TheVoiceChannelCopyHoldsTheCardsChannelsWhileItIsOn) {
  RecordedLink l(card::EmbeddedSession());
  ASSERT_GT(l.link.VcCount, kVc + 1);
  VcMixOf(l.link, kVc);
  l.Messages();
  for (const std::uint16_t channel : {std::uint16_t{l.link.VcCount}, std::uint16_t{0xFFFF}}) {
    VcMixOf(l.link, channel);
    VcMixOf(l.link, channel);
    EXPECT_EQ(l.Messages(), 2u) << channel;
    win::PostMessage(kWindow, win::WM_VRX_NOTIFY, nkVoiceChannel, channel | vcMute << 16);
  }
  VcMixOf(l.link, kVc);
  EXPECT_EQ(l.Messages(), 0u);

  l.link.KeepCopy(false);
  Card().WriteVc(kVc, vcMix, PackMix(12, 34, 56));
  l.link.KeepCopy(true);
  EXPECT_EQ(VcMixOf(l.link, kVc), PackMix(12, 34, 56));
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

  const auto otherDoes = [&](const std::function<void(TVrx64&)>& write) {
    auto other = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
    ASSERT_NE(other, nullptr);
    drv::SetDriverOverride(&other->Driver());
    TVrx64 otherLink;
    ASSERT_TRUE(otherLink.Open());
    write(otherLink);
    drv::SetDriverOverride(&l.recorder);
  };
  const auto otherWrites = [&](std::uint32_t param, std::uint32_t value) {
    otherDoes([&](TVrx64& other) { other.SetParam(param, value); });
  };
  const auto otherWritesVc = [&](std::uint32_t value) {
    otherDoes([&](TVrx64& other) { other.SetVcParam(kVc, vcMix, value); });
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

  // A voice channel's step: the echo of its write comes before its answer,
  // so the read after the write is the last one until another client's
  // change of the channel is taken in.
  VolumeStep(port, 70, kVcMix);
  l.Messages();
  VolumeStep(port, 71, kVcMix);
  EXPECT_EQ(l.Messages(), 2u);
  keeper.Pump();
  EXPECT_EQ(VcMixOf(l.link, kVc) >> 16, 71u);
  EXPECT_EQ(l.Messages(), 0u);
  otherWritesVc(PackMix(72, 10, 20));
  client->WaitIncoming(2000);
  EXPECT_EQ(VcMixOf(l.link, kVc), PackMix(72, 10, 20));
  EXPECT_EQ(VcMixOf(l.link, kVc), PackMix(72, 10, 20));
  EXPECT_EQ(l.Messages(), 1u);

  // A new service with another value, written before our link is made again.
  daemon.Stop(SIGKILL);
  client->WaitIncoming(2000);
  keeper.Pump();
  ASSERT_TRUE(keeper.Lost());
  ASSERT_TRUE(daemon.Start());
  otherWrites(dpMidiMix, 0x334455);
  otherWritesVc(PackMix(5, 6, 7));
  ASSERT_TRUE(keeper.TryReconnect());
  EXPECT_TRUE(l.link.CopyActive());
  l.Messages();
  EXPECT_EQ(port.GetParam(dpMidiMix), 0x334455u);
  EXPECT_EQ(port.GetParam(dpMidiMix), 0x334455u);
  EXPECT_EQ(VcMixOf(l.link, kVc), PackMix(5, 6, 7));
  EXPECT_EQ(VcMixOf(l.link, kVc), PackMix(5, 6, 7));
  EXPECT_EQ(l.Messages(), 2u);
}

}  // namespace
