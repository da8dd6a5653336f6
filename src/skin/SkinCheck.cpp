/*
 * Checks a skin bitmap against the geometry tables and returns its findings in a fixed order: the
 * picture size, then each sprite sheet in SpriteSheets() order, then the equalizer's active frame,
 * then every colour probe. Per sheet, the block must lie inside the picture before its mask and
 * knob pixels are scanned. Every scan goes through Scan, which counts failing pixels and keeps the
 * first one so that each problem is one finding. HasDefect and DefectSummary only read the list
 * that CheckSkin builds.
 */
#include "skin/SkinCheck.h"

#include <algorithm>
#include <optional>

#include "skin/SkinGeometry.h"

namespace skin {

namespace {

using gdi::TPoint;
using gdi::TRect;

std::string Point(int x, int y) {
  return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// Right and Bottom are exclusive, so the span shows the last column and row covered: a rect with
// Left 1131 and Right 1161 prints "x 1131..1160".
std::string Span(const TRect& r) {
  return "x " + std::to_string(r.Left) + ".." + std::to_string(r.Right - 1) + ", y " +
         std::to_string(r.Top) + ".." + std::to_string(r.Bottom - 1);
}

// Names the first control that uses the sheet and counts the rest; a sheet with three users prints
// "btEQ4Band and 2 more".
std::string Describe(const skin::SpriteSheet& s) {
  std::string users = s.users.front();
  if (s.users.size() > 1) users += " and " + std::to_string(s.users.size() - 1) + " more";
  return std::string(skin::ClassName(s.cls)) + " sprite at " + Point(s.origin.X, s.origin.Y) +
         " (" + users + ")";
}

// Right and Bottom may equal the picture's width and height because they are exclusive edges.
bool Inside(const TRect& r, const gdi::TBitmap& picture) {
  return r.Left >= 0 && r.Top >= 0 && r.Right <= picture.Width() && r.Bottom <= picture.Height();
}

std::optional<TRect> PartOf(const skin::SpriteSheet& s, skin::PartKind kind) {
  for (const auto& part : s.Parts())
    if (part.kind == kind) return part.rect;
  return std::nullopt;
}

// Pixels of rect that fail the test: how many and the first one.
struct Offenders {
  int count = 0;
  TPoint first;
};

template <typename Fails>
Offenders Scan(const TRect& r, Fails fails) {
  // Row by row from the top, left to right. The post-increment test runs only for failing pixels,
  // so first is set once, at the first failure, while count keeps counting.
  Offenders o;
  for (int y = r.Top; y < r.Bottom; ++y)
    for (int x = r.Left; x < r.Right; ++x)
      if (fails(x, y) && o.count++ == 0) o.first = {x, y};
  return o;
}

void CheckSize(const gdi::TBitmap& picture, std::vector<Finding>& out) {
  const std::string size =
      std::to_string(picture.Width()) + " x " + std::to_string(picture.Height());
  // A picture that is too small in either direction is a defect. Extra rows are only a note, and
  // extra columns give no finding.
  if (picture.Width() < skin::kSkinWidth || picture.Height() < skin::kSkinHeight)
    out.push_back({Severity::Defect, "the picture is " + size + " pixels; a skin is at least " +
                                         std::to_string(skin::kSkinWidth) + " x " +
                                         std::to_string(skin::kSkinHeight)});
  else if (picture.Height() > skin::kSkinHeight)
    out.push_back({Severity::Note, "the picture is " + size + " pixels; rows from " +
                                       std::to_string(skin::kSkinHeight) + " down are not used"});
}

void CheckMask(const gdi::TBitmap& picture, const skin::SpriteSheet& s, const TRect& mask,
               std::vector<Finding>& out) {
  const Offenders grey = Scan(mask, [&](int x, int y) {
    const gdi::TColor c = picture.Pixel(x, y);
    // Only exact black and exact white pass; any other shade counts as a defect.
    return c != gdi::clBlack && c != gdi::clWhite;
  });
  if (grey.count)
    out.push_back({Severity::Defect, "mask of the " + Describe(s) + " (" + Span(mask) + ") has " +
                                         std::to_string(grey.count) +
                                         " pixels neither black nor white, the first at " +
                                         Point(grey.first.X, grey.first.Y)});
}

// Slider and switch knobs are laid on with AND then XOR: where the mask is
// white the picture must be black, or it tints the track.
void CheckKnobPicture(const gdi::TBitmap& picture, const skin::SpriteSheet& s, const TRect& knob,
                      const TRect& mask, std::vector<Finding>& out) {
  // Offset from a knob pixel to its mask pixel: k rows down for a slider and k columns right for a
  // switch, as Parts lays them out.
  const int dx = mask.Left - knob.Left, dy = mask.Top - knob.Top;
  const Offenders stray = Scan(knob, [&](int x, int y) {
    return picture.Pixel(x + dx, y + dy) == gdi::clWhite && picture.Pixel(x, y) != gdi::clBlack;
  });
  if (stray.count)
    out.push_back({Severity::Defect,
                   "knob picture of the " + Describe(s) + " (" + Span(knob) +
                       ") is not black where its mask is white: " + std::to_string(stray.count) +
                       " pixels, the first at " + Point(stray.first.X, stray.first.Y)});
}

void CheckSheet(const gdi::TBitmap& picture, const skin::SpriteSheet& s,
                std::vector<Finding>& out) {
  // Returning here keeps the later scans from reading pixels outside the picture.
  if (!Inside(s.Block(), picture)) {
    out.push_back({Severity::Defect, Describe(s) + " needs " + Span(s.Block()) +
                                         ", which is not all inside the picture"});
    return;
  }
  const auto mask = PartOf(s, skin::PartKind::Mask);
  // Only slider, switch and knob sheets have a Mask part, so all other sheets stop here.
  if (!mask) return;
  CheckMask(picture, s, *mask, out);
  // The only masked sheets left after excluding knobs are sliders and switches, and both always
  // have a Knob part to dereference.
  if (s.cls != skin::ControlClass::GraphicKnob)
    CheckKnobPicture(picture, s, *PartOf(s, skin::PartKind::Knob), *mask, out);
}

// The equalizer cuts the area under its curve out of the active frame by
// flood-filling up to the curve colour: a pixel of that colour in the frame
// stops the fill and lets the active look leak out.
void CheckEqualizerFrame(const gdi::TBitmap& picture, std::vector<Finding>& out) {
  const auto& sheets = skin::SpriteSheets();
  const auto eq = std::find_if(sheets.begin(), sheets.end(), [](const skin::SpriteSheet& s) {
    return s.cls == skin::ControlClass::GraphicEQ;
  });
  // No equalizer sheet, or one that does not fit, leaves nothing to scan; the size or sheet checks
  // already report the second case.
  if (eq == sheets.end() || !Inside(eq->Block(), picture)) return;
  const auto& probes = skin::ColourProbes();
  const auto curveProbe = std::find_if(probes.begin(), probes.end(), [](const auto& p) {
    return p.target == skin::ProbeTarget::EqualizerCurve;
  });
  gdi::TColor curve = picture.Pixel(curveProbe->pixel.X, curveProbe->pixel.Y);
  if (curve == gdi::clBlue) curve = gdi::RGB(1, 0, 255);  // the console's own substitute
  TRect active;
  // Frame 1 is the second of the equalizer's two stacked frames.
  for (const auto& part : eq->Parts())
    if (part.kind == skin::PartKind::Frame && part.frame == 1) active = part.rect;
  // The comparison uses the substituted colour, so with a pure blue curve the pixels of RGB(1, 0,
  // 255) count and pure blue pixels do not.
  const Offenders same = Scan(active, [&](int x, int y) { return picture.Pixel(x, y) == curve; });
  if (same.count)
    out.push_back({Severity::Defect, "the active equalizer frame (" + Span(active) + ") holds " +
                                         std::to_string(same.count) +
                                         " pixels of the curve colour, the first at " +
                                         Point(same.first.X, same.first.Y) +
                                         "; the area under the curve would spill past them"});
}

}  // namespace

std::vector<Finding> CheckSkin(const gdi::TBitmap& picture) {
  std::vector<Finding> out;
  CheckSize(picture, out);
  for (const auto& sheet : skin::SpriteSheets()) CheckSheet(picture, sheet, out);
  CheckEqualizerFrame(picture, out);
  // The numbering is 1-based and counts every probe, so the number in a message is the probe's
  // position in ColourProbes().
  int order = 1;
  for (const auto& probe : skin::ColourProbes()) {
    // A probe that lies outside the picture reads back as CLR_INVALID; no other check covers probe
    // positions.
    if (picture.Pixel(probe.pixel.X, probe.pixel.Y) == gdi::CLR_INVALID)
      out.push_back({Severity::Defect, "colour probe " + std::to_string(order) + " at " +
                                           Point(probe.pixel.X, probe.pixel.Y) + " (" +
                                           std::string(probe.what) + ") lies outside the picture"});
    ++order;
  }
  return out;
}

bool HasDefect(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.severity == Severity::Defect; });
}

// Notes are skipped. With three defects the result is the first defect's text plus " (and 2
// more)".
std::string DefectSummary(const std::vector<Finding>& findings) {
  std::string first;
  int more = 0;
  for (const Finding& f : findings) {
    if (f.severity != Severity::Defect) continue;
    if (first.empty()) {
      first = f.text;
    } else {
      ++more;
    }
  }
  if (more > 0) first += " (and " + std::to_string(more) + " more)";
  return first;
}

}  // namespace skin
