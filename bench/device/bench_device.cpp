// Driver round trips on the embedded card and through vrxcardd, measured
// against a bare yardstick: the same frame sizes echoed by another process
// over a Unix socket, which is what the service costs at the least. The
// service figures are given as a ratio to that yardstick, and a change made
// by the console is counted in round trips.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

#include "card/EmbeddedCard.h"
#include "device/vrx64.h"
#include "support/CardDaemon.h"
#include "support/CountingDriver.h"

namespace {

using Clock = std::chrono::steady_clock;

// Request and reply sizes of SetParam and GetParam on the wire (length word,
// type, instance, message, two parameters, one block).
constexpr std::size_t kSetRequest = 36, kSetReply = 24;
constexpr std::size_t kGetRequest = 32, kGetReply = 20;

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

// A socket whose other end is an echoing child process.
class EchoProcess {
 public:
  EchoProcess() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      Echo(fds[1]);
      ::_exit(0);
    }
    ::close(fds[1]);
    fd_ = fds[0];
  }
  ~EchoProcess() {
    if (fd_ >= 0) ::close(fd_);  // the child reads the end and leaves
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
  pid_t pid_ = -1;
};

// Seconds of one bare round trip, measured once.
double BareRoundTrip() {
  static const double seconds = [] {
    EchoProcess echo;
    constexpr int kPairs = 20000;
    auto started = Clock::now();
    for (int i = 0; i < kPairs; ++i) {
      if (!Exchange(echo.Fd(), kSetRequest, kSetReply) ||
          !Exchange(echo.Fd(), kGetRequest, kGetReply)) {
        return 0.0;
      }
    }
    return std::chrono::duration<double>(Clock::now() - started).count() / (2 * kPairs);
  }();
  return seconds;
}

void BM_BareRoundTripPair(benchmark::State& state) {
  EchoProcess echo;
  if (echo.Fd() < 0) return state.SkipWithError("no echo process");
  for (auto _ : state) {
    if (!Exchange(echo.Fd(), kSetRequest, kSetReply) ||
        !Exchange(echo.Fd(), kGetRequest, kGetReply)) {
      state.SkipWithError("exchange failed");
      break;
    }
  }
}
BENCHMARK(BM_BareRoundTripPair)->UseRealTime();

// One change as the console makes it: a write, or a read of the value and
// then the write.
using Change = std::function<void(device::TVrx64&, std::uint32_t)>;

void WriteOnly(device::TVrx64& link, std::uint32_t value) {
  link.SetParam(device::dpReverbTime, value & 127);
}

void ReadThenWrite(device::TVrx64& link, std::uint32_t value) {
  benchmark::DoNotOptimize(link.GetParam(device::dpReverbTime));
  link.SetParam(device::dpReverbTime, value & 127);
}

void RunChanges(benchmark::State& state, drv::IDriverDevice& card, const Change& change,
                bool throughService) {
  testing_support::CountingDriver counting(card);
  drv::SetDriverOverride(&counting);
  {
    device::TVrx64 link;
    link.Open();
    counting.requests = 0;
    std::uint32_t value = 0;
    auto started = Clock::now();
    for (auto _ : state) change(link, ++value);
    double perChange = std::chrono::duration<double>(Clock::now() - started).count() /
                       static_cast<double>(state.iterations());
    double roundTrips =
        static_cast<double>(counting.requests) / static_cast<double>(state.iterations());
    state.counters["round_trips"] = roundTrips;
    if (throughService && BareRoundTrip() > 0 && roundTrips > 0) {
      state.counters["round_trip_x_bare"] = perChange / roundTrips / BareRoundTrip();
    }
  }
  drv::SetDriverOverride(nullptr);
}

void BM_EmbeddedChange(benchmark::State& state, Change change) {
  card::ReinstallEmbeddedCard({});
  RunChanges(state, *card::EmbeddedSession(), change, false);
}
BENCHMARK_CAPTURE(BM_EmbeddedChange, write, WriteOnly);
BENCHMARK_CAPTURE(BM_EmbeddedChange, read_then_write, ReadThenWrite);

void BM_ServiceChange(benchmark::State& state, Change change) {
  testing_support::CardDaemon daemon;
  if (!daemon.Start()) return state.SkipWithError("vrxcardd did not start");
  auto client = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
  if (!client) return state.SkipWithError("no connection");
  RunChanges(state, client->Driver(), change, true);
}
BENCHMARK_CAPTURE(BM_ServiceChange, write, WriteOnly)->UseRealTime();
BENCHMARK_CAPTURE(BM_ServiceChange, read_then_write, ReadThenWrite)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
