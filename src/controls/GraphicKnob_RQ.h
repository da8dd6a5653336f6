// The rotary control: a knob picture with an indicator line, turned by
// dragging around its centre. The value follows the pointer's direction only.
#pragma once

#include <cstdint>
#include <functional>

#include "controls/GraphicControl_RQ.h"
#include "controls/GraphicLabel_RQ.h"

namespace kit {

using TGraphicKnob_RQ_ChangeEvent = std::function<void(vcl::TObject* Sender, int Value)>;

class TGraphicKnob_RQ : public TGraphicControl_RQ {
 public:
  explicit TGraphicKnob_RQ(vcl::TWinControl* AOwner);

  static void SetSpriteOrigin(gdi::TPoint origin) { class_sprite_origin_ = origin; }
  static void SetIndicatorColor(gdi::TColor colour) { indicator_colour_ = colour; }

  int Min() const { return min_; }
  int Max() const { return max_; }
  int Current() const { return current_; }
  int DblClickValue() const { return dbl_click_value_; }
  std::uint8_t IndicatorOutRad() const { return out_rad_; }
  std::uint8_t IndicatorInRad() const { return in_rad_; }
  TGraphicLabel_RQ* ValueLabel() const { return label_; }
  void SetMin(int value);
  void SetMax(int value);
  // Clamped into Min..Max; never fires OnChange; updates the bound label.
  void SetCurrent(int value);
  void SetDblClickValue(int value);
  // Percent of the knob radius, at most 100.
  void SetIndicatorOutRad(std::uint8_t value);
  void SetIndicatorInRad(std::uint8_t value);
  void SetValueLabel(TGraphicLabel_RQ* label);

  TGraphicKnob_RQ_ChangeEvent OnChange;

  struct TIndicator {
    gdi::TPoint Inner;
    gdi::TPoint Outer;
    friend bool operator==(const TIndicator&, const TIndicator&) = default;
  };
  TIndicator Indicator() const { return indicator_; }

  void Render() override;
  void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
  void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  vcl::TAccessState AccessState() const override;
  void AccessSetValue(int value) override;
  void DblClick() override;
  // Up and Down step, Page Up and Page Down ten, Home and End go to Min and
  // Max, Return to the double-click value; reported as a turn is.
  bool KeyPressed(vcl::TKey Key, vcl::TShiftState Shift) override;

 protected:
  gdi::TPoint ClassSpriteOrigin() const override { return class_sprite_origin_; }
  // A notch turns one unit clockwise (up) or back (down).
  bool WheelStep(vcl::TShiftState Shift, int notch) override;

 private:
  void MaxStepChanged();
  void RecomputeIndicator();
  // Recomputes the indicator and draws it when placed.
  void IndicatorMoved();
  void EvaluatePointer(int x, int y);
  void ReportChange();
  // Turns to a step inside the range and reports it, when it is another.
  void MoveToStep(int step);
  void GoToRest();
  void DrawIndicator(gdi::TCanvas& canvas) const;

  static inline gdi::TPoint class_sprite_origin_{};
  static inline gdi::TColor indicator_colour_ = gdi::clWhite;

  int min_ = 0;
  int max_ = 127;
  int current_ = 0;
  int dbl_click_value_ = 0;
  std::uint8_t out_rad_ = 90;
  std::uint8_t in_rad_ = 40;
  TGraphicLabel_RQ* label_ = nullptr;

  double centre_x_;
  double centre_y_;
  double outer_radius_;
  double inner_radius_;
  int offset_ = 0;
  int step_ = 0;
  int max_step_ = 127;
  double step_angle_;
  int dbl_click_step_ = 64;  // Min + 64 until DblClickValue is first set
  TIndicator indicator_;
  TIndicator previous_indicator_;
  int previous_step_ = 0;
  bool dragging_ = false;
  bool double_clicked_ = false;
};

}  // namespace kit
