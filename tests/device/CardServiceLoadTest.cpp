// The card service under load and faults: many clients at once, a service
// killed in the middle of its writes, and a service short of descriptors.
// Counts are fixed and every wait is bounded.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <thread>

#include "card/SimCard.h"
#include "device/vrx64.h"
#include "platform/mixer/MixerWire.h"
#include "support/CardDaemon.h"
#include "support/RecordingQueue.h"
#include "support/ServiceLink.h"

namespace {

using testing_support::CardDaemon;
using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__)
constexpr int kPairsPerClient = 1000;  // the sanitizers make every call far slower
// ...and hold freed memory in quarantine, so the service's size says nothing.
constexpr bool kMemoryTellsGrowth = false;
#else
constexpr int kPairsPerClient = 10000;
constexpr bool kMemoryTellsGrowth = true;
#endif
constexpr int kClients = 50;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

long ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The Output line's volume controls ("Master", "Wave Vol", "LineInVol",
// "Aux1InVol", "Aux2InVol", "MonoInVol").
constexpr mix::DWORD kVolumes[] = {1, 3, 5, 7, 9, 11};
constexpr int kVolumeCount = std::size(kVolumes);

// Client k writes value k * 1000 + (n % 1000) to its volume on every even
// pair and reads it back on every odd one; its last write is known.
mix::DWORD Written(int client, int pair) {
  return static_cast<mix::DWORD>(client * 1000 + pair % 1000);
}

// Runs one client's pairs; the number of replies that were wrong or missing.
int RunClient(const std::string& socket, int k, int pairs) {
  auto client = drv::ServiceClient::Connect(socket, nullptr);
  if (!client) return pairs;
  mix::ServiceMixer mixer(*client);
  mix::HMIXER handle = 0;
  if (mixer.OpenMixer(0, 0, handle) != mix::MMSYSERR_NOERROR) return pairs;
  const mix::DWORD control = kVolumes[k % kVolumeCount];
  int errors = 0;
  std::vector<mix::DWORD> values;
  for (int n = 0; n < pairs; ++n) {
    if (n % 2 == 0) {
      errors += mixer.SetDetails(handle, control, 1, 0, {Written(k, n)}) != mix::MMSYSERR_NOERROR;
    } else {
      errors += mixer.GetDetails(handle, control, 1, 0, values) != mix::MMSYSERR_NOERROR ||
                values.size() != 1;
    }
  }
  return errors + !client->Connected();
}

TEST(CardServiceLoad, FiftyClientsAreAllAnsweredAndTheCardStaysWhole) {
  CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  // A first round brings the service to its working size.
  ASSERT_EQ(RunClient(daemon.Socket(), 0, 200), 0);
  long before = ResidentKiB(daemon.Pid());

  std::atomic<int> errors{0};
  std::vector<std::thread> clients;
  auto started = Clock::now();
  for (int k = 0; k < kClients; ++k) {
    clients.emplace_back([&, k] { errors += RunClient(daemon.Socket(), k, kPairsPerClient); });
  }
  for (auto& t : clients) t.join();
  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  long after = ResidentKiB(daemon.Pid());

  EXPECT_EQ(errors.load(), 0);
  std::cout << kClients << " clients x " << kPairsPerClient
            << " pairs: " << static_cast<long>(kClients * kPairsPerClient / seconds) << " pairs/s, "
            << errors.load() << " errors, service memory " << before << " -> " << after << " KiB\n";
  if (kMemoryTellsGrowth) {
    EXPECT_LT(after - before, 4096) << "the service grew under load";
  }

  // Every volume holds the last value one of its writers wrote.
  auto reader = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
  ASSERT_NE(reader, nullptr);
  mix::ServiceMixer mixer(*reader);
  mix::HMIXER handle = 0;
  ASSERT_EQ(mixer.OpenMixer(0, 0, handle), mix::MMSYSERR_NOERROR);
  const int lastWrite = (kPairsPerClient - 1) & ~1;
  for (int v = 0; v < kVolumeCount; ++v) {
    std::vector<mix::DWORD> values;
    ASSERT_EQ(mixer.GetDetails(handle, kVolumes[v], 1, 0, values), mix::MMSYSERR_NOERROR);
    bool lastOfSomeWriter = false;
    for (int k = v; k < kClients; k += kVolumeCount) {
      lastOfSomeWriter |= values[0] == Written(k, lastWrite);
    }
    EXPECT_TRUE(lastOfSomeWriter) << "control " << kVolumes[v] << " holds " << values[0];
  }
}

TEST(CardServiceLoad, AServiceKilledWhileWritingLeavesAWholeStateFile) {
  CardDaemon daemon;
  std::mt19937 random(11);
  for (int round = 0; round < 8; ++round) {
    ASSERT_TRUE(daemon.Start({"--state", daemon.StateFile()}))
        << "round " << round << ": " << ReadFile(daemon.ErrorFile());
    {
      testing_support::RecordingQueue queue;
      testing_support::ServiceLink client(daemon.Socket());
      ASSERT_TRUE(client.Opened());
      device::TVrx64& link = client.link;
      // Writes spread over the delayed-write moments, then a kill at a
      // moment of chance.
      auto until = Clock::now() + std::chrono::milliseconds(200 + random() % 300);
      for (std::uint32_t v = 0; Clock::now() < until; ++v) {
        link.SetParam(device::dpReverbTime, v & 127);
        link.SetVcParam(static_cast<std::uint16_t>(v % 7), device::vcMute, v & 1);
      }
      daemon.Stop(SIGKILL);
    }
    std::string error;
    card::SimCard card;
    EXPECT_TRUE(card.LoadState(ReadFile(daemon.StateFile()), &error))
        << "round " << round << ": " << error;
  }
}

TEST(CardServiceLoad, AServiceOutOfDescriptorsKeepsServing) {
  CardDaemon daemon;
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = 32;  // the service inherits it
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  bool started = daemon.Start();
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(started) << ReadFile(daemon.ErrorFile());

  testing_support::RecordingQueue queue;
  testing_support::ServiceLink client(daemon.Socket());
  ASSERT_TRUE(client.Opened());
  device::TVrx64& link = client.link;
  // The undefined-behaviour checker probes memory through a pipe the first
  // time it meets a type at a call; with no descriptor left that probe fails
  // and it reports the call as bad. One write and read while descriptors are
  // free lets it meet every type the test's writes reach.
  link.SetParam(device::dpChorusRate, 0);
  ASSERT_EQ(link.GetParam(device::dpChorusRate), 0u);

  // Far more connections than the service has descriptors for.
  std::vector<int> crowd;
  for (int i = 0; i < 64; ++i) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, daemon.Socket().c_str(), sizeof(address.sun_path) - 1);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    crowd.push_back(fd);
  }
  for (std::uint32_t v = 1; v <= 20; ++v) {
    link.SetParam(device::dpChorusRate, v);
    ASSERT_EQ(link.GetParam(device::dpChorusRate), v)
        << "the known client went unserved; the service said:\n"
        << ReadFile(daemon.ErrorFile());
  }
  EXPECT_TRUE(client.connection->Connected());
  for (int fd : crowd) ::close(fd);

  // With descriptors free again, newcomers are served.
  auto deadline = Clock::now() + std::chrono::seconds(5);
  bool served = false;
  while (!served && Clock::now() < deadline) {
    auto late = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
    served = late && late->Call(drv::wire::kDriverOpen, {}).has_value();
    if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(served);
}

}  // namespace
