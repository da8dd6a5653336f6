/*
 * Draws a guide picture of the skin layout, kSkinWidth by kSkinHeight, and a matching text legend,
 * both read from the skin geometry tables. PaintTemplate paints in layers whose order matters:
 * strip backgrounds and the title band, then each control's design rectangle, then the sprite
 * sheets beside the face, with masks, knob shapes and colour probe marks last so nothing covers
 * them. Sheets are numbered S1, S2 and so on in the same order in picture and legend.
 */
#include "faderon-skin/SkinTemplate.h"

#include <array>
#include <optional>

#include "skin/SkinGeometry.h"
#include "skingen/Painter.h"

namespace skintool {

namespace {

using gdi::RGB;
using gdi::TColor;
using gdi::TRect;
using skin::PartKind;
using skinart::Mix;
using skinart::Painter;

// kProbeMark marks each colour probe pixel; kWorkMark marks controls composed in the work area.
constexpr TColor kProbeMark = RGB(255, 0, 255);
constexpr TColor kWorkMark = RGB(220, 0, 120);
constexpr TColor kInk = RGB(20, 20, 20);

// One colour per skinned class, in placement order.
constexpr std::array<TColor, skin::kSkinnedClassCount> kClassColours = {
    RGB(0, 110, 200), RGB(200, 60, 0),  RGB(0, 150, 60),  RGB(170, 0, 170),
    RGB(0, 140, 140), RGB(150, 110, 0), RGB(90, 60, 200), RGB(200, 0, 60),
    RGB(80, 80, 80),  RGB(0, 90, 120),  RGB(120, 70, 30), RGB(60, 130, 0)};

// Non-skinned classes get grey; the index relies on IsSkinned being true only for class values
// below kSkinnedClassCount.
TColor ClassColour(skin::ControlClass cls) {
  return skin::IsSkinned(cls) ? kClassColours[static_cast<std::size_t>(cls)] : RGB(120, 120, 120);
}

std::string Point(gdi::TPoint p) {
  return std::to_string(p.X) + "," + std::to_string(p.Y);
}

// Prints inclusive ranges: Left 10 and Right 20 give "x 10..19".
std::string Span(const TRect& r) {
  return "x " + std::to_string(r.Left) + ".." + std::to_string(r.Right - 1) + ", y " +
         std::to_string(r.Top) + ".." + std::to_string(r.Bottom - 1);
}

// Writes text centred in r when it fits there.
void Label(Painter& pt, const TRect& r, const std::string& text, TColor c) {
  // The width test leaves a pixel on each side; text that does not fit is left out, not cut.
  if (pt.TextWidth(text) <= r.Width() - 2) pt.TextCentred(r, text, c);
}

// Two pixels on, two off, counted from each edge's start: with Left 0, columns 0 and 1 are drawn
// and 2 and 3 skipped.
void Dashed(Painter& pt, const TRect& r, TColor c) {
  for (int x = r.Left; x < r.Right; ++x)
    if ((x - r.Left) % 4 < 2) {
      pt.Pixel(x, r.Top, c);
      pt.Pixel(x, r.Bottom - 1, c);
    }
  for (int y = r.Top; y < r.Bottom; ++y)
    if ((y - r.Top) % 4 < 2) {
      pt.Pixel(r.Left, y, c);
      pt.Pixel(r.Right - 1, y, c);
    }
}

// Two-by-two cells in picture coordinates: (0,0) to (1,1) is black, (2,0) white, since 2/2+0/2 =
// 1.
bool CheckerWhite(int x, int y) {
  return (x / 2 + y / 2) % 2 != 0;
}

void Checker(Painter& pt, const TRect& r) {
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      pt.Pixel(x, y, CheckerWhite(x, y) ? gdi::clWhite : gdi::clBlack);
}

// Answers the rectangle of the first part of that kind, or nothing.
std::optional<TRect> PartOf(const skin::SpriteSheet& s, PartKind kind) {
  for (const auto& part : s.Parts())
    if (part.kind == kind) return part.rect;
  return std::nullopt;
}

// Masks and the knob pictures laid on through them go on last, over outlines
// and labels, in the only colours the kit can lay on: a mask of pure black
// and white, and a slider or switch knob black where its mask is white.
void PaintMasks(Painter& pt) {
  for (const auto& s : skin::SpriteSheets()) {
    const auto mask = PartOf(s, PartKind::Mask);
    if (!mask) continue;
    Checker(pt, *mask);
    const auto knob = PartOf(s, PartKind::Knob);
    // GraphicKnob sheets get only the checker; other sheets with a knob map each knob pixel onto
    // its mask pixel by the offset between the two, e.g. mask Left 300 and knob Left 260 give dx
    // 40, and turn it black where the mask is white.
    if (s.cls == skin::ControlClass::GraphicKnob || !knob) continue;
    const int dx = mask->Left - knob->Left, dy = mask->Top - knob->Top;
    for (int y = knob->Top; y < knob->Bottom; ++y)
      for (int x = knob->Left; x < knob->Right; ++x)
        if (CheckerWhite(x + dx, y + dy)) pt.Pixel(x, y, gdi::clBlack);
  }
}

void PaintStrips(Painter& pt) {
  for (int i = 0; i < skin::kStripCount; ++i) {
    const auto& s = skin::Strips()[i];
    const TRect r{s.firstColumn, 0, s.firstColumn + s.width, skin::kSkinHeight};
    // Strips alternate between two tints by index, with a one-column grey line at each left edge.
    pt.Fill(r, i % 2 ? RGB(255, 244, 224) : RGB(228, 238, 255));
    pt.Fill({r.Left, 0, r.Left + 1, r.Bottom}, RGB(160, 160, 170));
    // Labels go in rows 23..34 and 447..458, giving index and name, then column range.
    Label(pt, {r.Left, 23, r.Right, 35}, std::to_string(i) + " " + std::string(s.name), kInk);
    Label(pt, {r.Left, 447, r.Right, 459},
          std::to_string(r.Left) + ".." + std::to_string(r.Right - 1), kInk);
  }
  const int edge = skin::kFaceWidth - skin::kRightEdgeWidth;
  pt.Fill({edge, 0, skin::kFaceWidth, skin::kSkinHeight}, RGB(90, 90, 90));
  // The title band gets diagonal stripes, (x+y)%6 < 2 picking the darker shade, across every
  // column left of the right edge band.
  for (int x = 0; x < edge; ++x)
    for (int y = 0; y < skin::kTitleBandHeight; ++y)
      pt.Pixel(x, y, (x + y) % 6 < 2 ? RGB(150, 150, 160) : RGB(210, 210, 215));
  pt.Text(4, 5, "title band rows 0..21", kInk);
}

void PaintControls(Painter& pt) {
  for (const auto& c : skin::Controls()) {
    const TRect r = c.DesignRect();
    const TColor colour = ClassColour(c.cls);
    // Face controls are filled with their class colour mixed with white and outlined, GraphicKnob
    // by a different amount; work-area controls get a dashed mark and their BackOrigin; controls
    // composed nowhere get only a dashed outline.
    switch (c.Composed()) {
      case skin::ComposedIn::Face:
        pt.Fill(r,
                Mix(colour, gdi::clWhite, c.cls == skin::ControlClass::GraphicKnob ? 0.35 : 0.8));
        pt.Outline(r, colour);
        break;
      case skin::ComposedIn::WorkArea:
        Dashed(pt, r, kWorkMark);
        Label(pt, r, Point(c.BackOrigin()), kWorkMark);
        break;
      case skin::ComposedIn::Nowhere:
        Dashed(pt, r, colour);
        break;
    }
  }
}

void PaintSheets(Painter& pt) {
  pt.Fill({skin::kFaceWidth, 0, skin::kSkinWidth, skin::kSkinHeight}, RGB(236, 236, 236));
  int index = 1;
  for (const auto& s : skin::SpriteSheets()) {
    const TColor colour = ClassColour(s.cls);
    for (const auto& part : s.Parts()) {
      if (part.kind == PartKind::Mask) {
        Checker(pt, part.rect);
        continue;
      }
      // Knobs take one tint and frames alternate by parity, so neighbouring frames stand apart;
      // indicators are always yellow.
      const double tint = part.kind == PartKind::Knob ? 0.2 : part.frame % 2 ? 0.55 : 0.75;
      pt.Fill(part.rect, part.kind == PartKind::Indicator ? RGB(255, 220, 0)
                                                          : Mix(colour, gdi::clWhite, tint));
    }
    pt.Outline(s.Block(), colour);
    // The numbering here follows the same sheet order as TemplateLegend, so Sn names the same
    // sheet in both.
    Label(pt, s.Block(), "S" + std::to_string(index++), kInk);
  }
  // Masks were already checkered above; PaintMasks lays them again with the knob shapes over the
  // outlines and labels just drawn.
  PaintMasks(pt);
  for (const auto& probe : skin::ColourProbes()) pt.Pixel(probe.pixel.X, probe.pixel.Y, kProbeMark);
}

}  // namespace

void PaintTemplate(gdi::TBitmap& picture, bool withText) {
  picture.SetSize(skin::kSkinWidth, skin::kSkinHeight);
  Painter pt(picture, withText);
  PaintStrips(pt);
  PaintControls(pt);
  PaintSheets(pt);
}

// Lines come in four groups, strips then sheets then work-area controls then probes, with columns
// and spans written as inclusive ranges.
std::vector<std::string> TemplateLegend() {
  std::vector<std::string> lines;
  for (int i = 0; i < skin::kStripCount; ++i) {
    const auto& s = skin::Strips()[i];
    lines.push_back("strip " + std::to_string(i) + " " + std::string(s.name) + ": columns " +
                    std::to_string(s.firstColumn) + ".." +
                    std::to_string(s.firstColumn + s.width - 1));
  }
  int index = 1;
  for (const auto& s : skin::SpriteSheets()) {
    std::string users;
    // User names are joined with single spaces.
    for (const auto& u : s.users) users += (users.empty() ? "" : " ") + u;
    lines.push_back("S" + std::to_string(index++) + " " + std::string(skin::ClassName(s.cls)) +
                    " at " + Point(s.origin) + ", " + Span(s.Block()) + ": " + users);
  }
  for (const auto& c : skin::Controls())
    if (c.Composed() == skin::ComposedIn::WorkArea)
      lines.push_back("work area: " + c.name + " composes at " + Point(c.BackOrigin()) +
                      "; the face under " + Span(c.DesignRect()) + " shows while it is hidden");
  int order = 1;
  for (const auto& p : skin::ColourProbes())
    lines.push_back("probe " + std::to_string(order++) + " at " + Point(p.pixel) + ": " +
                    std::string(p.what));
  return lines;
}

}  // namespace skintool
