// The display above a strip: a bar growing from the middle to show the pan
// position and a right-aligned number (the level, or a message such as
// "CLIP"). Display only: no mouse handling and no events.
#pragma once

#include <cstdint>
#include <string>

#include "controls/GraphicControl_RQ.h"

namespace kit {

class TGraphicPanMeter_RQ : public TGraphicControl_RQ {
 public:
  explicit TGraphicPanMeter_RQ(vcl::TWinControl* AOwner);

  static void SetSpriteOrigin(gdi::TPoint origin) { class_sprite_origin_ = origin; }
  static void SetTextColor(gdi::TColor colour) { text_colour_ = colour; }

  std::uint16_t Max() const { return max_; }
  std::uint16_t Min() const { return min_; }
  std::uint16_t Current() const { return current_; }
  float Volume() const { return volume_; }
  // Store and recompute the centre; the bar follows at the next Current.
  void SetMax(std::uint16_t value);
  void SetMin(std::uint16_t value);
  void SetCurrent(std::uint16_t value);
  // Shows the number with one decimal unless that text is already shown.
  void SetVolume(float value);
  // Shows the text until a Volume with another text replaces it. A message
  // too wide for the display's line ("NO CARD") takes two lines, broken at
  // its first space, over the whole display in place of the bar.
  void ShowText(const std::string& text);

  const std::string& Text() const { return text_; }
  float Centre() const { return centre_; }
  std::uint8_t BarStart() const { return bar_start_; }
  std::uint8_t BarLength() const { return bar_length_; }

  void Render() override;

  // "0.0", "-86.0", "20.0"
  static std::string FormatVolume(float value);

 protected:
  gdi::TPoint ClassSpriteOrigin() const override { return class_sprite_origin_; }
  void Placing() override;

 private:
  void RecomputeCentre();
  void RecomputeBar();
  void RecomputeTextX();
  void RenderTwoLines(std::size_t space);

  static inline gdi::TPoint class_sprite_origin_{};
  static inline gdi::TColor text_colour_ = gdi::clBlack;

  std::uint16_t max_ = 127;
  std::uint16_t min_ = 0;
  std::uint16_t current_ = 63;
  float volume_ = 0;
  float centre_ = 64;
  std::uint8_t bar_start_ = 0;
  std::uint8_t bar_length_ = 0;
  std::string text_;
  std::uint8_t text_x_ = 0;
};

}  // namespace kit
