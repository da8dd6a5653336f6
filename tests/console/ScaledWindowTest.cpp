// The console at a screen scale of 2, as the program runs it on a 192 dpi
// desktop: the window shows the headless render with every pixel doubled,
// and a press on any of the four screen pixels of a window pixel acts as a
// press on that pixel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <optional>
#include <set>

#include "console/WindowFixture.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclQt.h"

namespace {

using faderon::TfrmMain;

// The first pixel where `shown` is not `picture` enlarged `scale` times.
std::optional<QPoint> FirstDifferenceScaled(const QImage& shown, const gdi::TBitmap& picture,
                                            int scale) {
  if (shown.size() != QSize(picture.Width() * scale, picture.Height() * scale))
    return QPoint(-1, -1);
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) {
      const gdi::TColor c = picture.Pixel(x / scale, y / scale);
      const QRgb expected = qRgb(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c));
      if ((shown.pixel(x, y) & 0xFFFFFF) != (expected & 0xFFFFFF)) return QPoint(x, y);
    }
  }
  return std::nullopt;
}

// A left click at a position in window pixels, as Qt hands it on from the screen.
void Click(QWidget* widget, QPointF at) {
  const QPointF global = widget->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(widget, &release);
}

class ScaledWindow : public console_test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_EQ(vcl::Screen().Scale(), 2) << "run with QT_SCALE_FACTOR=2";
  }
};

TEST_F(ScaledWindow, ShowsTheRenderWithEveryPixelDoubled) {
  TfrmMain& form = Make();
  form.Show();
  const gdi::TBitmap& face = form.RenderSurface();
  const QImage shown = vcl::WidgetOf(form)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const std::optional<QPoint> diff = FirstDifferenceScaled(shown, face, 2);
  EXPECT_FALSE(diff) << "first difference at " << diff->x() << "," << diff->y();
}

TEST_F(ScaledWindow, EachScreenPixelOfAWindowPixelSetsTheValueOfThatPixel) {
  TfrmMain& form = Make();
  form.Show();
  kit::TGraphicSlider_RQ& fader = *form.sldVolOut1;
  QWidget* widget = vcl::WidgetOf(fader);
  std::set<int> values;
  for (int y = 0; y < fader.Height(); ++y) {
    Click(widget, QPointF(15, y));
    const int atPixel = fader.Current();
    values.insert(atPixel);
    for (const QPointF part : {QPointF(15.5, y), QPointF(15, y + 0.5), QPointF(15.5, y + 0.5)}) {
      Click(widget, part);
      EXPECT_EQ(fader.Current(), atPixel) << "at " << part.x() << "," << part.y();
    }
  }
  // About one value per pixel of travel: a press landing a pixel off would show.
  EXPECT_GT(values.size(), 100u);
}

}  // namespace
