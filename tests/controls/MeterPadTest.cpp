// The pan meter (bar spans, centre, the text rule) and the quad pad (corner
// numbers, clamping, events).
#include <vector>

#include "KitFixture.h"
#include "controls/GraphicPanMeter_RQ.h"
#include "controls/GraphicQuadPad_RQ.h"

using namespace kit;
using kit_test::Fill;
using kit_test::kSprites;

namespace {

class MeterTest : public kit_test::KitTest {};

// The centre is Max / 2 rounded half to even: 24 gives 12, 127 gives 63.5 and so 64, 128 gives 64,
// and 1 gives 0.5 and so 0.
TEST_F(MeterTest, CentreRoundsHalvesToEven) {
  TGraphicPanMeter_RQ meter(&form);
  const std::pair<int, float> cases[]{{24, 12}, {127, 64}, {128, 64}, {1, 0}};
  for (auto [max, centre] : cases) {
    meter.SetMax(static_cast<std::uint16_t>(max));
    EXPECT_EQ(meter.Centre(), centre) << max;
  }
}

TEST_F(MeterTest, BarSpansFollowCurrent) {
  struct Case {
    int max, current, first, length;  // bar covers first .. first + length - 1
  };
  // At the centre there is no bar; length 0 is paired with first -1. For Max 24, current 0 fills x
  // 0..15 and current 24 fills x 18..33. Halfway out fills 8 pixels next to the centre: 8..15 on
  // the left, 18..25 on the right.
  const Case cases[]{{24, 12, -1, 0}, {24, 24, 18, 16}, {24, 0, 0, 16},   {24, 18, 18, 8},
                     {24, 6, 8, 8},   {127, 64, -1, 0}, {127, 63, -1, 0}, {127, 127, 18, 16}};
  const gdi::TColor bar = gdi::RGB(0, 250, 0);
  // Meter face is 34 x 16, with the bar picture 34 x 8 directly below it, at sprite row 16.
  Fill(skin, kSprites, 0, 34, 16, gdi::RGB(10, 10, 10));
  Fill(skin, kSprites, 16, 34, 8, bar);
  TGraphicPanMeter_RQ::SetSpriteOrigin({kSprites, 0});
  for (const Case& c : cases) {
    auto* meter = new TGraphicPanMeter_RQ(&form);
    meter->SetMax(static_cast<std::uint16_t>(c.max));
    meter->SetBackOrigin({10, 300});
    // Setting a different value first forces the second call to draw. Case values are never 1, so
    // the first value is always 1.
    meter->SetCurrent(static_cast<std::uint16_t>(c.current == 1 ? 2 : 1));
    meter->SetCurrent(static_cast<std::uint16_t>(c.current));
    EXPECT_EQ(meter->BarLength(), c.length) << c.max << "/" << c.current;
    for (int x = 0; x < 34; ++x) {
      const bool in_bar = c.length > 0 && x >= c.first && x < c.first + c.length;
      // Row 12 of the cached image is checked, column by column, against the expected span.
      EXPECT_EQ(skin.Pixel(10 + x, 300 + 12) == bar, in_bar)
          << c.max << "/" << c.current << " x " << x;
    }
    // Each meter is deleted so that only one draws into the shared back origin at a time.
    delete meter;
  }
  TGraphicPanMeter_RQ::SetSpriteOrigin({0, 0});
}

TEST_F(MeterTest, MaxChangeLeavesTheBarUntilCurrentChanges) {
  auto* meter = new TGraphicPanMeter_RQ(&form);
  meter->SetMax(24);
  meter->SetCurrent(24);
  meter->SetMax(127);
  // Raising Max to 127 does not redraw: the bar drawn for 24 of 24 stays full.
  EXPECT_EQ(meter->BarLength(), 16);
  meter->SetCurrent(95);
  // With Max 127 and centre 64, 95 is 31 of 63 steps out, about half of the 16 pixels: 8.
  EXPECT_EQ(meter->BarLength(), 8);
  meter->SetMax(0);  // no room on the right: no bar instead of a division by zero
  meter->SetCurrent(5);
  EXPECT_EQ(meter->BarLength(), 0);
}

TEST_F(MeterTest, VolumeTextIsReplacedOnlyByADifferentTextButAlwaysAfterShowText) {
  auto* meter = new TGraphicPanMeter_RQ(&form);
  meter->SetBackOrigin({10, 300});
  // Before any volume the text reads "0.0". Volumes are shown with one decimal, so 20.04 becomes
  // "20.0".
  EXPECT_EQ(meter->Text(), "0.0");
  meter->SetVolume(-86.0f);
  EXPECT_EQ(meter->Text(), "-86.0");
  Fill(skin, 10, 300, 34, 16, gdi::RGB(1, 2, 3));
  // Same text as shown: the mark must survive, proving nothing was drawn.
  meter->SetVolume(-86.0f);  // same text: no drawing
  EXPECT_EQ(skin.Pixel(10, 300), gdi::RGB(1, 2, 3));
  meter->ShowText("CLIP");
  EXPECT_EQ(meter->Text(), "CLIP");
  // After ShowText, the same volume text replaces the message again.
  meter->SetVolume(-86.0f);
  EXPECT_EQ(meter->Text(), "-86.0");
  meter->SetVolume(20.04f);
  EXPECT_EQ(meter->Text(), "20.0");
}

// Every message the console shows is drawn inside the display, none of it
// beyond; one too wide for the line ("NO CARD", 40 pixels) takes two.
TEST_F(MeterTest, MessagesAreDrawnInsideTheDisplay) {
  const gdi::TColor ink = gdi::RGB(250, 250, 0);
  TGraphicPanMeter_RQ::SetTextColor(ink);
  const struct {
    const char* text;
    bool upper, lower;  // ink in rows 0-7, in rows 8-15
  } cases[]{{"CLIP", true, false}, {"-86.0", true, false}, {"NO CARD", true, true}};
  for (const auto& c : cases) {
    auto* meter = new TGraphicPanMeter_RQ(&form);
    meter->SetBackOrigin({10, 300});
    // Marks a 40-row band across the whole picture, so ink anywhere around the display is counted.
    Fill(skin, 0, 290, skin.Width(), 40, gdi::RGB(1, 2, 3));
    meter->ShowText(c.text);
    int upper = 0, lower = 0, outside = 0;
    for (int y = 290; y < 330; ++y) {
      for (int x = 0; x < skin.Width(); ++x) {
        if (skin.Pixel(x, y) != ink) continue;
        // The display is 34 x 16 at (10, 300); rows below 308 form its upper half.
        const bool inside = x >= 10 && x < 10 + 34 && y >= 300 && y < 316;
        (inside ? (y < 308 ? upper : lower) : outside) += 1;
      }
    }
    EXPECT_EQ(upper > 0, c.upper) << c.text;
    EXPECT_EQ(lower > 0, c.lower) << c.text;
    EXPECT_EQ(outside, 0) << c.text;
    delete meter;
  }
  TGraphicPanMeter_RQ::SetTextColor(gdi::clBlack);
}

// The pad is 49 x 75 at (20, 20). Each OnChange (lr, fb) pair is recorded in order.
class PadTest : public kit_test::KitTest {
 protected:
  TGraphicQuadPad_RQ* pad = new TGraphicQuadPad_RQ(&form);
  std::vector<std::pair<int, int>> events;
  void SetUp() override {
    KitTest::SetUp();
    pad->SetBounds(20, 20, 49, 75);
    pad->SetBackOrigin({10, 300});
    pad->OnChange = [this](vcl::TObject*, int lr, int fb) { events.emplace_back(lr, fb); };
  }
};

TEST_F(PadTest, CornerNumbersFollowTheHandle) {
  struct Case {
    int lr, fb;
    TDisplayText want;
  };
  // Values run 0..128 with 64 at the centre, where all four corners read "64".
  const Case cases[]{{64, 64, {"64", "64", "64", "64"}},
                     {0, 0, {"64", "0", "0", "0"}},
                     {0, 64, {"64", "0", "64", "0"}},
                     {128, 128, {"0", "0", "0", "64"}},
                     {96, 64, {"32", "64", "32", "64"}}};
  for (const Case& c : cases) {
    pad->SetCurrentLR(c.lr);
    pad->SetCurrentFB(c.fb);
    EXPECT_EQ(pad->CornerTexts(), c.want) << c.lr << "," << c.fb;
  }
  // Setting positions from code fires no events.
  EXPECT_TRUE(events.empty());
}

// With Max 127 the centre is 63.5, so lr 63 and 64 lie equally far from it and corners 0, 1 and 3
// must read alike.
TEST_F(PadTest, OddMaximaKeepTheCentreExact) {
  pad->SetMaxLR(127);
  pad->SetMaxFB(127);
  for (int lr : {63, 64}) {
    pad->SetCurrentLR(lr);
    pad->SetCurrentFB(63);
    const TDisplayText& t = pad->CornerTexts();
    EXPECT_EQ(t[0], t[1]);
    EXPECT_EQ(t[0], t[3]);
  }
  pad->SetMaxLR(0);  // refused
  EXPECT_EQ(pad->MaxLR(), 127);
}

TEST_F(PadTest, PressJumpsDragClampsToTheFieldDoubleClickCentres) {
  auto mouse = Mouse();
  // The field starts at (4, 17): 10 pixels of its 40-pixel travel times 128 gives 32 on each axis.
  mouse.Press(20 + 14, 20 + 27);  // handle (14, 27): 10 px right, 10 px down
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events.back(), (std::pair{32, 32}));
  EXPECT_EQ(pad->Handle(), (gdi::TPoint{14, 27}));
  // Moves are form coordinates; beyond either field edge the value clamps to 0 or 128, and the
  // handle to (4, 17) or (44, 57).
  mouse.Move(-100, -100);
  EXPECT_EQ(events.back(), (std::pair{0, 0}));
  mouse.Move(280, 230);
  EXPECT_EQ(events.back(), (std::pair{128, 128}));
  EXPECT_EQ(pad->Handle(), (gdi::TPoint{44, 57}));
  mouse.Release(280, 230);
  // A double click anywhere sets both axes to 64, with the handle at the field centre (24, 37).
  mouse.DoubleClick(20 + 10, 20 + 20);
  EXPECT_EQ(events.back(), (std::pair{64, 64}));
  EXPECT_EQ(pad->Handle(), (gdi::TPoint{24, 37}));
  EXPECT_EQ(pad->CornerTexts(), (TDisplayText{"64", "64", "64", "64"}));
}

TEST_F(PadTest, ScreenCursorIsACrossOverTheHandleAndWhileDragging) {
  using vcl::TCursor;
  auto mouse = Mouse();
  // The cross shows within 2 pixels of the handle centre; one pixel farther the default cursor
  // returns.
  mouse.Move(20 + 24, 20 + 37 + 2);  // within 2 pixels of the handle centre
  EXPECT_EQ(vcl::Screen().Cursor(), TCursor::crCross);
  mouse.Move(20 + 24, 20 + 37 + 3);
  EXPECT_EQ(vcl::Screen().Cursor(), TCursor::crDefault);
  // A press away from the handle jumps the handle there and shows the cross for the whole drag.
  mouse.Press(20 + 10, 20 + 20);
  EXPECT_EQ(vcl::Screen().Cursor(), TCursor::crCross);
  mouse.Move(250, 200);  // dragging outside keeps the cross
  EXPECT_EQ(vcl::Screen().Cursor(), TCursor::crCross);
  mouse.Release(250, 200);
  EXPECT_EQ(vcl::Screen().Cursor(), TCursor::crDefault);
}

TEST_F(PadTest, DrawsLinesAndHandleInTheLineColour) {
  const gdi::TColor line = gdi::RGB(255, 255, 0);
  TGraphicQuadPad_RQ::SetLineColor(line);
  pad->SetCurrentLR(64);
  pad->SetCurrentFB(64);
  EXPECT_EQ(skin.Pixel(10 + 24, 300 + 37), line);            // handle centre
  // The handle reaches 2 pixels from its centre in each direction.
  EXPECT_EQ(skin.Pixel(10 + 26, 300 + 39), line);            // handle corner
  EXPECT_EQ(skin.Pixel(10 + 4, 300 + 17), kit_test::kFace);  // line end pixel is not drawn
  EXPECT_EQ(skin.Pixel(10 + 5, 300 + 18), line);             // diagonal to the top-left corner
  TGraphicQuadPad_RQ::SetLineColor(gdi::clBlack);
}

}  // namespace
