/*
 * Maps a value range onto an angle sweep. Min and Max become steps 0..max_step_ through offset_,
 * and each step turns the indicator by step_angle_, leaving a 1.38-rad gap centred on straight
 * down. Presses and drags set the step from the pointer's angle, while wheel, keys and double
 * clicks go through MoveToStep or GoToRest. RecomputeIndicator must follow every step or radius
 * change, since Render only draws the cached indicator_. ReportChange turns the step back into
 * current_, updates the bound label and fires OnChange.
 */
#include "controls/GraphicKnob_RQ.h"

#include <algorithm>
#include <cmath>

namespace kit {
namespace {

// 2π - 2 × 0.69: the sweep leaves 0.69 rad free on each side of straight down.
constexpr long double kSweep = 4.903185307179586477L;  // 2 pi less the gap below the knob
constexpr long double kGapHalf = 0.69L;
constexpr long double kHalfPi = 1.570796326794896619L;
constexpr long double kThreeHalfPi = 4.71238898038468985L;
// kGapHalf + kSweep: where the sweep ends, measured clockwise from straight down.
constexpr long double kSweepEnd = 5.593185307179586477L;
constexpr int kMaskOffset = 19;  // the mask lies this far right whatever the width

}  // namespace

TGraphicKnob_RQ::TGraphicKnob_RQ(vcl::TWinControl* AOwner) : TGraphicControl_RQ(AOwner) {
  TabStop = true;
  SetBounds(Left(), Top(), 19, 19);
  centre_x_ = Width() / 2.0;
  centre_y_ = Height() / 2.0;
  // At 19 × 19 the centre is 9.5, the outer radius 90% of 9.5 = 8.55 and the inner 3.8; radii
  // scale with half the width only.
  outer_radius_ = out_rad_ * centre_x_ / 100;
  inner_radius_ = in_rad_ * centre_x_ / 100;
  // 127 steps over 4.903 rad gives about 0.0386 rad per step.
  step_angle_ = static_cast<double>(kSweep / max_step_);
  RecomputeIndicator();
}

void TGraphicKnob_RQ::RecomputeIndicator() {
  // Screen y grows downward, so π/2 points straight down and growing angles turn clockwise; e.g.
  // step 64 of 127 gives about 4.73 rad, close to straight up.
  const double a =
      static_cast<double>(step_ * static_cast<long double>(step_angle_) + kGapHalf + kHalfPi);
  const auto end = [&](double radius) {
    return gdi::TPoint{Rnd(radius * std::cos(a) + centre_x_),
                       Rnd(radius * std::sin(a) + centre_y_)};
  };
  indicator_ = TIndicator{end(inner_radius_), end(outer_radius_)};
}

void TGraphicKnob_RQ::IndicatorMoved() {
  RecomputeIndicator();
  if (Placed()) Render();
}

void TGraphicKnob_RQ::MaxStepChanged() {
  // A zero range would divide by zero, so the old angle is kept.
  if (max_step_ == 0) return;
  step_angle_ = static_cast<double>(kSweep / max_step_);
  IndicatorMoved();
}

void TGraphicKnob_RQ::SetMax(int value) {
  max_ = value;
  max_step_ = max_ + offset_;
  // The rest step is cut down so it stays inside the new range.
  dbl_click_step_ = std::min(dbl_click_step_, max_step_);
  MaxStepChanged();
}

void TGraphicKnob_RQ::SetMin(int value) {
  min_ = value;
  // e.g. Min -64 and Max 63 give offset 64 and 127 steps, so value 0 is step 64.
  offset_ = -min_;
  max_step_ = max_ - min_;
  dbl_click_step_ = std::max(dbl_click_step_, 0);
  MaxStepChanged();
}

void TGraphicKnob_RQ::SetCurrent(int value) {
  if (value == current_) return;
  // The upper bound never drops below min_, which keeps std::clamp's bounds ordered when Max is
  // below Min.
  current_ = std::clamp(value, min_, std::max(min_, max_));
  step_ = current_ + offset_;
  IndicatorMoved();
  if (label_) label_->SetValue(current_);
}

void TGraphicKnob_RQ::SetDblClickValue(int value) {
  dbl_click_value_ = value;
  dbl_click_step_ = std::clamp(value, min_, std::max(min_, max_)) + offset_;
}

void TGraphicKnob_RQ::SetIndicatorOutRad(std::uint8_t value) {
  out_rad_ = std::min<std::uint8_t>(value, 100);
  outer_radius_ = out_rad_ * centre_x_ / 100;
  IndicatorMoved();
}

void TGraphicKnob_RQ::SetIndicatorInRad(std::uint8_t value) {
  in_rad_ = std::min<std::uint8_t>(value, 100);
  inner_radius_ = in_rad_ * centre_x_ / 100;
  IndicatorMoved();
}

void TGraphicKnob_RQ::SetValueLabel(TGraphicLabel_RQ* label) {
  label_ = label;
  if (label_) label_->SetValue(current_);
}

void TGraphicKnob_RQ::EvaluatePointer(int x, int y) {
  // Saved so that MouseMove can skip redraws and reports that change nothing.
  previous_step_ = step_;
  previous_indicator_ = indicator_;
  const double dx = x - centre_x_;
  const double dy = y - centre_y_;
  double r = std::sqrt(dx * dx + dy * dy);
  // At the exact centre, r becomes tiny so the division below is defined; s is then 0.
  if (r == 0) r = 0.0001;
  const double s = dy / r;
  // Clockwise on screen from straight down.
  const long double d = x < centre_x_ ? std::acos(s) : std::asin(s) + kThreeHalfPi;
  // d runs from 0 at straight down through π/2 left, π up and 3π/2 right, up to 2π. Near straight
  // down, the left side pins to 0 and the right to max_step_. Pointing left gives (1.571 - 0.69) /
  // 0.0386 ≈ 22.8 before Rnd.
  if (d < kGapHalf)
    step_ = 0;
  else if (d > kSweepEnd)
    step_ = max_step_;
  else
    step_ = Rnd((d - kGapHalf) / step_angle_);
  RecomputeIndicator();
}

void TGraphicKnob_RQ::ReportChange() {
  current_ = step_ - offset_;
  if (label_) label_->SetValue(current_);
  if (OnChange) OnChange(this, current_);
}

void TGraphicKnob_RQ::DrawIndicator(gdi::TCanvas& canvas) const {
  canvas.Pen.Color = indicator_colour_;
  canvas.MoveTo(indicator_.Inner.X, indicator_.Inner.Y);
  canvas.LineTo(indicator_.Outer.X, indicator_.Outer.Y);
}

void TGraphicKnob_RQ::Render() {
  if (!HasSkin()) {
    DrawPlaceholder();
    DrawIndicator(Canvas());
    return;
  }
  // With a skin but no back picture, nothing is drawn.
  if (!HasBack()) return;
  const int w = Width();
  const int h = Height();
  gdi::TCanvas& skin = KitPictures().Skin->Canvas();
  gdi::TBitmap face(w, h);     // the knob with its indicator, black outside the face
  gdi::TBitmap outside(w, h);  // the inverted mask: white on the face
  gdi::BitBlt(outside.Canvas(), 0, 0, w, h, skin, sprite_origin_.X + kMaskOffset, sprite_origin_.Y,
              gdi::NOTSRCCOPY);
  gdi::BitBlt(face.Canvas(), 0, 0, w, h, skin, sprite_origin_.X, sprite_origin_.Y, gdi::SRCCOPY);
  DrawIndicator(face.Canvas());
  // The face is black outside its outline, so the XOR below leaves those back pixels as they are.
  gdi::BitBlt(face.Canvas(), 0, 0, w, h, outside.Canvas(), 0, 0, gdi::SRCAND);
  // ANDing the mask clears the face area on the back picture and keeps the rest, so the XOR below
  // writes the face into that cleared area.
  SkinToBack(kMaskOffset, 0, w, h, 0, 0, gdi::SRCAND);
  gdi::BitBlt(KitPictures().Back->Canvas(), back_origin_.X, back_origin_.Y, w, h, face.Canvas(), 0,
              0, gdi::SRCINVERT);
  ShowFromBack();
}

void TGraphicKnob_RQ::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  TGraphicControl_RQ::MouseDown(Button, Shift, X, Y);
  // A press after a double click, up to the next release, is skipped so the knob stays at the rest
  // value.
  if (Button != vcl::TMouseButton::mbLeft || double_clicked_) return;
  dragging_ = true;
  EvaluatePointer(X, Y);
  Render();
  // This is reported even when the press lands on the current step.
  ReportChange();
}

void TGraphicKnob_RQ::MouseMove(vcl::TShiftState Shift, int X, int Y) {
  TGraphicControl_RQ::MouseMove(Shift, X, Y);
  if (!dragging_) return;
  EvaluatePointer(X, Y);
  if (!(indicator_ == previous_indicator_)) Render();
  // Redraw and report are decided separately, since a step change need not move the indicator's
  // pixels, and the reverse.
  if (step_ != previous_step_) ReportChange();
}

void TGraphicKnob_RQ::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  TGraphicControl_RQ::MouseUp(Button, Shift, X, Y);
  dragging_ = false;
  double_clicked_ = false;
}

bool TGraphicKnob_RQ::WheelStep(vcl::TShiftState, int notch) {
  MoveToStep(step_ + notch);
  return true;
}

void TGraphicKnob_RQ::MoveToStep(int step) {
  // The max(0, ...) keeps the bounds ordered when Max is below Min.
  step = std::clamp(step, 0, std::max(0, max_step_));
  if (step == step_) return;
  step_ = step;
  IndicatorMoved();
  ReportChange();
}

bool TGraphicKnob_RQ::KeyPressed(vcl::TKey Key, vcl::TShiftState) {
  switch (Key) {
    case vcl::VK_RETURN:
      GoToRest();
      return true;
    case vcl::VK_HOME:
      MoveToStep(0);
      return true;
    case vcl::VK_END:
      MoveToStep(max_step_);
      return true;
    default:
      break;
  }
  const int step = KeyStep(Key, false);
  if (step != 0) MoveToStep(step_ + step);
  return step != 0;
}

void TGraphicKnob_RQ::DblClick() {
  TGraphicControl_RQ::DblClick();
  double_clicked_ = true;
  GoToRest();
}

// Reported also when the knob stands there already, as a double click is.
void TGraphicKnob_RQ::GoToRest() {
  step_ = dbl_click_step_;
  IndicatorMoved();
  ReportChange();
}

vcl::TAccessState TGraphicKnob_RQ::AccessState() const {
  return vcl::TAccessState::Slider(current_, min_, max_);
}

void TGraphicKnob_RQ::AccessSetValue(int value) {
  // Unlike SetCurrent, this fires OnChange; ordering the bounds lets the clamp work when Min is
  // above Max.
  const int v = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
  if (v == current_) return;
  SetCurrent(v);
  if (OnChange) OnChange(this, v);
}

}  // namespace kit
