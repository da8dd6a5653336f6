#include "controls/GraphicPanMeter_RQ.h"

#include <algorithm>
#include <cstdio>

namespace kit {
namespace {
constexpr int kBarHeight = 8;
constexpr int kRightStart = 18;  // pixels 16 and 17 part the two sides
constexpr int kLeftEnd = 16;

// Right-aligned, as the one line is: where a text of that width starts.
int RightAligned(int width, const std::string& text) {
  return width - LcdTextWidth(text) - 2;
}

}  // namespace

TGraphicPanMeter_RQ::TGraphicPanMeter_RQ(vcl::TWinControl* AOwner) : TGraphicControl_RQ(AOwner) {
  SetBounds(Left(), Top(), 34, 16);
  RecomputeCentre();
}

std::string TGraphicPanMeter_RQ::FormatVolume(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return text;
}

void TGraphicPanMeter_RQ::RecomputeCentre() {
  centre_ = static_cast<float>(Rnd((max_ - min_) / 2.0L));
}

void TGraphicPanMeter_RQ::SetMax(std::uint16_t value) {
  max_ = value;
  RecomputeCentre();
}

void TGraphicPanMeter_RQ::SetMin(std::uint16_t value) {
  min_ = value;
  RecomputeCentre();
}

// Each side shows 0 to 8 steps of 2 pixels. A side without room (centre at
// its end) shows no bar rather than dividing by zero.
void TGraphicPanMeter_RQ::RecomputeBar() {
  const long double centre = centre_;
  if (current_ > centre) {
    const long double room = max_ - centre;
    bar_length_ = room > 0 ? static_cast<std::uint8_t>(2 * Rnd(8 / room * (current_ - centre))) : 0;
    bar_start_ = kRightStart;
  } else {
    const long double room = centre - min_;
    bar_length_ = room > 0 ? static_cast<std::uint8_t>(2 * Rnd(8 / room * (centre - current_))) : 0;
    bar_start_ = static_cast<std::uint8_t>(kLeftEnd - bar_length_);
  }
}

// Capitals stand on rows 2 to 8 of the font: the first line's at the top
// pixel row, the second's on the bar's eight rows.
void TGraphicPanMeter_RQ::RenderTwoLines(std::size_t space) {
  constexpr int kFirstLineY = -2;
  constexpr int kSecondLineY = kFirstLineY + kBarHeight + 1;
  const std::string first = text_.substr(0, space);
  const std::string second = text_.substr(space + 1);
  TextAt(std::max(0, RightAligned(Width(), first)), kFirstLineY, first, text_colour_);
  TextAt(std::max(0, RightAligned(Width(), second)), kSecondLineY, second, text_colour_);
  ShowFromBack();
}

void TGraphicPanMeter_RQ::RecomputeTextX() {
  text_x_ = static_cast<std::uint8_t>(Width() - LcdTextWidth(text_) - 2);
}

void TGraphicPanMeter_RQ::SetCurrent(std::uint16_t value) {
  if (value == current_) return;
  current_ = value;
  RecomputeBar();
  if (Placed()) Render();
}

void TGraphicPanMeter_RQ::SetVolume(float value) {
  volume_ = value;
  const std::string text = FormatVolume(value);
  if (text == text_) return;
  text_ = text;
  RecomputeTextX();
  if (Placed()) Render();
}

void TGraphicPanMeter_RQ::ShowText(const std::string& text) {
  text_ = text;
  RecomputeTextX();
  if (Placed()) Render();
}

void TGraphicPanMeter_RQ::Placing() {
  text_ = FormatVolume(volume_);
  RecomputeTextX();
}

void TGraphicPanMeter_RQ::Render() {
  if (!HasSkin()) return DrawPlaceholder();
  if (!HasBack()) return;
  SkinToBack(0, 0, Width(), Height(), 0, 0);
  const std::size_t space = text_.find(' ');
  if (RightAligned(Width(), text_) < 0 && space != std::string::npos) return RenderTwoLines(space);
  SkinToBack(bar_start_, Height(), bar_length_, kBarHeight, bar_start_, kBarHeight);
  TextAt(text_x_, -1, text_, text_colour_);
  ShowFromBack();
}

}  // namespace kit
