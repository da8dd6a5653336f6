/*
 * Keeps four equalizer bands both as pairs of 7-bit codes and as pixel points, and converts
 * between the two. Setters place points from codes, while drags and keys move points through
 * Snapped and then re-derive every code in Moved. Frequency codes map to x through per-band
 * tables, with band 3 using the high tables and the rest the low ones. Gain codes map linearly to
 * y between 14 (+12 dB) and 62 (-12 dB). UpdateTexts must run after any point change and before
 * Render, which reads the cached texts and their x positions. Only Moved and Reset call Report, so
 * setters redraw without firing OnChange.
 */
#include "controls/GraphicEQ_RQ.h"

#include <algorithm>
#include <cstdio>

#include "cardmodel/EqFrequencyTables.h"

namespace kit {
namespace {

using namespace card::eq_tables;

constexpr int kTop = 14;       // +12 dB
constexpr int kBottom = 62;    // -12 dB
constexpr int kBaseline = 40;  // the curve's 0 dB line (point centres rest at 38 + 2)
constexpr int kLowMaxX = 94;
constexpr int kHighMaxX = 130;
constexpr int kTextRowHeight = 11;
constexpr int kBottomRowY = 69;
constexpr std::array<int, 4> kFreqRight{20, 53, 86, 119};
constexpr std::array<int, 4> kGainRight{23, 56, 89, 122};
constexpr gdi::TColor kKey = gdi::clBlue;

bool IsHigh(int i) {
  return i == 3;
}
// Index 3 alone reads the high tables and also gets the wider x range up to kHighMaxX.
int PositionOf(int i, int code) {
  return IsHigh(i) ? kHighPositionOf[code] : kLowPositionOf[code];
}
int CodeAt(int i, int x) {
  return IsHigh(i) ? kHighCodeAt[x] : kLowCodeAt[x];
}
const char* KhzTextAt(int i, int x) {
  return IsHigh(i) ? kHighTextAt[x] : kLowTextAt[x];
}
// Linear over 48 pixels: code 127 gives y 14, code 0 gives 62, and code 64 gives 62 - 24.2, about
// 38, the rest row.
int YOfGain(int code) {
  return Rnd(kBottom - code * 48.0L / 127);
}
// Inverse of YOfGain; with 49 rows for 128 codes, a drag can reach only the codes these rows map
// to, e.g. y 38 gives 63.5 before Rnd.
int GainOfY(int y) {
  return Rnd((kBottom - y) * 127.0L / 48);
}
// The gain comes from y alone at half a decibel per pixel: y 38 gives 0 dB, y 14 gives +12 and y
// 62 gives -12.
float DbOfY(int y) {
  return (kBottom - y) * 0.5f - 12;
}

// Gains are multiples of 0.5 dB, so one decimal shows them exactly, e.g. "-3.5" or "0.0".
std::string OneDecimal(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(value));
  return text;
}

}  // namespace

// Points come from the default codes here, but texts wait for Placing, and drawing waits for
// Changed once placed.
TGraphicEQ_RQ::TGraphicEQ_RQ(vcl::TWinControl* AOwner) : TGraphicControl_RQ(AOwner) {
  SetBounds(Left(), Top(), 135, 80);
  TabStop = true;
  Canvas().Font = LcdFont(text_colour_);
  for (int i = 0; i < 4; ++i) {
    PlaceFreq(i, freq_[i]);
    PlaceVol(i, vol_[i]);
  }
}

void TGraphicEQ_RQ::PlaceFreq(int i, int code) {
  // Clamping before the table lookup keeps the index in 0..127; e.g. 200 is stored as 127.
  freq_[i] = static_cast<std::uint8_t>(std::clamp(code, 0, 127));
  points_[i].X = PositionOf(i, freq_[i]);
}

void TGraphicEQ_RQ::PlaceVol(int i, int code) {
  vol_[i] = static_cast<std::uint8_t>(std::clamp(code, 0, 127));
  points_[i].Y = YOfGain(vol_[i]);
  // The dB value is re-derived from the rounded y rather than the code, so it matches what a drag
  // to the same pixel would show.
  gains_[i] = DbOfY(points_[i].Y);
}

void TGraphicEQ_RQ::RecomputeGains() {
  for (int i = 0; i < 4; ++i) gains_[i] = DbOfY(points_[i].Y);
}

void TGraphicEQ_RQ::Changed() {
  // Before placement there is nothing to draw on; Placing builds the texts later.
  if (!Placed()) return;
  UpdateTexts();
  Render();
}

void TGraphicEQ_RQ::SetFreq(int i, int code) {
  PlaceFreq(i, code);
  Changed();
}

void TGraphicEQ_RQ::SetVol(int i, int code) {
  PlaceVol(i, code);
  Changed();
}

void TGraphicEQ_RQ::SetBand2(bool value) {
  band2_ = value;
  // Hidden points 0 and 1 move to x 0, so as left neighbours they never hold point 2 back in
  // Snapped.
  if (value) points_[0].X = points_[1].X = 0;
  Changed();
}

void TGraphicEQ_RQ::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  Changed();
}

void TGraphicEQ_RQ::SetBands(int freqLB, int freqMLB, int freqMHB_LB, int freqHB, int volLB,
                             int volMLB, int volMHB_LB, int volHB) {
  const std::array<int, 4> freqs{freqLB, freqMLB, freqMHB_LB, freqHB};
  const std::array<int, 4> vols{volLB, volMLB, volMHB_LB, volHB};
  for (int i = 0; i < 4; ++i) {
    PlaceFreq(i, freqs[i]);
    PlaceVol(i, vols[i]);
  }
  RecomputeGains();
  // All eight codes are placed before a single Changed, so the control redraws once.
  Changed();
}

void TGraphicEQ_RQ::SetTextColor(gdi::TColor colour) {
  text_colour_ = colour;
  // Only stored; the new colour shows at the next render.
  Canvas().Font.Color = colour;
}

void TGraphicEQ_RQ::SetCurveColor(gdi::TColor colour) {
  // A pure blue curve would be keyed out with the mask in Render and vanish, so it is nudged by
  // one red step.
  curve_colour_ = colour == kKey ? gdi::RGB(1, 0, 255) : colour;
}

void TGraphicEQ_RQ::UpdateTexts() {
  for (int i = 0; i < 4; ++i) {
    // Texts are looked up by the point's pixel x, so they follow the snapped position.
    freq_texts_[i] = KhzTextAt(i, points_[i].X);
    gain_texts_[i] = OneDecimal(gains_[i]);
    // In two-band mode point 3 takes the second slot.
    const int slot = band2_ && i == 2 ? 1 : i;
    // Right-aligned: a frequency text 15 pixels wide in slot 0 starts at 20 - 15 = 5; gain
    // positions sit four entries after the frequency ones.
    text_x_[i] = static_cast<std::int16_t>(kFreqRight[slot] - LcdTextWidth(freq_texts_[i]));
    text_x_[4 + i] = static_cast<std::int16_t>(kGainRight[slot] - LcdTextWidth(gain_texts_[i]));
  }
}

// From (0, 40) through the shown points' centres to (134, 40) and back.
void TGraphicEQ_RQ::DrawCurve(gdi::TCanvas& canvas, int dx, int dy) const {
  canvas.MoveTo(dx, dy + kBaseline);
  for (int i = 0; i < 4; ++i)
    if (Shown(i)) canvas.LineTo(dx + points_[i].X + 2, dy + points_[i].Y + 2);
  canvas.LineTo(dx + Width() - 1, dy + kBaseline);
  // The return leg along the baseline closes the outline, sealing the area between curve and
  // baseline for Render's flood fills.
  canvas.LineTo(dx, dy + kBaseline);
}

void TGraphicEQ_RQ::DrawPoints(gdi::TCanvas& canvas, int dx, int dy) const {
  // Drawn from 3 down to 0 so lower-numbered points land on top, matching HitPoint, which tests
  // point 0 first.
  for (int i = 3; i >= 0; --i)
    if (Shown(i))
      canvas.FillRect(gdi::Rect(dx + points_[i].X, dy + points_[i].Y, dx + points_[i].X + 5,
                                dy + points_[i].Y + 5));
}

// Used with no skin or back picture: a white field, black squares and an open polyline, without
// texts or the filled area.
void TGraphicEQ_RQ::DrawWithoutPictures() {
  gdi::TCanvas& canvas = Canvas();
  canvas.Brush.Style = gdi::TBrushStyle::bsSolid;
  canvas.Brush.Color = gdi::clWhite;
  canvas.FillRect(ClientRect());
  canvas.Brush.Color = gdi::clBlack;
  DrawPoints(canvas, 0, 0);
  canvas.Pen.Color = gdi::clBlack;
  canvas.MoveTo(0, kBaseline);
  for (int i = 0; i < 4; ++i)
    if (Shown(i)) canvas.LineTo(points_[i].X + 2, points_[i].Y + 2);
  canvas.LineTo(Width() - 1, kBaseline);
}

void TGraphicEQ_RQ::Render() {
  if (!HasSkin() || !HasBack()) return DrawWithoutPictures();
  const int w = Width();
  const int h = Height();
  const int bx = back_origin_.X;
  const int by = back_origin_.Y;
  gdi::TCanvas& back = KitPictures().Back->Canvas();
  scratch_.SetSize(w, h);
  gdi::TCanvas& area = scratch_.Canvas();
  area.Brush = {curve_colour_, gdi::TBrushStyle::bsSolid};
  area.Pen.Color = curve_colour_;
  back.Brush = {curve_colour_, gdi::TBrushStyle::bsSolid};
  back.Pen.Color = curve_colour_;
  // The first skin frame becomes the base on the back picture; while inactive, only a flat
  // baseline is added to it.
  SkinToBack(0, 0, w, h, 0, 0);
  if (!active_) {
    back.MoveTo(bx, by + kBaseline);
    back.LineTo(bx + w - 1, by + kBaseline);
    ShowFromBack();
    return;
  }
  // The active frame lies one control height below the sprite origin.
  gdi::BitBlt(area, 0, 0, w, h, KitPictures().Skin->Canvas(), sprite_origin_.X,
              sprite_origin_.Y + h, gdi::SRCCOPY);
  // Both text rows show the active frame.
  gdi::BitBlt(back, bx, by, w, kTextRowHeight, area, 0, 0, gdi::SRCCOPY);
  gdi::BitBlt(back, bx, by + kBottomRowY, w, kTextRowHeight, area, 0, kBottomRowY, gdi::SRCCOPY);
  // Everything outside the area between curve and baseline becomes the key
  // colour, so only that area of the active frame lands on the back picture.
  DrawCurve(area, 0, 0);
  area.Brush.Color = kKey;
  // The outline spans the full width, so the fill from the top corner covers everything above it
  // and the one from the bottom corner everything below; each stops at curve-coloured pixels.
  area.FloodFill(0, 0, curve_colour_, gdi::TFillStyle::fsBorder);
  area.FloodFill(0, h - 1, curve_colour_, gdi::TFillStyle::fsBorder);
  back.DrawTransparent(bx, by, scratch_, kKey);
  if (band2_) {
    // Blank the first and third text slots of both rows.
    for (const auto& [x, y] : {std::pair{20, 0}, {20, kBottomRowY}, {86, 0}, {86, kBottomRowY}})
      gdi::BitBlt(back, bx + x, by + y, 18, kTextRowHeight, back, bx + 2, by, gdi::SRCCOPY);
  }
  back.Brush = {curve_colour_, gdi::TBrushStyle::bsSolid};
  DrawPoints(back, bx, by);
  for (int i = 0; i < 4; ++i) {
    if (!Shown(i)) continue;
    // Frequency texts go on the bottom row and gains on the top row, for shown points only.
    TextOnBack(bx + text_x_[i], by + kBottomRowY, freq_texts_[i], text_colour_);
    TextOnBack(bx + text_x_[4 + i], by, gain_texts_[i], text_colour_);
  }
  ShowFromBack();
}

// Returns a 1-based point number, or 0 for none; both edges of the 5 x 5 square count as inside.
int TGraphicEQ_RQ::HitPoint(int x, int y) const {
  for (int i = 0; i < 4; ++i) {
    if (!Shown(i)) continue;
    const gdi::TPoint p = points_[i];
    if (p.X <= x && x <= p.X + 4 && p.Y <= y && y <= p.Y + 4) return i + 1;
  }
  return 0;
}

void TGraphicEQ_RQ::MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  TGraphicControl_RQ::MouseDown(Button, Shift, X, Y);
  if (Button != vcl::TMouseButton::mbLeft) return;
  spot_ = static_cast<std::uint8_t>(HitPoint(X, Y));
  if (spot_ == 0) return;
  // The grab offset keeps the square from jumping to put its corner under the pointer; DragTo
  // subtracts it again.
  grab_ = {X - points_[spot_ - 1].X, Y - points_[spot_ - 1].Y};
  dragging_ = true;
}

void TGraphicEQ_RQ::MouseMove(vcl::TShiftState Shift, int X, int Y) {
  TGraphicControl_RQ::MouseMove(Shift, X, Y);
  // A press sets dragging_ whatever active_ is, but while inactive, moves only change the cursor.
  if (!dragging_ || !active_) {
    SetCursor(HitPoint(X, Y) ? vcl::TCursor::crCross : vcl::TCursor::crDefault);
    return;
  }
  DragTo(X, Y);
}

// Moves the dragged point, snapped to a home position and kept between its
// neighbours, then re-derives all eight codes from the four points.
void TGraphicEQ_RQ::DragTo(int x, int y) {
  const int i = spot_ - 1;
  points_[i] = Snapped(i, x - grab_.X, y - grab_.Y);
  Moved();
}

gdi::TPoint TGraphicEQ_RQ::Snapped(int i, int x, int y) const {
  int nx = std::clamp(x, 0, IsHigh(i) ? kHighMaxX : kLowMaxX);
  // A code round trip snaps x to that code's home position, so every x sharing a code lands on the
  // same pixel.
  nx = PositionOf(i, CodeAt(i, nx));
  // The right neighbour is applied first and the left last, so if the neighbours ever cross, the
  // left one decides.
  if (i < 3) nx = std::min(nx, points_[i + 1].X);
  if (i > 0) nx = std::max(nx, points_[i - 1].X);
  return {nx, std::clamp(y, kTop, kBottom)};
}

void TGraphicEQ_RQ::Moved() {
  // Codes come before texts because UpdateTexts reads gains_, and texts before Render, which draws
  // them; the report goes last, with the new codes.
  DeriveCodes();
  UpdateTexts();
  Render();
  Report();
}

void TGraphicEQ_RQ::DeriveCodes() {
  for (int i = 0; i < 4; ++i) {
    // All four bands are re-derived, hidden ones included, so OnChange always carries eight
    // current codes.
    freq_[i] = static_cast<std::uint8_t>(CodeAt(i, points_[i].X));
    vol_[i] = static_cast<std::uint8_t>(GainOfY(points_[i].Y));
    gains_[i] = DbOfY(points_[i].Y);
  }
}

void TGraphicEQ_RQ::Report() {
  if (OnChange)
    OnChange(this, spot_, freq_[0], freq_[1], freq_[2], freq_[3], vol_[0], vol_[1], vol_[2],
             vol_[3]);
}

void TGraphicEQ_RQ::MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) {
  TGraphicControl_RQ::MouseUp(Button, Shift, X, Y);
  if (Button == vcl::TMouseButton::mbLeft) dragging_ = false;
}

void TGraphicEQ_RQ::DblClick() {
  TGraphicControl_RQ::DblClick();
  Reset();
}

void TGraphicEQ_RQ::Reset() {
  constexpr std::array<int, 4> kResetX{26, 52, 78, 104};
  constexpr int kResetY = 38;
  // In two-band mode, points 0 and 1 stay where they are.
  const int first = band2_ ? 2 : 0;
  // The two-band low band takes the first reset position.
  for (int i = first; i < 4; ++i) {
    const int x = band2_ && i == 2 ? kResetX[0] : kResetX[i];
    points_[i] = {x, kResetY};
    freq_[i] = static_cast<std::uint8_t>(CodeAt(i, x));
    // Code 64 maps to y 38, the same row kResetY gives.
    vol_[i] = 64;
  }
  RecomputeGains();
  // Spot 5 lies past the four point numbers HitPoint gives; Report passes it after a reset.
  spot_ = 5;
  UpdateTexts();
  Render();
  Report();
}

bool TGraphicEQ_RQ::KeyPressed(vcl::TKey Key, vcl::TShiftState) {
  constexpr int kFar = 1000;  // past any end: the neighbours and the field stop it
  if (!active_) return false;
  // A key point hidden by two-band mode falls back to point 2.
  if (!Shown(key_point_)) key_point_ = 2;
  const gdi::TPoint p = points_[key_point_];
  switch (Key) {
    case vcl::VK_SPACE:
      // This ends because points 2 and 3 are always shown.
      do key_point_ = (key_point_ + 1) % 4;
      while (!Shown(key_point_));
      return true;
    case vcl::VK_RETURN:
      Reset();
      return true;
    case vcl::VK_LEFT:
    case vcl::VK_RIGHT:
      MoveKeyPoint(NextFrequencyX(KeyStep(Key, true)), p.Y);
      return true;
    case vcl::VK_HOME:
      MoveKeyPoint(-kFar, p.Y);
      return true;
    case vcl::VK_END:
      MoveKeyPoint(kFar, p.Y);
      return true;
    default:
      break;
  }
  // One pixel is half a decibel; up is louder.
  const int step = KeyStep(Key, false);
  if (step != 0) MoveKeyPoint(p.X, p.Y - step);
  return step != 0;
}

int TGraphicEQ_RQ::NextFrequencyX(int direction) const {
  const int i = key_point_;
  const int last = IsHigh(i) ? kHighMaxX : kLowMaxX;
  // Scans pixel by pixel for the first x with a different code; at the end of the range it returns
  // the point's own x, so MoveKeyPoint sees no change.
  for (int x = points_[i].X + direction; x >= 0 && x <= last; x += direction)
    if (CodeAt(i, x) != freq_[i]) return x;
  return points_[i].X;
}

void TGraphicEQ_RQ::MoveKeyPoint(int x, int y) {
  const gdi::TPoint to = Snapped(key_point_, x, y);
  // No movement means no report, so a key pressed at a limit fires nothing.
  if (to == points_[key_point_]) return;
  // Set as a drag would set it, so OnChange names the moved point.
  spot_ = static_cast<std::uint8_t>(key_point_ + 1);
  points_[key_point_] = to;
  Moved();
}

}  // namespace kit
