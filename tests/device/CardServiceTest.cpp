// The card service with several clients: shared notifications, codec changes,
// bad clients closed alone, and the state file across restarts.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "device/VRXCodecMixer.h"
#include "device/vrx64.h"
#include "platform/mixer/MixerWire.h"
#include "support/CardDaemon.h"
#include "support/RecordingQueue.h"
#include "support/ServiceLink.h"

namespace {

using testing_support::PostedMessage;

// One program's connection with a driver link opened over it.
struct Client : testing_support::ServiceLink {
  // ServiceLink opens the connection; a failed open is recorded by EXPECT_TRUE but does not stop
  // the test, so the registration is skipped when there is no connection. The window value is what
  // the recording queue later reports each posting against.
  explicit Client(const std::string& socket, win::HWND window) : ServiceLink(socket) {
    EXPECT_TRUE(Opened());
    if (connection) link.RegisterAllNotify(window);
  }
  // Waits (bounded) for what the service posted and delivers it.
  void Receive() {
    // Pumping runs even when the wait ends with nothing arrived, so a missing notification shows
    // up as a failed expectation afterwards rather than a hang.
    connection->WaitIncoming(2000);
    connection->PumpIncoming();
  }
};

// A raw socket for speaking out of turn.
int Connect(const std::string& path) {
  // The zero-initialised address plus copying at most one byte less than sun_path keeps the path
  // terminated; a longer path would be cut short and the connect expectation would fail.
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  return fd;
}

// True when the service closes the connection within two seconds.
bool ClosedByPeer(int fd) {
  // Anything the service sends is read and discarded. recv returning 0 (orderly close) or a
  // negative value (error or reset) both count as closed. The loop ends with false only when poll
  // times out or fails, and each wait restarts the two seconds.
  pollfd p{fd, POLLIN, 0};
  char buffer[256];
  while (::poll(&p, 1, 2000) > 0) {
    ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return true;
  }
  return false;
}

// Lays down the length as four bytes, low byte first, then the body. The length is taken apart
// from the body so cases can lie about it: Frame(0x00100000, {1,2,3}) sends 00 00 10 00 01 02 03.
std::vector<std::uint8_t> Frame(std::uint32_t length, const std::vector<std::uint8_t>& body) {
  std::vector<std::uint8_t> out;
  for (int shift = 0; shift < 32; shift += 8) out.push_back(std::uint8_t(length >> shift));
  for (std::uint8_t b : body) out.push_back(b);
  return out;
}

// Each test gets a freshly started service, and the queue records every message posted to a
// window, in order.
class CardServiceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(daemon.Start()); }
  testing_support::CardDaemon daemon;
  testing_support::RecordingQueue queue;
};

TEST_F(CardServiceTest, SocketIsPrivate) {
  struct stat info {};
  ASSERT_EQ(::stat(daemon.Socket().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  // Only the permission bits are compared, so the socket must be readable and writable by its
  // owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(CardServiceTest, AWriteByOneClientIsNotifiedToBoth) {
  Client a(daemon.Socket(), 0xA), b(daemon.Socket(), 0xB);
  // 0x1414 is 5140, which b reads back below. Its two 0x14 bytes are the ones expected at offsets
  // 79 and 80 of b's card record.
  a.link.SetParam(device::dpOut1Level, 0x1414);
  // The writer's echo comes with its reply; the other reads it from its socket.
  EXPECT_EQ(queue.posted, (std::vector<PostedMessage>{{0xA, 0x03DD, 1, 53}}));
  b.Receive();
  EXPECT_EQ(queue.posted.back(), (PostedMessage{0xB, 0x03DD, 1, 53}));
  EXPECT_EQ(b.link.GetParam(53), 5140u);
  device::CardInfoRecord record{};
  b.link.GetCardInfo(record);
  EXPECT_EQ(record[79], 0x14);
  EXPECT_EQ(record[80], 0x14);
  EXPECT_EQ(b.link.VcCount, 7);
}

TEST_F(CardServiceTest, NotificationsWaitingDuringARequestAreNotLost) {
  Client a(daemon.Socket(), 0xA), b(daemon.Socket(), 0xB);
  // Five writes give b five pending notifications while it makes no call. The value read back is
  // the last one written, 4.
  for (std::uint32_t v = 0; v < 5; ++v) a.link.SetParam(device::dpReverbTime, v);
  // b's notifications queued on its socket while b now makes a request.
  EXPECT_EQ(b.link.GetParam(device::dpReverbTime), 4u);
  int seen = 0;
  // Counting b's postings shows that receiving the GetParam reply also delivered the five queued
  // notifications rather than dropping them.
  for (const auto& m : queue.posted) seen += m.window == 0xB;
  EXPECT_EQ(seen, 5);
}

TEST_F(CardServiceTest, CodecChangesReachEveryOpener) {
  auto a = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
  auto b = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
  mix::ServiceMixer mixerA(*a), mixerB(*b);
  device::TVRXCodecMixer codecA, codecB;
  // The override is process-wide, so it is pointed at each client's mixer just before that codec
  // opens. That way each codec's handle and notifications belong to its own connection. It is
  // switched back before GetItem and cleared at the end so other tests are not affected.
  mix::SetMixerOverride(&mixerA);
  ASSERT_TRUE(codecA.OpenMixer(0xA));
  codecA.MapControls();
  mix::SetMixerOverride(&mixerB);
  ASSERT_TRUE(codecB.OpenMixer(0xB));
  codecB.MapControls();
  codecB.SetItem(0, {100, 200, 0, 0});
  // b made the change, so what it received is already on its socket; a has to wait for its
  // notification to arrive.
  b->PumpIncoming();
  a->WaitIncoming(2000);
  a->PumpIncoming();
  ASSERT_EQ(queue.posted.size(), 2u);
  for (const auto& m : queue.posted) {
    EXPECT_EQ(m.msg, win::MM_MIXM_CONTROL_CHANGE);
    const auto& codec = m.window == 0xA ? codecA : codecB;
    EXPECT_EQ(m.wparam, codec.MixerHandle());
    EXPECT_EQ(codec.ItemOfControl(static_cast<mix::DWORD>(m.lparam)), 0);
  }
  mix::SetMixerOverride(&mixerA);
  device::MixerValues values{};
  codecA.GetItem(0, values);
  EXPECT_EQ(values, (device::MixerValues{100, 200, 0, 0}));
  mix::SetMixerOverride(nullptr);
}

TEST_F(CardServiceTest, BadClientsAreClosedAloneAndOthersGoOn) {
  Client good(daemon.Socket(), 0xA);
  const struct {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool leaveOpen;  // a half-sent request: the client then vanishes
  } cases[] = {
      {"unknown frame type", Frame(1, {0x7F}), false},
      {"zero length", Frame(0, {}), false},
      {"oversized length", Frame(0x00100000, {1, 2, 3}), false},
      {"short driver message", Frame(5, {0x03, 1, 2, 3, 4}), false},
      {"too many blocks", Frame(18, {0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 200}),
       false},
      {"mixer call with trailing bytes", Frame(3, {0x04, 0x01, 0x00}), false},
      {"card control of no kind", Frame(2, {0x05, 0x09}), false},
      {"half a request, then gone", Frame(40, {0x03, 0, 0}), true},
      {"a whole request, gone before the reply", Frame(1, {0x01}), true},
  };
  // Raising the value before every check means a stale value left by an earlier case cannot pass.
  std::uint32_t value = 0;
  for (const auto& c : cases) {
    int fd = Connect(daemon.Socket());
    ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.bytes.size()));
    // A half-sent or abandoned request is not expected to get a close. The test only requires that
    // the good client keeps working after this side closes.
    if (!c.leaveOpen) {
      EXPECT_TRUE(ClosedByPeer(fd)) << c.what;
    }
    ::close(fd);
    good.link.SetParam(device::dpChorusRate, ++value);
    EXPECT_EQ(good.link.GetParam(device::dpChorusRate), value) << "after " << c.what;
  }
  // Every bad case has been fed to the service by now, and the one good connection must still be
  // open.
  EXPECT_TRUE(good.connection->Connected());
}

TEST_F(CardServiceTest, ClientVanishingLeavesItsRegistrationsBehindHarmlessly) {
  Client a(daemon.Socket(), 0xA);
  {
    Client b(daemon.Socket(), 0xB);
    // Gone without cancelling or closing anything; its link's goodbye then
    // reaches nobody.
    ::shutdown(b.connection->Fd(), SHUT_RDWR);
  }
  // b's registrations are still on record for a connection that is gone. Notifying them must not
  // disturb the writer, whose own echo is still the last posting.
  a.link.SetParam(device::dpIn2Mute, 1);
  EXPECT_EQ(a.link.GetParam(device::dpIn2Mute), 1u);
  EXPECT_EQ(queue.posted.back(), (PostedMessage{0xA, 0x03DD, 1, device::dpIn2Mute}));
}

TEST_F(CardServiceTest, AClientThatStopsReadingIsDroppedAndOthersGoOn) {
  Client writer(daemon.Socket(), 0xA), sleeper(daemon.Socket(), 0xB);
  // Many registrations make every write post many messages to the sleeper.
  std::uint32_t slot = 0;
  // The loop body is empty: registration repeats until the service refuses one, so the sleeper
  // holds as many notification slots as it will give.
  while (sleeper.link.RegisterNotify(0xB, 1, slot)) {
  }
  auto started = std::chrono::steady_clock::now();
  for (std::uint32_t v = 0; v < 600; ++v) writer.link.SetParam(device::dpEchoDelay, v & 127);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30))
      << "the service waited on the sleeper";
  // 599 & 127 is 87, the last value written, so every write was served while the sleeper read
  // nothing.
  EXPECT_EQ(writer.link.GetParam(device::dpEchoDelay), 599u & 127);
  // The sleeper finds what was sent before it was dropped, then the end.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The sleeper keeps reading until the service's close reaches it, or ten seconds pass.
  while (sleeper.connection->Connected() && std::chrono::steady_clock::now() < deadline) {
    sleeper.Receive();
  }
  EXPECT_FALSE(sleeper.connection->Connected());
  EXPECT_TRUE(writer.connection->Connected());
}

// A file that cannot be opened reads as an empty string, which the polling loops below treat as
// not yet written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CardServiceState, KeptAcrossARestartAndACrash) {
  testing_support::RecordingQueue queue;
  testing_support::CardDaemon daemon;
  // The state file and voice count are passed again on every start, so each run reads what the run
  // before it wrote.
  ASSERT_TRUE(daemon.Start({"--state", daemon.StateFile(), "--voices", "3"}));
  {
    Client a(daemon.Socket(), 0xA);
    a.link.SetParam(device::dpOut2Level, 0x0A0B);
    a.link.SetVcParam(2, device::vcMute, 1);
  }
  // A stop by SIGTERM is expected to end with status 0 after the state is saved; the values set
  // above must then come back.
  EXPECT_EQ(daemon.Stop(SIGTERM), 0);
  ASSERT_TRUE(daemon.Start({"--state", daemon.StateFile(), "--voices", "3"}));
  {
    Client a(daemon.Socket(), 0xA);
    EXPECT_EQ(a.link.GetParam(device::dpOut2Level), 0x0A0Bu);
    device::VcStateBlock block{};
    a.link.GetVcState(2, block);
    // Offset 5 of voice channel 2's state block is where the mute written before the restart is
    // expected.
    EXPECT_EQ(block[5], 1);
    a.link.SetParam(device::dpReverbProgram, 5);
  }
  // Written a moment after the change, whole: wait for it, then crash.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Waits for the line the service writes for the reverb program change, checking every 20
  // milliseconds for up to five seconds. The SIGKILL below then cannot interrupt the write.
  while (ReadFile(daemon.StateFile()).find("param 31 5\n") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The status of a killed service is not checked; only what the next start reads back matters.
  daemon.Stop(SIGKILL);
  ASSERT_TRUE(daemon.Start({"--state", daemon.StateFile(), "--voices", "3"}));
  Client a(daemon.Socket(), 0xA);
  EXPECT_EQ(a.link.GetParam(device::dpReverbProgram), 5u);
  EXPECT_EQ(a.link.GetParam(device::dpOut2Level), 0x0A0Bu);
}

// A damaged file stops the start with its name and the way out; with
// --state-reset it is moved aside, never overwritten, and the card starts at
// power-on, not with the lines read before the bad one.
TEST(CardServiceState, ADamagedStateFileIsNamedKeptAndResetOnlyWhenAsked) {
  testing_support::CardDaemon daemon;
  const std::string damaged = "vrxcard-state 1\nparam 53 5140\nparam 99 1\n";
  std::ofstream(daemon.StateFile()) << damaged;
  EXPECT_FALSE(daemon.Start({"--state", daemon.StateFile()}));
  EXPECT_EQ(daemon.ExitStatus(), 1);
  EXPECT_EQ(ReadFile(daemon.StateFile()), damaged);
  const std::string said = ReadFile(daemon.ErrorFile());
  EXPECT_NE(said.find("cannot use the state file " + daemon.StateFile() + ": line 3"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("move it aside (mv " + daemon.StateFile() + " " + daemon.StateFile() +
                      ".damaged) or start with --state-reset"),
            std::string::npos)
      << said;

  // A file already named .damaged is in the way, so the reset has to choose the next name,
  // .damaged.2, and leave the older file as it was.
  std::ofstream(daemon.StateFile() + ".damaged") << "an older one";
  ASSERT_TRUE(daemon.Start({"--state", daemon.StateFile(), "--state-reset"}));
  EXPECT_EQ(ReadFile(daemon.StateFile() + ".damaged"), "an older one");
  EXPECT_EQ(ReadFile(daemon.StateFile() + ".damaged.2"), damaged);
  EXPECT_NE(ReadFile(daemon.ErrorFile()).find("it is kept as " + daemon.StateFile() + ".damaged.2"),
            std::string::npos);
  Client a(daemon.Socket(), 0xA);
  EXPECT_EQ(a.link.GetParam(device::dpOut1Level), 0u) << "at power-on";
}

// The sound has seven voice inputs; a card with more says which have none.
TEST(CardServiceStart, VoiceChannelsBeyondTheSoundsInputsAreNamed) {
  const struct {
    const char* voices;
    const char* said;  // nullptr: nothing said
  } cases[] = {{"7", nullptr},
               {"8", "voice channel VC8 has no input port"},
               {"12", "voice channels VC8 to VC12 have no input port (the sound has vc1 to vc7)"}};
  // Each voice count gets its own service. The check searches for the expected text, or for the
  // generic "no input port" when nothing should be said. A find succeeds exactly when a message is
  // expected, so an unexpected warning for 7 fails as well.
  for (const auto& c : cases) {
    testing_support::CardDaemon daemon;
    ASSERT_TRUE(daemon.Start({"--voices", c.voices, "--audio", "auto"})) << c.voices;
    const std::string said = ReadFile(daemon.ErrorFile());
    EXPECT_EQ(said.find(c.said ? c.said : "no input port") != std::string::npos, c.said != nullptr)
        << c.voices << ": " << said;
  }
}

TEST(CardServiceStart, SecondServiceOnTheSameSocketIsRefused) {
  testing_support::CardDaemon first;
  ASSERT_TRUE(first.Start());
  testing_support::CardDaemon second;
  // The second one is pointed at the first one's socket.
  EXPECT_FALSE(second.Start({"--socket", first.Socket()}));
  EXPECT_EQ(second.ExitStatus(), 1);
  EXPECT_NE(drv::ServiceClient::Connect(first.Socket(), nullptr), nullptr);
}

}  // namespace
