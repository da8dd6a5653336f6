// The window's keyboard focus: the tab order's columns, the keys' way to the
// focused control, and a focus that outlives no control.
#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/vcl/Forms.h"
#include "platform/vcl/VclQt.h"
#include "support/MouseScript.h"

using namespace vcl;

namespace {

// A tab stop that records the keys it gets and uses the arrows only.
class KeyTaker : public TGraphicControl {
 public:
  KeyTaker(TWinControl* owner, std::string name, TRect place, std::vector<std::string>& log)
      : TGraphicControl(owner), log_(log) {
    Name = std::move(name);
    TabStop = true;
    SetBounds(place.Left, place.Top, place.Width(), place.Height());
  }
  bool KeyPressed(TKey key, TShiftState) override {
    log_.push_back(Name + " " + std::to_string(key));
    return key == VK_UP || key == VK_DOWN;
  }

 private:
  std::vector<std::string>& log_;
};

std::vector<std::string> Names(const std::vector<TControl*>& controls) {
  std::vector<std::string> names;
  for (TControl* c : controls) names.push_back(c->Name);
  return names;
}

class Focus : public ::testing::Test {
 protected:
  KeyTaker* Add(const char* name, TRect place) { return new KeyTaker(&form_, name, place, log_); }
  TForm form_;
  std::vector<std::string> log_;
};

// Two strips side by side, a wide control over both, one apart on the right:
// a column is what overlaps horizontally, visited from the top.
TEST_F(Focus, TabGoesColumnByColumnEachFromTheTop) {
  form_.SetBounds(0, 0, 300, 200);
  Add("rightFader", {60, 50, 90, 150});
  Add("leftKnob", {10, 10, 29, 29});
  Add("leftFader", {5, 50, 35, 150});
  Add("rightKnob", {65, 10, 84, 29});
  Add("leftButton", {30, 160, 48, 175});  // overlaps the left fader: its column
  Add("wide", {100, 5, 250, 40});
  Add("underWide", {200, 60, 220, 80});
  Add("besideUnderWide", {120, 60, 140, 80});
  TControl* hidden = Add("hidden", {260, 0, 270, 10});
  hidden->Hide();
  TControl* disabled = Add("disabled", {280, 0, 290, 10});
  disabled->SetEnabled(false);
  auto* plain = new TGraphicControl(&form_);  // no tab stop
  plain->SetBounds(0, 0, 5, 5);
  EXPECT_EQ(Names(form_.TabOrder()),
            (std::vector<std::string>{"leftKnob", "leftFader", "leftButton", "rightKnob",
                                      "rightFader", "wide", "besideUnderWide", "underWide"}));
}

TEST_F(Focus, KeysGoToTheFocusedControlAndTabRoundTheEnds) {
  form_.SetBounds(0, 0, 100, 100);
  Add("a", {0, 0, 10, 10});
  Add("b", {20, 0, 30, 10});
  QWidget* window = WidgetOf(form_);
  QTest::keyClick(window, Qt::Key_Up);
  EXPECT_TRUE(log_.empty()) << "no focus yet";
  QTest::keyClick(window, Qt::Key_Tab);
  QTest::keyClick(window, Qt::Key_Up);
  QTest::keyClick(window, Qt::Key_Tab);
  QTest::keyClick(window, Qt::Key_Down);
  QTest::keyClick(window, Qt::Key_Tab);
  QTest::keyClick(window, Qt::Key_PageUp);
  QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
  QTest::keyClick(window, Qt::Key_F1);  // no key of the toolkit's: nobody hears it
  EXPECT_EQ(log_, (std::vector<std::string>{"a 38", "b 40", "a 33"}));
  EXPECT_EQ(form_.ActiveControl()->Name, "b");
}

TEST_F(Focus, TheFormSeesEveryKeyFirstAndMayEndIt) {
  form_.SetBounds(0, 0, 100, 100);
  form_.SetActiveControl(Add("a", {0, 0, 10, 10}));
  std::vector<TKey> previewed;
  form_.OnKeyDown = [&](TObject*, TKey& key, TShiftState shift) {
    previewed.push_back(key);
    if (key == 'O' && shift == ssCtrl) key = 0;
  };
  QTest::keyClick(WidgetOf(form_), Qt::Key_O, Qt::ControlModifier);
  QTest::keyClick(WidgetOf(form_), Qt::Key_Up);
  EXPECT_EQ(previewed, (std::vector<TKey>{'O', VK_UP}));
  EXPECT_EQ(log_, (std::vector<std::string>{"a 38"}));
}

TEST_F(Focus, AFreedControlLeavesNoFocusBehind) {
  form_.SetBounds(0, 0, 100, 100);
  TControl* a = Add("a", {0, 0, 10, 10});
  form_.SetActiveControl(a);
  EXPECT_TRUE(a->Focused());
  delete a;
  EXPECT_EQ(form_.ActiveControl(), nullptr);
  QTest::keyClick(WidgetOf(form_), Qt::Key_Up);
  EXPECT_TRUE(log_.empty());
}

// A press with any button on a tab stop focuses it, so the keys act on what
// was touched; a press on anything else leaves the focus where it was.
TEST_F(Focus, APressOnATabStopFocusesItAndNothingElseDoes) {
  form_.SetBounds(0, 0, 100, 100);
  Add("a", {0, 0, 10, 10});
  Add("b", {20, 0, 30, 10});
  auto* plain = new TGraphicControl(&form_);
  plain->SetBounds(40, 0, 10, 10);
  testing_vcl::ShowForm(form_);
  testing_vcl::MouseScript mouse(form_);
  const struct {
    QPoint at;
    Qt::MouseButton button;
    const char* focused;
  } presses[] = {
      {{25, 5}, Qt::LeftButton, "b"},   {{45, 5}, Qt::LeftButton, "b"},   // plain control
      {{5, 5}, Qt::RightButton, "a"},   {{70, 70}, Qt::LeftButton, "a"},  // the bare form
      {{25, 5}, Qt::MiddleButton, "b"},
  };
  for (const auto& p : presses) {
    mouse.Click(p.at.x(), p.at.y(), p.button);
    ASSERT_NE(form_.ActiveControl(), nullptr);
    EXPECT_EQ(form_.ActiveControl()->Name, p.focused) << p.at.x() << "," << p.at.y();
  }
  QTest::keyClick(WidgetOf(form_), Qt::Key_Up);
  EXPECT_EQ(log_, (std::vector<std::string>{"b 38"})) << "the keys go to what was pressed";
}

}  // namespace
