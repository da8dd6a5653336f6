// What every skinned control shares: placement, the paint rule, the cache in
// the back picture, visibility and the drawing without pictures.
#include "KitFixture.h"
#include "controls/GraphicSlider_RQ.h"
#include "controls/GraphicVRXButton_RQ.h"

using namespace kit;
using kit_test::Fill;
using kit_test::kSprites;

namespace {

// Painted into the class sprite area, so a pixel of this colour in the back picture shows the
// control drew its own frame there.
constexpr gdi::TColor kSprite = gdi::RGB(0, 128, 255);
// Painted over areas beforehand, so finding it afterwards proves that the control left that area
// alone.
constexpr gdi::TColor kMark = gdi::RGB(1, 2, 3);

class BaseTest : public kit_test::KitTest {
 protected:
  TGraphicVRXButton_RQ* button = new TGraphicVRXButton_RQ(&form);  // 28 x 15
  void SetUp() override {
    KitTest::SetUp();
    button->SetBounds(20, 20, 28, 15);
    // Two frames of 15 rows each, stacked from row 0 at column kSprites, both in one colour, so
    // any drawn frame reads as kSprite.
    Fill(skin, kSprites, 0, 28, 30, kSprite);
    TGraphicVRXButton_RQ::SetSpriteOrigin({kSprites, 0});
  }
  void TearDown() override {
    // The sprite origin is class-wide, so it is reset here to keep it from reaching later tests.
    TGraphicVRXButton_RQ::SetSpriteOrigin({0, 0});
    KitTest::TearDown();
  }
};

// Until SetBackOrigin places the control, SetPushed only records the state. Placement then
// composes the current frame at (10, 300) and leaves (0, 0) untouched.
TEST_F(BaseTest, ChangesBeforePlacementDoNotDrawIntoTheBackPicture) {
  Fill(skin, 0, 0, 28, 15, kMark);
  button->SetPushed(true);
  EXPECT_EQ(skin.Pixel(0, 0), kMark);
  button->SetBackOrigin({10, 300});
  EXPECT_EQ(skin.Pixel(10, 300), kSprite);
  EXPECT_EQ(skin.Pixel(0, 0), kMark);
}

// With RenderOnPaint off, painting copies the control's 28 x 15 rectangle from the back picture as
// it stands. That covers (20, 20) to (47, 34); x 48 already shows the form. Switching it on makes
// paint compose the sprite again, which also overwrites the cache.
TEST_F(BaseTest, PaintRendersWhileRenderOnPaintElseCopiesTheCachedRectangle) {
  button->SetBackOrigin({10, 300});
  Fill(skin, 10, 300, 28, 15, kMark);  // the cached image, changed behind the control's back
  EXPECT_EQ(form.RenderSurface().Pixel(20, 20), kMark);
  EXPECT_EQ(form.RenderSurface().Pixel(20 + 27, 20 + 14), kMark);
  EXPECT_EQ(form.RenderSurface().Pixel(20 + 28, 20), form.Color());
  TGraphicControl_RQ::RenderOnPaint() = true;
  EXPECT_EQ(form.RenderSurface().Pixel(20, 20), kSprite);
  EXPECT_EQ(skin.Pixel(10, 300), kSprite);
}

// Placement applies the class origin over an instance origin set earlier. Setting one after
// placement redraws from it at once.
TEST_F(BaseTest, InstanceSpriteOriginSetBeforePlacementIsReplacedByTheClassOrigin) {
  Fill(skin, kSprites + 100, 0, 28, 30, kMark);
  button->SetInstanceSpriteOrigin({kSprites + 100, 0});
  button->SetBackOrigin({10, 300});
  EXPECT_EQ(skin.Pixel(10, 300), kSprite);
  button->SetInstanceSpriteOrigin({kSprites + 100, 0});  // after placement: drawn at once
  EXPECT_EQ(skin.Pixel(10, 300), kMark);
}

// A hidden control still composes into the back picture, but the form keeps its old pixels until
// Show repaints them.
TEST_F(BaseTest, HiddenControlComposesButShowsNothingUntilShown) {
  button->SetBackOrigin({10, 300});
  form.RenderSurface();
  button->Hide();
  Fill(skin, kSprites, 15, 28, 15, kMark);  // the on frame
  const gdi::TColor before = form.Surface()->Pixel(20, 20);
  button->SetPushed(true);
  EXPECT_EQ(skin.Pixel(10, 300), kMark);
  EXPECT_EQ(form.Surface()->Pixel(20, 20), before);
  button->Show();
  EXPECT_EQ(form.RenderSurface().Pixel(20, 20), kMark);
}

// With no skin, placement draws a brush-filled rectangle with a pen outline on the form and leaves
// the back picture alone. With a skin but no back picture, paint shows only the form colour.
TEST_F(BaseTest, WithoutSkinAPlaceholderAndWithoutBackNothingAtAll) {
  form.RenderSurface();  // drawn once, as a shown window is
  TGraphicControl_RQ::SetSkinBitmap(nullptr);
  button->Canvas().Brush.Color = gdi::RGB(9, 8, 7);
  button->Canvas().Pen.Color = gdi::RGB(200, 0, 0);
  button->SetBackOrigin({10, 300});
  EXPECT_EQ(form.Surface()->Pixel(20 + 5, 20 + 5), gdi::RGB(9, 8, 7));
  EXPECT_EQ(form.Surface()->Pixel(20, 20), gdi::RGB(200, 0, 0));
  EXPECT_EQ(skin.Pixel(10, 300), kit_test::kFace);
  TGraphicControl_RQ::SetSkinBitmap(&skin);
  TGraphicControl_RQ::SetBackBitmap(nullptr);
  TGraphicControl_RQ::RenderOnPaint() = false;
  const gdi::TBitmap& shown = form.RenderSurface();  // paint keeps rendering: nothing drawn
  EXPECT_EQ(shown.Pixel(20 + 5, 20 + 5), form.Color());
  EXPECT_EQ(skin.Pixel(10, 300), kit_test::kFace);
}

}  // namespace
