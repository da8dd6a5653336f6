// The windowed base of the skinned controls (the drop-down selector): the
// same pictures, origins and drawing cycle as the graphic base.
#pragma once

#include "controls/GraphicControl_RQ.h"

namespace kit {

class TWindowControl_RQ : public vcl::TCustomControl, public TSkinnedPart {
 public:
  explicit TWindowControl_RQ(vcl::TWinControl* AOwner);

  static void SetBackBitmap(gdi::TBitmap* picture) { TGraphicControl_RQ::SetBackBitmap(picture); }
  static void SetSkinBitmap(gdi::TBitmap* picture) { TGraphicControl_RQ::SetSkinBitmap(picture); }

  virtual void Render() = 0;
  void SetBackOrigin(gdi::TPoint origin);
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
