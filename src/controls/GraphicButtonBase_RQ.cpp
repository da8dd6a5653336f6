/*
 * Framed buttons draw frame frame_ of their skin strip, first into the back picture, then straight
 * from the skin to the screen. The toggle button sets the frame through ShowState. It turns on at
 * a left press and off at the left release that follows a press on an on button, firing OnClick
 * with the new state each time.
 */
#include "controls/GraphicButtonBase_RQ.h"

namespace kit {

TGraphicFramedButton_RQ::TGraphicFramedButton_RQ(vcl::TWinControl* AOwner)
    : TGraphicControl_RQ(AOwner) {
  TabStop = true;
}

void TGraphicFramedButton_RQ::ComposeFrame() {
  // Frame n starts n button heights down the strip: at height 15, frame 1 is skin rows 15 to 29.
  SkinToBack(0, frame_ * Height(), Width(), Height(), 0, 0);
}

void TGraphicFramedButton_RQ::Render() {
  if (!HasSkin()) return DrawPlaceholder();
  if (!HasBack()) return;
  ComposeFrame();
  ShowFromSkin(0, frame_ * Height());
}

TGraphicToggleButton_RQ::TGraphicToggleButton_RQ(vcl::TWinControl* AOwner)
    : TGraphicFramedButton_RQ(AOwner) {
  SetBounds(Left(), Top(), 28, 15);
}

void TGraphicToggleButton_RQ::SetPushed(bool value) {
  pushed_ = value;
  ShowState(value);
  if (Placed()) Render();
}

void TGraphicFramedButton_RQ::AccessPress() {
  // On a toggle button this press and release switch it once, whichever state it was in.
  MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, 0, 0);
  MouseUp(vcl::TMouseButton::mbLeft, 0, 0, 0);
}

void TGraphicToggleButton_RQ::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                                        int Y) {
  TGraphicFramedButton_RQ::MouseDown(Button, Shift, X, Y);
  if (Button != vcl::TMouseButton::mbLeft) return;
  pushed_ = !pushed_;
  // Switching off waits for the release; the on frame stays until then.
  if (!pushed_) return;
  ShowState(true);
  Render();
  if (OnClick) OnClick(this, true);
}

void TGraphicToggleButton_RQ::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X,
                                      int Y) {
  TGraphicFramedButton_RQ::MouseUp(Button, Shift, X, Y);
  if (Button != vcl::TMouseButton::mbLeft || pushed_) return;
  ShowState(false);
  Render();
  if (OnClick) OnClick(this, false);
}

bool TGraphicToggleButton_RQ::KeyPressed(vcl::TKey Key, vcl::TShiftState) {
  if (Key != vcl::VK_SPACE) return false;
  pushed_ = !pushed_;
  ShowState(pushed_);
  Render();
  if (OnClick) OnClick(this, pushed_);
  return true;
}

}  // namespace kit
