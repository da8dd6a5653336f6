// The mute, solo and similar toggle buttons: frame 0 off, frame 1 on.
#pragma once

#include "controls/GraphicButtonBase_RQ.h"

namespace kit {

using TGraphicVRXButton_RQ_ClickEvent = TToggleClickEvent;

class TGraphicVRXButton_RQ : public TGraphicToggleButton_RQ {
 public:
  explicit TGraphicVRXButton_RQ(vcl::TWinControl* AOwner) : TGraphicToggleButton_RQ(AOwner) {}

  static void SetSpriteOrigin(gdi::TPoint origin) { class_sprite_origin_ = origin; }
  using TGraphicControl_RQ::SetInstanceSpriteOrigin;

 protected:
  gdi::TPoint ClassSpriteOrigin() const override { return class_sprite_origin_; }

 private:
  static inline gdi::TPoint class_sprite_origin_{};
};

}  // namespace kit
