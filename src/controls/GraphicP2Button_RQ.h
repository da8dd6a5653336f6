// The title-bar push buttons: frame 0 up, frame 1 held down; OnClick at the
// release, wherever the pointer is then.
#pragma once

#include "controls/GraphicButtonBase_RQ.h"

namespace kit {

class TGraphicP2Button_RQ : public TGraphicFramedButton_RQ {
 public:
  explicit TGraphicP2Button_RQ(vcl::TWinControl* AOwner);

  static void SetSpriteOrigin(gdi::TPoint origin) { class_sprite_origin_ = origin; }
  using TGraphicControl_RQ::SetInstanceSpriteOrigin;

  void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  vcl::TAccessState AccessState() const override { return vcl::TAccessState::Button(); }
  // The toolkit's click (release over the button) is not used: OnClick fires
  // from MouseUp.
  void Click() override {}
  // Space presses it: OnClick.
  bool KeyPressed(vcl::TKey Key, vcl::TShiftState Shift) override;

 protected:
  gdi::TPoint ClassSpriteOrigin() const override { return class_sprite_origin_; }

 private:
  static inline gdi::TPoint class_sprite_origin_{};
};

}  // namespace kit
