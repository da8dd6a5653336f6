// An OSC set measured to where it counts: the change notification at a
// console-side client (a driver registration on vrxcardd's socket), beside
// the socket round trip of the same change made by that client. Each is
// timed 1000 times; the median and the worst are reported, and the ratio of
// the medians (goal: at most 2).
#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <regex>
#include <vector>

#include "device/vrx64.h"
#include "platform/osc/OscSocket.h"
#include "support/CardDaemon.h"
#include "support/RecordingQueue.h"
#include "support/VrxctlRun.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kChanges = 1000;
constexpr win::HWND kConsoleWindow = 0xC0;
constexpr win::UINT kNotification = 0x03DD;
constexpr std::uint32_t kParam = device::dpReverbTime;

// The UDP port vrxcardd said it serves OSC on.
std::optional<std::uint16_t> OscPort(const testing_support::CardDaemon& daemon) {
  const std::regex said("OSC is served on UDP 127\\.0\\.0\\.1 port ([0-9]+)");
  std::smatch port;
  const std::string errors = testing_support::ReadFile(daemon.ErrorFile());
  if (!std::regex_search(errors, port, said)) return std::nullopt;
  return std::uint16_t(std::stoi(port[1]));
}

// A console's link to the card service, registered for every notification.
struct Console {
  explicit Console(const std::string& socket) {
    connection = drv::ServiceClient::Connect(socket, nullptr);
    if (!connection) return;
    drv::SetDriverOverride(&connection->Driver());
    open = link.Open() && link.RegisterAllNotify(kConsoleWindow);
    drv::SetDriverOverride(nullptr);
  }
  bool Heard(std::uint32_t param) const {
    return std::any_of(queue.posted.begin(), queue.posted.end(), [param](const auto& m) {
      return m.window == kConsoleWindow && m.msg == kNotification &&
             std::uint32_t(m.lparam) == param;
    });
  }
  // Waits (bounded) until the service tells of a change of `param`.
  bool AwaitChange(std::uint32_t param) {
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (!Heard(param)) {
      if (Clock::now() > deadline || !connection->Connected()) return false;
      if (connection->WaitIncoming(100)) connection->PumpIncoming();
    }
    return true;
  }
  testing_support::RecordingQueue queue;
  std::unique_ptr<drv::ServiceClient> connection;
  device::TVrx64 link;  // closed before the connection goes
  bool open = false;
};

double Median(std::vector<double> seconds) {
  std::nth_element(seconds.begin(), seconds.begin() + std::ptrdiff_t(seconds.size() / 2),
                   seconds.end());
  return seconds[seconds.size() / 2];
}

double Worst(const std::vector<double>& seconds) {
  return *std::max_element(seconds.begin(), seconds.end());
}

double Since(Clock::time_point started) {
  return std::chrono::duration<double>(Clock::now() - started).count();
}

void BM_OscSetToConsole(benchmark::State& state) {
  testing_support::CardDaemon daemon;
  if (!daemon.Start({"--osc", "0"})) return state.SkipWithError("vrxcardd did not start");
  const std::optional<std::uint16_t> port = OscPort(daemon);
  std::string error;
  auto osc = osc::OscSocket::Open("127.0.0.1", 0, &error);
  const std::optional<osc::Peer> card = port ? osc::PeerAt("127.0.0.1", *port) : std::nullopt;
  if (!osc || !card) return state.SkipWithError("no OSC port");
  Console console(daemon.Socket());
  if (!console.open) return state.SkipWithError("the console's link did not open");

  std::vector<double> overOsc, overSocket;
  std::int32_t value = 0;
  for (auto _ : state) {
    // Values alternate so that every write is a change.
    value = value == 1 ? 2 : 1;
    console.queue.posted.clear();
    auto started = Clock::now();
    if (!osc->Send(*card, {"/vrx/param/dpReverbTime", {value}}) || !console.AwaitChange(kParam)) {
      return state.SkipWithError("the console did not hear the OSC set");
    }
    overOsc.push_back(Since(started));
    state.SetIterationTime(overOsc.back());

    drv::SetDriverOverride(&console.connection->Driver());
    // What was heard is this set, not a late word of an earlier one.
    if (console.link.GetParam(kParam) != std::uint32_t(value)) {
      drv::SetDriverOverride(nullptr);
      return state.SkipWithError("the console heard of a change before it was made");
    }
    value = value == 1 ? 2 : 1;
    started = Clock::now();
    console.link.SetParam(kParam, std::uint32_t(value));
    overSocket.push_back(Since(started));
    drv::SetDriverOverride(nullptr);
  }
  constexpr double kMicro = 1e6;
  state.counters["osc_median_us"] = Median(overOsc) * kMicro;
  state.counters["osc_worst_us"] = Worst(overOsc) * kMicro;
  state.counters["socket_median_us"] = Median(overSocket) * kMicro;
  state.counters["socket_worst_us"] = Worst(overSocket) * kMicro;
  state.counters["osc_x_socket"] = Median(overOsc) / Median(overSocket);
}
BENCHMARK(BM_OscSetToConsole)->Iterations(kChanges)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
