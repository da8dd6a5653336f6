/*
 * Holds the console's fixed layout as tables and derives from them where each control is drawn and
 * where its pictures lie in the skin. Strips run left to right, each starting at the summed widths
 * of those before it. Per-strip rows give each control's class, strip-relative position, size,
 * knob size, and an optional own sprite and work point; MOD, Wave and the voice channels share one
 * template. Controls() flattens the rows once into a cached list. SpriteSheets() groups skinned
 * controls by sprite origin into sheets sized to their largest user, and Parts() splits each sheet
 * into background, knob, mask, indicator or frame rectangles.
 */
#include "skin/SkinGeometry.h"

#include <algorithm>
#include <stdexcept>

#include "cardmodel/ParamNames.h"

namespace skin {

namespace {

using C = ControlClass;

// The order fixes each strip's index: Master 0, Codec 1, Rec 2, IN2 3, MIDI 4, MOD 5, Wave 6, then
// VC1 to VC7, with FX last. The literal strip numbers in BuildControls, kModStrip and kWaveStrip
// depend on this order.
constexpr std::array<std::string_view, kStripCount> kStripNames = {
    "Master", "Codec", "Rec", "IN2", "MIDI", "MOD", "Wave", "VC1",
    "VC2",    "VC3",   "VC4", "VC5", "VC6",  "VC7", "FX"};

// Evaluated at compile time. Each first column is the running sum of the widths before it, so
// strip 0 starts at 0 and strip 2 starts at DefaultStripWidths[0] + DefaultStripWidths[1].
constexpr std::array<StripInfo, kStripCount> MakeStrips() {
  std::array<StripInfo, kStripCount> strips{};
  int column = 0;
  for (int i = 0; i < kStripCount; ++i) {
    strips[i] = {kStripNames[i], column, DefaultStripWidths[i]};
    column += DefaultStripWidths[i];
  }
  return strips;
}
constexpr std::array<StripInfo, kStripCount> kStrips = MakeStrips();

struct ClassInfo {
  std::string_view name;
  int frames;
};
// ClassName and FrameCount index this table by the numeric value of ControlClass, so the entries
// must stay in enumerator order. The two unskinned classes come last, each with 0 frames.
constexpr std::array<ClassInfo, 14> kClassInfo = {{
    {"TGraphicEQ_RQ", 2},
    {"TGraphicSlider_RQ", 1},
    {"TGraphicSwitch_RQ", 1},
    {"TGraphicVRXButton_RQ", 2},
    {"TGraphicPanMeter_RQ", 1},
    {"TGraphicKnob_RQ", 1},
    {"TGraphicTextButton_RQ", 2},
    {"TGraphicQButton_RQ", 4},
    {"TGraphicP2Button_RQ", 2},
    {"TGraphicLabel_RQ", 1},
    {"TGraphicCBW_RQ", 2},
    {"TGraphicQuadPad_RQ", 1},
    {"TLabel", 0},
    {"TGauge", 0},
}};

// Gives the sprite origin used by every control of a class that has no own sprite. BuildSheets
// creates one sheet per entry here before it adds any control-specific sheets.
constexpr std::array<ClassSprite, kSkinnedClassCount> kClassSprites = {{
    {C::GraphicEQ, {1130, 0}},
    {C::GraphicSlider, {1131, 167}},
    {C::GraphicSwitch, {1131, 448}},
    {C::GraphicVRXButton, {1249, 324}},
    {C::GraphicPanMeter, {1220, 389}},
    {C::GraphicKnob, {1219, 419}},
    {C::GraphicTextButton, {1218, 252}},
    {C::GraphicQButton, {1165, 252}},
    {C::GraphicP2Button, {1249, 361}},
    {C::GraphicLabel, {1219, 447}},
    {C::GraphicCBW, {1131, 357}},
    {C::GraphicQuadPad, {1165, 168}},
}};

// Own sprite origins shared by families of controls.
constexpr TPoint kSmallSwitch{1131, 434};
constexpr TPoint kPitchSwitch{1131, 420};
constexpr TPoint kSoloButton{1218, 324};
constexpr TPoint kCodecMute{1248, 252};
constexpr TPoint kEqModeButton{1186, 252};
constexpr TPoint kClockLabel{1186, 313};
constexpr TPoint kSmallDropDown{1145, 386};

// Knob sizes passed as Row::knob. A slider's knob and its mask each take this many rows below the
// background, and a switch's take this many columns to its right.
constexpr int kFaderKnob = 23;
constexpr int kSelectorKnob = 12;
constexpr int kSwitchKnob = 12;

// One row of a strip's control table. A work point's x in the VC template
// is counted from the strip's first column, like the design x.
struct Row {
  std::string_view name;
  ControlClass cls;
  // x counts from the strip's first column and y is used as given; w and h are the control's size
  // on the face and its sprite cell size.
  int x, y, w, h;
  // Used only by sliders and switches; 0 elsewhere adds nothing to the sprite block.
  int knob = 0;
  // When empty, the class's origin from kClassSprites is used instead.
  std::optional<TPoint> sprite = std::nullopt;
  // When set, the control is composed in the work area at this point rather than on the face.
  std::optional<TPoint> work = std::nullopt;
  bool titleBar = false;
};

// Strip 0. btClose has no own sprite and so draws from the P2Button class sprite, while btOptions
// and btMinimize each have their own. Work points here are absolute, because AddRows does not
// shift them.
const Row kMasterRows[] = {
    {"btOptions", C::GraphicP2Button, 1045, 5, 45, 13, 0, TPoint{1219, 286}, TPoint{1045, 460},
     true},
    {"btMinimize", C::GraphicP2Button, 1092, 5, 15, 13, 0, TPoint{1231, 361}, TPoint{1092, 460},
     true},
    {"btClose", C::GraphicP2Button, 1107, 5, 15, 13, 0, {}, TPoint{1107, 460}, true},
    {"mtrLoadMeter", C::Gauge, 1026, 6, 94, 12, 0, {}, {}, true},
    {"Equalizer", C::GraphicEQ, 16, 47, 135, 80},
    {"btEQ4Band", C::GraphicQButton, 158, 53, 28, 15, 0, kEqModeButton},
    {"btEQ2Band", C::GraphicQButton, 158, 86, 28, 15, 0, kEqModeButton},
    {"btEQOff", C::GraphicQButton, 158, 119, 28, 15, 0, kEqModeButton},
    {"pmOut1", C::GraphicPanMeter, 100, 159, 34, 16},
    {"pmOut2", C::GraphicPanMeter, 147, 159, 34, 16},
    {"lblSR32", C::Label, 22, 174, 44, 11},
    {"vswSampleRate", C::GraphicSlider, 10, 175, 9, 33, kSelectorKnob, TPoint{1236, 168}},
    {"sldVolOut1", C::GraphicSlider, 100, 181, 30, 143, kFaderKnob},
    {"sldVolOut2", C::GraphicSlider, 147, 181, 30, 143, kFaderKnob},
    {"lblSR44", C::Label, 22, 186, 44, 11},
    {"lblSR48", C::Label, 21, 198, 46, 11},
    {"btSoftClipOn", C::GraphicQButton, 65, 217, 17, 17},
    {"lblExtClock", C::GraphicLabel, 10, 256, 71, 10, 0, kClockLabel},
    {"lblSyncMaster", C::GraphicLabel, 10, 288, 71, 10, 0, kClockLabel},
    {"hswPanOut1", C::GraphicSwitch, 97, 326, 36, 10, kSwitchKnob},
    {"hswPanOut2", C::GraphicSwitch, 144, 326, 36, 10, kSwitchKnob},
    {"btStripRec", C::GraphicTextButton, 10, 327, 28, 15},
    {"btStripCodec", C::GraphicTextButton, 40, 327, 28, 15},
    {"btStripIN2", C::GraphicTextButton, 10, 344, 28, 15},
    {"btStripMidi", C::GraphicTextButton, 40, 344, 28, 15},
    {"btMuteOut1", C::GraphicVRXButton, 101, 351, 28, 15},
    {"btMuteOut2", C::GraphicVRXButton, 148, 351, 28, 15},
    {"btStripMod", C::GraphicTextButton, 10, 361, 28, 15},
    {"btStripWave", C::GraphicTextButton, 40, 361, 28, 15},
    {"btStripVC1", C::GraphicTextButton, 10, 378, 28, 15},
    {"btStripVC2", C::GraphicTextButton, 40, 378, 28, 15},
    {"btStripVC3", C::GraphicTextButton, 10, 395, 28, 15},
    {"btStripVC4", C::GraphicTextButton, 40, 395, 28, 15},
    {"knVSpaceFeedb", C::GraphicKnob, 115, 401, 19, 19},
    {"knVSpaceDelay", C::GraphicKnob, 172, 401, 19, 19},
    {"lblVSpaceFeedb", C::GraphicLabel, 90, 405, 24, 11},
    {"lblVSpaceDelay", C::GraphicLabel, 147, 405, 24, 11},
    {"btStripVC5", C::GraphicTextButton, 10, 412, 28, 15},
    {"btStripVC6", C::GraphicTextButton, 40, 412, 28, 15},
    {"btStripVC7", C::GraphicTextButton, 10, 429, 28, 15},
    {"btStripFX", C::GraphicTextButton, 40, 429, 28, 15},
    {"btVSpaceOn", C::GraphicQButton, 172, 433, 17, 17},
    {"hswVSpace24", C::GraphicSwitch, 88, 439, 47, 10, kSwitchKnob, kSmallSwitch},
};

// All Codec mute buttons share kCodecMute, so BuildSheets merges them into one sheet whose size is
// their common 11 x 11.
const Row kCodecRows[] = {
    {"btMuteCodecMaster", C::GraphicVRXButton, 44, 41, 11, 11, 0, kCodecMute},
    {"knCodecMaster", C::GraphicKnob, 33, 52, 19, 19},
    {"lblCodecMaster", C::GraphicLabel, 8, 56, 24, 11},
    {"hswPanCodecMaster", C::GraphicSwitch, 6, 72, 36, 10, kSwitchKnob},
    {"btMuteCodecWave", C::GraphicVRXButton, 44, 91, 11, 11, 0, kCodecMute},
    {"knCodecWave", C::GraphicKnob, 33, 102, 19, 19},
    {"lblCodecWave", C::GraphicLabel, 8, 106, 24, 11},
    {"hswPanCodecWave", C::GraphicSwitch, 6, 122, 36, 10, kSwitchKnob},
    {"btMuteCodecSynth", C::GraphicVRXButton, 44, 141, 11, 11, 0, kCodecMute},
    {"knCodecSynth", C::GraphicKnob, 33, 152, 19, 19},
    {"lblCodecSynth", C::GraphicLabel, 8, 156, 24, 11},
    {"hswPanCodecSynth", C::GraphicSwitch, 6, 172, 36, 10, kSwitchKnob},
    {"btMuteCodecCD", C::GraphicVRXButton, 44, 191, 11, 11, 0, kCodecMute},
    {"knCodecCD", C::GraphicKnob, 33, 202, 19, 19},
    {"lblCodecCD", C::GraphicLabel, 8, 206, 24, 11},
    {"hswPanCodecCD", C::GraphicSwitch, 6, 222, 36, 10, kSwitchKnob},
    {"btMuteCodecIN1", C::GraphicVRXButton, 44, 241, 11, 11, 0, kCodecMute},
    {"knCodecIN1", C::GraphicKnob, 33, 252, 19, 19},
    {"lblCodecIN1", C::GraphicLabel, 8, 256, 24, 11},
    {"hswPanCodecIN1", C::GraphicSwitch, 6, 272, 36, 10, kSwitchKnob},
    {"btMuteCodecBeeper", C::GraphicVRXButton, 44, 291, 11, 11, 0, kCodecMute},
    {"knCodecBeeper", C::GraphicKnob, 33, 302, 19, 19},
    {"lblCodecBeeper", C::GraphicLabel, 8, 306, 24, 11},
    {"btMuteCodecMonitor", C::GraphicVRXButton, 44, 323, 11, 11, 0, kCodecMute},
    {"knCodecMonitor", C::GraphicKnob, 33, 334, 19, 19},
    {"lblCodecMonitor", C::GraphicLabel, 8, 338, 24, 11},
    {"knCodecRecVol", C::GraphicKnob, 33, 387, 19, 19},
    {"lblCodecRecVol", C::GraphicLabel, 8, 391, 24, 11},
    {"hswPanCodecRecVol", C::GraphicSwitch, 6, 407, 36, 10, kSwitchKnob},
    {"btCodecMicBoost", C::GraphicVRXButton, 38, 425, 19, 11, 0, TPoint{1260, 252}},
    {"cbCodecInput", C::GraphicCBW, 5, 438, 52, 14, 0, kSmallDropDown},
};

const Row kRecRows[] = {
    {"vswRecordSource", C::GraphicSlider, 10, 89, 9, 32, kSelectorKnob, TPoint{1249, 168}},
    {"pmRecord", C::GraphicPanMeter, 13, 159, 34, 16},
    {"sldVolRecord", C::GraphicSlider, 13, 181, 30, 143, kFaderKnob},
    {"hswPanRecord", C::GraphicSwitch, 10, 326, 36, 10, kSwitchKnob},
};

// The work points of qpIn2, btAutoSync and hswSync are absolute; only template rows are shifted by
// the strip's first column.
const Row kIn2Rows[] = {
    {"qpIn2", C::GraphicQuadPad, 63, 39, 49, 75, 0, {}, TPoint{376, 460}},
    {"knEchoIN2", C::GraphicKnob, 33, 52, 19, 19},
    {"knReverbIN2", C::GraphicKnob, 91, 52, 19, 19},
    {"lblEchoIN2", C::GraphicLabel, 8, 56, 24, 11},
    {"lblRevIN2", C::GraphicLabel, 66, 56, 24, 11},
    {"knChorusIN2", C::GraphicKnob, 91, 89, 19, 19},
    {"lblChorIN2", C::GraphicLabel, 66, 93, 24, 11},
    {"btAutoSync", C::GraphicVRXButton, 5, 96, 47, 15, 0, TPoint{1165, 324}, TPoint{318, 460}},
    {"lblIntExt", C::Label, 5, 115, 47, 11},
    {"hswSync", C::GraphicSwitch, 5, 127, 47, 10, kSwitchKnob, kSmallSwitch, TPoint{318, 475}},
    {"hswFXIN2", C::GraphicSwitch, 63, 127, 47, 10, kSwitchKnob, kSmallSwitch},
    {"pmIN2", C::GraphicPanMeter, 44, 158, 34, 16},
    {"sldVolIN2", C::GraphicSlider, 44, 180, 30, 143, kFaderKnob},
    {"hswPanIN2", C::GraphicSwitch, 41, 325, 36, 10, kSwitchKnob},
    {"btMuteIN2", C::GraphicVRXButton, 79, 351, 28, 15},
    {"vswIn2Source", C::GraphicSlider, 8, 367, 9, 49, kSelectorKnob, TPoint{1223, 168}},
    {"lblInputCodec", C::Label, 18, 367, 29, 11},
    {"btSoloIN2", C::GraphicVRXButton, 79, 368, 28, 15, 0, kSoloButton},
    {"lblInputAnalog", C::Label, 18, 380, 35, 11},
    {"lblInputCoax", C::Label, 18, 393, 47, 11},
    {"lblInputOpt", C::Label, 18, 406, 41, 11},
    {"btPostIN2", C::GraphicQButton, 90, 433, 17, 17},
};

const Row kMidiRows[] = {
    {"qpMidi", C::GraphicQuadPad, 5, 39, 49, 75, 0, {}, TPoint{434, 460}},
    {"knReverbMidi", C::GraphicKnob, 33, 52, 19, 19},
    {"lblRevMidi", C::GraphicLabel, 8, 56, 24, 11},
    {"knChorusMidi", C::GraphicKnob, 33, 89, 19, 19},
    {"lblChorMidi", C::GraphicLabel, 8, 93, 24, 11},
    {"hswFXMidi", C::GraphicSwitch, 5, 127, 47, 10, kSwitchKnob, kSmallSwitch},
    {"pmMidi", C::GraphicPanMeter, 13, 159, 34, 16},
    {"sldVolMidi", C::GraphicSlider, 13, 181, 30, 143, kFaderKnob},
    {"hswPanMidi", C::GraphicSwitch, 10, 326, 36, 10, kSwitchKnob},
    {"btSoloMidi", C::GraphicVRXButton, 14, 368, 28, 15, 0, kSoloButton},
    {"lblMidiRouting", C::Label, 10, 388, 38, 11},
    {"cbMidi", C::GraphicCBW, 3, 403, 52, 14, 0, kSmallDropDown, TPoint{198, 460}},
    {"btPostMidi", C::GraphicQButton, 32, 433, 17, 17},
};

// MOD and Wave hold the same controls, named after the strip; only the
// chorus knob of Wave is narrower.
struct SourceStrip {
  std::string_view suffix;
  int strip;
  int chorusKnobWidth;
};
// These strip numbers must match the positions of "MOD" and "Wave" in kStripNames.
constexpr SourceStrip kModStrip{"Mod", 5, 19};
constexpr SourceStrip kWaveStrip{"Wave", 6, 17};

// The rows of a source strip (MOD, Wave) or a voice channel, by name stem;
// stems ending in '+' are followed by the strip's name or number.
struct TemplateRow {
  std::string_view stem;
  Row row;
  // True for hswFX and btPost, which only MOD and Wave get; voice channels skip these rows.
  bool sourceOnly;
};
// Each row's own name stays empty because AddTemplateRows builds the name from stem and suffix.
// The qp work point x of 5 becomes 5 plus the strip's first column.
const TemplateRow kSourceTemplate[] = {
    {"qp", {"", C::GraphicQuadPad, 5, 39, 49, 75, 0, {}, TPoint{5, 460}}, false},
    {"knReverb", {"", C::GraphicKnob, 33, 52, 19, 19}, false},
    {"lblRev", {"", C::GraphicLabel, 8, 56, 24, 11}, false},
    {"knChorus", {"", C::GraphicKnob, 33, 89, 19, 19}, false},
    {"lblChor", {"", C::GraphicLabel, 8, 93, 24, 11}, false},
    {"hswFX", {"", C::GraphicSwitch, 5, 127, 47, 10, kSwitchKnob, kSmallSwitch}, true},
    {"pm", {"", C::GraphicPanMeter, 13, 159, 34, 16}, false},
    {"sldVol", {"", C::GraphicSlider, 13, 181, 30, 143, kFaderKnob}, false},
    {"hswPan", {"", C::GraphicSwitch, 10, 326, 36, 10, kSwitchKnob}, false},
    {"btMute", {"", C::GraphicVRXButton, 14, 351, 28, 15}, false},
    {"btSolo", {"", C::GraphicVRXButton, 14, 368, 28, 15, 0, kSoloButton}, false},
    {"hswPitch", {"", C::GraphicSwitch, 4, 387, 51, 10, kSwitchKnob, kPitchSwitch}, false},
    {"btPost", {"", C::GraphicQButton, 32, 433, 17, 17}, true},
};

// Added as strip kStripFX. cbRevProgram and cbChorProgram have no own sprite, so they share the
// CBW class sheet, which grows to their 96 x 14.
const Row kFxRows[] = {
    {"btRevOn", C::GraphicQButton, 87, 28, 17, 17},
    {"cbRevProgram", C::GraphicCBW, 5, 61, 96, 14},
    {"knRevTime", C::GraphicKnob, 33, 94, 19, 19},
    {"knRevFeedb", C::GraphicKnob, 83, 94, 19, 19},
    {"lblRevTime", C::GraphicLabel, 8, 98, 24, 11},
    {"lblRevFeedb", C::GraphicLabel, 58, 98, 24, 11},
    {"knRevLevel", C::GraphicKnob, 33, 132, 19, 19},
    {"btPostRev", C::GraphicQButton, 87, 132, 17, 17},
    {"lblRevLevel", C::GraphicLabel, 8, 136, 24, 11},
    {"btChorOn", C::GraphicQButton, 87, 180, 17, 17},
    {"cbChorProgram", C::GraphicCBW, 5, 216, 96, 14},
    {"knChorDelay", C::GraphicKnob, 33, 248, 19, 19},
    {"knChorFeedb", C::GraphicKnob, 83, 248, 19, 19},
    {"lblChorDelay", C::GraphicLabel, 8, 252, 24, 11},
    {"lblChorFeedb", C::GraphicLabel, 58, 252, 24, 11},
    {"knChorDepth", C::GraphicKnob, 33, 286, 19, 19},
    {"knChorRate", C::GraphicKnob, 83, 286, 19, 19},
    {"lblChorDepth", C::GraphicLabel, 8, 290, 24, 11},
    {"lblChorRate", C::GraphicLabel, 58, 290, 24, 11},
    {"btPostChor", C::GraphicQButton, 87, 324, 17, 17},
    {"knChorLevel", C::GraphicKnob, 33, 325, 19, 19},
    {"lblChorLevel", C::GraphicLabel, 8, 329, 24, 11},
    {"btEchoOn", C::GraphicQButton, 87, 375, 17, 17},
    {"knEchoDelay", C::GraphicKnob, 33, 410, 19, 19},
    {"knEchoFeedb", C::GraphicKnob, 83, 410, 19, 19},
    {"lblEchoDelay", C::GraphicLabel, 8, 414, 24, 11},
    {"lblEchoFeedb", C::GraphicLabel, 58, 414, 24, 11},
};

// Fills ControlGeometry positionally: name, class, strip, title-bar flag, x, y, size, knob size,
// own sprite, work point.
ControlGeometry FromRow(const Row& row, int strip, std::string name) {
  return ControlGeometry{std::move(name), row.cls, strip,    row.titleBar, row.x,   row.y,
                         row.w,           row.h,   row.knob, row.sprite,   row.work};
}

// Rows are copied unchanged, so their work points stay absolute.
void AddRows(std::vector<ControlGeometry>& out, std::span<const Row> rows, int strip) {
  for (const Row& row : rows) out.push_back(FromRow(row, strip, std::string(row.name)));
}

// Expands the shared rows for one source strip or voice channel. Work
// points of the template count from the strip's first column.
void AddTemplateRows(std::vector<ControlGeometry>& out, int strip, std::string_view suffix,
                     int chorusKnobWidth, bool isSource) {
  for (const TemplateRow& t : kSourceTemplate) {
    if (t.sourceOnly && !isSource) continue;
    // The name joins stem and suffix: "knChorus" with "Wave" gives knChorusWave, and "qp" with
    // "VC3" gives qpVC3.
    ControlGeometry c = FromRow(t.row, strip, std::string(t.stem) + std::string(suffix));
    // Turns the strip-relative template work point into an absolute one.
    if (c.workPoint) c.workPoint->X += StripFirstColumn(strip);
    // Only the chorus knob's width changes; its height stays 19.
    if (t.stem == "knChorus") c.width = chorusKnobWidth;
    out.push_back(std::move(c));
  }
}

// Frames are stacked downward, each h rows high. With h 15, frame 1 covers rows o.Y+15 through
// o.Y+29.
std::vector<SpritePart> FrameParts(TPoint o, int w, int h, int frames) {
  std::vector<SpritePart> parts;
  for (int k = 0; k < frames; ++k)
    parts.push_back({PartKind::Frame, k, {o.X, o.Y + k * h, o.X + w, o.Y + (k + 1) * h}});
  return parts;
}

// Returns one rectangle offset by (dx, dy) from the sheet origin, always tagged as frame 0.
SpritePart Part(PartKind kind, TPoint o, int dx, int dy, int w, int h) {
  return {kind, 0, {o.X + dx, o.Y + dy, o.X + dx + w, o.Y + dy + h}};
}

// The order is Master, Codec, Rec, IN2, MIDI, MOD, Wave, the voice channels, then FX. Sheet users
// and FindControl matches follow this order.
std::vector<ControlGeometry> BuildControls() {
  std::vector<ControlGeometry> all;
  AddRows(all, kMasterRows, 0);
  AddRows(all, kCodecRows, 1);
  AddRows(all, kRecRows, 2);
  AddRows(all, kIn2Rows, 3);
  AddRows(all, kMidiRows, 4);
  for (const SourceStrip& s : {kModStrip, kWaveStrip})
    AddTemplateRows(all, s.strip, s.suffix, s.chorusKnobWidth, true);
  // Voice channel n goes to strip kStripVC1 + n - 1, gets chorus width 19, and skips the
  // source-only rows.
  for (int n = 1; n <= kVcCount; ++n)
    AddTemplateRows(all, kStripVC1 + n - 1, "VC" + std::to_string(n), 19, false);
  AddRows(all, kFxRows, kStripFX);
  return all;
}

// Lists skin pixels whose colours the console reads. CheckSkin reports any probe outside the
// picture by its 1-based position here, and CheckEqualizerFrame uses the EqualizerCurve entry. The
// ROUTING and INT EXT captions read the same pixel, so they always share one colour.
constexpr std::array<ColourProbe, kProbeCount> kProbes = {{
    {{1131, 161}, ProbeTarget::EqualizerText, "Equalizer text"},
    {{1136, 161}, ProbeTarget::EqualizerCurve, "Equalizer curve"},
    {{1136, 386}, ProbeTarget::DropDownListBackground, "drop-down list background"},
    {{1132, 386}, ProbeTarget::DropDownHighlight, "drop-down highlighted row"},
    {{1140, 386}, ProbeTarget::DropDownText, "drop-down text"},
    {{1223, 249}, ProbeTarget::TextButtonPushedText, "text button text, pushed"},
    {{1219, 249}, ProbeTarget::TextButtonReleasedText, "text button text, not pushed"},
    {{1166, 244}, ProbeTarget::QuadPadText, "quad pad text"},
    {{1170, 244}, ProbeTarget::QuadPadLines, "quad pad lines and handle"},
    {{1221, 440}, ProbeTarget::KnobIndicator, "knob indicator line"},
    {{1244, 448}, ProbeTarget::LabelText, "value label text"},
    {{1244, 452}, ProbeTarget::LabelInactiveFill, "value label fill, not active"},
    {{1222, 415}, ProbeTarget::PanMeterText, "pan meter text"},
    {{1129, 401}, ProbeTarget::WindowBackground, "window background"},
    {{1133, 409}, ProbeTarget::MidiRoutingFont, "ROUTING caption"},
    {{1133, 405}, ProbeTarget::LoadMeterBackground, "load gauge background"},
    {{1133, 401}, ProbeTarget::LoadMeterForeground, "load gauge bar"},
    {{1133, 409}, ProbeTarget::IntExtFont, "INT EXT caption"},
    {{1129, 413}, ProbeTarget::SelectedLabelColour, "selected rate or source caption"},
    {{1129, 409}, ProbeTarget::NormalLabelColour, "unselected rate or source caption"},
    {{1129, 405}, ProbeTarget::UnavailableLabelColour, "unavailable digital source caption"},
}};

constexpr std::array<std::string_view, 3> kMidiRoutes = {"Dream", "CoDec", "off"};
constexpr std::array<std::string_view, 4> kCodecInputs = {"Mix", "Synth", "IN-1", "Mic"};

// Ties each drop-down control to its item names. The third field is 0 for the two effect programs,
// 2 for cbMidi, and empty for cbCodecInput.
const std::array<DropDownList, 4> kDropDowns = {{
    {"cbRevProgram", drv::kReverbProgramNames, 0},
    {"cbChorProgram", drv::kChorusProgramNames, 0},
    {"cbMidi", kMidiRoutes, 2},
    {"cbCodecInput", kCodecInputs, std::nullopt},
}};

// Fixed captions for the plain Label controls, matched by control name.
constexpr std::array<LabelCaption, 9> kCaptions = {{
    {"lblSR32", "32.0 kHz"},
    {"lblSR44", "44.1 kHz"},
    {"lblSR48", "48.0 kHz"},
    {"lblInputCodec", "CODEC"},
    {"lblInputAnalog", "ANALOG"},
    {"lblInputCoax", "DIG.-COAX."},
    {"lblInputOpt", "DIG.-OPT."},
    {"lblIntExt", "INT  EXT"},
    {"lblMidiRouting", "ROUTING"},
}};

}  // namespace

// Searches kRegions linearly; an unknown region throws std::out_of_range rather than returning a
// default.
const SkinRegion& RegionOf(Region region) {
  for (const SkinRegion& r : kRegions)
    if (r.region == region) return r;
  throw std::out_of_range("unknown skin region");
}

// Views the compile-time table, so the span stays valid for the whole program.
std::span<const StripInfo, kStripCount> Strips() {
  return kStrips;
}

// at() throws std::out_of_range for an index outside the strip table.
int StripFirstColumn(int strip) {
  return kStrips.at(strip).firstColumn;
}

// The index is unchecked, so this relies on kClassInfo following the enum's order.
std::string_view ClassName(ControlClass cls) {
  return kClassInfo[static_cast<std::size_t>(cls)].name;
}

// Only TLabel and TGauge are drawn without skin pictures.
bool IsSkinned(ControlClass cls) {
  return cls != C::Label && cls != C::Gauge;
}

std::span<const ClassSprite, kSkinnedClassCount> ClassSprites() {
  return kClassSprites;
}

// Throws for Label and Gauge, which have no entry in kClassSprites.
TPoint ClassSpriteOrigin(ControlClass cls) {
  for (const ClassSprite& s : kClassSprites)
    if (s.cls == cls) return s.origin;
  throw std::out_of_range("class has no sprite");
}

int FrameCount(ControlClass cls) {
  return kClassInfo[static_cast<std::size_t>(cls)].frames;
}

// Returns the size as a rect anchored at (0, 0), so Right is the width and Bottom the height. For
// example, sldVolOut1 at 30 x 143 with knob 23 needs 30 x 189: background, knob rows, then mask
// rows.
TRect SpriteBlockSize(ControlClass cls, int width, int height, int knobSize) {
  switch (cls) {
    case C::GraphicSlider:
      return {0, 0, width, height + 2 * knobSize};
    case C::GraphicSwitch:
      // Knob and mask sit to the right of the background: hswPanOut1 at 36 x 10 with knob 12 needs
      // 60 x 10.
      return {0, 0, width + 2 * knobSize, height};
    case C::GraphicKnob:
      // The knob picture sits at column 0 and its mask at kKnobMaskOffset, side by side.
      return {0, 0, kKnobMaskOffset + width, height};
    case C::GraphicPanMeter:
      return {0, 0, width, height + kPanMeterIndicatorRows};
    case C::Label:
    case C::Gauge:
      return {};
    default:
      // Frames are stacked: a 4-frame QButton 17 rows high takes 68 rows. Labels and quad pads get
      // one frame.
      return {0, 0, width, height * FrameCount(cls)};
  }
}

// The position on the console face: the strip's first column plus the strip-relative x.
TPoint ControlGeometry::DesignPosition() const {
  return {StripFirstColumn(strip) + x, y};
}

TRect ControlGeometry::DesignRect() const {
  const TPoint p = DesignPosition();
  return {p.X, p.Y, p.X + width, p.Y + height};
}

// An unskinned control is never composed. A work point sends a skinned control to the work area;
// otherwise it goes on the face.
ComposedIn ControlGeometry::Composed() const {
  if (!IsSkinned(cls)) return ComposedIn::Nowhere;
  return workPoint ? ComposedIn::WorkArea : ComposedIn::Face;
}

// The background is taken from the work point if there is one, else from the design position.
TPoint ControlGeometry::BackOrigin() const {
  return workPoint.value_or(DesignPosition());
}

TRect ControlGeometry::BackRect() const {
  const TPoint p = BackOrigin();
  return {p.X, p.Y, p.X + width, p.Y + height};
}

// value_or evaluates its argument even when ownSprite is set, so the IsSkinned test is what keeps
// ClassSpriteOrigin from throwing for Label and Gauge, which get (0, 0).
TPoint ControlGeometry::SpriteOrigin() const {
  return ownSprite.value_or(IsSkinned(cls) ? ClassSpriteOrigin(cls) : TPoint{});
}

// Sized by this control alone rather than by its shared sheet, which may be larger.
TRect ControlGeometry::SpriteBlock() const {
  if (!IsSkinned(cls)) return {};
  const TRect size = SpriteBlockSize(cls, width, height, knobSize);
  const TPoint o = SpriteOrigin();
  return {o.X, o.Y, o.X + size.Right, o.Y + size.Bottom};
}

std::span<const ControlGeometry> Controls() {
  // Built on the first call and kept for the program's lifetime. Initialization of the
  // function-local static is thread-safe, and the returned span points into it.
  static const std::vector<ControlGeometry> controls = BuildControls();
  return controls;
}

// Returns the first control whose name matches exactly, or nullptr if none does.
const ControlGeometry* FindControl(std::string_view name) {
  const auto all = Controls();
  const auto it = std::find_if(all.begin(), all.end(),
                               [&](const ControlGeometry& c) { return c.name == name; });
  return it == all.end() ? nullptr : &*it;
}

// Uses the same layout as ControlGeometry::SpriteBlock, but with the largest width, height and
// knob size among all of the sheet's users.
TRect SpriteSheet::Block() const {
  const TRect size = SpriteBlockSize(cls, width, height, knobSize);
  return {origin.X, origin.Y, origin.X + size.Right, origin.Y + size.Bottom};
}

// Splits the block into the rectangles that SpriteBlockSize reserves for the class.
std::vector<SpritePart> SpriteSheet::Parts() const {
  const TPoint o = origin;
  const int w = width, h = height, k = knobSize;
  switch (cls) {
    case C::GraphicSlider:
      // The knob lies below the background and its mask k rows below the knob; CheckKnobPicture
      // uses that offset to pair knob and mask pixels.
      return {Part(PartKind::Background, o, 0, 0, w, h), Part(PartKind::Knob, o, 0, h, w, k),
              Part(PartKind::Mask, o, 0, h + k, w, k)};
    case C::GraphicSwitch:
      // The knob lies right of the background and its mask k columns right of the knob.
      return {Part(PartKind::Background, o, 0, 0, w, h), Part(PartKind::Knob, o, w, 0, k, h),
              Part(PartKind::Mask, o, w + k, 0, k, h)};
    case C::GraphicKnob:
      return {Part(PartKind::Knob, o, 0, 0, w, h),
              Part(PartKind::Mask, o, kKnobMaskOffset, 0, w, h)};
    case C::GraphicPanMeter:
      return {Part(PartKind::Background, o, 0, 0, w, h),
              Part(PartKind::Indicator, o, 0, h, w, kPanMeterIndicatorRows)};
    // These classes get one background part, matching their single frame.
    case C::GraphicLabel:
    case C::GraphicQuadPad:
      return {Part(PartKind::Background, o, 0, 0, w, h)};
    case C::Label:
    case C::Gauge:
      return {};
    default:
      // The other classes split into FrameCount stacked frames; the equalizer's frame 1 is the one
      // CheckEqualizerFrame scans.
      return FrameParts(o, w, h, FrameCount(cls));
  }
}

namespace {

// Starts with one empty, userless sheet per class sprite. Each skinned control then joins the
// sheet with its sprite origin, matched by origin alone; a new origin appends a sheet that takes
// that control's class. Sizes grow to the largest user, so btEQ4Band, btEQ2Band and btEQOff form
// one 28 x 15 sheet with three users.
std::vector<SpriteSheet> BuildSheets() {
  std::vector<SpriteSheet> sheets;
  for (const ClassSprite& cs : kClassSprites) sheets.push_back({cs.cls, cs.origin, 0, 0, 0, {}});
  for (const ControlGeometry& c : Controls()) {
    if (!IsSkinned(c.cls)) continue;
    const TPoint origin = c.SpriteOrigin();
    auto it = std::find_if(sheets.begin(), sheets.end(),
                           [&](const SpriteSheet& s) { return s.origin == origin; });
    // The iterator returned by insert is used right away, before any later insert could invalidate
    // it.
    if (it == sheets.end()) it = sheets.insert(sheets.end(), {c.cls, origin, 0, 0, 0, {}});
    it->width = std::max(it->width, c.width);
    it->height = std::max(it->height, c.height);
    it->knobSize = std::max(it->knobSize, c.knobSize);
    // Users are kept in Controls() order, so Describe names the earliest control.
    it->users.push_back(c.name);
  }
  return sheets;
}

}  // namespace

std::span<const SpriteSheet> SpriteSheets() {
  // Built once on the first call, after Controls(), which it reads.
  static const std::vector<SpriteSheet> sheets = BuildSheets();
  return sheets;
}

std::span<const ColourProbe, kProbeCount> ColourProbes() {
  return kProbes;
}

std::span<const DropDownList, 4> DropDownLists() {
  return kDropDowns;
}

std::span<const LabelCaption> LabelCaptions() {
  return kCaptions;
}

}  // namespace skin
