// The on/off buttons that switch at the release: frames 0 off, 1 on,
// 2 off and held down, 3 on and held down.
#pragma once

#include "controls/GraphicButtonBase_RQ.h"

namespace kit {

using TGraphicQButton_RQ_ClickEvent = TToggleClickEvent;

class TGraphicQButton_RQ : public TGraphicFramedButton_RQ {
 public:
  explicit TGraphicQButton_RQ(vcl::TWinControl* AOwner);

  static void SetSpriteOrigin(gdi::TPoint origin) { class_sprite_origin_ = origin; }
  using TGraphicControl_RQ::SetInstanceSpriteOrigin;

  bool Pushed() const { return pushed_; }
  // Does nothing when the value is the one it has; no event.
  void SetPushed(bool value);

  TGraphicQButton_RQ_ClickEvent OnClick;
  vcl::TAccessState AccessState() const override { return vcl::TAccessState::Toggle(pushed_); }

  void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  // Space switches it, as a click does.
  bool KeyPressed(vcl::TKey Key, vcl::TShiftState Shift) override;

 protected:
  gdi::TPoint ClassSpriteOrigin() const override { return class_sprite_origin_; }

 private:
  static inline gdi::TPoint class_sprite_origin_{};
  void Switch();

  bool pushed_ = false;
};

}  // namespace kit
