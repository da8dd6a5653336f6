// The fader and its horizontal twin: pointer to value, events, double click
// and the knob composed over the track.
#include <algorithm>
#include <memory>
#include <vector>

#include "KitFixture.h"
#include "controls/GraphicSlider_RQ.h"
#include "controls/GraphicSwitch_RQ.h"

using namespace kit;
using kit_test::Fill;
using kit_test::kSprites;

namespace {

struct PointerCase {
  bool vertical;
  int length;  // control width (switch) or height (slider)
  int knob;    // knob width or height
  int max;
  int p;  // pointer position minus the knob grab offset
  int want;
};

class TrackTest : public kit_test::KitTest {
 protected:
  // A placed control of the case's shape, at (20, 20) on the form.
  TGraphicTrack_RQ* Make(const PointerCase& c) {
    TGraphicTrack_RQ* track;
    if (c.vertical) {
      auto* s = new TGraphicSlider_RQ(&form);
      s->SetKnobHeight(static_cast<std::uint8_t>(c.knob));
      s->SetBounds(20, 20, 30, c.length);
      track = s;
    } else {
      auto* s = new TGraphicSwitch_RQ(&form);
      s->SetKnobWidth(static_cast<std::uint8_t>(c.knob));
      s->SetBounds(20, 20, c.length, 10);
      track = s;
    }
    track->SetMax(c.max);
    track->SetBackOrigin({10, 300});
    return track;
  }
};

TEST_F(TrackTest, PointerMapsToValueAsTheTablesSay) {
  const std::vector<PointerCase> cases{
      // switch, travel 24
      {false, 36, 12, 24, 0, 0},
      {false, 36, 12, 24, 5, 5},
      {false, 36, 12, 24, 24, 24},
      {false, 36, 12, 128, 1, 5},
      {false, 36, 12, 128, 2, 11},
      {false, 36, 12, 128, 3, 16},
      {false, 36, 12, 128, 12, 64},
      {false, 36, 12, 128, 24, 128},
      {false, 36, 12, 127, 1, 5},
      {false, 36, 12, 127, 12, 64},
      {false, 36, 12, 127, 24, 127},
      // two-position switch, travel 35
      {false, 47, 12, 1, 17, 0},
      {false, 47, 12, 1, 18, 1},
      // vertical selector 49 high, knob 12: Max at the top
      {true, 49, 12, 3, 0, 3},
      {true, 49, 12, 3, 6, 3},
      {true, 49, 12, 3, 7, 2},
      {true, 49, 12, 3, 18, 2},
      {true, 49, 12, 3, 19, 1},
      {true, 49, 12, 3, 30, 1},
      {true, 49, 12, 3, 31, 0},
      {true, 49, 12, 3, 37, 0},
  };
  auto mouse = Mouse();
  for (const PointerCase& c : cases) {
    std::unique_ptr<TGraphicTrack_RQ> track(Make(c));
    // Start from the far end so that the press moves the knob.
    track->SetCurrent(c.want == 0 ? c.max : 0);
    int fired = -1;
    track->OnChange = [&](vcl::TObject*, int v) { fired = v; };
    // The far end can lie just past the control: press inside, then move there.
    const int at = c.p + (c.vertical ? 12 : 7);
    const int inside = std::min(at, c.length - 1);
    if (c.vertical) {
      mouse.Press(25, 20 + inside);
      mouse.Move(25, 20 + at);
      mouse.Release(25, 20 + at);
    } else {
      mouse.Press(20 + inside, 25);
      mouse.Move(20 + at, 25);
      mouse.Release(20 + at, 25);
    }
    EXPECT_EQ(track->Current(), c.want)
        << (c.vertical ? "slider" : "switch") << " max " << c.max << " p " << c.p;
    EXPECT_EQ(fired, c.want) << "p " << c.p;
  }
}

TEST_F(TrackTest, DragBeyondTheEndsStopsAtTheLimitsAndFiresOnlyOnKnobMoves) {
  auto* slider = new TGraphicSlider_RQ(&form);  // 30 x 143, travel 120, Max 127
  slider->SetBounds(20, 20, 30, 143);
  slider->SetBackOrigin({10, 300});
  std::vector<int> events;
  slider->OnChange = [&](vcl::TObject*, int v) { events.push_back(v); };
  auto mouse = Mouse();
  mouse.Press(30, 20 + 12 + 120);  // at the bottom: knob already there
  EXPECT_TRUE(events.empty());
  mouse.Move(30, -50);  // far above the top, outside the control
  mouse.Move(30, -80);
  mouse.Release(30, -80);
  EXPECT_EQ(slider->Current(), 127);
  EXPECT_EQ(events, std::vector<int>{127});
  EXPECT_EQ(slider->KnobOffset(), 0);
}

TEST_F(TrackTest, DoubleClickJumpsToPresetAndTheHeldButtonDoesNotDrag) {
  auto* sw = new TGraphicSwitch_RQ(&form);  // 36 x 10, travel 24
  sw->SetBounds(20, 20, 36, 10);
  sw->SetMax(24);
  sw->SetDblClickValue(12);
  sw->SetBackOrigin({10, 300});
  sw->SetCurrent(12);
  std::vector<int> events;
  sw->OnChange = [&](vcl::TObject*, int v) { events.push_back(v); };
  auto mouse = Mouse();
  mouse.DoubleClick(20 + 7 + 12, 25);       // at the knob's own place
  EXPECT_EQ(events, std::vector<int>{12});  // the double click fires even without a change
  events.clear();
  sw->SetCurrent(12);
  mouse.DoubleClick(20 + 7 + 2, 25);  // first press moves the knob to 2, then back to 12
  EXPECT_EQ(events, (std::vector<int>{2, 12}));
}

// The toolkit's order for a double click (checked in the toolkit's tests):
// press, release, DblClick, second press with ssDouble, then the held button.
TEST_F(TrackTest, AfterDoubleClickMovingWithTheButtonHeldKeepsThePreset) {
  auto* sw = new TGraphicSwitch_RQ(&form);
  sw->SetBounds(20, 20, 36, 10);
  sw->SetMax(24);
  sw->SetDblClickValue(12);
  sw->SetBackOrigin({10, 300});
  using vcl::TMouseButton;
  sw->MouseDown(TMouseButton::mbLeft, vcl::ssLeft, 7, 5);
  sw->MouseUp(TMouseButton::mbLeft, 0, 7, 5);
  sw->DblClick();
  sw->MouseDown(TMouseButton::mbLeft, vcl::ssLeft | vcl::ssDouble, 7, 5);
  sw->MouseMove(vcl::ssLeft, 30, 5);
  EXPECT_EQ(sw->Current(), 12);
  sw->MouseUp(TMouseButton::mbLeft, 0, 30, 5);
  sw->MouseDown(TMouseButton::mbLeft, vcl::ssLeft, 7 + 20, 5);  // a fresh press drags again
  EXPECT_EQ(sw->Current(), 20);
}

TEST_F(TrackTest, SettingCurrentFromCodeFiresNothingSliderSkipsEqualValueSwitchRedraws) {
  auto* slider = new TGraphicSlider_RQ(&form);
  auto* sw = new TGraphicSwitch_RQ(&form);
  slider->SetBackOrigin({10, 300});
  sw->SetBackOrigin({60, 300});
  int events = 0;
  slider->OnChange = sw->OnChange = [&](vcl::TObject*, int) { ++events; };
  slider->SetCurrent(50);
  sw->SetCurrent(50);
  // Mark both cached images, then set the values they already have.
  const gdi::TColor mark = gdi::RGB(1, 2, 3);
  Fill(skin, 10, 300, 30, 143, mark);
  Fill(skin, 60, 300, 36, 10, mark);
  slider->SetCurrent(50);
  sw->SetCurrent(50);
  EXPECT_EQ(skin.Pixel(10, 300), mark);  // slider: no redraw
  EXPECT_NE(skin.Pixel(60, 300), mark);  // switch: redrawn
  slider->SetCurrent(500);               // stored unclamped
  EXPECT_EQ(slider->Current(), 500);
  EXPECT_EQ(events, 0);
}

TEST_F(TrackTest, MaxChangedAtRunTimeMovesTheNextDragButNotTheKnob) {
  auto* sw = new TGraphicSwitch_RQ(&form);
  sw->SetBounds(20, 20, 36, 10);
  sw->SetMax(24);
  sw->SetBackOrigin({10, 300});
  sw->SetCurrent(12);
  sw->SetMax(128);
  EXPECT_EQ(sw->KnobOffset(), 12);
  auto mouse = Mouse();
  mouse.Click(20 + 7 + 12, 25);
  EXPECT_EQ(sw->Current(), 64);
  sw->SetMax(0);  // an empty range is ignored: the scale stays
  mouse.Click(20 + 7 + 24, 25);
  EXPECT_EQ(sw->Current(), 128);
}

// An empty range (Max = Min, also modulo the 16 bits the range is held in)
// has no scale: it is refused, and the whole track still maps onto 0..24.
TEST_F(TrackTest, EmptyRangeIsRefusedAndTheTrackKeepsItsRange) {
  auto mouse = Mouse();
  for (const bool vertical : {true, false}) {
    std::unique_ptr<TGraphicTrack_RQ> track(Make({vertical, vertical ? 49 : 36, 12, 24, 0, 0}));
    const float scale = track->Scale();
    track->SetMax(0);
    track->SetMin(24);
    track->SetMax(65536);
    EXPECT_EQ(track->Max(), 24);
    EXPECT_EQ(track->Min(), 0);
    EXPECT_EQ(track->Scale(), scale);
    std::vector<int> ends;
    for (const int far : {0, 200}) {  // beyond either end of the track
      mouse.Drag(30, 25, vertical ? 30 : far, vertical ? far : 25);
      ends.push_back(track->Current());
    }
    EXPECT_EQ(ends, vertical ? (std::vector<int>{24, 0}) : (std::vector<int>{0, 24}));
  }
}

// The knob's mask and image: columns 0-1 of the knob let the track show
// through (mask white, image black), the rest is the knob's colour.
TEST_F(TrackTest, KnobIsLaidOverTheTrackWithMaskAndImage) {
  const gdi::TColor track = gdi::RGB(200, 100, 0);
  const gdi::TColor knob = gdi::RGB(0, 90, 250);
  auto* slider = new TGraphicSlider_RQ(&form);
  slider->SetBounds(20, 20, 30, 143);
  Fill(skin, kSprites, 0, 30, 143, track);
  Fill(skin, kSprites, 143, 30, 23, knob);  // image
  Fill(skin, kSprites, 143, 2, 23, gdi::clBlack);
  Fill(skin, kSprites, 166, 30, 23, gdi::clBlack);  // mask
  Fill(skin, kSprites, 166, 2, 23, gdi::clWhite);
  TGraphicSlider_RQ::SetSpriteOrigin({kSprites, 0});
  slider->SetBackOrigin({10, 300});
  slider->SetCurrent(127);  // knob at the top
  EXPECT_EQ(skin.Pixel(10 + 5, 300 + 5), knob);
  EXPECT_EQ(skin.Pixel(10 + 1, 300 + 5), track);
  EXPECT_EQ(skin.Pixel(10 + 5, 300 + 23), track);
  const gdi::TBitmap& shown = form.RenderSurface();
  EXPECT_EQ(shown.Pixel(20 + 5, 20 + 5), knob);
  EXPECT_EQ(shown.Pixel(20 + 5, 20 + 30), track);
  TGraphicSlider_RQ::SetSpriteOrigin({0, 0});
}

}  // namespace
