// Start-up of the console window up to its first painted frame, CutSkin
// alone, and the process's peak memory after a start.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QApplication>
#include <memory>
#include <string>

#include "card/EmbeddedCard.h"
#include "console/ConsoleNames.h"
#include "shell/Faderon_main.h"

namespace {

const std::string kBuild = FADERON_BUILD_DIR;

std::unique_ptr<gdi::TBitmap> LoadSkin() {
  auto skin = std::make_unique<gdi::TBitmap>();
  skin->LoadFromFile(kBuild + "/Skins/Default.bmp");
  skin->SetHeight(skin->Height() + faderon::kSkinWorkRows);
  return skin;
}

std::unique_ptr<faderon::TfrmMain> MakeWindow(std::unique_ptr<gdi::TBitmap> skin) {
  faderon::TConsoleSetup setup{
      kBuild + "/", faderon::kDefaultSkinName, {}, kBuild + "/bench/registry.ini"};
  return std::make_unique<faderon::TfrmMain>(std::move(skin), std::move(setup));
}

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

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("VRX_DRIVER", "embedded");
  QApplication app(argc, argv);
  card::InstallEmbeddedCard();
  gdi::AddFontResource(kBuild + "/" + faderon::kFontFile);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
