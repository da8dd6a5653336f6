// SetParam + GetParam round trips: on the embedded card, through vrxcardd,
// and a bare Unix-socket ping-pong of the same frame sizes for scale.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "card/EmbeddedCard.h"
#include "device/CardDaemon.h"
#include "device/vrx64.h"

namespace {

// Request and reply sizes of SetParam and GetParam on the wire (length word,
// type, instance, message, two parameters, one block).
constexpr std::size_t kSetRequest = 36, kSetReply = 24;
constexpr std::size_t kGetRequest = 32, kGetReply = 20;

void RoundTrips(benchmark::State& state, device::TVrx64& link) {
  std::uint32_t value = 0;
  for (auto _ : state) {
    link.SetParam(device::dpReverbTime, ++value & 127);
    benchmark::DoNotOptimize(link.GetParam(device::dpReverbTime));
  }
}

void BM_Embedded(benchmark::State& state) {
  card::ReinstallEmbeddedCard({});
  drv::SetDriverOverride(card::EmbeddedSession());
  device::TVrx64 link;
  link.Open();
  RoundTrips(state, link);
  drv::SetDriverOverride(nullptr);
}
BENCHMARK(BM_Embedded);

void BM_Service(benchmark::State& state) {
  testing_support::CardDaemon daemon;
  if (!daemon.Start()) return state.SkipWithError("vrxcardd did not start");
  auto client = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
  drv::SetDriverOverride(&client->Driver());
  {
    device::TVrx64 link;
    link.Open();
    RoundTrips(state, link);
  }
  drv::SetDriverOverride(nullptr);
}
BENCHMARK(BM_Service)->UseRealTime();

bool Exchange(int fd, std::size_t send, std::size_t receive) {
  char buffer[64] = {};
  if (::write(fd, buffer, send) != static_cast<ssize_t>(send)) return false;
  std::size_t got = 0;
  while (got < receive) {
    ssize_t n = ::read(fd, buffer, receive - got);
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The other end answers each request of one size with a reply of the other.
void Echo(int fd) {
  char buffer[64];
  for (;;) {
    if (::read(fd, buffer, kSetRequest) <= 0 || ::write(fd, buffer, kSetReply) <= 0) break;
    if (::read(fd, buffer, kGetRequest) <= 0 || ::write(fd, buffer, kGetReply) <= 0) break;
  }
}

void BM_BareSocketPingPong(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return state.SkipWithError("socketpair");
  std::thread echo(Echo, fds[1]);
  for (auto _ : state) {
    if (!Exchange(fds[0], kSetRequest, kSetReply) || !Exchange(fds[0], kGetRequest, kGetReply)) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
  ::shutdown(fds[0], SHUT_RDWR);
  echo.join();
  ::close(fds[0]);
  ::close(fds[1]);
}
BENCHMARK(BM_BareSocketPingPong)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
