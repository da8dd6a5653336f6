/*
 * A push button that shows frame 1 while the left button is held and frame 0 otherwise, and fires
 * OnClick on each left release.
 */
#include "controls/GraphicP2Button_RQ.h"

namespace kit {

TGraphicP2Button_RQ::TGraphicP2Button_RQ(vcl::TWinControl* AOwner)
    : TGraphicFramedButton_RQ(AOwner) {
  SetBounds(Left(), Top(), 28, 15);
}

void TGraphicP2Button_RQ::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                                    int Y) {
  TGraphicFramedButton_RQ::MouseDown(Button, Shift, X, Y);
  if (Button != vcl::TMouseButton::mbLeft) return;
  frame_ = 1;
  Render();
}

void TGraphicP2Button_RQ::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  TGraphicFramedButton_RQ::MouseUp(Button, Shift, X, Y);
  if (Button != vcl::TMouseButton::mbLeft) return;
  frame_ = 0;
  Render();
  if (OnClick) OnClick(this);
}

bool TGraphicP2Button_RQ::KeyPressed(vcl::TKey Key, vcl::TShiftState) {
  // Space fires OnClick without showing the pressed frame.
  if (Key != vcl::VK_SPACE) return false;
  if (OnClick) OnClick(this);
  return true;
}

}  // namespace kit
