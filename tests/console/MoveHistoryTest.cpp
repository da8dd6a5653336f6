// Taking back the user's moves on the real window against the card in this
// process: each kind of move undone and redone as one step, moves another
// program changed since passed over, and the history's length.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <functional>
#include <string>
#include <vector>

#include "console/WindowFixture.h"
#include "support/MouseScript.h"

namespace {

using namespace device;
using faderon::TfrmMain;

// Everything of the card a move can change.
struct CardState {
  CardInfoRecord info;
  std::vector<VcStateBlock> voices;
  std::vector<MixerValues> codec;
  friend bool operator==(const CardState&, const CardState&) = default;
};

class MoveHistory : public console_test::WindowTest {
 public:
  void SetUp() override {
    WindowTest::SetUp();
    options_.voices = 3;
    NewCard();
    Make();
  }

  console::TConsole& Con() { return form_->Console(); }
  TfrmMain& Form() { return *form_; }

  CardState Card() {
    CardState s{Con().Port.GetCardInfo(), {}, {}};
    for (int ch = 0; ch < Con().Port.VcCount(); ++ch) s.voices.push_back(Con().Port.GetVcState(ch));
    for (int item = 0; item <= console::kCodecMicBoostItem; ++item) {
      s.codec.push_back(Con().Port.GetCodecItem(item));
    }
    return s;
  }
  console::TConsoleState ConsoleState() {
    return {Con().SoloMute.SoloOwner, Con().SoloMute.MuteTable(), Con().Layout.StripTable};
  }
  // Another program writes the card; the console hears of it.
  void External(std::uint32_t param, std::uint32_t value) {
    {
      console::TMoveHistory::TPause notMine(Con().Moves);
      Con().Port.SetParam(param, value);
    }
    Con().WMDriverNotify(nkParameter, static_cast<std::int32_t>(param));
  }
  // A click of the user's on a toggle button.
  static void Press(kit::TGraphicToggleButton_RQ* button) {
    button->MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, 1, 1);
    button->MouseUp(vcl::TMouseButton::mbLeft, 0, 1, 1);
  }
  // A knob turned to a value, as the user's turn hands it on.
  static void Turn(kit::TGraphicKnob_RQ* knob, int value) {
    knob->SetCurrent(value);
    knob->OnChange(knob, value);
  }
  // One move: a press, then what it brings about.
  void Move(const std::function<void()>& what) {
    Con().Moves.GestureStarts();
    what();
  }
};

// A real drag on the Wave fader through Qt's event path: many writes, one step.
TEST_F(MoveHistory, ADragIsOneStepTakenBackWhole) {
  TfrmMain& f = Form();
  testing_vcl::ShowForm(f);
  const std::uint32_t before = Con().Port.GetParam(dpWaveMix);
  const int x = f.sldVolWave->Left() + f.sldVolWave->Width() / 2;
  const int top = f.sldVolWave->Top() + 10;
  testing_vcl::MouseScript mouse(f);
  mouse.Press(x, top);
  for (int y = top + 5; y <= top + 60; y += 5) mouse.Move(x, y);
  mouse.Release(x, top + 60);
  const std::uint32_t dragged = Con().Port.GetParam(dpWaveMix);
  ASSERT_NE(dragged, before) << "the drag moved the fader";

  mouse.Click(1, 1);  // the next press ends the drag's move
  EXPECT_EQ(Con().Moves.UndoCount(), 1u);
  EXPECT_TRUE(Con().Undo());
  EXPECT_EQ(Con().Port.GetParam(dpWaveMix), before);
  EXPECT_EQ(f.sldVolWave->Current(), MixVolume(before)) << "the fader shows the card";
  EXPECT_TRUE(Con().Redo());
  EXPECT_EQ(Con().Port.GetParam(dpWaveMix), dragged);
}

// Each kind of move, taken back and brought again as one step: the card and
// the console's own state (solo, shown strips) return to both ends.
TEST_F(MoveHistory, EachKindOfMoveIsOneStepBackAndAgain) {
  struct Case {
    const char* name;
    std::function<void(MoveHistory&)> move;
  };
  const Case cases[] = {
      {"solo", [](MoveHistory& t) { Press(t.Form().btSoloMod); }},
      {"All Strips On", [](MoveHistory& t) { t.Con().Layout.miAllStripsOnClick(); }},
      {"Center all Strips", [](MoveHistory& t) { t.Con().Strips.miCenterAllStripsClick(); }},
      {"a preset",
       [](MoveHistory& t) {
         ASSERT_TRUE(t.Form().LoadMixerSetting(std::string(FADERON_BUILD_DIR) +
                                               "/Presets/Karaoke (echo on IN2).fdn"));
       }},
      {"a codec knob", [](MoveHistory& t) { Turn(t.Form().knCodecWave, 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make();
    // Pans off the centre and hidden strips, so every move changes something.
    External(dpWaveMix, PackMix(100, 10, 90));
    Con().Layout.SetStripShown(skin::kStripMod, false);
    Con().Moves.Clear();
    const CardState card0 = Card();
    const console::TConsoleState state0 = ConsoleState();
    Move([&] { c.move(*this); });
    Con().Moves.EndStep();
    const CardState card1 = Card();
    const console::TConsoleState state1 = ConsoleState();
    ASSERT_TRUE(card1 != card0 || state1 != state0) << "the move changed something";
    ASSERT_EQ(Con().Moves.UndoCount(), 1u);

    EXPECT_TRUE(Con().Undo());
    EXPECT_TRUE(Card() == card0);
    EXPECT_TRUE(ConsoleState() == state0);
    EXPECT_TRUE(Con().Redo());
    EXPECT_TRUE(Card() == card1);
    EXPECT_TRUE(ConsoleState() == state1);
    EXPECT_FALSE(Con().Redo()) << "nothing more to bring again";
  }
}

// An equalizer drag taken back moves the curve's point back with the card.
TEST_F(MoveHistory, AnEqualizerMoveTakenBackMovesThePointBack) {
  TfrmMain& f = Form();
  External(dpConfig, Con().Port.GetParam(dpConfig) | kConfigEqOn | kConfigEq4Band);
  f.RefreshFromCard();
  Con().Moves.Clear();
  kit::TGraphicEQ_RQ* eq = f.Equalizer;
  const std::uint8_t gain0 = eq->VolMHB_LB();
  const std::uint8_t gain1 = gain0 > 100 ? 20 : 120;
  Move([&] {
    eq->OnChange(eq, 3, eq->FreqLB(), eq->FreqMLB(), eq->FreqMHB_LB(), eq->FreqHB(), eq->VolLB(),
                 eq->VolMLB(), gain1, eq->VolHB());
  });
  ASSERT_EQ(Con().Port.GetParam(dpEq4GainHighMid), GainToParam(gain1));
  EXPECT_TRUE(Con().Undo());
  EXPECT_EQ(Con().Port.GetParam(dpEq4GainHighMid), GainToParam(gain0));
  EXPECT_EQ(eq->VolMHB_LB(), gain0) << "the curve shows the card";
  EXPECT_TRUE(Con().Redo());
  EXPECT_EQ(eq->VolMHB_LB(), gain1);
}

// A move whose values another program changed since is passed over with a
// note; the older move beneath it is still taken back, and the other
// program's value stays.
TEST_F(MoveHistory, AMoveAnotherProgramChangedIsPassedOverWithANote) {
  TfrmMain& f = Form();
  const std::uint32_t wave0 = Con().Port.GetParam(dpWaveMix);
  Move([&] { Con().Strips.sldVolSourceChange(console::kWave, 40); });
  Move([&] { Turn(f.knReverbMod, 90); });
  External(dpModReverbSend, 17);

  testing::internal::CaptureStderr();
  EXPECT_TRUE(Con().Undo());
  const std::string note = testing::internal::GetCapturedStderr();
  EXPECT_NE(note.find("another program has changed its values"), std::string::npos) << note;
  EXPECT_EQ(Con().Port.GetParam(dpModReverbSend), 17u) << "the other program's value stays";
  EXPECT_EQ(Con().Port.GetParam(dpWaveMix), wave0) << "the older move was taken back";
  EXPECT_EQ(Con().Moves.UndoCount(), 0u);

  // Redo meets the same rule: the Wave fader moved by someone else.
  External(dpWaveMix, PackMix(7, 64, 64));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Con().Redo());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("another program"), std::string::npos);
  EXPECT_EQ(Con().Port.GetParam(dpWaveMix), PackMix(7, 64, 64));
}

// Changes the console makes in answer to the card are no moves; a new move
// forgets what was taken back.
TEST_F(MoveHistory, OnlyTheUsersMovesCountAndANewMoveEndsRedo) {
  External(dpLockedMode, 0);  // the console locks the card again in answer
  External(dpOut1Mute, 1);
  Con().Moves.EndStep();
  EXPECT_EQ(Con().Moves.UndoCount(), 0u);

  Move([&] { Press(Form().btMuteOut2); });
  Move([&] { Press(Form().btMuteIN2); });
  EXPECT_TRUE(Con().Undo());
  EXPECT_EQ(Con().Moves.RedoCount(), 1u);
  Move([&] { Press(Form().btMuteMod); });
  Con().Moves.EndStep();
  EXPECT_EQ(Con().Moves.RedoCount(), 0u);
  EXPECT_EQ(Con().Moves.UndoCount(), 2u);
}

// At most 100 steps are kept: the oldest are forgotten.
TEST_F(MoveHistory, TheHistoryKeepsTheLastHundredSteps) {
  for (int v = 1; v <= 150; ++v) {
    Move([&] { Con().Strips.sldVolSourceChange(console::kWave, v); });
  }
  Con().Moves.EndStep();
  EXPECT_EQ(Con().Moves.UndoCount(), console::TMoveHistory::kMaxSteps);
  while (Con().Undo()) {
  }
  EXPECT_EQ(MixVolume(Con().Port.GetParam(dpWaveMix)), 50) << "back to before the 51st move";
  EXPECT_EQ(Con().Moves.RedoCount(), 100u);
}

// Ctrl+Z and Ctrl+Shift+Z on the window reach the title-bar menu's items.
TEST_F(MoveHistory, KeysTakeBackAndBringAgain) {
  TfrmMain& f = Form();
  testing_vcl::ShowForm(f);
  const std::uint32_t before = Con().Port.GetParam(dpOut1Mute);
  QWidget* window = vcl::WidgetOf(f);
  Move([&] { Press(f.btMuteOut1); });
  const std::uint32_t after = Con().Port.GetParam(dpOut1Mute);
  ASSERT_NE(after, before);
  QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(Con().Port.GetParam(dpOut1Mute), before);
  QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(Con().Port.GetParam(dpOut1Mute), after);
}

}  // namespace
