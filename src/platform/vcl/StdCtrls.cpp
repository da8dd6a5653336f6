/*
 * Implements the label and the gauge as graphic controls that keep only their properties. Each
 * setter stores its value and calls Changed to invalidate, and Paint later draws everything from
 * the fields. Value setters return early on an unchanged value, while the font setters and the
 * gauge's colour setters always invalidate. The gauge clamps its progress to its range, and both
 * its bar and its text come from PercentDone.
 */
#include "platform/vcl/StdCtrls.h"

#include <algorithm>

namespace vcl {

// Labels and gauges hold no image of their own: a change repaints their area
// of the window.

TLabel::TLabel(TWinControl* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 65, 13);
}

void TLabel::Changed() {
  Invalidate();
}

void TLabel::SetCaption(const std::string& value) {
  if (value == caption_) return;
  caption_ = value;
  Changed();
}

void TLabel::SetTransparent(bool value) {
  if (value == transparent_) return;
  transparent_ = value;
  Changed();
}

void TLabel::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  Changed();
}

void TLabel::SetFont(const gdi::TFont& value) {
  font_ = value;
  Changed();
}

void TLabel::SetFontColor(TColor value) {
  if (value == font_.Color) return;
  font_.Color = value;
  Changed();
}

void TLabel::Paint() {
  gdi::TCanvas& canvas = Canvas();
  // An opaque label fills its client area with its colour first. The text is then drawn with a
  // clear brush, so the glyphs' cells do not paint over that fill.
  if (!transparent_) {
    canvas.Brush.Style = gdi::TBrushStyle::bsSolid;
    canvas.Brush.Color = color_;
    canvas.FillRect(ClientRect());
  }
  canvas.Font = font_;
  canvas.Brush.Style = gdi::TBrushStyle::bsClear;
  canvas.TextOut(0, 0, caption_);
}

TGauge::TGauge(TWinControl* AOwner) : TGraphicControl(AOwner) {
  SetBounds(0, 0, 100, 100);
}

void TGauge::Changed() {
  Invalidate();
}

void TGauge::SetMinValue(int value) {
  if (value == min_) return;
  min_ = value;
  Changed();
}

void TGauge::SetMaxValue(int value) {
  if (value == max_) return;
  max_ = value;
  Changed();
}

void TGauge::SetProgress(int value) {
  // Clamped to the range whichever way round it is set. With min 0 and max 100, 150 becomes 100;
  // with min 100 and max 0, -5 becomes 0.
  value = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
  if (value == progress_) return;
  progress_ = value;
  Changed();
}

int TGauge::PercentDone() const {
  // An empty or inverted range answers 0.
  if (max_ <= min_) return 0;
  // Progress is clamped again because MinValue or MaxValue may have changed since it was set. The
  // 64-bit product keeps wide ranges from overflowing, and the division truncates: min 0, max 3
  // and progress 2 give 200 / 3 = 66.
  return static_cast<int>(100LL * (std::clamp(progress_, min_, max_) - min_) / (max_ - min_));
}

void TGauge::SetForeColor(TColor value) {
  fore_ = value;
  Changed();
}
void TGauge::SetBackColor(TColor value) {
  back_ = value;
  Changed();
}
void TGauge::SetColor(TColor value) {
  color_ = value;
  Changed();
}
void TGauge::SetFont(const gdi::TFont& value) {
  font_ = value;
  Changed();
}

void TGauge::Paint() {
  gdi::TCanvas& canvas = Canvas();
  const int w = Width();
  const int h = Height();
  canvas.Brush.Style = gdi::TBrushStyle::bsSolid;
  canvas.Brush.Color = color_;
  canvas.FillRect(ClientRect());
  // A one-pixel frame in color_ is left around the inside; max keeps the right and bottom at 1 or
  // more for tiny sizes.
  const TRect inside{1, 1, std::max(1, w - 1), std::max(1, h - 1)};
  canvas.Brush.Color = back_;
  canvas.FillRect(inside);
  // For example, a width of 100 gives an inside width of 98, and 50 percent fills 49 pixels.
  const int filled = inside.Width() * PercentDone() / 100;
  canvas.Brush.Color = fore_;
  canvas.FillRect(TRect{inside.Left, inside.Top, inside.Left + filled, inside.Bottom});
  canvas.Font = font_;
  canvas.Brush.Style = gdi::TBrushStyle::bsClear;
  const std::string text = std::to_string(PercentDone()) + "%";
  // The percentage text is centred on the whole control, over both fill colours.
  canvas.TextOut((w - canvas.TextWidth(text)) / 2, (h - canvas.TextHeight(text)) / 2, text);
}

}  // namespace vcl
