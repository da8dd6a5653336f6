// What the vertical fader and its horizontal twin share: a knob that moves
// along a track, the mapping between the knob's pixel position and an integer
// value, and the mouse rules (drag with the left button, double click jumps to
// a preset value). The two classes differ in axis and direction only.
#pragma once

#include <cstdint>
#include <functional>

#include "controls/GraphicControl_RQ.h"

namespace kit {

class TGraphicTrack_RQ : public TGraphicControl_RQ {
 public:
  using TChangeEvent = std::function<void(vcl::TObject* Sender, int Value)>;

  int Max() const { return max_; }
  int Min() const { return min_; }
  int Current() const { return current_; }
  int DblClickValue() const { return dbl_click_value_; }
  // Range and scale follow at once; the knob stays until Current is set.
  // An empty range (Max = Min) has no scale and is refused: the old end stays.
  void SetMax(int value);
  void SetMin(int value);
  // Stored only; the next draw of a double click uses it.
  void SetDblClickValue(int value) { dbl_click_value_ = value; }
  // Never fires OnChange.
  virtual void SetCurrent(int value) = 0;

  TChangeEvent OnChange;

  // Geometry as last computed.
  int KnobOffset() const { return knob_offset_; }
  float Scale() const { return scale_; }

  void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
  void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void DblClick() override;
  // Arrows and pages step, Home and End go to Min and Max, Return to the
  // double-click value; each change is reported as a drag's is.
  bool KeyPressed(vcl::TKey Key, vcl::TShiftState Shift) override;
  void Render() override;
  vcl::TAccessState AccessState() const override;
  void AccessSetValue(int value) override;

 protected:
  // vertical: the slider (Max at the top); otherwise the switch (Max at the right).
  TGraphicTrack_RQ(vcl::TWinControl* AOwner, bool vertical, std::uint8_t knob_grab,
                   std::uint8_t knob_size);

  void Placing() override;
  // A notch moves the value one unit toward Max (up) or Min (down).
  bool WheelStep(vcl::TShiftState Shift, int notch) override;
  // Stores the value and moves the knob to it, drawing once placed.
  void StoreCurrent(int value);
  void RecomputeKnobOffset();

  std::uint8_t knob_grab_;  // KnobOffsetY / KnobOffsetX
  std::uint8_t knob_size_;  // KnobHeight / KnobWidth

 private:
  void RecomputeScale();
  void ComposeKnob();
  void TrackStep(int coordinate);
  // Moves to a value inside the range and reports it, when it is another.
  void MoveTo(int value);
  void GoToRest();
  int Length() const { return vertical_ ? Height() : Width(); }

  bool vertical_;
  int max_ = 127;
  int min_ = 0;
  int current_ = 0;
  int dbl_click_value_ = 0;
  std::uint16_t lowest_ = 0;
  std::uint16_t highest_ = 0;
  std::uint16_t travel_ = 0;
  std::uint16_t range_ = 127;
  float scale_ = 0.0f;
  int knob_offset_ = 0;
  bool dragging_ = false;
  bool double_clicked_ = false;
};

}  // namespace kit
