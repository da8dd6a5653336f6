// The equalizer editor: gain and frequency mapping, snapping, neighbour
// limits, re-derivation of the codes on a drag, two-band rules, drawing.
#include <vector>

#include "KitFixture.h"
#include "controls/GraphicEQ_RQ.h"

using namespace kit;
using kit_test::Fill;
using kit_test::kSprites;

namespace {

struct Report {
  int spot, f1, f2, f3, f4, v1, v2, v3, v4;
  friend bool operator==(const Report&, const Report&) = default;
};

class EqTest : public kit_test::KitTest {
 protected:
  TGraphicEQ_RQ* eq = new TGraphicEQ_RQ(&form);
  std::vector<Report> reports;
  void SetUp() override {
    KitTest::SetUp();
    eq->SetBounds(20, 20, 135, 80);
    eq->SetBackOrigin({10, 300});
    eq->OnChange = [this](vcl::TObject*, std::uint8_t s, std::uint8_t f1, std::uint8_t f2,
                          std::uint8_t f3, std::uint8_t f4, std::uint8_t v1, std::uint8_t v2,
                          std::uint8_t v3, std::uint8_t v4) {
      reports.push_back({s, f1, f2, f3, f4, v1, v2, v3, v4});
    };
  }
  // Grabs point i (0..3) at its centre and drags it to control (x, y).
  void Drag(testing_vcl::MouseScript& mouse, int i, std::vector<gdi::TPoint> to) {
    const gdi::TPoint p = eq->Point(i);
    mouse.Press(20 + p.X + 2, 20 + p.Y + 2);
    for (gdi::TPoint t : to) mouse.Move(20 + t.X, 20 + t.Y);
    mouse.Release(20 + to.back().X, 20 + to.back().Y);
  }
};

TEST_F(EqTest, GainCodeMapsToHeightAndText) {
  const std::tuple<int, int, const char*> cases[]{
      {64, 38, "0.0"}, {127, 14, "12.0"}, {0, 62, "-12.0"}, {65, 37, "0.5"}, {100, 24, "7.0"}};
  for (auto [code, y, text] : cases) {
    eq->SetVolLB(code);
    EXPECT_EQ(eq->Point(0).Y, y) << code;
    EXPECT_EQ(eq->GainTexts()[0], text) << code;
  }
  eq->SetVolHB(200);  // codes are limited to 0..127
  EXPECT_EQ(eq->VolHB(), 127);
}

TEST_F(EqTest, FrequencyCodesPlaceThePointsAndNameTheirKilohertz) {
  eq->SetFreqLB(28);  // a code no position produces
  EXPECT_EQ(eq->Point(0).X, 57);
  EXPECT_EQ(eq->FreqTexts()[0], "1.1");
  eq->SetFreqHB(43);
  EXPECT_EQ(eq->Point(3).X, 104);
  EXPECT_EQ(eq->FreqTexts()[3], "7.5");
}

TEST_F(EqTest, DragToTheEndsGivesTheEndCodes) {
  auto mouse = Mouse();
  Drag(mouse, 0, {{-60, 40}});
  EXPECT_EQ(eq->FreqLB(), 2);
  EXPECT_EQ(eq->FreqTexts()[0], "0.1");
  Drag(mouse, 3, {{400, 40}});
  EXPECT_EQ(eq->FreqHB(), 127);
  EXPECT_EQ(eq->Point(3).X, 130);
  EXPECT_EQ(eq->FreqTexts()[3], "22.0");
  Drag(mouse, 3, {{400, -100}});  // top limit
  EXPECT_EQ(eq->Point(3).Y, 14);
  EXPECT_EQ(eq->VolHB(), 127);
}

TEST_F(EqTest, HighPointSnapsToItsHomePosition) {
  eq->SetBands(2, 2, 2, 43, 64, 64, 64, 64);  // points 1 to 3 at x 0
  auto mouse = Mouse();
  for (int x = 44; x <= 49; ++x) {
    eq->SetFreqHB(43);
    // Grab at the point's centre: its corner follows the pointer minus 2.
    Drag(mouse, 3, {{x + 2, 40}});
    EXPECT_EQ(eq->Point(3).X, 47) << x;
    EXPECT_EQ(eq->FreqHB(), 4) << x;
    EXPECT_EQ(eq->FreqTexts()[3], "0.7") << x;
  }
}

TEST_F(EqTest, PointsStopAtTheirNeighbours) {
  auto mouse = Mouse();
  const int x1 = eq->Point(0).X;
  const int x3 = eq->Point(2).X;
  Drag(mouse, 1, {{-50, 57}});  // lower down, so that it does not sit on point 1
  EXPECT_EQ(eq->Point(1).X, x1);
  Drag(mouse, 1, {{300, 40}});
  EXPECT_EQ(eq->Point(1).X, x3);
}

TEST_F(EqTest, EveryMoveFiresAndAllCodesAreDerivedAgain) {
  eq->SetVolMLB(63);   // y 38, which reads back as 64
  eq->SetFreqMLB(28);  // position 57, which reads back as 27
  auto mouse = Mouse();
  const gdi::TPoint p = eq->Point(0);
  mouse.Press(20 + p.X + 2, 20 + p.Y + 2);
  EXPECT_TRUE(reports.empty());            // a press alone reports nothing
  mouse.Move(20 + p.X + 2, 20 + p.Y + 3);  // one pixel down
  mouse.Move(20 + p.X + 3, 20 + p.Y + 3);  // snaps back to the same place: fires all the same
  mouse.Release(20 + p.X + 3, 20 + p.Y + 3);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_EQ(reports[0], (Report{1, 8, 27, 65, 43, 61, 64, 64, 64}));
}

TEST_F(EqTest, InactiveEditorDoesNotDragButDoubleClickStillResets) {
  eq->SetActive(false);
  auto mouse = Mouse();
  const gdi::TPoint before = eq->Point(0);
  Drag(mouse, 0, {{0, 20}});
  EXPECT_EQ(eq->Point(0), before);
  EXPECT_TRUE(reports.empty());
  mouse.DoubleClick(20 + 120, 20 + 5);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), (Report{5, 8, 22, 65, 43, 64, 64, 64, 64}));
  EXPECT_EQ(eq->Point(0), (gdi::TPoint{26, 38}));
}

TEST_F(EqTest, TwoBandDoubleClickLeavesTheHiddenBandsAlone) {
  eq->SetBand2(true);
  eq->SetBands(0, 0, 40, 90, 10, 20, 30, 40);
  EXPECT_EQ(eq->Point(0).X, 0);
  eq->DblClick();
  EXPECT_EQ(reports.back(), (Report{5, 0, 0, 8, 43, 10, 20, 64, 64}));
  EXPECT_EQ(eq->Point(2), (gdi::TPoint{26, 38}));
  EXPECT_EQ(eq->Point(3), (gdi::TPoint{104, 38}));
}

TEST_F(EqTest, PureBlueCurveIsKeptVisible) {
  eq->SetCurveColor(gdi::RGB(0, 0, 255));
  EXPECT_EQ(eq->CurveColor(), gdi::RGB(1, 0, 255));
  eq->SetCurveColor(gdi::RGB(0, 0, 254));
  EXPECT_EQ(eq->CurveColor(), gdi::RGB(0, 0, 254));
}

// Frame 0 one colour, frame 1 another: only the area between the curve and
// the 0 dB line, and the two text rows, show frame 1.
TEST_F(EqTest, ActiveFrameShowsBetweenCurveAndBaseline) {
  const gdi::TColor off = gdi::RGB(20, 20, 120);
  const gdi::TColor on = gdi::RGB(20, 160, 20);
  Fill(skin, kSprites, 0, 135, 80, off);
  Fill(skin, kSprites, 80, 135, 80, on);
  TGraphicEQ_RQ::SetSpriteOrigin({kSprites, 0});
  eq->SetBackOrigin({10, 300});
  eq->SetCurveColor(gdi::RGB(255, 255, 255));
  eq->SetBands(8, 22, 65, 43, 127, 127, 127, 127);  // all points at the top (y 14)
  const auto at = [&](int x, int y) { return skin.Pixel(10 + x, 300 + y); };
  EXPECT_EQ(at(60, 30), on);                       // under the raised curve
  EXPECT_EQ(at(60, 50), off);                      // below the baseline
  EXPECT_EQ(at(60, 12), off);                      // above the curve
  EXPECT_EQ(at(60, 5), on);                        // top text row
  EXPECT_EQ(at(60, 75), on);                       // bottom text row
  EXPECT_EQ(at(29, 16), gdi::RGB(255, 255, 255));  // point 1's square centre
  eq->SetActive(false);
  EXPECT_EQ(at(60, 5), off);
  EXPECT_EQ(at(60, 40), gdi::RGB(255, 255, 255));  // flat line
  TGraphicEQ_RQ::SetSpriteOrigin({0, 0});
}

}  // namespace
