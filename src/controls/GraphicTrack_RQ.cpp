/*
 * Maps an integer value between Min and Max to a knob offset along the track and back. Placing
 * derives the travel (length minus knob size), the pointer limits and the pixels-per-unit scale
 * that RecomputeKnobOffset and TrackStep rely on. Drags go through TrackStep, the wheel and keys
 * through MoveTo, and double click and Return through GoToRest; these report through OnChange,
 * while SetCurrent and StoreCurrent do not. Render copies the track background and lays the knob
 * over it.
 */
#include "controls/GraphicTrack_RQ.h"

#include <algorithm>

namespace kit {

TGraphicTrack_RQ::TGraphicTrack_RQ(vcl::TWinControl* AOwner, bool vertical, std::uint8_t knob_grab,
                                   std::uint8_t knob_size)
    : TGraphicControl_RQ(AOwner),
      knob_grab_(knob_grab),
      knob_size_(knob_size),
      vertical_(vertical) {
  TabStop = true;
}

namespace {

// The range is held in 16 bits: a multiple of 65536 is as empty as 0.
std::uint16_t RangeOf(int max, int min) {
  return static_cast<std::uint16_t>(max - min);
}

}  // namespace

void TGraphicTrack_RQ::SetMax(int value) {
  if (RangeOf(value, min_) == 0) return;
  max_ = value;
  RecomputeScale();
}

void TGraphicTrack_RQ::SetMin(int value) {
  if (RangeOf(max_, value) == 0) return;
  min_ = value;
  RecomputeScale();
}

void TGraphicTrack_RQ::RecomputeScale() {
  range_ = RangeOf(max_, min_);
  // Pixels per unit: a slider 143 high with a 23-pixel knob has a travel of 120, so a range of 127
  // gives about 0.945. Before Placing the travel is 0, and so is the scale.
  scale_ = static_cast<float>(travel_) / static_cast<float>(range_);
}

void TGraphicTrack_RQ::Placing() {
  // lowest_ and highest_ are the pointer coordinates of the two ends, 12 and 132 for the default
  // slider.
  travel_ = static_cast<std::uint16_t>(Length() - knob_size_);
  lowest_ = knob_grab_;
  highest_ = static_cast<std::uint16_t>(travel_ + knob_grab_);
  RecomputeScale();
  RecomputeKnobOffset();
}

void TGraphicTrack_RQ::RecomputeKnobOffset() {
  // The slider counts from the top: with a range of 127, Min 0 and a travel of 120, the value 127
  // puts the knob at offset 0 and the value 0 puts it at 120.
  const long double steps = vertical_ ? range_ - current_ : current_;
  knob_offset_ = Rnd(steps * static_cast<long double>(scale_));
}

void TGraphicTrack_RQ::StoreCurrent(int value) {
  current_ = value;
  RecomputeKnobOffset();
  if (Placed()) Render();
}

void TGraphicTrack_RQ::Render() {
  if (!HasSkin()) return DrawPlaceholder();
  if (!HasBack()) return;
  SkinToBack(0, 0, Width(), Height(), 0, 0);
  ComposeKnob();
  ShowFromBack();
}

void TGraphicTrack_RQ::ComposeKnob() {
  const int w = vertical_ ? Width() : knob_size_;
  const int h = vertical_ ? knob_size_ : Height();
  const int dx = vertical_ ? 0 : knob_offset_;
  const int dy = vertical_ ? knob_offset_ : 0;
  // Image and mask lie below the track (slider) or right of it (switch).
  const int image_x = vertical_ ? 0 : Width();
  const int image_y = vertical_ ? Height() : 0;
  const int mask_x = vertical_ ? 0 : Width() + knob_size_;
  const int mask_y = vertical_ ? Height() + knob_size_ : 0;
  SkinToBack(mask_x, mask_y, w, h, dx, dy, gdi::SRCAND);
  SkinToBack(image_x, image_y, w, h, dx, dy, gdi::SRCINVERT);
}

void TGraphicTrack_RQ::TrackStep(int coordinate) {
  const int clamped = std::clamp<int>(coordinate, lowest_, highest_);
  const int old_offset = knob_offset_;
  const int p = clamped - knob_grab_;
  // A scale of 0, as before Placing, maps every pointer to step 0 instead of dividing by zero. On
  // the default slider, a pointer at Y 12 or less gives p 0 and the value Max.
  const int steps = scale_ > 0 ? Rnd(static_cast<long double>(p) / scale_) : 0;
  current_ = vertical_ ? max_ - steps : steps;
  RecomputeKnobOffset();
  // current_ is kept even when the knob stays on its pixel, but then nothing is drawn or reported.
  if (knob_offset_ == old_offset) return;
  Render();
  if (OnChange) OnChange(this, current_);
}

// Every notch that changes the value reports it, also where one unit is less
// than a pixel of travel and the knob stays put: the wheel reaches every value.
bool TGraphicTrack_RQ::WheelStep(vcl::TShiftState, int notch) {
  MoveTo(current_ + notch);
  return true;
}

void TGraphicTrack_RQ::MoveTo(int value) {
  value = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
  if (value == current_) return;
  current_ = value;
  RecomputeKnobOffset();
  Render();
  if (OnChange) OnChange(this, current_);
}

bool TGraphicTrack_RQ::KeyPressed(vcl::TKey Key, vcl::TShiftState) {
  switch (Key) {
    case vcl::VK_RETURN:
      GoToRest();
      return true;
    case vcl::VK_HOME:
      MoveTo(std::min(min_, max_));
      return true;
    case vcl::VK_END:
      MoveTo(std::max(min_, max_));
      return true;
    default:
      break;
  }
  const int step = KeyStep(Key, !vertical_);
  if (step != 0) MoveTo(current_ + step);
  return step != 0;
}

void TGraphicTrack_RQ::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  TGraphicControl_RQ::MouseDown(Button, Shift, X, Y);
  // While double_clicked_ is set, a press starts no drag, so a double click's press cannot undo
  // the jump to the rest value; a left release clears the flag.
  if (Button != vcl::TMouseButton::mbLeft || double_clicked_) return;
  dragging_ = true;
  TrackStep(vertical_ ? Y : X);
}

void TGraphicTrack_RQ::MouseMove(vcl::TShiftState Shift, int X, int Y) {
  TGraphicControl_RQ::MouseMove(Shift, X, Y);
  if (dragging_) TrackStep(vertical_ ? Y : X);
}

void TGraphicTrack_RQ::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  TGraphicControl_RQ::MouseUp(Button, Shift, X, Y);
  if (Button != vcl::TMouseButton::mbLeft) return;
  dragging_ = false;
  double_clicked_ = false;
}

void TGraphicTrack_RQ::DblClick() {
  TGraphicControl_RQ::DblClick();
  double_clicked_ = true;
  GoToRest();
}

void TGraphicTrack_RQ::GoToRest() {
  SetCurrent(dbl_click_value_);
  // The control is drawn and reported even when it already held the rest value, whereas SetCurrent
  // alone fires nothing.
  Render();
  if (OnChange) OnChange(this, current_);
}

vcl::TAccessState TGraphicTrack_RQ::AccessState() const {
  return vcl::TAccessState::Slider(current_, min_, max_);
}

void TGraphicTrack_RQ::AccessSetValue(int value) {
  const int v = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
  if (v == current_) return;
  SetCurrent(v);
  if (OnChange) OnChange(this, v);
}

}  // namespace kit
