/*
 * Maps a handle on a 40-pixel square field to left/right and front/back values and shows each
 * corner's share as a number. Drags and Centre set float positions and report their rounded values
 * through Report, while SetCurrentLR/FB, the wheel and the keys work in whole units.
 * SetCurrentLR/FB, FollowPointer and Centre recompute the corner texts before DrawPad paints the
 * background, the lines, the handle and the numbers.
 */
#include "controls/GraphicQuadPad_RQ.h"

#include <algorithm>
#include <cstdlib>

#include "platform/vcl/Forms.h"

namespace kit {
namespace {

// The field's corners, where the handle's centre can go.
constexpr int kFieldLeft = 4;
constexpr int kFieldRight = 44;
constexpr int kFieldTop = 17;
constexpr int kFieldBottom = 57;
// The field's middle, 20 pixels in from kFieldLeft and kFieldTop, where Centre puts the handle.
constexpr gdi::TPoint kHome{24, 37};
constexpr std::array<gdi::TPoint, 4> kCornerTextAt{{{8, 4}, {28, 4}, {8, 60}, {28, 60}}};

}  // namespace

TGraphicQuadPad_RQ::TGraphicQuadPad_RQ(vcl::TWinControl* AOwner) : TGraphicControl_RQ(AOwner) {
  TabStop = true;
  SetBounds(Left(), Top(), 49, 75);
}

void TGraphicQuadPad_RQ::SetMaxLR(int value) {
  if (value == 0) return;
  max_lr_ = value;
  centre_lr_ = max_lr_ / 2.0f;
  position_lr_ = centre_lr_;
  // Units per pixel over the 40-pixel field: a maximum of 128 gives 3.2.
  step_lr_ = max_lr_ / 40.0f;
  // Scales two full shares to 64: with a centre of 64 the factor is 64 / 4096, and 64 x 64 x 64 /
  // 4096 = 64. Only the left/right centre enters it.
  corner_factor_ = 64 / centre_lr_ / centre_lr_;
}

void TGraphicQuadPad_RQ::SetMaxFB(int value) {
  if (value == 0) return;
  max_fb_ = value;
  centre_fb_ = max_fb_ / 2.0f;
  position_fb_ = centre_fb_;
  step_fb_ = max_fb_ / 40.0f;
}

void TGraphicQuadPad_RQ::SetCurrentLR(int value) {
  current_lr_ = value;
  // Values within one unit of the centre snap to it: with a maximum of 127 (centre 63.5), both 63
  // and 64 give four equal shares.
  position_lr_ = std::abs(centre_lr_ - value) < 1 ? centre_lr_ : static_cast<float>(value);
  // The handle follows the value, which is not clamped here: a maximum of 80 (step 2) and a value
  // of 60 put it at X 34.
  handle_.X = Rnd(value / static_cast<long double>(step_lr_)) + kFieldLeft;
  RecomputeCorners();
  if (Placed()) DrawPad();
}

void TGraphicQuadPad_RQ::SetCurrentFB(int value) {
  current_fb_ = value;
  position_fb_ = std::abs(centre_fb_ - value) < 1 ? centre_fb_ : static_cast<float>(value);
  handle_.Y = Rnd(value / static_cast<long double>(step_fb_)) + kFieldTop;
  RecomputeCorners();
  if (Placed()) DrawPad();
}

void TGraphicQuadPad_RQ::RecomputeCorners() {
  // Each share runs from 0 to the centre value: left is full up to the centre and falls to 0 at
  // Max, while right rises from 0 to full at the centre. With a maximum of 128, a position of 96
  // and front/back centred, left is 32 and right is 64, so the corners read 32, 64, 32, 64.
  const float left = position_lr_ < centre_lr_ ? centre_lr_ : max_lr_ - position_lr_;
  const float right = std::min(position_lr_, centre_lr_);
  const float top = position_fb_ < centre_fb_ ? centre_fb_ : max_fb_ - position_fb_;
  const float bottom = std::min(position_fb_, centre_fb_);
  const auto share = [this](float a, float b) {
    const float product = a * b * corner_factor_;
    return std::to_string(Rnd(product));
  };
  corners_ = {share(left, top), share(right, top), share(left, bottom), share(right, bottom)};
}

void TGraphicQuadPad_RQ::DrawPad() {
  if (!HasSkin()) return DrawPlaceholder();
  if (!HasBack()) return;
  SkinToBack(0, 0, Width(), Height(), 0, 0);
  // Lines and the handle go straight onto the back picture's canvas, so control coordinates are
  // shifted by back_origin_.
  gdi::TCanvas& back = KitPictures().Back->Canvas();
  const int bx = back_origin_.X;
  const int by = back_origin_.Y;
  back.Pen.Color = line_colour_;
  for (const gdi::TPoint corner : {gdi::TPoint{kFieldLeft, kFieldTop},
                                   {kFieldRight, kFieldTop},
                                   {kFieldLeft, kFieldBottom},
                                   {kFieldRight, kFieldBottom}}) {
    back.MoveTo(bx + handle_.X, by + handle_.Y);
    back.LineTo(bx + corner.X, by + corner.Y);
  }
  back.Brush.Style = gdi::TBrushStyle::bsSolid;
  back.Brush.Color = line_colour_;
  back.FillRect(
      gdi::Rect(bx + handle_.X - 2, by + handle_.Y - 2, bx + handle_.X + 3, by + handle_.Y + 3));
  for (std::size_t i = 0; i < corners_.size(); ++i)
    TextAt(kCornerTextAt[i].X, kCornerTextAt[i].Y, corners_[i], text_colour_);
  ShowFromBack();
}

void TGraphicQuadPad_RQ::Report() {
  // OnChange fires even when the rounded values did not change.
  current_lr_ = Rnd(position_lr_);
  current_fb_ = Rnd(position_fb_);
  if (OnChange) OnChange(this, current_lr_, current_fb_);
}

void TGraphicQuadPad_RQ::FollowPointer(int x, int y) {
  handle_.X = std::clamp(x, kFieldLeft, kFieldRight);
  handle_.Y = std::clamp(y, kFieldTop, kFieldBottom);
  // Pixels in from the field's edge times units per pixel: a step of 3.2 and X 34 give 96.
  position_lr_ = (handle_.X - kFieldLeft) * step_lr_;
  position_fb_ = (handle_.Y - kFieldTop) * step_fb_;
  RecomputeCorners();
  DrawPad();
  Report();
}

void TGraphicQuadPad_RQ::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  TGraphicControl_RQ::MouseDown(Button, Shift, X, Y);
  // While double_clicked_ is set, a press starts no drag, so a double click's press cannot pull
  // the handle off the centre; MouseUp clears the flag.
  if (Button != vcl::TMouseButton::mbLeft || double_clicked_) return;
  dragging_ = true;
  vcl::Screen().SetCursor(vcl::TCursor::crCross);
  FollowPointer(X, Y);
}

void TGraphicQuadPad_RQ::MouseMove(vcl::TShiftState Shift, int X, int Y) {
  TGraphicControl_RQ::MouseMove(Shift, X, Y);
  if (dragging_ && !double_clicked_) return FollowPointer(X, Y);
  const bool on_handle = std::abs(X - handle_.X) <= 2 && std::abs(Y - handle_.Y) <= 2;
  vcl::Screen().SetCursor(on_handle ? vcl::TCursor::crCross : vcl::TCursor::crDefault);
}

void TGraphicQuadPad_RQ::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  TGraphicControl_RQ::MouseUp(Button, Shift, X, Y);
  dragging_ = false;
  double_clicked_ = false;
  // MouseLeave keeps the cross during a drag, so a drag released outside resets the cursor here.
  if (pointer_outside_) vcl::Screen().SetCursor(vcl::TCursor::crDefault);
}

void TGraphicQuadPad_RQ::MouseEnter() {
  TGraphicControl_RQ::MouseEnter();
  pointer_outside_ = false;
}

void TGraphicQuadPad_RQ::MouseLeave() {
  TGraphicControl_RQ::MouseLeave();
  pointer_outside_ = true;
  if (!dragging_) vcl::Screen().SetCursor(vcl::TCursor::crDefault);
}

// The values move by whole units: reporting rnd(position) as a drag does
// would hold a value one off the centre at the centre.
bool TGraphicQuadPad_RQ::WheelStep(vcl::TShiftState Shift, int notch) {
  if (Shift & vcl::ssShift)
    MoveBy(notch, 0);
  else
    MoveBy(0, -notch);
  return true;
}

void TGraphicQuadPad_RQ::MoveBy(int lr, int fb) {
  const int was_lr = current_lr_;
  const int was_fb = current_fb_;
  // SetCurrentLR/FB redraw without an event; OnChange fires once below and only on a change, so
  // End at Max reports nothing.
  if (lr != 0) SetCurrentLR(std::clamp(was_lr + lr, 0, std::max(0, max_lr_)));
  if (fb != 0) SetCurrentFB(std::clamp(was_fb + fb, 0, std::max(0, max_fb_)));
  if ((current_lr_ != was_lr || current_fb_ != was_fb) && OnChange)
    OnChange(this, current_lr_, current_fb_);
}

bool TGraphicQuadPad_RQ::KeyPressed(vcl::TKey Key, vcl::TShiftState) {
  switch (Key) {
    case vcl::VK_RETURN:
      Centre();
      return true;
    case vcl::VK_HOME:
      MoveBy(-current_lr_, 0);
      return true;
    case vcl::VK_END:
      MoveBy(max_lr_ - current_lr_, 0);
      return true;
    case vcl::VK_LEFT:
    case vcl::VK_RIGHT:
      MoveBy(KeyStep(Key, true), 0);
      return true;
    default:
      break;
  }
  // Up is to the front, where front/back counts down.
  const int step = KeyStep(Key, false);
  if (step != 0) MoveBy(0, -step);
  return step != 0;
}

void TGraphicQuadPad_RQ::DblClick() {
  TGraphicControl_RQ::DblClick();
  vcl::Screen().SetCursor(vcl::TCursor::crCross);
  double_clicked_ = true;
  Centre();
}

void TGraphicQuadPad_RQ::Centre() {
  position_lr_ = centre_lr_;
  position_fb_ = centre_fb_;
  handle_ = kHome;
  RecomputeCorners();
  DrawPad();
  Report();
}

}  // namespace kit
