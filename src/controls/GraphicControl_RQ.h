// The base of the skinned controls: every control composes its current image
// into the shared back picture at its back origin, from pieces of the shared
// skin picture, and shows that rectangle on its own area. The back picture is
// the cache of every control's last image, so a paint costs one block copy.
#pragma once

#include <cmath>
#include <string>

#include "platform/gdi/Gdi.h"
#include "platform/vcl/Controls.h"

namespace kit {

// The kit-wide pictures; the kit never owns them.
struct TKitPictures {
  gdi::TBitmap* Back = nullptr;
  gdi::TBitmap* Skin = nullptr;
  // When true a paint request renders the control instead of copying its
  // last image from the back picture.
  bool RenderOnPaint = false;
};
TKitPictures& KitPictures();

// Nearest integer, halves to even.
inline int Rnd(long double x) {
  return static_cast<int>(std::llrint(x));
}

// The LCD face every text of the kit is drawn in.
gdi::TFont LcdFont(gdi::TColor colour);

// Writes text onto the back picture with a clear brush.
void TextOnBack(int x, int y, const std::string& text, gdi::TColor colour);
// Width and height of a text in the LCD font.
int LcdTextWidth(const std::string& text);
int LcdTextHeight(const std::string& text);

// How far a key moves a value: an arrow one unit (Left and Right only on a
// control that lies horizontally), Page Up and Page Down ten; 0 for any other
// key. Up and Right move toward the maximum.
int KeyStep(vcl::TKey key, bool horizontal);

// What the two bases share: origins, placement, the paint rule and the
// block copies between the pictures and the control's area.
class TSkinnedPart {
 public:
  gdi::TPoint BackOrigin() const { return back_origin_; }
  gdi::TPoint SpriteOrigin() const { return sprite_origin_; }
  bool Placed() const { return placed_; }

 protected:
  explicit TSkinnedPart(vcl::TControl& self) : self_(self) {}
  ~TSkinnedPart() = default;

  // Placement: store the origin, mark placed, take the class sprite origin,
  // let the class recompute its geometry, then draw.
  void PlaceAt(gdi::TPoint origin, gdi::TPoint class_sprite_origin);
  void OverrideSpriteOrigin(gdi::TPoint origin);
  // Answers a paint request: draw, or copy the cached image.
  void PaintFromBack();

  virtual void DrawNow() = 0;  // the control's drawing routine
  virtual void Placing() {}    // class geometry, recomputed at placement
  // One wheel notch, +1 up (away from the user) or -1 down; true when the
  // control takes the wheel. Each class says what its step is.
  virtual bool WheelStep(vcl::TShiftState, int) { return false; }

  static bool HasSkin() { return KitPictures().Skin != nullptr; }
  static bool HasBack() { return KitPictures().Back != nullptr; }
  // The solid rectangle drawn when there is no skin picture.
  void DrawPlaceholder();
  // Copies w x h from the skin at sprite origin + (sx, sy) to the back
  // picture at back origin + (dx, dy).
  void SkinToBack(int sx, int sy, int w, int h, int dx, int dy, gdi::TRop rop = gdi::SRCCOPY);
  // Copies the whole back-origin rectangle to the control's own area (when Visible).
  void ShowFromBack();
  // Copies a piece of the skin straight to the control's own area (when Visible).
  void ShowFromSkin(int sx, int sy);
  // Writes text at back origin + (x, y).
  void TextAt(int x, int y, const std::string& text, gdi::TColor colour);

  gdi::TPoint back_origin_;
  gdi::TPoint sprite_origin_;
  bool placed_ = false;

 private:
  vcl::TControl& self_;
};

class TGraphicControl_RQ : public vcl::TGraphicControl, public TSkinnedPart {
 public:
  explicit TGraphicControl_RQ(vcl::TWinControl* AOwner);

  static void SetBackBitmap(gdi::TBitmap* picture);
  // Also switches RenderOnPaint on.
  static void SetSkinBitmap(gdi::TBitmap* picture);
  static bool& RenderOnPaint() { return KitPictures().RenderOnPaint; }

  virtual void Render() = 0;
  void SetBackOrigin(gdi::TPoint origin);
  // A control shown again composes anew: controls that share a place in the
  // skin (a quad pad and the send knobs it stands in for) overwrite each
  // other's images while hidden.
  void SetVisible(bool value) override;
  void Paint() override;
  bool DoMouseWheelUp(vcl::TShiftState Shift, gdi::TPoint) override { return WheelStep(Shift, 1); }
  bool DoMouseWheelDown(vcl::TShiftState Shift, gdi::TPoint) override {
    return WheelStep(Shift, -1);
  }

 protected:
  virtual gdi::TPoint ClassSpriteOrigin() const = 0;
  void DrawNow() override { Render(); }
  void SetInstanceSpriteOrigin(gdi::TPoint origin) { OverrideSpriteOrigin(origin); }
};

}  // namespace kit
