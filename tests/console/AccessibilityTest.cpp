// The console through Qt's accessibility, as a screen reader sees it: the
// skinned controls are accessible children of the window, with names, roles,
// values and states, and changing them reaches the card through the
// controls' own handlers.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <functional>
#include <string>

#include "console/WindowFixture.h"
#include "support/MouseScript.h"

namespace {

using namespace device;
using faderon::TfrmMain;

// Every test starts from the window built on the test card and already shown, with window_ taken
// from Qt's accessibility. The ASSERT in SetUp stops a test when Qt returns no interface, so test
// bodies and Find can use window_ without checking it.
class Accessibility : public console_test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Make();
    testing_vcl::ShowForm(*form_);
    window_ = QAccessible::queryAccessibleInterface(vcl::WidgetOf(*form_));
    ASSERT_NE(window_, nullptr);
  }

  // The window's accessible descendant of that name; null when none.
  QAccessibleInterface* Find(const std::string& name, QAccessibleInterface* in = nullptr) {
    in = in ? in : window_;
    // Depth-first search: each child's name is checked before its own subtree, so the first match
    // in child order wins. A child that Qt returns as null is skipped.
    for (int i = 0; i < in->childCount(); ++i) {
      QAccessibleInterface* child = in->child(i);
      if (child == nullptr) continue;
      if (child->text(QAccessible::Name).toStdString() == name) return child;
      if (QAccessibleInterface* deeper = Find(name, child)) return deeper;
    }
    return nullptr;
  }

  // The card link the console writes through; the tests read it back to see what a control
  // actually sent.
  TCardPort& Port() { return form_->Console().Port; }
  QAccessibleInterface* window_ = nullptr;
};

TEST_F(Accessibility, AFaderIsASliderWhoseValueSetsTheCard) {
  // The card is written directly and the form refreshed, so the fader starts at 100 before the
  // screen reader looks at it.
  Port().SetParam(dpWaveMix, PackMix(100, 64, 64));
  form_->RefreshFromCard();
  QAccessibleInterface* fader = Find("Wave volume");
  ASSERT_NE(fader, nullptr);
  EXPECT_EQ(fader->role(), QAccessible::Slider);
  // The fader's text follows the half-decibel law below the top: (128 − 100) × −0.5 = −14.0 dB.
  EXPECT_EQ(fader->text(QAccessible::Value).toStdString(), "-14.0 dB");
  EXPECT_EQ(fader->text(QAccessible::Description).toStdString(), "Wave volume -14.0 dB");
  QAccessibleValueInterface* value = fader->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 100);
  EXPECT_EQ(value->minimumValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 128);

  // Setting the value runs the fader's own change handler, so both the card and the control show
  // 120.
  value->setCurrentValue(120);
  EXPECT_EQ(MixVolume(Port().GetParam(dpWaveMix)), 120) << "through the fader's own handler";
  EXPECT_EQ(form_->sldVolWave->Current(), 120);
  // 500 lies past the maximum of 128 read above; the fader holds it at 128 before anything reaches
  // the card.
  value->setCurrentValue(500);
  EXPECT_EQ(MixVolume(Port().GetParam(dpWaveMix)), 128) << "held within the fader";
  // Each change from a screen reader is a move of its own.
  EXPECT_TRUE(form_->Console().Undo());
  EXPECT_EQ(MixVolume(Port().GetParam(dpWaveMix)), 120);
}

TEST_F(Accessibility, KnobsAndSwitchesAreSlidersToo) {
  QAccessibleInterface* knob = Find("Reverb time");
  ASSERT_NE(knob, nullptr);
  EXPECT_EQ(knob->role(), QAccessible::Slider);
  knob->valueInterface()->setCurrentValue(90);
  EXPECT_EQ(Port().GetParam(dpReverbTime), 90u);
  QAccessibleInterface* pan = Find("Wave pan");
  ASSERT_NE(pan, nullptr);
  ASSERT_NE(pan->valueInterface(), nullptr);
  // The pan is driven by the decrease action, not a value. The test checks only that the card's
  // left-right pan equals what the switch now shows, whatever the step size.
  pan->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
  EXPECT_EQ(MixPanLR(Port().GetParam(dpWaveMix)), form_->hswPanWave->Current());
}

TEST_F(Accessibility, ButtonsSayWhetherTheyArePressedAndPressAsAClick) {
  QAccessibleInterface* mute = Find("Wave mute");
  ASSERT_NE(mute, nullptr);
  EXPECT_EQ(mute->role(), QAccessible::Button);
  EXPECT_TRUE(mute->state().checkable);
  // Checked relative to the starting state, so the test holds whether the mute begins on or off.
  const bool was = mute->state().checked;
  EXPECT_EQ(was, Port().GetParam(dpWaveMute) != 0);
  mute->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(Port().GetParam(dpWaveMute) != 0, !was);
  EXPECT_EQ(mute->state().checked, !was);

  // Close is a plain button: the same Button role as a mute, but with no checked state.
  QAccessibleInterface* close = Find("Close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->role(), QAccessible::Button);
  EXPECT_FALSE(close->state().checkable);
}

TEST_F(Accessibility, AListShowsItsEntriesAndPickingOneSetsTheCard) {
  QAccessibleInterface* list = Find("Reverb program");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->role(), QAccessible::ComboBox);
  // The program list exposes its entries as children; entry 3 is "Hall 1", and it must report the
  // list as its parent for a screen reader to walk back up.
  ASSERT_EQ(list->childCount(), 8);
  QAccessibleInterface* hall = list->child(3);
  ASSERT_NE(hall, nullptr);
  EXPECT_EQ(hall->role(), QAccessible::ListItem);
  EXPECT_EQ(hall->text(QAccessible::Name).toStdString(), "Hall 1");
  EXPECT_EQ(list->indexOfChild(hall), 3);
  EXPECT_EQ(hall->parent(), list);
  // Pressing an entry picks it as a click would: the card gets its index, the entry is selected
  // and the list's value text follows.
  hall->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(Port().GetParam(dpReverbProgram), 3u);
  EXPECT_TRUE(hall->state().selected);
  EXPECT_EQ(list->text(QAccessible::Value).toStdString(), "Hall 1");
}

TEST_F(Accessibility, ADisabledControlTakesNoChange) {
  // With the mixing controls disabled, a screen reader's value is refused and the card keeps its
  // mix. The controls are re-enabled at the end so teardown sees the usual state.
  form_->SetMixingControlsEnabled(false);
  const std::uint32_t before = Port().GetParam(dpWaveMix);
  QAccessibleInterface* fader = Find("Wave volume");
  ASSERT_NE(fader, nullptr);
  EXPECT_TRUE(fader->state().disabled);
  fader->valueInterface()->setCurrentValue(3);
  EXPECT_EQ(Port().GetParam(dpWaveMix), before);
  form_->SetMixingControlsEnabled(true);
}

}  // namespace
