/*
 * Drawing helpers for skin artwork on one bitmap: fills, one-pixel bevels, lines, vertical
 * gradients, anti-aliased discs and text. Fills and lines go through the bitmap's canvas, while
 * single pixels and disc blending go to the bitmap directly. Mix and Shade supply the colour
 * arithmetic. When the painter is made without text, every text method draws nothing and TextWidth
 * returns 0.
 */
#include "skingen/Painter.h"

#include <algorithm>
#include <cmath>

namespace skinart {

using gdi::GetBValue;
using gdi::GetGValue;
using gdi::GetRValue;
using gdi::RGB;

TColor Mix(TColor a, TColor b, double t) {
  const auto channel = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
  return RGB(channel(GetRValue(a), GetRValue(b)), channel(GetGValue(a), GetGValue(b)),
             channel(GetBValue(a), GetBValue(b)));
}

TColor Shade(TColor c, int amount) {
  // Each channel is clamped, so Shade(c, 40) on a channel of 230 gives 255.
  const auto channel = [amount](int x) { return std::clamp(x + amount, 0, 255); };
  return RGB(channel(GetRValue(c)), channel(GetGValue(c)), channel(GetBValue(c)));
}

Painter::Painter(gdi::TBitmap& picture, bool withText)
    : picture_(picture), canvas_(picture.Canvas()), withText_(withText) {}

void Painter::Pixel(int x, int y, TColor c) {
  picture_.SetPixel(x, y, c);
}

void Painter::Fill(const TRect& r, TColor c) {
  canvas_.Brush = {c, gdi::TBrushStyle::bsSolid};
  canvas_.FillRect(r);
}

void Painter::Bevel(const TRect& r, TColor topLeft, TColor bottomRight) {
  if (r.IsEmpty()) return;
  // The bottom and right edges are filled last, so the two shared corners take bottomRight.
  Fill({r.Left, r.Top, r.Right, r.Top + 1}, topLeft);
  Fill({r.Left, r.Top, r.Left + 1, r.Bottom}, topLeft);
  Fill({r.Left, r.Bottom - 1, r.Right, r.Bottom}, bottomRight);
  Fill({r.Right - 1, r.Top, r.Right, r.Bottom}, bottomRight);
}

void Painter::Line(int x1, int y1, int x2, int y2, TColor c) {
  canvas_.Pen.Color = c;
  canvas_.MoveTo(x1, y1);
  canvas_.LineTo(x2, y2);
  // The end pixel is set explicitly, so the line includes (x2, y2) whatever LineTo does with it.
  Pixel(x2, y2, c);
}

void Painter::VGradient(const TRect& r, TColor top, TColor bottom) {
  // Dividing by height-1 makes the last row exactly `bottom`. Height 5 gives t = 0, .25, .5, .75,
  // 1; height 1 gives t = 0 only.
  const int rows = std::max(1, r.Height() - 1);
  for (int y = r.Top; y < r.Bottom; ++y)
    Fill({r.Left, y, r.Right, y + 1}, Mix(top, bottom, double(y - r.Top) / rows));
}

void Painter::Disc(double cx, double cy, double radius, TColor c) {
  ShadedDisc(cx, cy, radius, c, c);
}

void Painter::ShadedDisc(double cx, double cy, double radius, TColor light, TColor dark) {
  // The box is padded by one pixel so partly covered edge pixels are visited.
  const int x0 = static_cast<int>(std::floor(cx - radius - 1));
  const int y0 = static_cast<int>(std::floor(cy - radius - 1));
  const int x1 = static_cast<int>(std::ceil(cx + radius + 1));
  const int y1 = static_cast<int>(std::ceil(cy + radius + 1));
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      // Coverage is measured at pixel centres: with radius 3, a centre at distance 3.2 gives 0.3,
      // so that pixel is blended 30% over what is beneath it.
      const double coverage = std::clamp(radius + 0.5 - std::hypot(dx, dy), 0.0, 1.0);
      if (coverage <= 0) continue;
      // Pixels up and left of the centre lean toward `light`, and those down and right toward
      // `dark`.
      const double t = std::clamp(0.5 + (dx + dy) / (4 * radius), 0.0, 1.0);
      const TColor c = Mix(light, dark, t);
      const TColor under = picture_.Pixel(x, y);
      // Pixels for which Pixel reports CLR_INVALID are left alone.
      if (under == gdi::CLR_INVALID) continue;
      Pixel(x, y, coverage >= 1 ? c : Mix(under, c, coverage));
    }
}

int Painter::TextWidth(const std::string& text) {
  return withText_ ? canvas_.TextWidth(text) : 0;
}

void Painter::Text(int x, int y, const std::string& text, TColor c) {
  if (!withText_) return;
  canvas_.Brush.Style = gdi::TBrushStyle::bsClear;
  canvas_.Font.Color = c;
  canvas_.TextOut(x, y, text);
}

void Painter::TextCentred(const TRect& r, const std::string& text, TColor c) {
  if (!withText_) return;
  // Integer halving leaves an odd spare pixel on the right or bottom.
  const int x = r.Left + (r.Width() - TextWidth(text)) / 2;
  const int y = r.Top + (r.Height() - canvas_.TextHeight(text)) / 2;
  Text(x, y, text, c);
}

void Painter::Engraved(int x, int y, const std::string& text, TColor dark, TColor light) {
  // The light copy is drawn one pixel lower first, then the dark text on top, leaving a highlight
  // under each stroke.
  Text(x, y + 1, text, light);
  Text(x, y, text, dark);
}

void Painter::EngravedCentred(const TRect& r, const std::string& text, TColor dark, TColor light) {
  if (!withText_) return;
  const int x = r.Left + (r.Width() - TextWidth(text)) / 2;
  const int y = r.Top + (r.Height() - canvas_.TextHeight(text)) / 2;
  Engraved(x, y, text, dark, light);
}

}  // namespace skinart
