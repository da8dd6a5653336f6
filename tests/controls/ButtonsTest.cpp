// The four picture buttons: frames and the timing of their events.
#include <string>
#include <vector>

#include "KitFixture.h"
#include "controls/GraphicP2Button_RQ.h"
#include "controls/GraphicQButton_RQ.h"
#include "controls/GraphicTextButton_RQ.h"
#include "controls/GraphicVRXButton_RQ.h"

using namespace kit;
using kit_test::Fill;
using kit_test::kSprites;

namespace {

// Frame k of every button sprite is filled with colour FrameColour(k).
gdi::TColor FrameColour(int k) {
  // Gives distinct colours for frames 0 to 3, e.g. k 1 is (80, 215, 7) and k 3 is (160, 135, 7).
  return gdi::RGB(40 * (k + 1), 255 - 40 * k, 7);
}

class ButtonTest : public kit_test::KitTest {
 protected:
  // Frames stack vertically: frame k fills rows k*h to k*h+h-1 at column x, which matches the
  // sprite layout the buttons read.
  void PaintFrames(int x, int w, int h, int frames) {
    for (int k = 0; k < frames; ++k) Fill(skin, x, k * h, w, h, FrameColour(k));
  }
  // The frame shown on screen at the button's place on the form.
  int ShownFrame(int x, int y) {
    // Only four frames are checked. -1 means the pixel matches none of them, e.g. a backdrop that
    // no sprite was drawn into.
    for (int k = 0; k < 4; ++k)
      if (Shown(x, y) == FrameColour(k)) return k;
    return -1;
  }
  // Event values in the order they fired, written by the OnClick handlers.
  std::vector<std::string> log;
  // Each test may set any of the four class-wide origins, so all of them are reset whichever one
  // was used.
  void TearDown() override {
    TGraphicVRXButton_RQ::SetSpriteOrigin({0, 0});
    TGraphicQButton_RQ::SetSpriteOrigin({0, 0});
    TGraphicP2Button_RQ::SetSpriteOrigin({0, 0});
    TGraphicTextButton_RQ::SetSpriteOrigin({0, 0});
    KitTest::TearDown();
  }
};

// An off button turns on and fires at the press. An on button keeps showing frame 1 through the
// press and turns off only at the release, wherever that lands.
TEST_F(ButtonTest, VrxButtonSwitchesOnAtPressAndOffAtRelease) {
  PaintFrames(kSprites, 28, 15, 2);
  TGraphicVRXButton_RQ::SetSpriteOrigin({kSprites, 0});
  auto* bt = new TGraphicVRXButton_RQ(&form);
  bt->SetBounds(20, 20, 28, 15);
  bt->SetBackOrigin({10, 300});
  bt->OnClick = [&](vcl::TObject*, bool v) { log.push_back(v ? "on" : "off"); };
  auto mouse = Mouse();
  mouse.Press(25, 25);
  EXPECT_EQ(log, std::vector<std::string>{"on"});  // before the release
  EXPECT_EQ(ShownFrame(25, 25), 1);
  EXPECT_EQ(skin.Pixel(10, 300), FrameColour(1));
  mouse.Release(25, 25);
  mouse.Press(25, 25);
  EXPECT_EQ(log.size(), 1u);  // switching off waits for the release
  EXPECT_EQ(ShownFrame(25, 25), 1);
  mouse.Release(200, 200);  // released elsewhere: still the button's release
  EXPECT_EQ(log, (std::vector<std::string>{"on", "off"}));
  EXPECT_EQ(ShownFrame(25, 25), 0);
  EXPECT_FALSE(bt->Pushed());
}

// No sprite origin is set, so only the event order and the final state are checked, not the
// frames.
TEST_F(ButtonTest, VrxDoubleClickTurnsOnThenOffAndEndsOff) {
  auto* bt = new TGraphicVRXButton_RQ(&form);
  bt->SetBounds(20, 20, 28, 15);
  bt->SetBackOrigin({10, 300});
  bt->OnClick = [&](vcl::TObject*, bool v) { log.push_back(v ? "on" : "off"); };
  auto mouse = Mouse();
  mouse.DoubleClick(25, 25);
  EXPECT_EQ(log, (std::vector<std::string>{"on", "off"}));
  EXPECT_FALSE(bt->Pushed());
}

// Frames 2 and 3 show the held press from off and from on. The switch and its event come at the
// release.
TEST_F(ButtonTest, QButtonShowsHeldFramesAndSwitchesAtRelease) {
  PaintFrames(kSprites, 17, 17, 4);
  TGraphicQButton_RQ::SetSpriteOrigin({kSprites, 0});
  auto* bt = new TGraphicQButton_RQ(&form);
  bt->SetBounds(20, 20, 17, 17);
  bt->SetBackOrigin({10, 300});
  bt->OnClick = [&](vcl::TObject*, bool v) { log.push_back(v ? "on" : "off"); };
  struct Step {
    bool press;
    int frame;
    std::size_t events;
  };
  // Press from off shows frame 2 with no event; release shows frame 1 and fires "on"; press shows
  // frame 3; release shows frame 0 and fires "off".
  const Step steps[]{{true, 2, 0}, {false, 1, 1}, {true, 3, 1}, {false, 0, 2}};
  auto mouse = Mouse();
  for (const Step& s : steps) {
    if (s.press)
      mouse.Press(25, 25);
    else
      mouse.Release(25, 25);
    EXPECT_EQ(bt->Frame(), s.frame);
    EXPECT_EQ(ShownFrame(25, 25), s.frame);
    EXPECT_EQ(log.size(), s.events);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"on", "off"}));
}

// The click would switch the pushed button off, but its handler pushes it back, so it ends on
// frame 1.
TEST_F(ButtonTest, QButtonHandlerSettingPushedBackKeepsItOnRadioStyle) {
  auto* bt = new TGraphicQButton_RQ(&form);
  bt->SetBackOrigin({10, 300});
  bt->SetPushed(true);
  bt->OnClick = [&](vcl::TObject*, bool) { bt->SetPushed(true); };
  auto mouse = Mouse();
  mouse.Click(bt->Left() + 5, bt->Top() + 5);
  EXPECT_TRUE(bt->Pushed());
  EXPECT_EQ(bt->Frame(), 1);
}

// Setting Pushed from code never fires OnClick. The VRX button redraws on an equal value, while
// the Q button returns without drawing.
TEST_F(ButtonTest, PushedFromCodeFiresNothingAndQButtonSkipsEqualValue) {
  auto* vrx = new TGraphicVRXButton_RQ(&form);
  auto* q = new TGraphicQButton_RQ(&form);
  vrx->SetBackOrigin({10, 300});
  q->SetBackOrigin({60, 300});
  int events = 0;
  vrx->OnClick = q->OnClick = [&](vcl::TObject*, bool) { ++events; };
  Fill(skin, 10, 300, 28, 15, gdi::RGB(1, 2, 3));
  Fill(skin, 60, 300, 17, 17, gdi::RGB(1, 2, 3));
  vrx->SetPushed(false);  // redraws even unchanged
  q->SetPushed(false);    // does not
  // The VRX redraw overwrote the mark, and the Q button's cached area still holds it.
  EXPECT_NE(skin.Pixel(10, 300), gdi::RGB(1, 2, 3));
  EXPECT_EQ(skin.Pixel(60, 300), gdi::RGB(1, 2, 3));
  q->SetPushed(true);
  EXPECT_EQ(q->Frame(), 1);
  EXPECT_EQ(events, 0);
}

// Frame 1 shows only while held. A release fires one click whether it lands on the button or off
// it.
TEST_F(ButtonTest, P2ButtonFiresAtReleaseEvenOffTheButton) {
  PaintFrames(kSprites, 28, 15, 2);
  TGraphicP2Button_RQ::SetSpriteOrigin({kSprites, 0});
  auto* bt = new TGraphicP2Button_RQ(&form);
  bt->SetBounds(20, 20, 28, 15);
  bt->SetBackOrigin({10, 300});
  int clicks = 0;
  bt->OnClick = [&](vcl::TObject*) { ++clicks; };
  auto mouse = Mouse();
  mouse.Press(25, 25);
  EXPECT_EQ(ShownFrame(25, 25), 1);
  EXPECT_EQ(clicks, 0);
  mouse.Move(250, 200);
  mouse.Release(250, 200);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(ShownFrame(25, 25), 0);
  mouse.Click(25, 25);  // released over the button: still one event
  EXPECT_EQ(clicks, 2);
}

// The text starts at (4, 2). Pushing adds the right move to x and one to y: 4+3=7, 2+1=3. A left
// margin of 6 then gives 6+3=9.
TEST_F(ButtonTest, TextButtonShiftsAndRecoloursItsTextWhenPushed) {
  PaintFrames(kSprites, 28, 15, 2);
  TGraphicTextButton_RQ::SetSpriteOrigin({kSprites, 0});
  TGraphicTextButton_RQ::SetPushedTextColor(gdi::RGB(0, 0, 255));
  auto* bt = new TGraphicTextButton_RQ(&form);
  bt->SetBounds(20, 20, 28, 15);
  bt->SetText("I");
  bt->SetBackOrigin({10, 300});
  EXPECT_EQ(bt->TextPos(), (gdi::TPoint{4, 2}));
  bt->SetMoveRight(3);  // not pushed: no shift yet
  EXPECT_EQ(bt->TextPos(), (gdi::TPoint{4, 2}));
  bt->SetPushed(true);
  EXPECT_EQ(bt->TextPos(), (gdi::TPoint{7, 3}));
  bt->SetMarginLeft(6);
  EXPECT_EQ(bt->TextPos(), (gdi::TPoint{9, 3}));
  // Text pixels exist only when the console font is installed, so the colour count runs only then.
  if (kit_test::FontLoaded()) {
    int blue = 0;
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 28; ++x) blue += skin.Pixel(10 + x, 300 + y) == gdi::RGB(0, 0, 255);
    EXPECT_GT(blue, 0);
  }
  // The pushed text colour is class-wide, so it is set again before later tests run.
  TGraphicTextButton_RQ::SetPushedTextColor(gdi::RGB(0, 255, 255));
}

}  // namespace
