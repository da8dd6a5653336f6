// The console drawn headless with the default skin, pixel for pixel against
// the picture kept in tests/data. After an intended change of the drawing or
// the default skin, run this test with FADERON_UPDATE_GOLDEN=1 to write the
// new picture, look at it, and commit it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QImage>
#include <string>

#include "card/EmbeddedCard.h"
#include "shell/HeadlessRender.h"

namespace {

const std::string kBuild = FADERON_BUILD_DIR;
const std::string kGolden = std::string(FADERON_SOURCE_DIR) + "/tests/data/console_default.png";

TEST(GoldenRender, TheDefaultSkinsConsoleIsUnchanged) {
  // The card in this process, whatever card service may answer nearby.
  qputenv("VRX_DRIVER", "embedded");
  card::ReinstallEmbeddedCard({});
  const gdi::TBitmap rendered = faderon::RenderConsole(kBuild + "/", kBuild + "/Skins/Default.bmp");
  if (qEnvironmentVariableIsSet("FADERON_UPDATE_GOLDEN")) {
    rendered.SaveToFile(kGolden);
    GTEST_SKIP() << "wrote " << kGolden;
  }
  const QImage golden(QString::fromStdString(kGolden));
  ASSERT_FALSE(golden.isNull()) << "no golden picture: see the top of this file";
  ASSERT_EQ(rendered.Width(), golden.width());
  ASSERT_EQ(rendered.Height(), golden.height());
  int differing = 0;
  gdi::TPoint first{-1, -1};
  for (int y = 0; y < golden.height(); ++y) {
    for (int x = 0; x < golden.width(); ++x) {
      const QRgb g = golden.pixel(x, y);
      if (rendered.Pixel(x, y) == gdi::RGB(qRed(g), qGreen(g), qBlue(g))) continue;
      if (differing++ == 0) first = {x, y};
    }
  }
  if (differing > 0) rendered.SaveToFile(kBuild + "/tests/console_default.actual.png");
  EXPECT_EQ(differing, 0) << "first at " << first.X << "," << first.Y
                          << "; this run's picture is tests/console_default.actual.png";
}

}  // namespace
