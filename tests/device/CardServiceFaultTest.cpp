// The card service tried as a hostile or unlucky client would: wrong value
// counts, dribbled requests, services racing for one socket, ending signals,
// state files that are not what they claim, and an idle service.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "device/vrx64.h"
#include "platform/driver/ServiceServer.h"
#include "platform/mixer/MixerWire.h"
#include "support/CardDaemon.h"
#include "support/RecordingQueue.h"
#include "support/ServiceLink.h"

namespace {

using testing_support::CardDaemon;
using Clock = std::chrono::steady_clock;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int Connect(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the peer has closed `fd` (reading gives end of file or an error).
bool PeerClosed(int fd, int waitMs) {
  pollfd p{fd, POLLIN, 0};
  char buffer[256];
  return ::poll(&p, 1, waitMs) > 0 && ::recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT) <= 0;
}

// Waits (bounded) for a child and gives its exit status; -1 when it was
// killed or did not end in time (it is then killed).
int WaitExit(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto deadline = Clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Polls `condition` for up to five seconds.
template <typename Condition>
bool Eventually(Condition condition) {
  auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(CardServiceFaults, WrongCodecValueCountsAreRefusedOverTheSocket) {
  CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  testing_support::RecordingQueue queue;
  auto client = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
  ASSERT_NE(client, nullptr);
  mix::ServiceMixer mixer(*client);
  mix::HMIXER handle = 0;
  ASSERT_EQ(mixer.OpenMixer(0, 0, handle), mix::MMSYSERR_NOERROR);
  const mix::DWORD master = 1;  // stereo volume
  const struct {
    mix::DWORD channels;
    std::vector<mix::DWORD> values;
  } cases[] = {{1, {}}, {2, {5}}, {2, {5, 6, 7}}, {1, {5, 6}}};
  for (const auto& c : cases) {
    EXPECT_EQ(mixer.SetDetails(handle, master, c.channels, 0, c.values), mix::MMSYSERR_INVALPARAM)
        << c.channels << " channels, " << c.values.size() << " values";
  }
  std::vector<mix::DWORD> values;
  ASSERT_EQ(mixer.GetDetails(handle, master, 2, 0, values), mix::MMSYSERR_NOERROR);
  EXPECT_EQ(values, (std::vector<mix::DWORD>{0xC000, 0xC000}));
  EXPECT_TRUE(client->Connected());
  EXPECT_NE(drv::ServiceClient::Connect(daemon.Socket(), nullptr), nullptr) << "service gone";
}

// A program leaking connections fills the service: the connection idle
// longest that holds nothing gives way to a newcomer, one holding a driver
// instance never does, and with every slot held a newcomer is turned away.
TEST(CardServiceFaults, LeakedConnectionsMakeRoomButHoldersStay) {
  CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  testing_support::RecordingQueue queue;
  auto holder = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(holder->Call(drv::wire::kDriverOpen, {}));
  std::vector<int> leaked;
  for (std::size_t i = 1; i < drv::ServiceServer::kMaxClients; ++i) {
    leaked.push_back(Connect(daemon.Socket()));
    ASSERT_GE(leaked.back(), 0);
  }
  std::vector<std::unique_ptr<drv::ServiceClient>> newcomers;
  for (std::size_t i = 0; i < leaked.size(); ++i) {
    auto client = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->Call(drv::wire::kDriverOpen, {})) << "newcomer " << i << " not served";
    newcomers.push_back(std::move(client));
  }
  for (int fd : leaked) {
    EXPECT_TRUE(PeerClosed(fd, 1000)) << "a leaked connection stayed";
    ::close(fd);
  }
  EXPECT_TRUE(holder->Call(drv::wire::kDriverOpen, {})) << "a holder was closed for room";
  auto late = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
  ASSERT_NE(late, nullptr);
  EXPECT_FALSE(late->Call(drv::wire::kDriverOpen, {})) << "every slot is held";
  std::string said = ReadFile(daemon.ErrorFile());
  EXPECT_NE(said.find("closed the one idle longest"), std::string::npos) << said;
}

TEST(CardServiceFaults, ARequestDribbledByteByByteIsCutFromItsFirstByte) {
  CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  int fd = Connect(daemon.Socket());
  ASSERT_GE(fd, 0);
  // A frame announcing 4 KiB, sent one byte every 250 ms: each byte comes well
  // within the limit, the whole request never does.
  const std::uint8_t header[] = {0x00, 0x10, 0x00, 0x00, 0x03};
  auto started = Clock::now();
  bool closed = false;
  for (int i = 0; !closed && Clock::now() - started < std::chrono::seconds(12); ++i) {
    std::uint8_t byte = i < 5 ? header[i] : 0;
    if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) break;
    closed = PeerClosed(fd, 250);
  }
  auto held = Clock::now() - started;
  ::close(fd);
  EXPECT_TRUE(closed) << "the service kept waiting";
  EXPECT_LT(held, drv::ServiceServer::kPartialTimeout + std::chrono::seconds(3));
}

TEST(CardServiceFaults, OfServicesStartedTogetherExactlyOneServes) {
  CardDaemon owner;  // only its folder is used
  constexpr int kRacers = 4;
  std::vector<pid_t> pids;
  for (int i = 0; i < kRacers; ++i) {
    pids.push_back(CardDaemon::Spawn({"--socket", owner.Socket()}, owner.ErrorFile()));
  }
  int refused = 0;
  pid_t winner = 0;
  for (pid_t pid : pids) {
    int status = 0;
    // The losers end by themselves at once; the winner is still serving.
    bool ended = Eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }) ||
                 ::waitpid(pid, &status, WNOHANG) == pid;
    if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 1) {
      ++refused;
    } else if (!ended) {
      winner = pid;
    }
  }
  EXPECT_EQ(refused, kRacers - 1) << ReadFile(owner.ErrorFile());
  ASSERT_NE(winner, 0);
  // The losers' exits left the winner's socket in place.
  EXPECT_NE(drv::ServiceClient::Connect(owner.Socket(), nullptr), nullptr);
  ::kill(winner, SIGTERM);
  EXPECT_EQ(WaitExit(winner), 0);
  EXPECT_FALSE(std::filesystem::exists(owner.Socket()));
}

TEST(CardServiceFaults, AStaleSocketIsReplaced) {
  CardDaemon daemon;
  {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, daemon.Socket().c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);  // a dead service's socket file: nothing listens on it
  }
  EXPECT_TRUE(daemon.Start()) << ReadFile(daemon.ErrorFile());
}

TEST(CardServiceFaults, EveryEndingSignalSavesTheStateAndRemovesTheSocket) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    testing_support::RecordingQueue queue;
    CardDaemon daemon;
    ASSERT_TRUE(daemon.Start({"--state", daemon.StateFile()}));
    {
      testing_support::ServiceLink client(daemon.Socket());
      ASSERT_TRUE(client.Opened());
      device::TVrx64& link = client.link;
      link.SetParam(device::dpReverbTime, 77);
      EXPECT_EQ(link.GetParam(device::dpReverbTime), 77u);
    }
    // At once, before the delayed write is due.
    EXPECT_EQ(daemon.Stop(signal), 0) << strsignal(signal);
    EXPECT_NE(ReadFile(daemon.StateFile()).find("param 32 77\n"), std::string::npos)
        << strsignal(signal);
    EXPECT_FALSE(std::filesystem::exists(daemon.Socket())) << strsignal(signal);
  }
}

TEST(CardServiceFaults, StateFilesThatCannotBeTrustedStopTheStart) {
  CardDaemon daemon;
  const std::string folder = daemon.Folder();
  ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
  { std::ofstream(folder + "/huge") << std::string(2 << 20, '\n'); }
  { std::ofstream(folder + "/real") << "vrxcard-state 1\n"; }
  std::filesystem::create_symlink(folder + "/real", folder + "/link");
  { std::ofstream(folder + "/negative") << "vrxcard-state 1\nparam 24 -1\n"; }
  { std::ofstream(folder + "/codec") << "vrxcard-state 1\ncodec 77 1\n"; }
  { std::ofstream(folder + "/cut") << "vrxcard-state 2\nparam 24 3"; }
  const struct {
    std::string path;
    const char* reason;
  } cases[] = {
      {folder + "/fifo", "not a regular file"},
      {"/dev/zero", "not a regular file"},
      {folder + "/huge", "larger than"},
      {folder + "/link", "symbolic link"},
      {folder + "/negative", "line 2"},
      {folder + "/codec", "line 2"},
      {folder + "/cut", "cut short"},
      {folder + "/no-such-folder/card.state", "cannot keep the state"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(daemon.ErrorFile());
    EXPECT_FALSE(daemon.Start({"--state", c.path})) << c.path;
    EXPECT_EQ(daemon.ExitStatus(), 1) << c.path;
    std::string said = ReadFile(daemon.ErrorFile());
    EXPECT_NE(said.find(c.path), std::string::npos) << said;
    EXPECT_NE(said.find(c.reason), std::string::npos) << said;
  }
  EXPECT_EQ(ReadFile(folder + "/negative"), "vrxcard-state 1\nparam 24 -1\n") << "kept as it was";
}

// Voluntary context switches: how often the process went to sleep and woke.
long Wakeups(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  }
  return -1;
}

// User and system processor time in clock ticks; a busy loop that never
// sleeps shows here and not in the wake-ups.
long ProcessorTicks(pid_t pid) {
  std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  auto afterName = stat.rfind(')');
  if (afterName == std::string::npos) return -1;
  std::istringstream fields(stat.substr(afterName + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

TEST(CardServiceFaults, AnIdleServiceCostsNothing) {
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  const struct {
    const char* how;
    bool keepsState;
    std::vector<std::string> args;
  } cases[] = {{"without a state file", false, {}},
               {"with a state file", true, {}},
               {"serving OSC", false, {"--osc", "0"}}};
  for (const auto& c : cases) {
    CardDaemon daemon;
    std::vector<std::string> args = c.args;
    if (c.keepsState) args.insert(args.end(), {"--state", daemon.StateFile()});
    ASSERT_TRUE(daemon.Start(args));
    {
      testing_support::RecordingQueue queue;
      auto client = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
      ASSERT_NE(client, nullptr);
      client->Call(drv::wire::kDriverOpen, {});
    }
    // Let the goodbye and any pending write settle, then watch it sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    long wakeups = Wakeups(daemon.Pid()), ticks = ProcessorTicks(daemon.Pid());
    ASSERT_GE(wakeups, 0);
    ASSERT_GE(ticks, 0);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    long woke = Wakeups(daemon.Pid()) - wakeups, spent = ProcessorTicks(daemon.Pid()) - ticks;
    const char* how = c.how;
    EXPECT_LE(woke, 1) << how << ": woke " << woke << " times in 2 s";
    EXPECT_LE(spent * 100, ticksPerSecond) << how << ": " << spent << " ticks in 2 s";
  }
}

}  // namespace
