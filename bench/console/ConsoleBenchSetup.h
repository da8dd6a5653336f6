// What the console's benchmarks share: the default skin and a console made
// from it on the embedded card, and the offscreen program around them.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "card/EmbeddedCard.h"
#include "console/ConsoleNames.h"
#include "shell/Faderon_main.h"

namespace console_bench {

inline const std::string kBuild = FADERON_BUILD_DIR;

inline std::unique_ptr<gdi::TBitmap> LoadSkin() {
  auto skin = std::make_unique<gdi::TBitmap>();
  skin->LoadFromFile(kBuild + "/Skins/Default.bmp");
  skin->SetHeight(skin->Height() + skin::kWorkRows);
  return skin;
}

inline std::unique_ptr<faderon::TfrmMain> MakeWindow(std::unique_ptr<gdi::TBitmap> skin) {
  faderon::TConsoleSetup setup{
      kBuild + "/", faderon::kDefaultSkinName, {}, kBuild + "/bench/registry.ini", {}};
  return std::make_unique<faderon::TfrmMain>(std::move(skin), std::move(setup));
}

// The benchmark program's main: offscreen, on the embedded card, with the
// console's font.
inline int RunBenchmarks(int argc, char** argv) {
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

}  // namespace console_bench
