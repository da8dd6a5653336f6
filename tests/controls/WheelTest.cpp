// The mouse wheel on the kit's controls: what one notch is on each class, its
// direction, the ends of the range, and the change event it fires.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KitFixture.h"
#include "controls/GraphicCBW_RQ.h"
#include "controls/GraphicKnob_RQ.h"
#include "controls/GraphicQuadPad_RQ.h"
#include "controls/GraphicSlider_RQ.h"
#include "controls/GraphicSwitch_RQ.h"

using namespace kit;

namespace {

using Log = std::vector<std::string>;
// Makes a placed control on the form whose change events go to the log.
using Maker = std::function<vcl::TControl*(vcl::TForm&, Log&)>;

// Builds a maker for a slider or switch; the lambda copies the sizes and values, so each case gets
// a fresh control when the loop calls it.
template <typename Track>
Maker MakeTrack(int width, int height, int max, int current) {
  return [=](vcl::TForm& form, Log& log) {
    auto* track = new Track(&form);
    track->SetBounds(20, 20, width, height);
    track->SetMax(max);
    track->SetBackOrigin({10, 300});
    track->SetCurrent(current);
    // The handler is attached only after SetCurrent, so the start value is never logged and the
    // log holds only changes the wheel caused.
    track->OnChange = [&log](vcl::TObject*, int value) { log.push_back(std::to_string(value)); };
    return track;
  };
}

Maker Knob(int current) {
  return [=](vcl::TForm& form, Log& log) {
    auto* knob = new TGraphicKnob_RQ(&form);
    knob->SetBounds(20, 20, 19, 19);
    knob->SetBackOrigin({10, 300});
    knob->SetCurrent(current);
    knob->OnChange = [&log](vcl::TObject*, int value) { log.push_back(std::to_string(value)); };
    return knob;
  };
}

Maker Pad(int lr, int fb) {
  return [=](vcl::TForm& form, Log& log) {
    auto* pad = new TGraphicQuadPad_RQ(&form);
    pad->SetBounds(20, 20, 49, 75);
    pad->SetBackOrigin({10, 300});
    pad->SetCurrentLR(lr);
    pad->SetCurrentFB(fb);
    // A pad event logs both axes as "lr,fb", so a case can tell which axis a turn moved.
    pad->OnChange = [&log](vcl::TObject*, int l, int f) {
      log.push_back(std::to_string(l) + "," + std::to_string(f));
    };
    return pad;
  };
}

Maker Selector(std::vector<std::string> entries, int active) {
  return [=](vcl::TForm& form, Log& log) {
    auto* box = new TGraphicCBW_RQ(&form);
    box->SetBounds(20, 20, 96, 14);
    for (const std::string& entry : entries) box->AddItem(entry);
    box->SetBackOrigin({10, 300});
    box->SetActiveItem(active);
    // The box is captured so that each event also logs ShownText as it reads inside the handler,
    // e.g. "2 Plate".
    box->OnItemChange = [&log, box](vcl::TObject*, int item) {
      log.push_back(std::to_string(item) + " " + box->ShownText());
    };
    return box;
  };
}

// One wheel event: delta in wheel units, where the cases treat 120 as one notch, plus any held
// modifier keys such as Shift.
struct Turn {
  int delta;
  Qt::KeyboardModifiers modifiers = {};
};

// A case expects `want` as the log after all turns. Setting shown or enabled to false expects an
// empty log.
struct WheelCase {
  const char* what;
  Maker make;
  std::vector<Turn> turns;
  Log want;
  bool shown = true;
  bool enabled = true;
};

class WheelTest : public kit_test::KitTest {};

TEST_F(WheelTest, ANotchIsOneStepTheWayTheWheelTurnsAndStopsAtTheEnds) {
  const std::vector<std::string> effects{"Hall", "Room", "Plate", "Echo"};
  // Traced examples: the high-resolution fader gets 40+40+39+1 = 120, which is one step to 51,
  // then -60-60 = -120 back to 50. "knob at Max" starts at 127, so the up notch logs nothing and
  // the down notch logs 126. On the pad a plain up turn lowers FB (64,63) and a Shift turn of -240
  // logs each of its two steps. The selector's -360 walks 1, 2, 3, and its last -120 at the end
  // logs nothing.
  const std::vector<WheelCase> cases{
      {"fader up to Max and back",
       MakeTrack<TGraphicSlider_RQ>(30, 143, 127, 126),
       {{120}, {120}, {-120}},
       {"127", "126"}},
      {"fader down to 0", MakeTrack<TGraphicSlider_RQ>(30, 143, 127, 1), {{-120}, {-120}}, {"0"}},
      {"fader on a high-resolution wheel",
       MakeTrack<TGraphicSlider_RQ>(30, 143, 127, 50),
       {{40}, {40}, {39}, {1}, {-60}, {-60}},
       {"51", "50"}},
      {"two-position switch, up is right",
       MakeTrack<TGraphicSwitch_RQ>(47, 10, 1, 0),
       {{120}, {120}, {-120}},
       {"1", "0"}},
      {"pitch switch, one position",
       MakeTrack<TGraphicSwitch_RQ>(36, 10, 39, 20),
       {{-120}, {240}},
       {"19", "20", "21"}},
      {"knob, two notches in one turn", Knob(64), {{120}, {-240}}, {"65", "64", "63"}},
      {"knob at Max", Knob(127), {{120}, {-120}}, {"126"}},
      {"pad: up is to the front, Shift up to the right",
       Pad(64, 64),
       {{120}, {-120}, {120, Qt::ShiftModifier}, {-240, Qt::ShiftModifier}},
       {"64,63", "64,64", "65,64", "64,64", "63,64"}},
      {"pad in the front left corner",
       Pad(0, 0),
       {{120}, {-120, Qt::ShiftModifier}, {-120}},
       {"0,1"}},
      {"selector: up picks the entry above",
       Selector(effects, 1),
       {{120}, {120}, {-360}, {-120}},
       {"0 Hall", "1 Room", "2 Plate", "3 Echo"}},
      {"selector without entries", Selector({}, 0), {{120}, {-120}}, {}},
      {"hidden pad", Pad(64, 64), {{120}}, {}, false},
      {"disabled fader", MakeTrack<TGraphicSlider_RQ>(30, 143, 127, 64), {{120}}, {}, true, false},
  };
  for (const WheelCase& c : cases) {
    Log log;
    // The control is declared after the log, so it is destroyed first and its handler cannot write
    // into a log that is gone.
    std::unique_ptr<vcl::TControl> control(c.make(form, log));
    // Visibility and enablement are applied after the maker runs, so the hidden and disabled cases
    // start from an otherwise ordinary control.
    control->SetVisible(c.shown);
    control->SetEnabled(c.enabled);
    for (const Turn& turn : c.turns) testing_vcl::Wheel(*control, turn.delta, turn.modifiers);
    EXPECT_EQ(log, c.want) << c.what;
  }
}

// The console sees an ordinary change: the fader ends as a drag to that value
// leaves it, with the knob drawn there, also where a unit is under a pixel.
TEST_F(WheelTest, FaderAfterANotchIsAsIfSetToThatValue) {
  Log log;
  std::unique_ptr<vcl::TControl> wheeled(MakeTrack<TGraphicSlider_RQ>(30, 143, 127, 0)(form, log));
  auto& slider = static_cast<TGraphicSlider_RQ&>(*wheeled);
  kit_test::Fill(skin, kit_test::kSprites, 143, 30, 23, gdi::RGB(200, 10, 10));  // knob image
  kit_test::Fill(skin, kit_test::kSprites, 166, 30, 23, gdi::clBlack);           // knob mask
  TGraphicSlider_RQ::SetSpriteOrigin({kit_test::kSprites, 0});
  slider.SetBackOrigin({10, 300});
  // The reference is set directly to each value, so it shows what an ordinary change looks like to
  // compare against.
  TGraphicSlider_RQ reference(&form);
  reference.SetBounds(60, 20, 30, 143);
  reference.SetBackOrigin({50, 300});
  for (int value = 1; value <= 5; ++value) {
    testing_vcl::Wheel(slider, 120);
    reference.SetCurrent(value);
    EXPECT_EQ(slider.Current(), value);
    EXPECT_EQ(slider.KnobOffset(), reference.KnobOffset());
    // Columns 20 and 60 both sit 10 pixels into their own back area (10 + 10 and 50 + 10), so
    // equal rows mean the two knobs are drawn at the same height.
    for (int y = 0; y < 143; ++y)
      ASSERT_EQ(skin.Pixel(20, 300 + y), skin.Pixel(60, 300 + y)) << value << " row " << y;
  }
  EXPECT_EQ(log, (Log{"1", "2", "3", "4", "5"}));
  TGraphicSlider_RQ::SetSpriteOrigin({0, 0});
}

}  // namespace
