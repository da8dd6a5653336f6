// A program on the card service when the service dies and a new one starts
// on the same socket: the loss is noticed once, nothing hangs, and after
// reconnecting the driver link, its notifications and the codec work again.
#include <gtest/gtest.h>

#include "device/ServiceKeeper.h"
#include "device/VRXCodecMixer.h"
#include "device/vrx64.h"
#include "platform/mixer/MixerWire.h"
#include "support/CardDaemon.h"
#include "support/RecordingQueue.h"

namespace {

using testing_support::PostedMessage;

bool Heard(const testing_support::RecordingQueue& queue, const PostedMessage& message) {
  return std::find(queue.posted.begin(), queue.posted.end(), message) != queue.posted.end();
}

TEST(ServiceReconnect, ANewServiceOnTheSameSocketIsJoinedAgain) {
  testing_support::RecordingQueue queue;
  testing_support::CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  auto client = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
  ASSERT_NE(client, nullptr);
  mix::ServiceMixer mixer(*client);
  drv::SetDriverOverride(&client->Driver());
  mix::SetMixerOverride(&mixer);
  int lost = 0, back = 0;
  {
    device::TServiceKeeper keeper(*client, {[&] { ++lost; }, [&] { ++back; }});
    device::TVrx64 link;
    ASSERT_TRUE(link.Open());
    link.RegisterAllNotify(0xA);
    device::TVRXCodecMixer codec;
    ASSERT_TRUE(codec.OpenMixer(0xA));
    codec.MapControls();

    daemon.Stop(SIGKILL);
    client->WaitIncoming(2000);
    keeper.Pump();
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(keeper.Lost());
    // Calls while it is gone answer nothing at once and say nothing more.
    link.SetParam(device::dpReverbTime, 1);
    link.GetParam(device::dpReverbTime);
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(keeper.TryReconnect()) << "nothing answers yet";

    ASSERT_TRUE(daemon.Start());
    ASSERT_TRUE(keeper.TryReconnect());
    EXPECT_EQ(back, 1);
    EXPECT_FALSE(keeper.Lost());

    // Another program's write reaches our window again.
    auto other = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
    ASSERT_NE(other, nullptr);
    drv::SetDriverOverride(&other->Driver());
    device::TVrx64 otherLink;
    ASSERT_TRUE(otherLink.Open());
    drv::SetDriverOverride(&client->Driver());
    queue.posted.clear();
    otherLink.SetParam(device::dpReverbTime, 9);
    client->WaitIncoming(2000);
    keeper.Pump();
    EXPECT_TRUE(Heard(queue, {0xA, win::WM_VRX_NOTIFY, 1, device::dpReverbTime}));
    EXPECT_EQ(link.GetParam(device::dpReverbTime), 9u);

    // The codec answers on its new handle, and reports to our window.
    queue.posted.clear();
    ASSERT_TRUE(codec.SetItem(0, {100, 200, 0, 0}));
    device::MixerValues values{};
    codec.GetItem(0, values);
    EXPECT_EQ(values, (device::MixerValues{100, 200, 0, 0}));
    EXPECT_TRUE(Heard(queue, {0xA, win::MM_MIXM_CONTROL_CHANGE, codec.MixerHandle(),
                              static_cast<win::LPARAM>(1)}));
    EXPECT_EQ(lost, 1);
  }
  drv::SetDriverOverride(nullptr);
  mix::SetMixerOverride(nullptr);
}

}  // namespace
