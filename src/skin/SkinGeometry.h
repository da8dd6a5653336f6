// The geometry of a skin: where the face, the sprites and the work area lie,
// the strips, where every control of the main window sits and composes its
// image, the class sprite origins, the colour probe pixels, the drop-down
// entries and the captions of the plain labels. Every skin shares these
// numbers; artists paint against them, CutSkin places the controls from them
// and the skin tool checks bitmaps against them. Pure data: no controls here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/Rect.h"

namespace skin {

using gdi::TPoint;
using gdi::TRect;

// The smallest picture that holds the face, every sprite and every probe.
constexpr int kSkinWidth = 1279;
constexpr int kSkinHeight = 460;
// Rows the program appends below the loaded picture for controls that
// compose out of sight (the work area).
constexpr int kWorkRows = 80;
// Width of the face with every strip shown (the window's widest).
constexpr int kFaceWidth = 1128;
constexpr int kTitleBandHeight = 22;
constexpr int kRightEdgeWidth = 4;

enum class Region { Face, SpriteArea, WorkArea };

struct SkinRegion {
  Region region;
  std::string_view name;
  TRect rect;  // Right and Bottom exclusive
};

inline constexpr std::array<SkinRegion, 3> kRegions = {{
    {Region::Face, "face", {0, 0, 1128, 460}},
    {Region::SpriteArea, "sprite area", {1129, 0, 1279, 458}},
    {Region::WorkArea, "work area", {0, 460, 1128, 540}},
}};
const SkinRegion& RegionOf(Region region);

// ---- Strips ------------------------------------------------------------

constexpr int kStripCount = 15;
constexpr int kVcCount = 7;

// Strips by index, in face order; the voice channels' strips follow VC1.
enum Strip : int {
  kStripMaster = 0,
  kStripCodec = 1,
  kStripRec = 2,
  kStripIN2 = 3,
  kStripMidi = 4,
  kStripMod = 5,
  kStripWave = 6,
  kStripVC1 = 7,
  kStripFX = kStripVC1 + kVcCount,
};
static_assert(kStripFX + 1 == kStripCount);

// Width in pixels of each strip in the skin, in face order.
inline constexpr std::array<std::uint8_t, kStripCount> DefaultStripWidths = {
    195, 60, 58, 116, 58, 58, 58, 58, 58, 58, 58, 58, 58, 58, 117};

struct StripInfo {
  std::string_view name;
  int firstColumn;  // in the skin
  int width;
};
std::span<const StripInfo, kStripCount> Strips();
int StripFirstColumn(int strip);

// ---- Control classes and their sprites ---------------------------------

// Skinned classes first, in the order CutSkin hands out their sprite
// origins; the two toolkit classes drawn over the face come last.
enum class ControlClass : std::uint8_t {
  GraphicEQ,
  GraphicSlider,
  GraphicSwitch,
  GraphicVRXButton,
  GraphicPanMeter,
  GraphicKnob,
  GraphicTextButton,
  GraphicQButton,
  GraphicP2Button,
  GraphicLabel,
  GraphicCBW,
  GraphicQuadPad,
  Label,
  Gauge,
};
constexpr int kSkinnedClassCount = 12;

std::string_view ClassName(ControlClass cls);  // "TGraphicEQ_RQ", "TLabel", ...
bool IsSkinned(ControlClass cls);

struct ClassSprite {
  ControlClass cls;
  TPoint origin;
};
// The twelve skinned classes in CutSkin order.
std::span<const ClassSprite, kSkinnedClassCount> ClassSprites();
TPoint ClassSpriteOrigin(ControlClass cls);

// The knob's mask always starts this many columns right of its picture.
constexpr int kKnobMaskOffset = 19;
// Height of the pan meter's indicator row below its background.
constexpr int kPanMeterIndicatorRows = 8;
// Frames one below the other, by class (1 for single-picture classes).
int FrameCount(ControlClass cls);

// The rectangle of sprite pixels a control of this class and size reads,
// relative to its sprite origin. knobSize is the slider's knob height or the
// switch's knob width; other classes ignore it.
TRect SpriteBlockSize(ControlClass cls, int width, int height, int knobSize);

// ---- Controls ----------------------------------------------------------

enum class ComposedIn { Face, WorkArea, Nowhere };

struct ControlGeometry {
  std::string name;
  ControlClass cls;
  int strip;      // 0..14
  bool titleBar;  // moved with the console width, not part of a strip's area
  int x;          // column in the strip (in the face for the master section)
  int y;
  int width;
  int height;
  int knobSize;                     // slider KnobHeight, switch KnobWidth, else 0
  std::optional<TPoint> ownSprite;  // none: the class origin applies
  std::optional<TPoint> workPoint;  // none: composes at its design position

  TPoint DesignPosition() const;  // in the full face
  TRect DesignRect() const;
  ComposedIn Composed() const;
  TPoint BackOrigin() const;  // where CutSkin places it (design position or work point)
  TRect BackRect() const;
  TPoint SpriteOrigin() const;
  TRect SpriteBlock() const;  // in the skin; empty for unskinned controls
};

// Every control of the main window, strip by strip in face order.
std::span<const ControlGeometry> Controls();
// nullptr when no control has that name.
const ControlGeometry* FindControl(std::string_view name);

// ---- Sprite sheets ------------------------------------------------------

// The pieces of a sprite block, as the kit reads them.
enum class PartKind { Background, Frame, Knob, Mask, Indicator };

struct SpritePart {
  PartKind kind;
  int frame;   // frame number for PartKind::Frame, else 0
  TRect rect;  // in the skin
};

// One sprite block of the skin: a class origin or an own origin, with the
// size of the widest control that reads it and the names of its readers.
struct SpriteSheet {
  ControlClass cls;
  TPoint origin;
  int width;
  int height;
  int knobSize;
  std::vector<std::string> users;

  TRect Block() const;
  std::vector<SpritePart> Parts() const;
};
// Class origins first (in placement order), then own origins in table order.
std::span<const SpriteSheet> SpriteSheets();

// ---- Colour probes -----------------------------------------------------

enum class ProbeTarget : std::uint8_t {
  EqualizerText,
  EqualizerCurve,
  DropDownListBackground,
  DropDownHighlight,
  DropDownText,
  TextButtonPushedText,
  TextButtonReleasedText,
  QuadPadText,
  QuadPadLines,
  KnobIndicator,
  LabelText,
  LabelInactiveFill,
  PanMeterText,
  WindowBackground,
  MidiRoutingFont,
  LoadMeterBackground,
  LoadMeterForeground,
  IntExtFont,
  SelectedLabelColour,
  NormalLabelColour,
  UnavailableLabelColour,
};

struct ColourProbe {
  TPoint pixel;
  ProbeTarget target;
  std::string_view what;
};
constexpr int kProbeCount = 21;
// In the order ProbeSkinColours reads them.
std::span<const ColourProbe, kProbeCount> ColourProbes();

// ---- Drop-down lists, label captions, gauge ----------------------------

struct DropDownList {
  std::string_view control;
  std::span<const std::string_view> entries;
  std::optional<int> activeItem;  // none: left where the additions put it
};
// In the order CutSkin fills them.
std::span<const DropDownList, 4> DropDownLists();

struct LabelCaption {
  std::string_view control;
  std::string_view caption;
};
std::span<const LabelCaption> LabelCaptions();

inline constexpr std::string_view kLoadGauge = "mtrLoadMeter";

}  // namespace skin
