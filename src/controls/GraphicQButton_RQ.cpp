/*
 * A left press shows the held frame of the present state (2 off, 3 on), and a left release flips
 * the state through Switch, which redraws and fires OnClick with the new state. Space calls Switch
 * directly, while SetPushed sets state and frame with no event.
 */
#include "controls/GraphicQButton_RQ.h"

namespace kit {

TGraphicQButton_RQ::TGraphicQButton_RQ(vcl::TWinControl* AOwner) : TGraphicFramedButton_RQ(AOwner) {
  SetBounds(Left(), Top(), 17, 17);
}

void TGraphicQButton_RQ::SetPushed(bool value) {
  if (value == pushed_) return;
  pushed_ = value;
  frame_ = value ? 1 : 0;
  if (Placed()) Render();
}

void TGraphicQButton_RQ::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  TGraphicFramedButton_RQ::MouseDown(Button, Shift, X, Y);
  if (Button != vcl::TMouseButton::mbLeft) return;
  frame_ = pushed_ ? 3 : 2;
  Render();
}

void TGraphicQButton_RQ::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  TGraphicFramedButton_RQ::MouseUp(Button, Shift, X, Y);
  if (Button == vcl::TMouseButton::mbLeft) Switch();
}

bool TGraphicQButton_RQ::KeyPressed(vcl::TKey Key, vcl::TShiftState) {
  if (Key != vcl::VK_SPACE) return false;
  Switch();
  return true;
}

void TGraphicQButton_RQ::Switch() {
  // The frame is picked from the old state, so a button that was on goes to frame 0.
  frame_ = pushed_ ? 0 : 1;
  pushed_ = !pushed_;
  Render();
  if (OnClick) OnClick(this, pushed_);
}

}  // namespace kit
