// What the meter bridge costs: the console's processor time over a second
// of its event loop with the bridge open at 30 frames a second on a card
// whose levels move every frame, beside the console alone and the bridge on
// a silent card. Reported as per cent of one core.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <string>

#include "ConsoleBenchSetup.h"
#include "console/MeterBridgeWindow.h"

namespace {

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Every meter's level moves each time it is asked, as music's does.
std::optional<drv::MeterReport> MovingLevels() {
  static int frame = 0;
  drv::MeterReport report{true, 48000, static_cast<std::uint32_t>(++frame), {}};
  for (std::uint8_t point = 0; point < drv::kMeterPointIds; ++point) {
    const float db = -30.0f + 20.0f * std::sin(0.3f * float(frame + point));
    report.points.push_back({point, {db, db - 1}, {db - 4, db - 5}});
  }
  return report;
}

enum class Bridge { kNone, kSounding, kSilent };

void BM_ConsoleIdleSecond(benchmark::State& state) {
  const auto bridgeKind = static_cast<Bridge>(state.range(0));
  auto console = console_bench::MakeWindow(console_bench::LoadSkin());
  console->Console().Layout.miAllStripsOnClick();
  console->Show();
  std::unique_ptr<console::TMeterBridgeWindow> bridge;
  if (bridgeKind != Bridge::kNone) {
    bridge = std::make_unique<console::TMeterBridgeWindow>(
        bridgeKind == Bridge::kSounding ? console::TMeterAsk(MovingLevels)
                                        : console::TMeterAsk([] { return drv::MeterReport{}; }));
    bridge->FollowStrips(console->Console().Layout.StripTable);
    bridge->Open();
  }
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    const double cpu0 = ProcessSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    cpu += ProcessSeconds() - cpu0;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  }
  state.counters["core_percent"] = 100.0 * cpu / wall;
  if (bridge) state.counters["meter_paints_per_s"] = bridge->MeterPaints() / wall;
}
BENCHMARK(BM_ConsoleIdleSecond)
    ->Arg(int(Bridge::kNone))
    ->Arg(int(Bridge::kSounding))
    ->Arg(int(Bridge::kSilent))
    ->ArgName("bridge")
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return console_bench::RunBenchmarks(argc, argv);
}
