// The knob (pointer direction to value, indicator, compositing) and the
// value label.
#include <vector>

#include "KitFixture.h"
#include "controls/GraphicKnob_RQ.h"
#include "controls/GraphicLabel_RQ.h"

using namespace kit;
using kit_test::Fill;
using kit_test::kFace;
using kit_test::kSprites;
using vcl::TMouseButton;

namespace {

class KnobTest : public kit_test::KitTest {
 protected:
  TGraphicKnob_RQ* knob = new TGraphicKnob_RQ(&form);
  TGraphicLabel_RQ* label = new TGraphicLabel_RQ(&form);
  std::vector<int> events;
  void SetUp() override {
    KitTest::SetUp();
    // The knob is 19 x 19, so its centre sits at (9.5, 9.5) in control coordinates; the pointer
    // cases below are measured from that centre.
    knob->SetBounds(20, 20, 19, 19);
    knob->SetBackOrigin({10, 300});
    label->SetBackOrigin({40, 300});
    // Every OnChange value is appended in order, so a test can tell a fired repeat of the same
    // value from no event at all.
    knob->OnChange = [this](vcl::TObject*, int v) { events.push_back(v); };
  }
  // Calls the handler directly with control-local coordinates, without going through the form or
  // the mouse driver.
  void Press(int x, int y) { knob->MouseDown(TMouseButton::mbLeft, vcl::ssLeft, x, y); }
  // The release position is passed as zeros; these tests only read the value that the press set.
  void Release() { knob->MouseUp(TMouseButton::mbLeft, 0, 0, 0); }
};

TEST_F(KnobTest, PointerDirectionGivesTheTabledValue) {
  struct Case {
    int x, y, want;
  };
  // Only the direction from the centre matters: (8, -19) is three times as far out as (9, 0) on
  // the same line, and both give 62.
  const Case cases[]{
      {0, 9, 24},    {0, 0, 43}, {9, 0, 62},    {10, 0, 65}, {19, 0, 84},
      {19, 10, 106}, {5, 18, 0}, {14, 18, 127}, {8, -19, 62}};  // the last: (9, 0)'s direction,
                                                                // farther out
  for (const Case& c : cases) {
    Press(c.x, c.y);
    Release();
    EXPECT_EQ(knob->Current(), c.want) << c.x << "," << c.y;
  }
}

TEST_F(KnobTest, IndicatorEndPoints) {
  struct Case {
    int value;
    gdi::TPoint inner, outer;
  };
  const Case cases[]{{0, {7, 12}, {4, 16}}, {64, {10, 6}, {10, 1}}, {127, {12, 12}, {15, 16}}};
  for (const Case& c : cases) {
    // First moving to another value makes the second SetCurrent a real change, so the indicator is
    // recomputed even if the knob already held c.value.
    knob->SetCurrent(c.value == 0 ? 1 : 0);
    knob->SetCurrent(c.value);
    EXPECT_EQ(knob->Indicator().Inner, c.inner) << c.value;
    EXPECT_EQ(knob->Indicator().Outer, c.outer) << c.value;
  }
}

// The press at (0, 9) maps to 24, the value the knob already has, yet it still fires once. The
// move to the same step adds nothing. The drag to a new step fires and also updates the attached
// label.
TEST_F(KnobTest, PressAlwaysFiresMovesFireOnlyOnNewStepsThroughTheRealMouse) {
  knob->SetValueLabel(label);
  knob->SetCurrent(24);
  auto mouse = Mouse();
  mouse.Press(20 + 0, 20 + 9);  // maps to 24, the present value
  EXPECT_EQ(events, std::vector<int>{24});
  mouse.Move(20 + 0, 20 + 9);  // same step
  EXPECT_EQ(events, std::vector<int>{24});
  mouse.Move(20 + 9, 20 - 30);  // nearly straight up, far outside: 63
  mouse.Release(20 + 9, 20 - 30);
  EXPECT_EQ(events, (std::vector<int>{24, 63}));
  EXPECT_EQ(label->Text(), "63");
}

TEST_F(KnobTest, CodeSetsLabelButFiresNothingAndClampsToMax) {
  knob->SetValueLabel(label);
  // 300 is cut to 127, the knob's default top, and the label takes the clamped value.
  knob->SetCurrent(300);
  EXPECT_EQ(knob->Current(), 127);
  EXPECT_EQ(label->Value(), 127);
  EXPECT_TRUE(events.empty());
  // Once detached, the label keeps its last value and later changes no longer reach it.
  knob->SetValueLabel(nullptr);
  knob->SetCurrent(5);
  EXPECT_EQ(label->Value(), 127);
}

TEST_F(KnobTest, DoubleClickSetsPresetAndIgnoresTheSecondPress) {
  knob->DblClick();  // never assigned: Min + 64
  EXPECT_EQ(knob->Current(), 64);
  // The second press of a double click carries ssDouble. Neither it nor the held-button move may
  // move the knob away from the preset.
  knob->MouseDown(TMouseButton::mbLeft, vcl::ssLeft | vcl::ssDouble, 0, 9);
  knob->MouseMove(vcl::ssLeft, 0, 9);
  EXPECT_EQ(knob->Current(), 64);
  Release();
  knob->SetMax(50);  // lowers the double-click step with it
  knob->DblClick();
  EXPECT_EQ(knob->Current(), 50);
  knob->SetDblClickValue(10);
  knob->DblClick();
  // Exactly three events, one per DblClick; the ssDouble press and the move added none.
  EXPECT_EQ(events, (std::vector<int>{64, 50, 10}));
}

// Knob picture and mask: the mask is black on a 9 x 9 face (5..13), white
// around it. The knob must cover only the face and keep the artwork around it.
TEST_F(KnobTest, KnobIsLaidOverTheBackPictureThroughItsMask) {
  // The face sprite fills 19 x 19 at kSprites, and its mask lies directly to the right of it.
  const gdi::TColor face = gdi::RGB(250, 10, 10);
  Fill(skin, kSprites, 0, 19, 19, face);
  Fill(skin, kSprites + 19, 0, 19, 19, gdi::clWhite);
  Fill(skin, kSprites + 19 + 5, 5, 9, 9, gdi::clBlack);
  TGraphicKnob_RQ::SetSpriteOrigin({kSprites, 0});
  TGraphicKnob_RQ::SetIndicatorColor(gdi::RGB(0, 255, 0));
  // A 17-wide knob keeps the centre (9.5, 9.5) and its mask 19 to the right.
  knob->SetBounds(20, 20, 17, 19);
  knob->SetBackOrigin({10, 300});
  knob->SetCurrent(64);                           // indicator from (10, 6) up to (10, 1)
  EXPECT_EQ(skin.Pixel(10 + 1, 300 + 1), kFace);  // around the face: artwork kept
  EXPECT_EQ(skin.Pixel(10 + 7, 300 + 10), face);  // knob face
  EXPECT_EQ(skin.Pixel(10 + 10, 300 + 6), gdi::RGB(0, 255, 0));  // indicator on the face
  EXPECT_EQ(skin.Pixel(10 + 10, 300 + 2), kFace);  // indicator clipped outside the face
  EXPECT_EQ(knob->Indicator().Outer, (gdi::TPoint{10, 1}));
  // Sprite origin and indicator colour are class-wide, so they are put back for the tests that
  // follow.
  TGraphicKnob_RQ::SetSpriteOrigin({0, 0});
  TGraphicKnob_RQ::SetIndicatorColor(gdi::clWhite);
}

class LabelTest : public kit_test::KitTest {};

TEST_F(LabelTest, SameValueDoesNotRedrawEvenAfterATextChange) {
  auto* label = new TGraphicLabel_RQ(&form);
  label->SetBackOrigin({40, 300});
  // Setting the text afterwards changes what is shown without changing the stored value.
  label->SetValue(5);
  label->SetText("x");
  // Marks the label's 24 x 11 area in the back picture, so a redraw would overwrite the mark.
  Fill(skin, 40, 300, 24, 11, gdi::RGB(1, 2, 3));
  label->SetValue(5);
  EXPECT_EQ(skin.Pixel(40, 300), gdi::RGB(1, 2, 3));
  EXPECT_EQ(label->Text(), "x");
  // A new value redraws from the sprite origin, still {0, 0}, which lies in the kFace-filled part
  // of the skin.
  label->SetValue(-7);
  EXPECT_EQ(label->Text(), "-7");
  EXPECT_EQ(skin.Pixel(40, 300), kFace);
}

TEST_F(LabelTest, InactiveShowsAFilledBoxAndActiveRedrawsBackgroundAndText) {
  const gdi::TColor background = gdi::RGB(90, 90, 20);
  const gdi::TColor ink = gdi::RGB(255, 0, 255);
  Fill(skin, kSprites, 0, 24, 11, background);
  TGraphicLabel_RQ::SetSpriteOrigin({kSprites, 0});
  TGraphicLabel_RQ::SetTextColor(ink);
  auto* label = new TGraphicLabel_RQ(&form);
  label->SetBounds(20, 20, 24, 11);
  label->SetText("88");
  label->SetBackOrigin({40, 300});
  label->SetActive(false);
  // Row 5 is the middle row of the 11-high box; every column of it must show the inactive fill.
  for (int x = 0; x < 24; ++x) EXPECT_EQ(skin.Pixel(40 + x, 305), gdi::RGB(57, 108, 113));
  label->SetActive(true);
  EXPECT_EQ(skin.Pixel(40, 300), background);
  // The ink and centring checks need the LCD font. If it failed to load, only the background
  // checks run.
  if (kit_test::FontLoaded()) {
    int inked = 0;
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 24; ++x) inked += skin.Pixel(40 + x, 300 + y) == ink;
    EXPECT_GT(inked, 0);
    // The text is centred: half of the 24-pixel width left over by the text, rounded with Rnd.
    EXPECT_EQ(label->TextX(), kit::Rnd((24 - kit::LcdTextWidth("88")) / 2.0L));
  }
  // The form's rendered surface shows the label's cached image at the control's own place.
  EXPECT_EQ(form.RenderSurface().Pixel(20, 20), background);
  TGraphicLabel_RQ::SetSpriteOrigin({0, 0});
  TGraphicLabel_RQ::SetTextColor(gdi::clBlack);
}

}  // namespace
