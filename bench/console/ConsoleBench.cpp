// Start-up of the console window up to its first painted frame, CutSkin
// alone, the process's peak memory after a start, and a fader drag step
// through the card service.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ConsoleBenchSetup.h"
#include "support/CardDaemon.h"
#include "support/CountingDriver.h"

namespace {

using console_bench::LoadSkin;
using console_bench::MakeWindow;

double PeakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Loading the skin, making the window with every control and painting it.
void BM_StartupToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    auto form = MakeWindow(LoadSkin());
    benchmark::DoNotOptimize(form->RenderSurface().Pixel(0, 0));
  }
  state.counters["peak_MiB"] = PeakResidentMiB();
}
BENCHMARK(BM_StartupToFirstFrame)->Unit(benchmark::kMillisecond);

void BM_CutSkin(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto form = MakeWindow(LoadSkin());
    state.ResumeTiming();
    form->CutSkin();
    state.PauseTiming();
    form.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CutSkin)->Unit(benchmark::kMillisecond);

// The strip layout with every strip shown, and with only the master section.
void BM_LayoutStrips(benchmark::State& state) {
  auto form = MakeWindow(LoadSkin());
  console::TStripLayout& layout = form->Console().Layout;
  const bool allOn = state.range(0) != 0;
  if (allOn) {
    layout.miAllStripsOnClick();
  } else {
    layout.miAllStripsOffClick();
  }
  for (auto _ : state) layout.LayoutStrips();
}
BENCHMARK(BM_LayoutStrips)->Arg(1)->Arg(0)->ArgName("all_on")->Unit(benchmark::kMicrosecond);

// Reading the whole card and setting every control.
void BM_RefreshFromCard(benchmark::State& state) {
  auto form = MakeWindow(LoadSkin());
  for (auto _ : state) form->RefreshFromCard();
}
BENCHMARK(BM_RefreshFromCard)->Unit(benchmark::kMicrosecond);

// Another program changes the IN2 mix: from its write to the fader's new
// pixels in the window's picture (median and worst as counters).
void BM_ExternalChangeToPixels(benchmark::State& state) {
  auto form = MakeWindow(LoadSkin());
  device::TVrx64 other;
  other.Open();
  const gdi::TRect fader = form->sldVolIN2->BoundsRect();
  std::vector<double> micros;
  std::uint8_t volume = 0;
  for (auto _ : state) {
    volume = static_cast<std::uint8_t>((volume + 37) % 128);
    const auto start = std::chrono::steady_clock::now();
    other.SetParam(device::dpIn2Mix, device::PackMix(volume, 64, 64));
    while (form->sldVolIN2->Current() != volume) QCoreApplication::processEvents();
    benchmark::DoNotOptimize(form->RenderSurface().Pixel(fader.Left, fader.Top));
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["worst_us"] = micros.back();
}
BENCHMARK(BM_ExternalChangeToPixels)->Iterations(1000)->Unit(benchmark::kMicrosecond);

// One step of a fader dragged on a console that runs on the card service:
// the Wave strip's volume handler (a field of the packed mix), or with vc:1
// the first voice channel's, until the echo of its write is taken. Counts the
// driver messages a step sends and its time; copy:0 is the link asking the
// card for every value instead.
void BM_FaderDragStepThroughService(benchmark::State& state) {
  testing_support::CardDaemon daemon;
  if (!daemon.Start()) return state.SkipWithError("vrxcardd did not start");
  auto client = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
  if (!client) return state.SkipWithError("no connection");
  testing_support::CountingDriver counting(client->Driver());
  drv::SetDriverOverride(&counting);
  {
    auto form = MakeWindow(LoadSkin());
    form->Vrx->KeepCopy(state.range(0) != 0);
    device::TCardPort& port = form->Console().Port;
    auto* fader = state.range(1) != 0 ? form->sldVolVC1 : form->sldVolWave;
    const auto step = [&](int volume) {
      fader->OnChange(fader, volume);
      while (port.IgnoreNextNotification) QCoreApplication::processEvents();
    };
    step(0);
    counting.requests = 0;
    int volume = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) step(volume = (volume + 1) % 128);
    const double steps = static_cast<double>(state.iterations());
    state.counters["messages_per_step"] = static_cast<double>(counting.requests) / steps;
    state.counters["us_per_step"] =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started)
            .count() /
        steps;
  }
  drv::SetDriverOverride(nullptr);
}
BENCHMARK(BM_FaderDragStepThroughService)
    ->ArgsProduct({{1, 0}, {0, 1}})
    ->ArgNames({"copy", "vc"})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return console_bench::RunBenchmarks(argc, argv);
}
