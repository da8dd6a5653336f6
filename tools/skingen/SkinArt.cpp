/*
 * Paints a complete skin picture from a Palette. PaintSkin sizes the bitmap, PaintFace draws the
 * console face in the columns left of kFaceWidth, and PaintSprites fills the area to its right
 * with each sprite sheet and the colour probe pixels. Every position comes from the skin geometry
 * (Strips, Controls, SpriteSheets, ColourProbes); this code picks shapes and colours and finds
 * rectangles by PartKind and frame. All drawing goes through one Painter, so later steps cover
 * earlier ones, and the order of calls in PaintFace matters. Each palette is built on first use
 * and kept as a function-local static.
 */
#include "skingen/SkinArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string_view>
#include <vector>

#include "skingen/Painter.h"

namespace skinart {

namespace {

using gdi::RGB;
using gdi::TRect;
using skin::ControlClass;
using skin::PartKind;
using skin::ProbeTarget;
using skin::SpriteSheet;

constexpr TColor kBlack = gdi::clBlack;
constexpr TColor kWhite = gdi::clWhite;

// A fixed pixel hash, so the brushed finish is the same on every build.
int Grain(int x, int y) {
  // Unsigned arithmetic wraps modulo 2^32, so these products are well defined and the hash depends
  // only on x and y.
  std::uint32_t h =
      static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u;
  h = (h ^ (h >> 13)) * 1274126177u;
  // Keeps the low 8 bits, so the result is 0..255; callers reduce it further with %.
  return static_cast<int>((h ^ (h >> 16)) & 0xFF);
}

// Moves all four edges by the same amount, so the size is unchanged; pushed frames use it to shift
// text by one pixel.
TRect Offset(const TRect& r, int dx, int dy) {
  return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
}

// Shrinks every side by d; a d of more than half the width or height leaves Right left of Left.
TRect Inset(const TRect& r, int d) {
  return {r.Left + d, r.Top + d, r.Right - d, r.Bottom - d};
}

// substr with position 0 clamps to the string's size, so a prefix longer than s simply compares
// unequal.
bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The first part with both the kind and the frame wins; with no match the result is the
// value-initialised TRect {}.
TRect PartRect(const SpriteSheet& sheet, PartKind kind, int frame = 0) {
  for (const auto& part : sheet.Parts())
    if (part.kind == kind && part.frame == frame) return part.rect;
  return {};
}

// ---- Face ----------------------------------------------------------------

void PaintPanel(Painter& pt, const TRect& r, TColor base, const Palette& p) {
  // The row offset Grain(0, y) % 5 - 2 is in -2..2 and the pixel term in -1..1, so each pixel is
  // shaded by -3..3. For example, row hash 17 gives 17 % 5 - 2 = 0, and pixel hash 200 gives 200 %
  // 3 - 1 = +1, so the pixel is Shade(base, 1). The shared row offset is what makes the horizontal
  // streaks.
  for (int y = r.Top; y < r.Bottom; ++y) {
    const int row = (Grain(0, y) % 5) - 2;
    for (int x = r.Left; x < r.Right; ++x) pt.Pixel(x, y, Shade(base, row + (Grain(x, y) % 3) - 1));
  }
  // The highlight and shadow columns are drawn after the grain so they cover it.
  pt.Fill({r.Left, r.Top, r.Left + 1, r.Bottom}, p.panelHi);
  pt.Fill({r.Right - 1, r.Top, r.Right, r.Bottom}, p.panelLo);
}

// The name plate at the top of a strip, with rules to both sides.
// The FX plate leaves room for the reverb's on button.
void PaintNamePlate(Painter& pt, const skin::StripInfo& strip, std::string_view name,
                    const Palette& p) {
  // Right is exclusive here, as in every Fill below ({x, ..., x + 1, ...} is one column). The FX
  // plate stops at offset 82; every other plate ends 3 columns before its strip's right edge.
  const int right = name == "FX" ? 82 : strip.width - 3;
  const TRect plate{strip.firstColumn + 3, 24, strip.firstColumn + right, 37};
  pt.Fill(plate, p.plate);
  // Dark on the top left and light on the bottom right makes the plate look sunk into the panel.
  pt.Bevel(plate, p.panelLo, p.panelHi);
  pt.EngravedCentred(plate, std::string(name), p.engrave, p.engraveHi);
}

void PaintTitleBand(Painter& pt, const Palette& p) {
  // Spans the whole face width; PaintFace draws it near the end, so it covers the tops of the
  // strip panels and plates.
  const TRect band{0, 0, skin::kFaceWidth, skin::kTitleBandHeight};
  pt.VGradient(band, p.titleTop, p.titleBottom);
  pt.Fill({0, band.Bottom - 1, band.Right, band.Bottom}, p.panelLo);
  pt.Fill({0, 0, band.Right, 1}, p.panelHi);
  // A darker copy one pixel right and down, then the text itself, gives a drop shadow. Both calls
  // draw nothing without a font.
  pt.Text(9, 6, "VRX FADERON", Shade(p.titleBottom, -40));
  pt.Text(8, 5, "VRX FADERON", p.titleText);
}

void PaintRightEdge(Painter& pt, const Palette& p) {
  // x is the first column of the right edge. The edge is filled dark, then gets a light column on
  // its left and a darker column at the face's last column.
  const int x = skin::kFaceWidth - skin::kRightEdgeWidth;
  pt.Fill({x, 0, skin::kFaceWidth, skin::kSkinHeight}, p.panelLo);
  pt.Fill({x, 0, x + 1, skin::kSkinHeight}, p.panelHi);
  pt.Fill({skin::kFaceWidth - 1, 0, skin::kFaceWidth, skin::kSkinHeight}, Shade(p.panelLo, -30));
}

// The first column right of a fader that another fader's scale needs.
int ScaleLimit(const skin::ControlGeometry& fader) {
  // Starts two columns inside the strip's right edge. Each slider further right in the same strip
  // pulls the limit to 6 columns before its left edge. For example, firstColumn 100 and width 60
  // give 158; a slider whose Left is 130 lowers this to 124. The strict > skips the fader itself,
  // and sliders of any knob size count.
  const auto& strip = skin::Strips()[fader.strip];
  int limit = strip.firstColumn + strip.width - 2;
  for (const auto& other : skin::Controls())
    if (other.cls == ControlClass::GraphicSlider && other.strip == fader.strip &&
        other.DesignRect().Left > fader.DesignRect().Left)
      limit = std::min(limit, other.DesignRect().Left - 6);
  return limit;
}

// Tick marks left of a fader and a scale 10 (top) to 0 (bottom) right of
// it where there is room.
void PaintFaderScale(Painter& pt, const skin::ControlGeometry& c, const Palette& p) {
  const TRect r = c.DesignRect();
  const int limit = ScaleLimit(c);
  // top and bottom are the knob centre at the two ends of travel. Bottom is exclusive, hence the
  // -1.
  const int top = r.Top + c.knobSize / 2, bottom = r.Bottom - 1 - c.knobSize / 2;
  for (int i = 0; i <= 10; ++i) {
    // Integer steps from top (i = 0) to bottom (i = 10); for example, top 20 and bottom 120 put i
    // = 3 at y = 50.
    const int y = top + (bottom - top) * i / 10;
    // Ticks 0, 5 and 10 are 5 pixels long, the rest 3, and all end one column left of the fader.
    const int len = i % 5 == 0 ? 5 : 3;
    pt.Fill({r.Left - 1 - len, y, r.Left - 1, y + 1}, p.tick);
    // Labels go only on even ticks, reading 10, 8, 6, 4, 2, 0 from top to bottom.
    if (i % 2) continue;
    const std::string label = std::to_string(10 - i);
    const int x = r.Right + 2;
    // A label is drawn only if its right end stays at or before the limit from ScaleLimit. It
    // starts 5 rows above its tick.
    if (x + pt.TextWidth(label) <= limit) pt.Engraved(x, y - 5, label, p.tick, p.engraveHi);
  }
}

// The face around a knob: a recessed well (the knob's mask lets its rim show)
// and dots marking the travel from the lowest to the highest value.
void PaintKnobSurround(Painter& pt, const skin::ControlGeometry& c, const Palette& p) {
  // The +9.5 centre lies between pixels and matches kCentre in PaintKnob. The rim disc is drawn
  // first and the 1-pixel-smaller well over it, leaving a ring.
  const double cx = c.DesignPosition().X + 9.5, cy = c.DesignPosition().Y + 9.5;
  pt.Disc(cx, cy, 10.5, p.wellRim);
  pt.Disc(cx, cy, 9.5, p.well);
  // Angles are in degrees and y grows downward, so 130 degrees is lower left. The sweep ends at
  // 410.93, that is 50.93 degrees, lower right, so the dots run clockwise across the top. The 11
  // dots sit 28.093 degrees apart at radius 12.5, outside the 10.5 rim, and floor picks the pixel.
  constexpr double kStart = 130.0, kSweep = 280.93;
  for (int i = 0; i <= 10; ++i) {
    const double a = (kStart + kSweep * i / 10) * std::numbers::pi / 180;
    const int x = static_cast<int>(std::floor(cx + 12.5 * std::cos(a)));
    const int y = static_cast<int>(std::floor(cy + 12.5 * std::sin(a)));
    pt.Pixel(x, y, p.tick);
  }
}

// x counts from the strip's first column and y from the top of the face.
struct Caption {
  int strip;
  int x, y;
  std::string_view text;
};

// Engraved captions of the strips that are not repeated families.
constexpr Caption kCaptions[] = {
    {0, 16, 33, "EQUALIZER"}, {0, 157, 70, "4-B"},     {0, 157, 103, "2-B"},
    {0, 157, 136, "OFF"},     {0, 96, 146, "OUT 1"},   {0, 143, 146, "OUT 2"},
    {0, 8, 161, "RATE"},      {0, 36, 220, "CLIP"},    {0, 10, 244, "EXT CLOCK"},
    {0, 10, 276, "SYNC"},     {0, 10, 314, "STRIPS"},  {0, 104, 338, "PAN"},
    {0, 151, 338, "PAN"},     {0, 90, 388, "V-SPACE"}, {0, 145, 436, "ON"},
    {1, 8, 45, "MST"},        {1, 8, 95, "WAV"},       {1, 8, 145, "SYN"},
    {1, 8, 195, "CD"},        {1, 8, 245, "IN1"},      {1, 8, 295, "BEEP"},
    {1, 8, 327, "MON"},       {1, 8, 376, "REC"},      {1, 6, 426, "MIC"},
    {2, 22, 90, "SRC"},       {3, 8, 45, "ECHO"},      {3, 66, 45, "REV"},
    {3, 66, 82, "CHO"},       {3, 62, 436, "POST"},    {14, 5, 47, "REVERB"},
    {14, 8, 87, "TIME"},      {14, 58, 87, "FDBK"},    {14, 8, 125, "LEVEL"},
    {14, 58, 136, "POST"},    {14, 5, 182, "CHORUS"},  {14, 8, 241, "DELAY"},
    {14, 58, 241, "FDBK"},    {14, 8, 279, "DEPTH"},   {14, 58, 279, "RATE"},
    {14, 8, 318, "LEVEL"},    {14, 58, 327, "POST"},   {14, 5, 377, "ECHO"},
    {14, 8, 403, "DELAY"},    {14, 58, 403, "FDBK"},
};

// Turns the strip-relative x into a face column.
void PaintCaption(Painter& pt, const Caption& c, const Palette& p) {
  pt.Engraved(skin::StripFirstColumn(c.strip) + c.x, c.y, std::string(c.text), p.engrave,
              p.engraveHi);
}

// Under each effect's on button, and a rule above each effect but the first.
void PaintEffectSections(Painter& pt, const Palette& p) {
  // Each name must exist in the geometry, because the pointer is dereferenced directly. The ON box
  // is 12 rows tall, starts one row below the button and is 4 columns wider on each side.
  for (const char* name : {"btRevOn", "btChorOn", "btEchoOn"}) {
    const TRect r = skin::FindControl(name)->DesignRect();
    pt.EngravedCentred({r.Left - 4, r.Bottom + 1, r.Right + 4, r.Bottom + 13}, "ON", p.engrave,
                       p.engraveHi);
  }
  const auto& fx = skin::Strips()[skin::kStripFX];
  // At rows 170 and 365 a dark row over a light row makes a groove, 4 columns in from each side of
  // the FX strip.
  for (int y : {170, 365}) {
    pt.Fill({fx.firstColumn + 4, y, fx.firstColumn + fx.width - 4, y + 1}, p.panelLo);
    pt.Fill({fx.firstColumn + 4, y + 1, fx.firstColumn + fx.width - 4, y + 2}, p.panelHi);
  }
}

void PaintFamilyCaptions(Painter& pt, const Palette& p) {
  // Strips 4 up to, but not including, kStripFX share one layout. PITCH is added from strip 5 and
  // POST only up to strip 6.
  for (int strip = 4; strip < skin::kStripFX; ++strip) {
    for (const Caption& c : {Caption{strip, 8, 45, "REV"}, Caption{strip, 8, 82, "CHO"}})
      PaintCaption(pt, c, p);
    const int x0 = skin::StripFirstColumn(strip);
    const std::string pan = "PAN";
    pt.EngravedCentred({x0 + 10, 337, x0 + 46, 349}, pan, p.engrave, p.engraveHi);
    if (strip >= 5)
      pt.EngravedCentred({x0 + 4, 398, x0 + 55, 410}, "PITCH", p.engrave, p.engraveHi);
    if (strip <= 6) PaintCaption(pt, {strip, 3, 436, "POST"}, p);
  }
  // Strips 2 and 3 get their PAN caption under a named switch, centred on the switch's width.
  for (int strip : {2, 3}) {
    const auto* sw = skin::FindControl(strip == 2 ? "hswPanRecord" : "hswPanIN2");
    const TRect r = sw->DesignRect();
    pt.EngravedCentred({r.Left, r.Bottom + 1, r.Right, r.Bottom + 13}, "PAN", p.engrave,
                       p.engraveHi);
  }
}

// Strips with an empty foot get a second name plate there, as a scribble strip.
void PaintFootPlates(Painter& pt, const Palette& p) {
  // Runs from strip 2 up to, but not including, FX and skips strips 3 up to kStripVC1, so strip 2
  // and the strips from kStripVC1 on get a foot plate.
  for (int i = 2; i < skin::kStripFX; ++i) {
    if (i >= 3 && i < skin::kStripVC1) continue;
    const auto& s = skin::Strips()[i];
    const TRect plate{s.firstColumn + 6, 424, s.firstColumn + s.width - 6, 440};
    pt.Fill(plate, p.lcd);
    pt.Bevel(plate, p.lcdFrame, p.panelHi);
    // The strip's name, in LCD colours; without a font the plate is drawn empty.
    pt.TextCentred(plate, std::string(s.name), p.lcdText);
  }
}

void PaintFace(Painter& pt, const Palette& p) {
  // Every strip gets a grained panel. The master strip gets masterPanel and no name plate.
  for (int i = 0; i < skin::kStripCount; ++i) {
    const auto& s = skin::Strips()[i];
    PaintPanel(pt, {s.firstColumn, 0, s.firstColumn + s.width, skin::kSkinHeight},
               i == skin::kStripMaster ? p.masterPanel : p.panel, p);
    if (i != skin::kStripMaster) PaintNamePlate(pt, s, s.name, p);
  }
  // Fills from the FX strip's right end to the face edge; PaintRightEdge later covers its last
  // kRightEdgeWidth columns.
  PaintPanel(pt,
             {skin::Strips()[skin::kStripFX].firstColumn + skin::Strips()[skin::kStripFX].width, 0,
              skin::kFaceWidth, skin::kSkinHeight},
             p.panel, p);
  for (const auto& c : skin::Controls()) {
    // Only sliders with a knob taller than 12 get a scale; knobs get their well and dots.
    if (c.cls == ControlClass::GraphicSlider && c.knobSize > 12) PaintFaderScale(pt, c, p);
    if (c.cls == ControlClass::GraphicKnob) PaintKnobSurround(pt, c, p);
  }
  for (const Caption& c : kCaptions) PaintCaption(pt, c, p);
  PaintFamilyCaptions(pt, p);
  PaintEffectSections(pt, p);
  PaintFootPlates(pt, p);
  // Drawn last so the title band and the right edge cover anything painted before them.
  PaintTitleBand(pt, p);
  PaintRightEdge(pt, p);
}

// ---- Sprites -------------------------------------------------------------

void PaintLcd(Painter& pt, const TRect& r, const Palette& p) {
  // A dark top left and a lighter bottom right make the window look sunk.
  pt.Fill(r, p.lcd);
  pt.Bevel(r, p.lcdFrame, Shade(p.lcd, 12));
}

void PaintButtonFace(Painter& pt, const TRect& r, TColor face, bool pushed, const Palette& p) {
  // Released faces run from 14 lighter to 14 darker; pushed faces run from 14 darker to 6 lighter,
  // and the bevel colours swap as well.
  pt.VGradient(r, pushed ? Shade(face, -14) : Shade(face, 14),
               pushed ? Shade(face, 6) : Shade(face, -14));
  pt.Bevel(r, pushed ? p.buttonLo : p.buttonHi, pushed ? p.buttonHi : p.buttonLo);
}

// A moving part drawn for the two-step sprite rule: the image black where the
// background shows through, the mask black under the part and white elsewhere.
template <typename Inside>
void PaintMaskedPart(Painter& pt, const TRect& image, const TRect& mask, Inside inside,
                     TColor light, TColor dark) {
  // The image starts all black, so only pixels inside the part get colour. The mask is read over
  // the image's width and height, so it must be at least as large as the image.
  pt.Fill(image, kBlack);
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const bool in = inside(x, y);
      pt.Pixel(mask.Left + x, mask.Top + y, in ? kBlack : kWhite);
      // Each row blends from light to dark by y / height: row 0 is pure light and the last row is
      // (h - 1) / h of the way to dark.
      if (in) pt.Pixel(image.Left + x, image.Top + y, Mix(light, dark, double(y) / image.Height()));
    }
}

// Drops just the four corner pixels of a w by h box. With w == 1, every pixel of the top and
// bottom rows is dropped.
bool RoundedRect(int x, int y, int w, int h) {
  const bool cornerX = x == 0 || x == w - 1, cornerY = y == 0 || y == h - 1;
  return !(cornerX && cornerY);
}

void PaintFader(Painter& pt, const SpriteSheet& s, const Palette& p) {
  const TRect track = PartRect(s, PartKind::Background);
  const TRect knob = PartRect(s, PartKind::Knob);
  const TRect mask = PartRect(s, PartKind::Mask);
  const int w = s.width, h = s.height, k = s.knobSize;
  pt.Fill(track, p.panel);
  const int cx = track.Left + w / 2;
  // Wide faders get a 4-pixel slot and narrow ones a 3-pixel slot. For 4, the slot spans cx - 2 up
  // to cx + 2.
  const int slotW = w >= 20 ? 4 : 3;
  // The slot reaches 3 rows past the knob centre at each end of travel.
  const TRect slot{cx - slotW / 2, track.Top + k / 2 - 3, cx - slotW / 2 + slotW,
                   track.Bottom - k / 2 + 3};
  pt.Fill(slot, p.slot);
  pt.Bevel(slot, Shade(p.slot, -20), p.panelHi);
  if (w >= 20) {
    for (int i = 0; i <= 12; ++i) {
      // 13 ticks from the top knob centre to the bottom one. For example, h = 100 and k = 16 put i
      // = 6 at row 8 + 84 * 6 / 12 = 50. Every third tick is 6 pixels long.
      const int y = track.Top + k / 2 + (h - k) * i / 12;
      const int len = i % 3 == 0 ? 6 : 3;
      pt.Fill({cx - 5 - len, y, cx - 5, y + 1}, p.tick);
      pt.Fill({cx + 5, y, cx + 5 + len, y + 1}, p.tick);
    }
  }
  // The fader cap is the full sheet width wide and k tall, with its corners cut.
  const auto inside = [w, k](int x, int y) { return RoundedRect(x, y, w, k); };
  PaintMaskedPart(pt, knob, mask, inside, p.capLight, p.capDark);
  // Grip lines and the lit centre line of the cap.
  for (int y = 1; y < k - 1; ++y) {
    // Grooves fall on rows 1, 4, 7 and so on, only on wide caps, and never on the centre row,
    // which gets the lit line.
    const bool groove = w >= 20 && (y % 3 == 1) && y != k / 2;
    if (groove)
      pt.Fill({knob.Left + 2, knob.Top + y, knob.Right - 2, knob.Top + y + 1},
              Shade(p.capDark, -25));
  }
  // These lines stay one column in from each side, so the cut corners stay black.
  pt.Fill({knob.Left + 1, knob.Top + k / 2, knob.Right - 1, knob.Top + k / 2 + 1}, p.capLine);
  pt.Fill({knob.Left + 1, knob.Top, knob.Right - 1, knob.Top + 1}, Shade(p.capLight, 30));
  pt.Fill({knob.Left + 1, knob.Bottom - 1, knob.Right - 1, knob.Bottom}, Shade(p.capDark, -30));
}

void PaintSwitch(Painter& pt, const SpriteSheet& s, const Palette& p) {
  const TRect track = PartRect(s, PartKind::Background);
  const TRect knob = PartRect(s, PartKind::Knob);
  const TRect mask = PartRect(s, PartKind::Mask);
  const int w = s.width, h = s.height, k = s.knobSize;
  pt.Fill(track, p.panel);
  const int cy = track.Top + h / 2;
  const TRect slot{track.Left + k / 2 - 3, cy - 1, track.Right - k / 2 + 3, cy + 1};
  pt.Fill(slot, p.slot);
  pt.Bevel(slot, Shade(p.slot, -20), p.panelHi);
  // front() needs at least one user. Names starting with hswFX, and hswVSpace24, get marks at the
  // two ends only; all others also get a middle mark.
  const bool twoWay = s.users.front().starts_with("hswFX") || s.users.front() == "hswVSpace24";
  const int travel = w - k;
  const std::vector<int> marks =
      twoWay ? std::vector<int>{0, travel} : std::vector<int>{0, travel / 2, travel};
  for (int m : marks) {
    // Each mark sits under the knob centre at that stop. For example, w = 40 and k = 12 give
    // travel 28 and marks at 6, 20 and 34.
    const int x = track.Left + k / 2 + m;
    pt.Fill({x, track.Top, x + 1, track.Top + 2}, p.tick);
    pt.Fill({x, track.Bottom - 2, x + 1, track.Bottom}, p.tick);
  }
  // The switch knob is k wide and the full height tall, with a 2-pixel lit line down its centre.
  const auto inside = [k, h](int x, int y) { return RoundedRect(x, y, k, h); };
  PaintMaskedPart(pt, knob, mask, inside, p.capLight, p.capDark);
  pt.Fill({knob.Left + k / 2 - 1, knob.Top + 1, knob.Left + k / 2 + 1, knob.Bottom - 1}, p.capLine);
}

void PaintKnob(Painter& pt, const SpriteSheet& s, const Palette& p) {
  const TRect image = PartRect(s, PartKind::Knob);
  const TRect mask = PartRect(s, PartKind::Mask);
  // 9.5 is the centre of a 20-pixel box.
  constexpr double kCentre = 9.5, kRadius = 8.6;
  pt.Fill(image, kBlack);
  // The rim disc comes first, then a body 1.6 smaller over it, then a small highlight up and to
  // the left.
  pt.ShadedDisc(image.Left + kCentre, image.Top + kCentre, kRadius, p.knobRim,
                Shade(p.knobRim, -60));
  pt.ShadedDisc(image.Left + kCentre, image.Top + kCentre, kRadius - 1.6, p.knobLight, p.knobDark);
  pt.Disc(image.Left + kCentre - 2.5, image.Top + kCentre - 2.5, 1.2, Shade(p.knobLight, 40));
  for (int y = 0; y < mask.Height(); ++y)
    for (int x = 0; x < mask.Width(); ++x) {
      // Tests pixel centres against the outer radius, the same rule Disc uses, so the mask covers
      // the pixels of the rim disc.
      const bool in = std::hypot(x + 0.5 - kCentre, y + 0.5 - kCentre) <= kRadius;
      pt.Pixel(mask.Left + x, mask.Top + y, in ? kBlack : kWhite);
    }
}

void PaintEqualizer(Painter& pt, const SpriteSheet& s, const Palette& p) {
  // Frame 0 is a plain LCD with a grid. Frame 1 fills the plot with eqFill and lightens the grid
  // and centre line against it.
  for (int frame = 0; frame < 2; ++frame) {
    const TRect r = PartRect(s, PartKind::Frame, frame);
    PaintLcd(pt, r, p);
    // The plot lies between the separator rows drawn at 10 and 69.
    const TRect plot{r.Left + 1, r.Top + 11, r.Right - 1, r.Top + 69};
    if (frame == 1) pt.Fill(plot, p.eqFill);
    const TColor grid = frame == 1 ? Shade(p.eqFill, 40) : p.lcdGrid;
    // Dotted rows (every second pixel) at 16, 28, 52 and 64; row 40 gets a solid centre line
    // below.
    for (int gy : {16, 28, 52, 64})
      for (int x = plot.Left; x < plot.Right; x += 2) pt.Pixel(x, r.Top + gy, grid);
    // Dotted columns every 33 pixels, starting at 17.
    for (int gx = 17; gx < s.width - 1; gx += 33)
      for (int y = plot.Top; y < plot.Bottom; y += 2) pt.Pixel(r.Left + gx, y, grid);
    pt.Fill({plot.Left, r.Top + 40, plot.Right, r.Top + 41},
            frame == 1 ? Shade(p.eqFill, 60) : p.lcdDim);
    pt.Fill({r.Left + 1, r.Top + 10, r.Right - 1, r.Top + 11}, p.lcdFrame);
    pt.Fill({r.Left + 1, r.Top + 69, r.Right - 1, r.Top + 70}, p.lcdFrame);
  }
}

void PaintPanMeter(Painter& pt, const SpriteSheet& s, const Palette& p) {
  const TRect bg = PartRect(s, PartKind::Background);
  const TRect bar = PartRect(s, PartKind::Indicator);
  PaintLcd(pt, bg, p);
  pt.Fill(bar, p.lcd);
  // Lamps go on even columns; column 16 is skipped for the centre marker. toEnd is 1.0 at x = 0,
  // 1/15 at x = 14, 0 at x = 18 and 0.8 at x = 30, so the colour moves from lampOn near the centre
  // to soloOn at the ends.
  for (int x = 0; x < s.width; x += 2) {
    if (x == 16) continue;
    const double toEnd = x < 16 ? (15 - x) / 15.0 : (x - 18) / 15.0;
    const TColor lit = Mix(p.lampOn, p.soloOn, toEnd);
    pt.Fill({bg.Left + x, bg.Top + 10, bg.Left + x + 1, bg.Top + 14}, p.lcdDim);
    pt.Fill({bar.Left + x, bar.Top + 2, bar.Left + x + 1, bar.Top + 6}, lit);
  }
  // The centre marker is 2 columns wide and one row taller at each end than the lamps.
  pt.Fill({bg.Left + 16, bg.Top + 9, bg.Left + 18, bg.Top + 15}, p.lcdGrid);
  pt.Fill({bar.Left + 16, bar.Top + 1, bar.Left + 18, bar.Top + 7}, p.lcdGrid);
}

void PaintQuadPad(Painter& pt, const SpriteSheet& s, const Palette& p) {
  const TRect r = PartRect(s, PartKind::Background);
  PaintLcd(pt, r, p);
  // A 43-pixel square field at offset (3, 16). Three dotted lines each way at offsets 11, 21 and
  // 31 split it into quarters, dotted every third pixel.
  const TRect field{r.Left + 3, r.Top + 16, r.Left + 46, r.Top + 59};
  pt.Outline(field, p.lcdGrid);
  for (int i = 1; i < 4; ++i) {
    for (int y = field.Top + 2; y < field.Bottom - 1; y += 3)
      pt.Pixel(field.Left + 1 + i * 10, y, p.lcdDim);
    for (int x = field.Left + 2; x < field.Right - 1; x += 3)
      pt.Pixel(x, field.Top + 1 + i * 10, p.lcdDim);
  }
}

void PaintLabel(Painter& pt, const SpriteSheet& s, const Palette& p) {
  PaintLcd(pt, PartRect(s, PartKind::Background), p);
}

void PaintDropDown(Painter& pt, const SpriteSheet& s, const Palette& p) {
  for (int frame = 0; frame < 2; ++frame) {
    const TRect r = PartRect(s, PartKind::Frame, frame);
    // The last 13 columns are the arrow button and the rest is the LCD box.
    const TRect box{r.Left, r.Top, r.Right - 13, r.Bottom};
    const TRect arrow{r.Right - 13, r.Top, r.Right, r.Bottom};
    PaintLcd(pt, box, p);
    PaintButtonFace(pt, arrow, p.button, frame == 1, p);
    const int cx = arrow.Left + 6 + frame, cy = arrow.Top + 5 + frame;
    for (int i = 0; i < 4; ++i) {
      // Frame 0 starts with its widest row (7 pixels) and narrows downward, pointing down; frame 1
      // points up and is shifted one pixel right and down.
      const int y = frame == 0 ? cy + i : cy + 3 - i;
      pt.Fill({cx - 3 + i, y, cx + 4 - i, y + 1}, p.buttonText);
    }
  }
}

void PaintTextButton(Painter& pt, const SpriteSheet& s, const Palette& p) {
  for (int frame = 0; frame < 2; ++frame)
    PaintButtonFace(pt, PartRect(s, PartKind::Frame, frame), frame ? p.buttonPushed : p.button,
                    frame == 1, p);
}

// Lamp buttons with two frames (off, on): MUTE, SOLO, AUTO, codec lamps.
void PaintLampButton(Painter& pt, const SpriteSheet& s, const Palette& p) {
  // front() needs at least one user. Its name picks the colour: solo names get soloOn, btAutoSync
  // names get lampOn, all others muteOn. MUTE is written only on sheets taller than 11.
  const std::string& user = s.users.front();
  const bool solo = StartsWith(user, "btSolo");
  const TColor lit = solo ? p.soloOn : StartsWith(user, "btAutoSync") ? p.lampOn : p.muteOn;
  const std::string text = solo                                          ? "SOLO"
                           : StartsWith(user, "btMute") && s.height > 11 ? "MUTE"
                           : user == "btAutoSync"                        ? "AUTO"
                           : user == "btCodecMicBoost"                   ? "+20"
                                                                         : "";
  for (int frame = 0; frame < 2; ++frame) {
    const TRect r = PartRect(s, PartKind::Frame, frame);
    // Short sheets with no text become square lamps. The off frame is the lit colour mixed 70%
    // toward black.
    if (s.height <= 11 && text.empty()) {  // a square lamp
      pt.Fill(r, p.panel);
      pt.Fill(Inset(r, 1), frame ? lit : Mix(lit, kBlack, 0.7));
      pt.Bevel(Inset(r, 1), p.buttonLo, p.buttonHi);
      // A 2 by 2 glint at (3, 3), on the on frame only.
      if (frame) pt.Fill({r.Left + 3, r.Top + 3, r.Left + 5, r.Top + 5}, Shade(lit, 90));
      continue;
    }
    // The on face is mixed 75% toward the lit colour. Its text moves one pixel right and down,
    // with its ink brightened and mixed 30% toward white.
    PaintButtonFace(pt, r, frame ? Mix(p.button, lit, 0.75) : p.button, frame == 1, p);
    const TColor ink = frame ? Shade(lit, 100) : p.buttonText;
    pt.TextCentred(Offset(r, frame, frame), text, frame ? Mix(ink, kWhite, 0.3) : ink);
  }
}

// Q buttons: four frames, off, on, off held, on held.
void PaintQButton(Painter& pt, const SpriteSheet& s, const Palette& p) {
  for (int frame = 0; frame < 4; ++frame) {
    const TRect r = PartRect(s, PartKind::Frame, frame);
    // Bit 0 of the frame index means on; frames 2 and 3 are held.
    const bool on = frame % 2 == 1, held = frame >= 2;
    pt.Fill(r, p.panel);
    // Square sheets are round buttons. For example, width 16 gives centre 8 (8.5 when held), an
    // outer ring of radius 7.5, a face of radius 6 and a lamp of radius 3.2.
    if (s.width == s.height) {  // round lamp button
      const double c = s.width / 2.0 + (held ? 0.5 : 0);
      pt.ShadedDisc(r.Left + c, r.Top + c, s.width / 2.0 - 0.5, held ? p.buttonLo : p.buttonHi,
                    p.buttonLo);
      pt.ShadedDisc(r.Left + c, r.Top + c, s.width / 2.0 - 2, Shade(p.button, 10),
                    Shade(p.button, -20));
      pt.Disc(r.Left + c, r.Top + c, 3.2, on ? p.lampOn : p.lampOff);
      // int(c) truncates, so a held centre of 8.5 puts the glint at 7.
      if (on) pt.Pixel(r.Left + int(c) - 1, r.Top + int(c) - 1, Shade(p.lampOn, 80));
    } else {  // flat button with a lamp stripe
      PaintButtonFace(pt, r, p.button, held, p);
      const int d = held ? 1 : 0;
      // A 3-row stripe, 5 columns in from each side, that moves one pixel right and down when
      // held.
      pt.Fill({r.Left + 5 + d, r.Top + 6 + d, r.Right - 5 + d, r.Top + 9 + d},
              on ? p.lampOn : p.lampOff);
    }
  }
}

void PaintTitleButton(Painter& pt, const SpriteSheet& s, const Palette& p) {
  // The first user's name picks the glyph: btClose gets two 7-pixel diagonals, btMinimize a 7 by 2
  // bar below the centre, and any other name MENU. The pushed frame is shifted one pixel.
  const std::string& user = s.users.front();
  for (int frame = 0; frame < 2; ++frame) {
    const TRect r = PartRect(s, PartKind::Frame, frame);
    PaintButtonFace(pt, r, p.button, frame == 1, p);
    const int d = frame;
    const int cx = r.Left + s.width / 2 + d, cy = r.Top + s.height / 2 + d;
    if (user == "btClose") {
      pt.Line(cx - 3, cy - 3, cx + 3, cy + 3, p.buttonText);
      pt.Line(cx - 3, cy + 3, cx + 3, cy - 3, p.buttonText);
    } else if (user == "btMinimize") {
      pt.Fill({cx - 3, cy + 2, cx + 4, cy + 4}, p.buttonText);
    } else {
      pt.TextCentred(Offset(r, d, d), "MENU", p.buttonText);
    }
  }
}

void PaintSheet(Painter& pt, const SpriteSheet& s, const Palette& p) {
  // Label and Gauge sheets get no art.
  switch (s.cls) {
    case ControlClass::GraphicEQ:
      return PaintEqualizer(pt, s, p);
    case ControlClass::GraphicSlider:
      return PaintFader(pt, s, p);
    case ControlClass::GraphicSwitch:
      return PaintSwitch(pt, s, p);
    case ControlClass::GraphicVRXButton:
      return PaintLampButton(pt, s, p);
    case ControlClass::GraphicPanMeter:
      return PaintPanMeter(pt, s, p);
    case ControlClass::GraphicKnob:
      return PaintKnob(pt, s, p);
    case ControlClass::GraphicTextButton:
      return PaintTextButton(pt, s, p);
    case ControlClass::GraphicQButton:
      return PaintQButton(pt, s, p);
    case ControlClass::GraphicP2Button:
      return PaintTitleButton(pt, s, p);
    case ControlClass::GraphicLabel:
      return PaintLabel(pt, s, p);
    case ControlClass::GraphicCBW:
      return PaintDropDown(pt, s, p);
    case ControlClass::GraphicQuadPad:
      return PaintQuadPad(pt, s, p);
    case ControlClass::Label:
    case ControlClass::Gauge:
      return;
  }
}

void PaintSprites(Painter& pt, const Palette& p) {
  // The whole sprite area is filled first so gaps between sheets have a known colour. The probes
  // come last so no sheet art covers them.
  pt.Fill({skin::kFaceWidth, 0, skin::kSkinWidth, skin::kSkinHeight}, p.spriteFill);
  for (const SpriteSheet& s : skin::SpriteSheets()) PaintSheet(pt, s, p);
  for (const auto& probe : skin::ColourProbes())
    pt.Pixel(probe.pixel.X, probe.pixel.Y, ProbeColour(p, probe.target));
}

Palette MakeDefault() {
  Palette p{};
  // main saves this skin under this name in OUTDIR.
  p.fileName = "Default.bmp";
  p.panel = RGB(58, 62, 68);
  p.masterPanel = RGB(48, 52, 58);
  p.panelHi = RGB(92, 97, 104);
  p.panelLo = RGB(26, 28, 32);
  p.titleTop = RGB(34, 36, 40);
  p.titleBottom = RGB(20, 21, 24);
  p.titleText = RGB(136, 254, 255);
  p.engrave = RGB(196, 202, 210);
  p.engraveHi = RGB(24, 26, 30);
  p.plate = RGB(40, 43, 48);
  p.tick = RGB(150, 156, 164);
  p.well = RGB(30, 32, 36);
  p.wellRim = RGB(84, 88, 96);
  p.lcd = RGB(14, 38, 44);
  p.lcdFrame = RGB(6, 16, 20);
  p.lcdText = RGB(136, 254, 255);
  p.lcdGrid = RGB(38, 92, 100);
  p.lcdDim = RGB(28, 66, 72);
  p.eqFill = RGB(24, 96, 112);
  p.curve = RGB(200, 255, 255);
  p.button = RGB(70, 74, 82);
  p.buttonHi = RGB(120, 126, 134);
  p.buttonLo = RGB(22, 24, 28);
  p.buttonText = RGB(210, 214, 220);
  p.buttonPushed = RGB(30, 84, 96);
  p.muteOn = RGB(255, 64, 48);
  p.soloOn = RGB(255, 186, 40);
  p.lampOn = RGB(90, 255, 120);
  p.lampOff = RGB(30, 60, 36);
  p.knobLight = RGB(120, 124, 132);
  p.knobDark = RGB(28, 30, 34);
  p.knobRim = RGB(170, 174, 180);
  p.capLight = RGB(210, 214, 220);
  p.capDark = RGB(100, 104, 112);
  p.capLine = RGB(255, 255, 255);
  p.slot = RGB(10, 11, 13);
  p.listBack = RGB(14, 38, 44);
  p.listHighlight = RGB(36, 110, 124);
  p.textPushed = RGB(136, 254, 255);
  p.textReleased = RGB(200, 204, 210);
  p.labelInactive = RGB(10, 26, 30);
  p.quadLines = RGB(255, 186, 40);
  p.knobIndicator = RGB(255, 255, 255);
  p.captionText = RGB(196, 202, 210);
  p.labelSelected = RGB(136, 254, 255);
  p.labelNormal = RGB(150, 156, 164);
  p.labelUnavailable = RGB(88, 92, 98);
  p.spriteFill = RGB(32, 32, 32);
  return p;
}

Palette MakeLight() {
  Palette p{};
  p.fileName = "Light.bmp";
  p.panel = RGB(222, 218, 208);
  p.masterPanel = RGB(206, 202, 192);
  p.panelHi = RGB(250, 248, 242);
  p.panelLo = RGB(150, 146, 138);
  p.titleTop = RGB(176, 44, 36);
  p.titleBottom = RGB(128, 24, 20);
  p.titleText = RGB(255, 244, 226);
  p.engrave = RGB(52, 50, 48);
  p.engraveHi = RGB(255, 255, 252);
  p.plate = RGB(236, 233, 226);
  p.tick = RGB(70, 68, 64);
  p.well = RGB(188, 184, 176);
  p.wellRim = RGB(140, 136, 128);
  p.lcd = RGB(176, 196, 150);
  p.lcdFrame = RGB(110, 120, 96);
  p.lcdText = RGB(24, 34, 20);
  p.lcdGrid = RGB(130, 150, 110);
  p.lcdDim = RGB(150, 170, 128);
  p.eqFill = RGB(232, 150, 60);
  p.curve = RGB(120, 30, 10);
  p.button = RGB(240, 238, 232);
  p.buttonHi = RGB(255, 255, 255);
  p.buttonLo = RGB(120, 116, 108);
  p.buttonText = RGB(40, 40, 44);
  p.buttonPushed = RGB(250, 196, 120);
  p.muteOn = RGB(220, 30, 24);
  p.soloOn = RGB(240, 150, 0);
  p.lampOn = RGB(40, 170, 255);
  p.lampOff = RGB(150, 160, 170);
  p.knobLight = RGB(90, 90, 96);
  p.knobDark = RGB(12, 12, 14);
  p.knobRim = RGB(230, 230, 234);
  p.capLight = RGB(60, 60, 66);
  p.capDark = RGB(16, 16, 18);
  p.capLine = RGB(255, 120, 40);
  p.slot = RGB(60, 58, 54);
  p.listBack = RGB(196, 214, 170);
  p.listHighlight = RGB(240, 170, 90);
  p.textPushed = RGB(120, 20, 10);
  p.textReleased = RGB(40, 40, 44);
  p.labelInactive = RGB(150, 166, 128);
  p.quadLines = RGB(176, 44, 36);
  p.knobIndicator = RGB(255, 140, 40);
  p.captionText = RGB(52, 50, 48);
  p.labelSelected = RGB(200, 30, 20);
  p.labelNormal = RGB(52, 50, 48);
  p.labelUnavailable = RGB(170, 166, 158);
  p.spriteFill = RGB(200, 200, 200);
  return p;
}

}  // namespace

// Built on the first call; the reference stays valid for the rest of the run.
const Palette& DefaultPalette() {
  static const Palette p = MakeDefault();
  return p;
}

const Palette& LightPalette() {
  static const Palette p = MakeLight();
  return p;
}

// Several probes share lcdText. The return after the switch gives panel for any value not listed.
TColor ProbeColour(const Palette& p, ProbeTarget target) {
  switch (target) {
    case ProbeTarget::EqualizerText:
      return p.lcdText;
    case ProbeTarget::EqualizerCurve:
      return p.curve;
    case ProbeTarget::DropDownListBackground:
      return p.listBack;
    case ProbeTarget::DropDownHighlight:
      return p.listHighlight;
    case ProbeTarget::DropDownText:
      return p.lcdText;
    case ProbeTarget::TextButtonPushedText:
      return p.textPushed;
    case ProbeTarget::TextButtonReleasedText:
      return p.textReleased;
    case ProbeTarget::QuadPadText:
      return p.lcdText;
    case ProbeTarget::QuadPadLines:
      return p.quadLines;
    case ProbeTarget::KnobIndicator:
      return p.knobIndicator;
    case ProbeTarget::LabelText:
      return p.lcdText;
    case ProbeTarget::LabelInactiveFill:
      return p.labelInactive;
    case ProbeTarget::PanMeterText:
      return p.lcdText;
    case ProbeTarget::WindowBackground:
      return p.panel;
    case ProbeTarget::MidiRoutingFont:
    case ProbeTarget::IntExtFont:
      return p.captionText;
    case ProbeTarget::LoadMeterBackground:
      return p.lcd;
    case ProbeTarget::LoadMeterForeground:
      return p.lampOn;
    case ProbeTarget::SelectedLabelColour:
      return p.labelSelected;
    case ProbeTarget::NormalLabelColour:
      return p.labelNormal;
    case ProbeTarget::UnavailableLabelColour:
      return p.labelUnavailable;
  }
  return p.panel;
}

void PaintSkin(gdi::TBitmap& picture, const Palette& p, bool withText) {
  // The size must be set before painting so the canvas covers the whole skin. The Painter keeps
  // references to picture, which outlives it here.
  picture.SetSize(skin::kSkinWidth, skin::kSkinHeight);
  Painter pt(picture, withText);
  PaintFace(pt, p);
  PaintSprites(pt, p);
}

}  // namespace skinart
