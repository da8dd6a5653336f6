// What the picture buttons share: a strip of frames in the skin, one below
// the other, each as high as the button; and the toggle rule of the VRX and
// text buttons (on at the press, off at the release).
#pragma once

#include <cstdint>
#include <functional>

#include "controls/GraphicControl_RQ.h"

namespace kit {

class TGraphicFramedButton_RQ : public TGraphicControl_RQ {
 public:
  std::uint8_t Frame() const { return frame_; }
  // Frame to the back picture, and straight from the skin to the screen.
  void Render() override;
  // A click of the left button.
  void AccessPress() override;

 protected:
  explicit TGraphicFramedButton_RQ(vcl::TWinControl* AOwner);
  void ComposeFrame();

  std::uint8_t frame_ = 0;
};

using TToggleClickEvent = std::function<void(vcl::TObject* Sender, bool Value)>;

class TGraphicToggleButton_RQ : public TGraphicFramedButton_RQ {
 public:
  bool Pushed() const { return pushed_; }
  // Shows the state and redraws once placed (also when unchanged); no event.
  void SetPushed(bool value);

  TToggleClickEvent OnClick;
  vcl::TAccessState AccessState() const override { return vcl::TAccessState::Toggle(pushed_); }

  void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  // Space switches it, as a click does.
  bool KeyPressed(vcl::TKey Key, vcl::TShiftState Shift) override;

 protected:
  explicit TGraphicToggleButton_RQ(vcl::TWinControl* AOwner);
  // Sets the frame (and what else follows the state) for on or off.
  virtual void ShowState(bool on) { frame_ = on ? 1 : 0; }

  bool pushed_ = false;
};

}  // namespace kit
