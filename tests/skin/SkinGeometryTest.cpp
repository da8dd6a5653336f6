/*
 * Checks the fixed skin layout held in the skin geometry tables: strip columns, where each named
 * control sits, which sprite block each class reads, where masks and moving parts lie, the order
 * of the colour probes, and the drop-down and caption lists. The helpers below treat a rectangle's
 * Right and Bottom as exclusive. Show turns a rectangle into text so that a failed comparison
 * prints readable coordinates. Most tests walk the whole control or sprite-sheet table and check
 * each entry against a region or against every other entry, so they keep holding when entries are
 * added.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "skin/SkinGeometry.h"

namespace {

using skin::ControlClass;
using skin::TPoint;
using skin::TRect;

// Half-open on both axes: rectangles that only touch, such as (0,0)-(10,10) and (10,0)-(20,10), do
// not overlap, because 10 < 10 is false.
bool Overlap(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Edges may coincide, so a rectangle counts as inside an identical one.
bool Inside(const TRect& inner, const TRect& outer) {
  return inner.Left >= outer.Left && inner.Top >= outer.Top && inner.Right <= outer.Right &&
         inner.Bottom <= outer.Bottom;
}

// A point on the Right or Bottom edge is outside, which matches the exclusive far edges used by
// Overlap.
bool Inside(TPoint p, const TRect& r) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

std::string Show(const TRect& r) {
  return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + ")-(" +
         std::to_string(r.Right) + "," + std::to_string(r.Bottom) + ")";
}

TEST(SkinStrips, ColumnsFollowTheWidthsAndEndAtTheRightEdge) {
  // Each strip's first column must match this table, and each strip's width must equal its default
  // width.
  const int expectedFirst[skin::kStripCount] = {0,   195, 255, 313, 429, 487, 545, 603,
                                                661, 719, 777, 835, 893, 951, 1009};
  for (int i = 0; i < skin::kStripCount; ++i) {
    EXPECT_EQ(skin::StripFirstColumn(i), expectedFirst[i]) << "strip " << i;
    EXPECT_EQ(skin::Strips()[i].width, skin::DefaultStripWidths[i]);
  }
  const auto& fx = skin::Strips()[skin::kStripFX];
  // The FX strip's last column plus a margin of two columns must reach kFaceWidth exactly.
  EXPECT_EQ(fx.firstColumn + fx.width + 2, skin::kFaceWidth);
}

// Design position, size, sprite origin and back origin of controls chosen
// from every strip, including the odd ones out (narrow knob, work-area
// placements, own sprite origins, the generated VC and source strips).
struct PlaceCase {
  // The name is looked up with FindControl and shown by SCOPED_TRACE when a case fails.
  const char* name;
  ControlClass cls;
  TPoint design;
  int width, height;
  // Expected SpriteOrigin. The unskinned classes in these cases, Gauge and Label, expect (0,0).
  TPoint sprite;
  // Expected BackOrigin. Where a back is placed away from its design point, the rows stack:
  // btAutoSync at (318,460) is 15 rows tall, so hswSync below it starts at 475.
  TPoint back;
};

const PlaceCase kPlaceCases[] = {
    {"btOptions", ControlClass::GraphicP2Button, {1045, 5}, 45, 13, {1219, 286}, {1045, 460}},
    {"btClose", ControlClass::GraphicP2Button, {1107, 5}, 15, 13, {1249, 361}, {1107, 460}},
    {"mtrLoadMeter", ControlClass::Gauge, {1026, 6}, 94, 12, {0, 0}, {1026, 6}},
    {"Equalizer", ControlClass::GraphicEQ, {16, 47}, 135, 80, {1130, 0}, {16, 47}},
    {"btEQOff", ControlClass::GraphicQButton, {158, 119}, 28, 15, {1186, 252}, {158, 119}},
    {"vswSampleRate", ControlClass::GraphicSlider, {10, 175}, 9, 33, {1236, 168}, {10, 175}},
    {"lblSR48", ControlClass::Label, {21, 198}, 46, 11, {0, 0}, {21, 198}},
    {"lblSyncMaster", ControlClass::GraphicLabel, {10, 288}, 71, 10, {1186, 313}, {10, 288}},
    {"hswVSpace24", ControlClass::GraphicSwitch, {88, 439}, 47, 10, {1131, 434}, {88, 439}},
    {"btMuteCodecMonitor",
     ControlClass::GraphicVRXButton,
     {239, 323},
     11,
     11,
     {1248, 252},
     {239, 323}},
    {"btCodecMicBoost",
     ControlClass::GraphicVRXButton,
     {233, 425},
     19,
     11,
     {1260, 252},
     {233, 425}},
    {"cbCodecInput", ControlClass::GraphicCBW, {200, 438}, 52, 14, {1145, 386}, {200, 438}},
    {"vswRecordSource", ControlClass::GraphicSlider, {265, 89}, 9, 32, {1249, 168}, {265, 89}},
    {"qpIn2", ControlClass::GraphicQuadPad, {376, 39}, 49, 75, {1165, 168}, {376, 460}},
    {"btAutoSync", ControlClass::GraphicVRXButton, {318, 96}, 47, 15, {1165, 324}, {318, 460}},
    {"hswSync", ControlClass::GraphicSwitch, {318, 127}, 47, 10, {1131, 434}, {318, 475}},
    {"sldVolIN2", ControlClass::GraphicSlider, {357, 180}, 30, 143, {1131, 167}, {357, 180}},
    {"vswIn2Source", ControlClass::GraphicSlider, {321, 367}, 9, 49, {1223, 168}, {321, 367}},
    {"btSoloIN2", ControlClass::GraphicVRXButton, {392, 368}, 28, 15, {1218, 324}, {392, 368}},
    {"cbMidi", ControlClass::GraphicCBW, {432, 403}, 52, 14, {1145, 386}, {198, 460}},
    {"qpMidi", ControlClass::GraphicQuadPad, {434, 39}, 49, 75, {1165, 168}, {434, 460}},
    {"qpMod", ControlClass::GraphicQuadPad, {492, 39}, 49, 75, {1165, 168}, {492, 460}},
    {"hswPitchMod", ControlClass::GraphicSwitch, {491, 387}, 51, 10, {1131, 420}, {491, 387}},
    {"knChorusWave", ControlClass::GraphicKnob, {578, 89}, 17, 19, {1219, 419}, {578, 89}},
    {"knChorusMod", ControlClass::GraphicKnob, {520, 89}, 19, 19, {1219, 419}, {520, 89}},
    {"btPostWave", ControlClass::GraphicQButton, {577, 433}, 17, 17, {1165, 252}, {577, 433}},
    {"qpVC1", ControlClass::GraphicQuadPad, {608, 39}, 49, 75, {1165, 168}, {608, 460}},
    {"qpVC7", ControlClass::GraphicQuadPad, {956, 39}, 49, 75, {1165, 168}, {956, 460}},
    {"hswPitchVC3", ControlClass::GraphicSwitch, {723, 387}, 51, 10, {1131, 420}, {723, 387}},
    {"btSoloVC7", ControlClass::GraphicVRXButton, {965, 368}, 28, 15, {1218, 324}, {965, 368}},
    {"knChorusVC4", ControlClass::GraphicKnob, {810, 89}, 19, 19, {1219, 419}, {810, 89}},
    {"cbRevProgram", ControlClass::GraphicCBW, {1014, 61}, 96, 14, {1131, 357}, {1014, 61}},
    {"knEchoFeedb", ControlClass::GraphicKnob, {1092, 410}, 19, 19, {1219, 419}, {1092, 410}},
    {"btPostChor", ControlClass::GraphicQButton, {1096, 324}, 17, 17, {1165, 252}, {1096, 324}},
};

TEST(SkinControls, PlacedAsDesigned) {
  for (const PlaceCase& c : kPlaceCases) {
    SCOPED_TRACE(c.name);
    // ASSERT ends this case when the name is missing, because every check below dereferences g.
    const skin::ControlGeometry* g = skin::FindControl(c.name);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->cls, c.cls);
    EXPECT_EQ(g->DesignPosition(), c.design);
    EXPECT_EQ(g->width, c.width);
    EXPECT_EQ(g->height, c.height);
    EXPECT_EQ(g->SpriteOrigin(), c.sprite);
    EXPECT_EQ(g->BackOrigin(), c.back);
  }
}

TEST(SkinControls, GeneratedStripsHoldTheirWholeFamilies) {
  const char* vcStems[] = {"qp",     "knReverb", "lblRev", "knChorus", "lblChor", "pm",
                           "sldVol", "hswPan",   "btMute", "btSolo",   "hswPitch"};
  // Each of the kVcCount VC strips must hold every stem. For example, qp with VC and 3 gives
  // qpVC3, whose strip must be kStripVC1 + 2. The FX switch and post button exist on the Mod and
  // Wave strips but not on VC1.
  for (int n = 1; n <= skin::kVcCount; ++n)
    for (const char* stem : vcStems) {
      const std::string name = stem + std::string("VC") + std::to_string(n);
      const skin::ControlGeometry* g = skin::FindControl(name);
      ASSERT_NE(g, nullptr) << name;
      EXPECT_EQ(g->strip, skin::kStripVC1 + n - 1) << name;
    }
  EXPECT_EQ(skin::FindControl("hswFXVC1"), nullptr);
  EXPECT_EQ(skin::FindControl("btPostVC1"), nullptr);
  for (const char* name : {"hswFXMod", "btPostMod", "hswFXWave", "btPostWave"})
    EXPECT_NE(skin::FindControl(name), nullptr) << name;
}

TEST(SkinControls, NamesAreUnique) {
  std::set<std::string> seen;
  // set::insert sets .second to false for a name already seen, so every repeat after the first
  // fails.
  for (const auto& c : skin::Controls()) EXPECT_TRUE(seen.insert(c.name).second) << c.name;
}

// The sprite block each class reads at its usual size.
struct BlockCase {
  ControlClass cls;
  // knob is the extent of the moving part passed to SpriteBlockSize; it is 0 for the classes here
  // that have none.
  int width, height, knob;
  // Expected absolute block at this size. For the slider: origin row 167, then 143 rows of
  // picture, then two parts of 23 rows each, ending at 167 + 143 + 23 + 23 = 356.
  TRect block;
};

const BlockCase kBlockCases[] = {
    {ControlClass::GraphicEQ, 135, 80, 0, {1130, 0, 1265, 160}},
    {ControlClass::GraphicSlider, 30, 143, 23, {1131, 167, 1161, 356}},
    {ControlClass::GraphicSwitch, 36, 10, 12, {1131, 448, 1191, 458}},
    {ControlClass::GraphicVRXButton, 28, 15, 0, {1249, 324, 1277, 354}},
    {ControlClass::GraphicPanMeter, 34, 16, 0, {1220, 389, 1254, 413}},
    {ControlClass::GraphicKnob, 19, 19, 0, {1219, 419, 1257, 438}},
    {ControlClass::GraphicTextButton, 28, 15, 0, {1218, 252, 1246, 282}},
    {ControlClass::GraphicQButton, 17, 17, 0, {1165, 252, 1182, 320}},
    {ControlClass::GraphicP2Button, 15, 13, 0, {1249, 361, 1264, 387}},
    {ControlClass::GraphicLabel, 24, 11, 0, {1219, 447, 1243, 458}},
    {ControlClass::GraphicCBW, 96, 14, 0, {1131, 357, 1227, 385}},
    {ControlClass::GraphicQuadPad, 49, 75, 0, {1165, 168, 1214, 243}},
};

TEST(SkinSprites, ClassBlocksAtTheUsualSize) {
  for (const BlockCase& c : kBlockCases) {
    SCOPED_TRACE(std::string(skin::ClassName(c.cls)));
    const TPoint o = skin::ClassSpriteOrigin(c.cls);
    // SpriteBlockSize gives only an extent, in Right and Bottom, so it is shifted by the class
    // origin before comparing. For GraphicEQ at 135 by 80 that gives (1130,0) to (1265,160), twice
    // the control's height.
    const TRect size = skin::SpriteBlockSize(c.cls, c.width, c.height, c.knob);
    EXPECT_EQ(Show({o.X, o.Y, o.X + size.Right, o.Y + size.Bottom}), Show(c.block));
  }
}

TEST(SkinSprites, ClassOrderIsTheOrderOfPlacement) {
  const auto sprites = skin::ClassSprites();
  // ClassSprites must be ordered by enum value, so each entry's position equals its ControlClass
  // number, from 0 to kSkinnedClassCount - 1.
  for (int i = 0; i < skin::kSkinnedClassCount; ++i) EXPECT_EQ(static_cast<int>(sprites[i].cls), i);
  EXPECT_EQ(skin::ClassName(sprites.front().cls), "TGraphicEQ_RQ");
  EXPECT_EQ(skin::ClassName(sprites.back().cls), "TGraphicQuadPad_RQ");
}

// The narrow knob still finds its mask 19 columns right of its picture.
TEST(SkinSprites, NarrowKnobKeepsTheMaskOffset) {
  const skin::ControlGeometry* g = skin::FindControl("knChorusWave");
  ASSERT_NE(g, nullptr);
  // The knob is 17 columns wide, but its mask starts at 1219 + 19 = 1238, so the block spans 19 +
  // 17 = 36 columns.
  EXPECT_EQ(Show(g->SpriteBlock()), Show({1219, 419, 1219 + 19 + 17, 438}));
}

TEST(SkinSprites, BlocksAndProbesLieInTheSpriteArea) {
  const TRect area = skin::RegionOf(skin::Region::SpriteArea).rect;
  // The sprite area must lie inside the whole skin. Every skinned control's block and every colour
  // probe must then lie inside that area. Unskinned classes have no block and are skipped.
  EXPECT_TRUE(Inside(area, TRect{0, 0, skin::kSkinWidth, skin::kSkinHeight}));
  for (const auto& c : skin::Controls()) {
    if (skin::IsSkinned(c.cls)) {
      EXPECT_TRUE(Inside(c.SpriteBlock(), area)) << c.name;
    }
  }
  for (const auto& p : skin::ColourProbes()) EXPECT_TRUE(Inside(p.pixel, area)) << p.what;
}

// Blocks with different origins must not share pixels, and no probe may
// sit in a block: an artist could not paint both.
TEST(SkinSprites, BlocksAndProbesDoNotCollide) {
  const auto sheets = skin::SpriteSheets();
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // Every control that a sheet lists as a user must read a block inside that sheet's block.
    for (const auto& user : sheets[i].users) {
      EXPECT_TRUE(Inside(skin::FindControl(user)->SpriteBlock(), sheets[i].Block())) << user;
    }
    // Only pairs with j > i are compared, so each pair of sheets is tested once.
    for (std::size_t j = i + 1; j < sheets.size(); ++j)
      EXPECT_FALSE(Overlap(sheets[i].Block(), sheets[j].Block()))
          << Show(sheets[i].Block()) << " and " << Show(sheets[j].Block());
  }
  // No probe pixel may fall inside any sheet's block.
  for (const auto& p : skin::ColourProbes())
    for (const auto& sheet : sheets)
      EXPECT_FALSE(Inside(p.pixel, sheet.Block())) << p.what << " in " << Show(sheet.Block());
}

// Where the masks and moving parts of a block lie.
struct PartCase {
  // Origin used to find the sheet; the case fails if no sheet starts at this point.
  TPoint origin;
  skin::PartKind kind;
  // Expected absolute rectangle of the first part of this kind. The switch at (1131,448), 36 wide
  // with a knob of 12, puts its knob from 1131 + 36 = 1167 to 1179, inside a block that ends at
  // 1191.
  TRect rect;
};

const PartCase kPartCases[] = {
    {{1131, 167}, skin::PartKind::Knob, {1131, 310, 1161, 333}},
    {{1131, 167}, skin::PartKind::Mask, {1131, 333, 1161, 356}},
    {{1223, 168}, skin::PartKind::Mask, {1223, 229, 1232, 241}},
    {{1131, 448}, skin::PartKind::Knob, {1167, 448, 1179, 458}},
    {{1131, 420}, skin::PartKind::Mask, {1194, 420, 1206, 430}},
    {{1131, 434}, skin::PartKind::Mask, {1190, 434, 1202, 444}},
    {{1219, 419}, skin::PartKind::Mask, {1238, 419, 1257, 438}},
    {{1220, 389}, skin::PartKind::Indicator, {1220, 405, 1254, 413}},
};

TEST(SkinSprites, MasksAndMovingPartsWhereTheKitReadsThem) {
  for (const PartCase& c : kPartCases) {
    const auto sheets = skin::SpriteSheets();
    const auto sheet = std::find_if(sheets.begin(), sheets.end(), [&](const skin::SpriteSheet& s) {
      return s.origin == c.origin;
    });
    ASSERT_NE(sheet, sheets.end());
    const auto parts = sheet->Parts();
    // Only the first part of the requested kind is compared.
    const auto part = std::find_if(parts.begin(), parts.end(),
                                   [&](const skin::SpritePart& p) { return p.kind == c.kind; });
    ASSERT_NE(part, parts.end());
    EXPECT_EQ(Show(part->rect), Show(c.rect)) << c.origin.X << "," << c.origin.Y;
  }
}

TEST(SkinProbes, ReadInTheDesignedOrder) {
  const TPoint expected[skin::kProbeCount] = {
      {1131, 161}, {1136, 161}, {1136, 386}, {1132, 386}, {1140, 386}, {1223, 249}, {1219, 249},
      {1166, 244}, {1170, 244}, {1221, 440}, {1244, 448}, {1244, 452}, {1222, 415}, {1129, 401},
      {1133, 409}, {1133, 405}, {1133, 401}, {1133, 409}, {1129, 413}, {1129, 409}, {1129, 405}};
  const auto probes = skin::ColourProbes();
  // Probe order is fixed: the i-th probe must sit at the i-th point and target enum value i. The
  // messages count probes from 1.
  for (int i = 0; i < skin::kProbeCount; ++i) {
    EXPECT_EQ(probes[i].pixel, expected[i]) << "probe " << i + 1;
    EXPECT_EQ(static_cast<int>(probes[i].target), i) << "probe " << i + 1;
  }
}

TEST(SkinControls, NoTwoControlsShareABackRectangle) {
  std::vector<const skin::ControlGeometry*> composing;
  // Only controls composed somewhere take part; a control composed Nowhere is left out of the
  // back-rectangle check.
  for (const auto& c : skin::Controls())
    if (c.Composed() != skin::ComposedIn::Nowhere) composing.push_back(&c);
  for (std::size_t i = 0; i < composing.size(); ++i)
    for (std::size_t j = i + 1; j < composing.size(); ++j)
      EXPECT_FALSE(Overlap(composing[i]->BackRect(), composing[j]->BackRect()))
          << composing[i]->name << " and " << composing[j]->name;
}

TEST(SkinControls, EachControlLiesInItsStripAndComposesInItsRegion) {
  const TRect face = skin::RegionOf(skin::Region::Face).rect;
  const TRect work = skin::RegionOf(skin::Region::WorkArea).rect;
  for (const auto& c : skin::Controls()) {
    SCOPED_TRACE(c.name);
    const auto& strip = skin::Strips()[c.strip];
    // Title-bar controls may sit anywhere in the title band across the full face width. Every
    // other control must fit inside its strip's columns, over the full height of the skin.
    const TRect area = c.titleBar ? TRect{0, 0, skin::kFaceWidth, skin::kTitleBandHeight}
                                  : TRect{strip.firstColumn, 0, strip.firstColumn + strip.width,
                                          skin::kSkinHeight};
    EXPECT_TRUE(Inside(c.DesignRect(), area)) << Show(c.DesignRect());
    if (c.Composed() == skin::ComposedIn::Face) {
      // For a control composed on the face, the back origin must equal the design position.
      EXPECT_EQ(c.BackOrigin(), c.DesignPosition());
    }
    if (c.Composed() != skin::ComposedIn::Nowhere) {
      // The back rectangle must lie in the work area when workPoint is set, and in the face
      // otherwise.
      EXPECT_TRUE(Inside(c.BackRect(), c.workPoint ? work : face)) << Show(c.BackRect());
    }
  }
}

TEST(SkinLists, EntriesAndActiveItems) {
  // Lists are read by position. Lists 0, 2 and 3 must belong to the named controls, list 2 must
  // preselect item 2, and list 3 must have no active item.
  const auto lists = skin::DropDownLists();
  EXPECT_EQ(lists[0].control, "cbRevProgram");
  EXPECT_EQ(lists[0].entries.back(), "Pan Delay");
  EXPECT_EQ(lists[1].entries[7], "Feedb. Delay");
  EXPECT_EQ(lists[2].control, "cbMidi");
  EXPECT_EQ(lists[2].activeItem, 2);
  EXPECT_EQ(lists[3].control, "cbCodecInput");
  EXPECT_EQ(lists[3].entries.back(), "Mic");
  EXPECT_FALSE(lists[3].activeItem.has_value());
  // Every list must belong to a control that exists.
  for (const auto& l : lists) EXPECT_NE(skin::FindControl(l.control), nullptr) << l.control;
}

TEST(SkinLists, EveryPlainLabelHasACaption) {
  std::set<std::string> captioned;
  // Copied into std::string so that the set compares control names by content.
  for (const auto& c : skin::LabelCaptions()) captioned.insert(std::string(c.control));
  for (const auto& c : skin::Controls()) {
    if (c.cls == ControlClass::Label) {
      // Every control of class Label needs a caption, and every caption must name a control that
      // exists. GraphicLabel controls are not part of this check.
      EXPECT_TRUE(captioned.count(c.name)) << c.name;
    }
  }
  for (const std::string& name : captioned) EXPECT_NE(skin::FindControl(name), nullptr) << name;
}

}  // namespace
