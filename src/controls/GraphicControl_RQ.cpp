/*
 * Holds the kit-wide back and skin pictures in one function-local instance, with the helpers that
 * copy between them. A placed control composes skin pieces into its rectangle of the back picture
 * and copies that rectangle to its own area. A paint either redraws or copies the cached
 * rectangle, chosen by RenderOnPaint and whether a back picture exists. Text uses the LCD font and
 * is measured on a private 1 by 1 bitmap.
 */
#include "controls/GraphicControl_RQ.h"

namespace kit {

TKitPictures& KitPictures() {
  static TKitPictures pictures;
  return pictures;
}

gdi::TFont LcdFont(gdi::TColor colour) {
  gdi::TFont font;
  font.Name = "Lumetra LCD 1";
  font.Height = -11;
  font.Color = colour;
  return font;
}

void TextOnBack(int x, int y, const std::string& text, gdi::TColor colour) {
  gdi::TCanvas& canvas = KitPictures().Back->Canvas();
  canvas.Font = LcdFont(colour);
  canvas.Brush.Style = gdi::TBrushStyle::bsClear;
  canvas.TextOut(x, y, text);
}

namespace {
gdi::TCanvas& MeasuringCanvas() {
  static gdi::TBitmap picture(1, 1);
  picture.Canvas().Font = LcdFont(gdi::clBlack);
  return picture.Canvas();
}
}  // namespace

int LcdTextWidth(const std::string& text) {
  return MeasuringCanvas().TextWidth(text);
}
int LcdTextHeight(const std::string& text) {
  return MeasuringCanvas().TextHeight(text);
}

void TSkinnedPart::PlaceAt(gdi::TPoint origin, gdi::TPoint class_sprite_origin) {
  back_origin_ = origin;
  placed_ = true;
  sprite_origin_ = class_sprite_origin;
  // Placing runs before the draw so the draw uses the new geometry. The class sprite origin
  // replaces any instance override given before placement.
  Placing();
  DrawNow();
}

void TSkinnedPart::OverrideSpriteOrigin(gdi::TPoint origin) {
  sprite_origin_ = origin;
  // Before placement only the origin is stored, and PlaceAt later replaces it with the class
  // origin.
  if (placed_) DrawNow();
}

void TSkinnedPart::PaintFromBack() {
  // Without a back picture there is no cache to copy, so the control draws itself.
  if (!HasBack() || KitPictures().RenderOnPaint) {
    DrawNow();
    return;
  }
  gdi::BitBlt(self_.Canvas(), 0, 0, self_.Width(), self_.Height(), KitPictures().Back->Canvas(),
              back_origin_.X, back_origin_.Y, gdi::SRCCOPY);
}

void TSkinnedPart::DrawPlaceholder() {
  gdi::TCanvas& canvas = self_.Canvas();
  canvas.Brush.Style = gdi::TBrushStyle::bsSolid;
  canvas.Rectangle(0, 0, self_.Width(), self_.Height());
}

void TSkinnedPart::SkinToBack(int sx, int sy, int w, int h, int dx, int dy, gdi::TRop rop) {
  gdi::BitBlt(KitPictures().Back->Canvas(), back_origin_.X + dx, back_origin_.Y + dy, w, h,
              KitPictures().Skin->Canvas(), sprite_origin_.X + sx, sprite_origin_.Y + sy, rop);
}

void TSkinnedPart::ShowFromBack() {
  if (!self_.Visible()) return;
  gdi::BitBlt(self_.Canvas(), 0, 0, self_.Width(), self_.Height(), KitPictures().Back->Canvas(),
              back_origin_.X, back_origin_.Y, gdi::SRCCOPY);
}

void TSkinnedPart::ShowFromSkin(int sx, int sy) {
  if (!self_.Visible()) return;
  gdi::BitBlt(self_.Canvas(), 0, 0, self_.Width(), self_.Height(), KitPictures().Skin->Canvas(),
              sprite_origin_.X + sx, sprite_origin_.Y + sy, gdi::SRCCOPY);
}

void TSkinnedPart::TextAt(int x, int y, const std::string& text, gdi::TColor colour) {
  TextOnBack(back_origin_.X + x, back_origin_.Y + y, text, colour);
}

int KeyStep(vcl::TKey key, bool horizontal) {
  constexpr int kPage = 10;
  switch (key) {
    case vcl::VK_UP:
      return 1;
    case vcl::VK_DOWN:
      return -1;
    case vcl::VK_PRIOR:
      return kPage;
    case vcl::VK_NEXT:
      return -kPage;
    case vcl::VK_RIGHT:
      return horizontal ? 1 : 0;
    case vcl::VK_LEFT:
      return horizontal ? -1 : 0;
    default:
      return 0;
  }
}

TGraphicControl_RQ::TGraphicControl_RQ(vcl::TWinControl* AOwner)
    : vcl::TGraphicControl(AOwner), TSkinnedPart(static_cast<vcl::TControl&>(*this)) {
  Canvas().CopyMode = gdi::SRCCOPY;
}

void TGraphicControl_RQ::SetBackBitmap(gdi::TBitmap* picture) {
  KitPictures().Back = picture;
}

void TGraphicControl_RQ::SetSkinBitmap(gdi::TBitmap* picture) {
  KitPictures().Skin = picture;
  // From here each paint redraws until RenderOnPaint() is set false again.
  KitPictures().RenderOnPaint = true;
}

void TGraphicControl_RQ::SetBackOrigin(gdi::TPoint origin) {
  PlaceAt(origin, ClassSpriteOrigin());
}

void TGraphicControl_RQ::SetVisible(bool value) {
  // Read before the base call, which makes Visible() true; only a change from hidden to shown
  // renders.
  const bool shown = value && !Visible();
  vcl::TGraphicControl::SetVisible(value);
  if (shown && Placed()) Render();
}

void TGraphicControl_RQ::Paint() {
  PaintFromBack();
}

}  // namespace kit
