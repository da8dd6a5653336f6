// The console installed into a fresh prefix, started from P/bin on its own X
// display, finds its skins and font in P/share/faderon/ and shows the same
// face as the build tree's headless render.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include "console/ConsoleNames.h"
#include "e2e/XSession.h"
#include "support/Commands.h"

namespace {

const QString kBuild = FADERON_BUILD_DIR;

TEST(InstalledConsole, RunsFromItsPrefixWithTheShippedSkinAndFont) {
  e2e::TXSession x;
  if (!x.Start()) GTEST_SKIP() << x.why().toStdString();
  QTemporaryDir prefix;
  const auto installed = install_test::InstallBuild(prefix.path());
  ASSERT_EQ(installed.status, 0) << (installed.out + installed.err).toStdString();

  const QString expectedPng = x.Scratch("expected.png");
  const auto rendered = install_test::RunTool(
      kBuild + "/faderon-skin", {"render", kBuild + "/Skins/Default.bmp", expectedPng});
  ASSERT_EQ(rendered.status, 0) << rendered.err.toStdString();
  const QImage expected(expectedPng);

  e2e::StoreAllStripsShown(x);
  QProcessEnvironment env;
  env.insert("VRX_DRIVER", "embedded");
  x.Launch(prefix.filePath("bin/faderon"), {}, env);
  const auto window = x.WaitForWindow(faderon::kApplicationTitle);
  ASSERT_TRUE(window) << "the installed console showed no window (did it refuse to start?)";
  const std::optional<QPoint> diff = x.WaitUntilShows(*window, expected);
  EXPECT_FALSE(diff) << "first difference at " << diff->x() << "," << diff->y();
  // The package has the menu entry: an installed console writes none of the user's.
  EXPECT_TRUE(QDir(x.DataHome() + "/applications").entryList(QDir::Files).isEmpty());
}

}  // namespace
