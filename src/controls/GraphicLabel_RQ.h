// A small LCD-style text field, centred text over a skin background; knobs
// bind one to show their value. It has no events and ignores the mouse.
#pragma once

#include <string>

#include "controls/GraphicControl_RQ.h"

namespace kit {

class TGraphicLabel_RQ : public TGraphicControl_RQ {
 public:
  explicit TGraphicLabel_RQ(vcl::TWinControl* AOwner);

  static void SetSpriteOrigin(gdi::TPoint origin) { class_sprite_origin_ = origin; }
  static void SetTextColor(gdi::TColor colour) { text_colour_ = colour; }
  static void SetInactiveColor(gdi::TColor colour) { inactive_colour_ = colour; }
  using TGraphicControl_RQ::SetInstanceSpriteOrigin;

  const std::string& Text() const { return text_; }
  int Value() const { return value_; }
  int TextY() const { return text_y_; }
  bool Active() const { return active_; }
  // Each setter does nothing when given the value it already has.
  void SetText(const std::string& value);
  // Shows the value in decimal.
  void SetValue(int value);
  void SetTextY(int value);
  void SetActive(bool value);

  int TextX() const { return text_x_; }
  void Render() override;

 protected:
  gdi::TPoint ClassSpriteOrigin() const override { return class_sprite_origin_; }
  void Placing() override { RecomputeTextX(); }

 private:
  void RecomputeTextX();
  void Redraw();

  static inline gdi::TPoint class_sprite_origin_{};
  static inline gdi::TColor text_colour_ = gdi::clBlack;
  static inline gdi::TColor inactive_colour_ = gdi::RGB(57, 108, 113);

  std::string text_ = "-";
  int value_ = 0;
  int text_y_ = 0;
  bool active_ = true;
  int text_x_ = 0;
};

}  // namespace kit
