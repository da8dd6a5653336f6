// The console from the keyboard alone, on the real window against the card
// in this process: the keys on each kind of control, through the same
// handlers (and so the same card writes) as the mouse; the tab order over
// the shown strips; the focus mark; the shortcuts.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/WindowFixture.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclQt.h"
#include "support/MouseScript.h"

namespace {

using faderon::TfrmMain;

// Writes of card parameters and voice-channel items through the driver.
constexpr std::uint32_t kSetParam = 0x42F0;
constexpr std::uint32_t kSetVcItem = 0x42F3;

// Sends a press and a release of the key to the Qt widget behind the given control. The tests
// press on the form for its focused control, and on the list window once a drop-down has opened.
void Press(vcl::TControl& window, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QTest::keyClick(vcl::WidgetOf(window), key, mods);
}

class Keyboard : public console_test::WindowTest {
 protected:
  // Each test case calls this again and works on the window it returns. The recorder is cleared
  // after Show, so writes made while building and showing the window never count in the first
  // CardWrites.
  TfrmMain& Make() {
    WindowTest::Make();
    form_->Show();
    recorder_->Clear();
    return *form_;
  }
  // The card writes since the last call.
  int CardWrites() {
    // Only parameter and voice-channel item writes count, and the recorder is cleared after each
    // call. A bare call, as before a key press, throws away the writes made so far, so the next
    // call counts only what the key caused.
    const auto& calls = recorder_->Calls();
    const auto n = std::count_if(calls.begin(), calls.end(), [](const drv::DriverCall& c) {
      return c.msg == kSetParam || c.msg == kSetVcItem;
    });
    recorder_->Clear();
    return static_cast<int>(n);
  }
  template <class T>
  T& Focus(const std::string& name) {
    // The control is looked up with its own type, so the caller gets back something it can read
    // the state of after pressing keys.
    T* control = form_->Control<T>(name);
    form_->SetActiveControl(control);
    return *control;
  }
};

// What a key does to a value, from where it started.
enum class Expect { Plus1, Minus1, Plus10, Minus10, Lowest, Highest, Rest, Same };

// One row of the value-key table: which control gets the focus, which key is pressed, and how the
// value should move from the start value.
struct ValueKeyCase {
  const char* control;
  Qt::Key key;
  Expect expect;
};

// The faders, switches and knobs: one int value, reported through OnChange.
struct ValueControl {
  // Closures over one control, so that a single test body drives knobs and tracks alike. `rest` is
  // the double-click value.
  std::function<int()> current, min, max, rest;
  std::function<void(int)> set;
};

template <class T>
ValueControl ValueOf(T& c, std::function<void(int)>& seen) {
  // The original OnChange is kept and still called after the value is recorded. Because of this
  // the control's own handler runs, and its card writes happen as with the mouse.
  auto handler = c.OnChange;
  // `seen` is captured by reference, so it must outlive every OnChange the control can fire.
  c.OnChange = [handler, &seen](vcl::TObject* s, int v) {
    seen(v);
    handler(s, v);
  };
  // Min and Max pass through std::min and std::max, so `min` gives the lower bound and `max` the
  // upper one even where Min() is above Max().
  return {[&c] { return c.Current(); }, [&c] { return std::min(c.Min(), c.Max()); },
          [&c] { return std::max(c.Min(), c.Max()); }, [&c] { return c.DblClickValue(); },
          [&c](int v) { c.SetCurrent(v); }};
}

// Sideways keys do nothing on the vertical fader and on the knob, and Space moves none of them. On
// the switch, Up works like Right.
const ValueKeyCase kValueKeys[] = {
    {"sldVolWave", Qt::Key_Up, Expect::Plus1},
    {"sldVolWave", Qt::Key_Down, Expect::Minus1},
    {"sldVolWave", Qt::Key_PageUp, Expect::Plus10},
    {"sldVolWave", Qt::Key_PageDown, Expect::Minus10},
    {"sldVolWave", Qt::Key_Home, Expect::Lowest},
    {"sldVolWave", Qt::Key_End, Expect::Highest},
    {"sldVolWave", Qt::Key_Return, Expect::Rest},
    {"sldVolWave", Qt::Key_Left, Expect::Same},  // a vertical fader takes no sideways keys
    {"sldVolWave", Qt::Key_Space, Expect::Same},
    {"hswPanWave", Qt::Key_Right, Expect::Plus1},
    {"hswPanWave", Qt::Key_Left, Expect::Minus1},
    {"hswPanWave", Qt::Key_Up, Expect::Plus1},
    {"hswPanWave", Qt::Key_End, Expect::Highest},
    {"hswPanWave", Qt::Key_Return, Expect::Rest},
    {"knRevTime", Qt::Key_Up, Expect::Plus1},
    {"knRevTime", Qt::Key_Down, Expect::Minus1},
    {"knRevTime", Qt::Key_PageUp, Expect::Plus10},
    {"knRevTime", Qt::Key_Home, Expect::Lowest},
    {"knRevTime", Qt::Key_End, Expect::Highest},
    {"knRevTime", Qt::Key_Return, Expect::Rest},
    {"knRevTime", Qt::Key_Right, Expect::Same},
};

// Steps are clamped into [min, max]. For example, with min 0 and start 20: Plus10 gives 30,
// Minus10 gives 10, and Lowest gives 0 whatever the start. Same, like any case that falls out of
// the switch, keeps the start.
int Expected(Expect e, int start, const ValueControl& c) {
  const auto clamped = [&](int v) { return std::clamp(v, c.min(), c.max()); };
  switch (e) {
    case Expect::Plus1:
      return clamped(start + 1);
    case Expect::Minus1:
      return clamped(start - 1);
    case Expect::Plus10:
      return clamped(start + 10);
    case Expect::Minus10:
      return clamped(start - 10);
    case Expect::Lowest:
      return c.min();
    case Expect::Highest:
      return c.max();
    case Expect::Rest:
      return c.rest();
    case Expect::Same:
      break;
  }
  return start;
}

TEST_F(Keyboard, KeysMoveFadersSwitchesAndKnobsThroughTheirHandlers) {
  for (const ValueKeyCase& k : kValueKeys) {
    SCOPED_TRACE(std::string(k.control) + " key " + QTest::toString(k.key));
    // A fresh window for each row, so the value and handlers left by one row don't reach the next.
    TfrmMain& form = Make();
    std::vector<int> reported;
    std::function<void(int)> seen = [&](int v) { reported.push_back(v); };
    vcl::TControl* found = form.FindComponent(k.control);
    ASSERT_NE(found, nullptr);
    form.SetActiveControl(found);
    // Any control that is not a knob is taken as a track.
    ValueControl c = dynamic_cast<kit::TGraphicKnob_RQ*>(found)
                         ? ValueOf(*static_cast<kit::TGraphicKnob_RQ*>(found), seen)
                         : ValueOf(*static_cast<kit::TGraphicTrack_RQ*>(found), seen);
    // Starting 20 above the lowest value leaves room for Minus1 and Minus10 to move without
    // hitting the floor. With min 0, start is 20, and Minus10 gives 10.
    const int start = c.min() + 20;
    // Setting the start value goes through SetCurrent. The CardWrites call that follows discards
    // whatever that wrote, so the count after the key is the key's alone.
    c.set(start);
    CardWrites();
    Press(form, k.key);
    const int expected = Expected(k.expect, start, c);
    EXPECT_EQ(c.current(), expected);
    // Return reports the rest value even where the control stands, as a double click.
    const bool reports = k.expect == Expect::Rest || expected != start;
    // A key that changes the value reports it through OnChange exactly once; a key that changes
    // nothing reports nothing.
    EXPECT_EQ(reported, reports ? std::vector<int>{expected} : std::vector<int>{});
    // Writes to the card go with the report: some writes when OnChange fires, none when it
    // doesn't.
    EXPECT_EQ(CardWrites() > 0, reports);
  }
}

TEST_F(Keyboard, SpaceSwitchesEveryKindOfButtonAsAClickDoes) {
  for (const char* name : {"btMuteWave", "btPostWave", "btRevOn"}) {
    SCOPED_TRACE(name);
    TfrmMain& form = Make();
    vcl::TControl* button = form.FindComponent(name);
    ASSERT_NE(button, nullptr);
    form.SetActiveControl(button);
    // Mute- and post-style buttons are QButtons, and the rest here are toggle buttons; both show
    // their state through Pushed().
    auto pushed = [button] {
      if (auto* q = dynamic_cast<kit::TGraphicQButton_RQ*>(button)) return q->Pushed();
      return dynamic_cast<kit::TGraphicToggleButton_RQ*>(button)->Pushed();
    };
    const bool before = pushed();
    // Return changes nothing on a button, so the writes counted next must be zero.
    Press(form, Qt::Key_Return);
    EXPECT_EQ(pushed(), before) << "only Space switches a button";
    EXPECT_EQ(CardWrites(), 0);
    // Two Spaces switch the button away and back, and each switch writes to the card.
    Press(form, Qt::Key_Space);
    EXPECT_NE(pushed(), before);
    EXPECT_GT(CardWrites(), 0);
    Press(form, Qt::Key_Space);
    EXPECT_EQ(pushed(), before);
    EXPECT_GT(CardWrites(), 0);
  }
}

TEST_F(Keyboard, SpaceOnAStripButtonHidesTheStripAndTheWindowFollows) {
  TfrmMain& form = Make();
  // The width before the strip is hidden, to check that the window gets narrower afterwards.
  const int width = form.Width();
  auto& strip = Focus<kit::TGraphicTextButton_RQ>("btStripVC1");
  ASSERT_TRUE(form.sldVolVC1->Visible());
  // Space on the pushed strip button releases it. This hides the strip's controls and shrinks the
  // window to fit.
  Press(form, Qt::Key_Space);
  EXPECT_FALSE(strip.Pushed());
  EXPECT_FALSE(form.sldVolVC1->Visible());
  EXPECT_LT(form.Width(), width);
}

// The LR and FB values the handle should have after the key, starting from 30, 30, and whether
// OnChange fires once.
struct PadCase {
  Qt::Key key;
  int lr;  // from 30, 30
  int fb;
  bool reports;
};

TEST_F(Keyboard, KeysMoveTheQuadPadsHandle) {
  // FB grows downward: Up gives 29 and Down gives 31, while PageUp and PageDown step by 10. Home
  // moves LR to 0 and leaves FB alone. Space moves nothing.
  const PadCase cases[] = {
      {Qt::Key_Up, 30, 29, true},     {Qt::Key_Down, 30, 31, true},
      {Qt::Key_Left, 29, 30, true},   {Qt::Key_Right, 31, 30, true},
      {Qt::Key_PageUp, 30, 20, true}, {Qt::Key_PageDown, 30, 40, true},
      {Qt::Key_Home, 0, 30, true},    {Qt::Key_Space, 30, 30, false},
  };
  for (const PadCase& k : cases) {
    SCOPED_TRACE(QTest::toString(k.key));
    TfrmMain& form = Make();
    auto& pad = Focus<kit::TGraphicQuadPad_RQ>("qpWave");
    std::vector<std::pair<int, int>> reported;
    auto handler = pad.OnChange;
    pad.OnChange = [&, handler](vcl::TObject* s, int lr, int fb) {
      reported.emplace_back(lr, fb);
      handler(s, lr, fb);
    };
    // No CardWrites call comes between these setters and the key. So the Space row's zero writes
    // and the single reports rely on the setters neither writing to the card nor reporting through
    // OnChange.
    pad.SetCurrentLR(30);
    pad.SetCurrentFB(30);
    Press(form, k.key);
    EXPECT_EQ(std::pair(pad.CurrentLR(), pad.CurrentFB()), std::pair(k.lr, k.fb));
    EXPECT_EQ(reported.size(), k.reports ? 1u : 0u);
    EXPECT_EQ(CardWrites() > 0, k.reports);
  }
}

TEST_F(Keyboard, EndAndReturnTakeTheQuadPadToTheRightAndTheCentre) {
  TfrmMain& form = Make();
  auto& pad = Focus<kit::TGraphicQuadPad_RQ>("qpWave");
  Press(form, Qt::Key_End);
  // End takes LR to its maximum.
  EXPECT_EQ(pad.CurrentLR(), pad.MaxLR());
  Press(form, Qt::Key_Return);
  // Return centres both axes at half the maximum, with integer division: a maximum of 63 would
  // give 31.
  EXPECT_EQ(pad.CurrentLR(), pad.MaxLR() / 2);
  EXPECT_EQ(pad.CurrentFB(), pad.MaxFB() / 2);
  EXPECT_GT(CardWrites(), 0);
}

TEST_F(Keyboard, TheDropDownPicksByArrowsAndOpensOnSpace) {
  TfrmMain& form = Make();
  auto& box = Focus<kit::TGraphicCBW_RQ>("cbRevProgram");
  std::vector<int> picked;
  auto handler = box.OnItemChange;
  box.OnItemChange = [&, handler](vcl::TObject* s, int item) {
    picked.push_back(item);
    handler(s, item);
  };
  // The index of the last entry, which End should pick.
  const int last = static_cast<int>(box.ListWindow().Entries().size()) - 1;
  // The picked list starts empty after this, because choosing the item from code does not report.
  // Trace: Down 2 gives 3, Up gives 2, Up gives 1, End gives last, Home gives 0. The Up at 0 stays
  // there and reports nothing, so there are five picks and five writes.
  box.SetActiveItem(2);
  Press(form, Qt::Key_Down);
  Press(form, Qt::Key_Up);
  Press(form, Qt::Key_Up);
  Press(form, Qt::Key_End);
  Press(form, Qt::Key_Home);
  Press(form, Qt::Key_Up);  // the first entry stops it
  EXPECT_EQ(picked, (std::vector<int>{3, 2, 1, last, 0}));
  EXPECT_EQ(CardWrites(), 5);

  // With the drop-down open, keys go to the list window, not to the form.
  Press(form, Qt::Key_Space);
  ASSERT_TRUE(box.IsOpen());
  kit::TSimpleCBWindow& list = box.ListWindow();
  EXPECT_TRUE(list.Visible());
  EXPECT_EQ(list.HoverRow(), 0) << "the list opens at the selected entry";
  // Down, Down, Up from row 0 leaves the hover on row 1. Moving the hover picks nothing until
  // Return.
  Press(list, Qt::Key_Down);
  Press(list, Qt::Key_Down);
  Press(list, Qt::Key_Up);
  EXPECT_EQ(list.HoverRow(), 1);
  // Return takes the hovered row, closes the list, and writes once.
  Press(list, Qt::Key_Return);
  EXPECT_FALSE(box.IsOpen());
  EXPECT_FALSE(list.Visible());
  EXPECT_EQ(box.ActiveItem(), 1);
  EXPECT_EQ(picked.back(), 1);
  EXPECT_EQ(CardWrites(), 1);

  // Opening again, moving, and pressing Escape: CardWrites counts from the check after Return, so
  // it must stay at zero.
  Press(form, Qt::Key_Space);
  Press(list, Qt::Key_Down);
  Press(list, Qt::Key_Escape);
  EXPECT_FALSE(box.IsOpen());
  EXPECT_FALSE(list.Visible());
  EXPECT_EQ(box.ActiveItem(), 1) << "Escape picks nothing";
  EXPECT_EQ(CardWrites(), 0);
}

TEST_F(Keyboard, TheEqualizerMovesOnePointAtATime) {
  TfrmMain& form = Make();
  Focus<kit::TGraphicQButton_RQ>("btEQ4Band");
  Press(form, Qt::Key_Space);
  // Space on the 4-band button only asks the card. The editor turns on when the card's answer is
  // handled, which is why the event loop runs before the focus moves to the equalizer.
  vcl::Application().ProcessMessages();  // the card's answer switches the editor on
  auto& eq = Focus<kit::TGraphicEQ_RQ>("Equalizer");
  ASSERT_TRUE(eq.Active());
  std::vector<int> spots;
  auto handler = eq.OnChange;
  eq.OnChange = [&, handler](vcl::TObject* s, std::uint8_t spot, std::uint8_t f0, std::uint8_t f1,
                             std::uint8_t f2, std::uint8_t f3, std::uint8_t g0, std::uint8_t g1,
                             std::uint8_t g2, std::uint8_t g3) {
    spots.push_back(spot);
    handler(s, spot, f0, f1, f2, f3, g0, g1, g2, g3);
  };
  // The points are remembered so that each move can be checked against where the point started.
  const gdi::TPoint low = eq.Point(0);
  const gdi::TPoint mid = eq.Point(1);
  Press(form, Qt::Key_Up);
  EXPECT_EQ(eq.Point(0).Y, low.Y - 1) << "half a decibel up";
  // Raising the low point puts its gain above 64. Return at the end brings the low and low-mid
  // gains back to 64.
  EXPECT_GT(eq.VolLB(), 64);
  // Space moves the keyboard's key point to the next point, and doesn't report it.
  Press(form, Qt::Key_Space);
  EXPECT_EQ(eq.KeyPoint(), 1);
  // Right moves the key point sideways only.
  Press(form, Qt::Key_Right);
  EXPECT_GT(eq.Point(1).X, mid.X);
  EXPECT_EQ(eq.Point(1).Y, mid.Y);
  // PageDown moves the point down by 10 pixels.
  Press(form, Qt::Key_PageDown);
  EXPECT_EQ(eq.Point(1).Y, mid.Y + 10);
  // The spot reported is the point index plus one: point 0 reports 1, and point 1 reports 2 for
  // both of its moves.
  EXPECT_EQ(spots, (std::vector<int>{1, 2, 2}));
  EXPECT_EQ(eq.Point(0).Y, low.Y - 1) << "the other points stay";
  EXPECT_GT(CardWrites(), 0);
  Press(form, Qt::Key_Return);
  EXPECT_EQ(eq.VolLB(), 64);
  EXPECT_EQ(eq.VolMLB(), 64);
}

// Controls of one strip by the name they end in (the strip buttons stand
// elsewhere, in the master section).
std::vector<vcl::TControl*> StripControls(std::vector<vcl::TControl*> order,
                                          const std::string& strip) {
  // Keeps the controls whose name ends in the strip's suffix and drops the strip buttons. With
  // "VC1", sldVolVC1 stays and btStripVC1 goes.
  std::erase_if(order, [&](vcl::TControl* c) {
    return !c->Name.ends_with(strip) || c->Name.starts_with("btStrip");
  });
  return order;
}

TEST_F(Keyboard, TabVisitsTheShownStripsLeftToRightEachFromTheTop) {
  TfrmMain& form = Make();
  const std::vector<vcl::TControl*> order = form.TabOrder();
  // A guard against an order that is nearly empty, which would let the checks below pass on almost
  // nothing.
  ASSERT_GT(order.size(), 50u);
  for (vcl::TControl* c : order) {
    EXPECT_TRUE(c->Visible() && c->Enabled()) << c->Name;
    EXPECT_TRUE(c->TabStop) << c->Name;
  }
  // VC2 is hidden in the default layout, as the next line asserts, so none of its controls may
  // appear in the order.
  EXPECT_TRUE(StripControls(order, "VC2").empty()) << "a hidden strip is passed over";
  ASSERT_FALSE(form.sldVolVC2->Visible());

  // The index of a control in the order, or order.size() if it is not there.
  const auto at = [&](vcl::TControl* c) {
    return std::find(order.begin(), order.end(), c) - order.begin();
  };
  // Starting at -1 lets the first strip begin anywhere in the order.
  std::ptrdiff_t previousEnd = -1;
  // The strips in their left-to-right order on the console. Each strip must come after the one
  // before it.
  for (const char* strip : {"IN2", "Midi", "Mod", "Wave", "VC1"}) {
    SCOPED_TRACE(strip);
    const std::vector<vcl::TControl*> own = StripControls(order, strip);
    ASSERT_GE(own.size(), 5u);
    const std::ptrdiff_t first = at(own.front());
    EXPECT_GT(first, previousEnd) << "strips in order from the left";
    // If a strip's controls are contiguous, the span from its first to its last index equals their
    // count. For example, 7 controls at indexes 10 to 16 give 16 - 10 + 1 = 7.
    EXPECT_EQ(at(own.back()) - first + 1, static_cast<std::ptrdiff_t>(own.size()))
        << "a strip's controls one after the other";
    // Within a strip, Top never decreases along the order.
    for (std::size_t i = 1; i < own.size(); ++i)
      EXPECT_LE(own[i - 1]->Top(), own[i]->Top()) << own[i]->Name << " from the top";
    previousEnd = at(own.back());
  }
}

TEST_F(Keyboard, TabAndShiftTabWalkTheOrderRoundTheEnds) {
  TfrmMain& form = Make();
  const std::vector<vcl::TControl*> order = form.TabOrder();
  // The window starts with no focus, so the first Tab must land on the head of the order.
  ASSERT_EQ(form.ActiveControl(), nullptr);
  Press(form, Qt::Key_Tab);
  EXPECT_EQ(form.ActiveControl(), order.front());
  Press(form, Qt::Key_Tab);
  Press(form, Qt::Key_Tab);
  EXPECT_EQ(form.ActiveControl(), order[2]);
  Press(form, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(form.ActiveControl(), order[1]);
  // From order[1], two Backtabs go to order[0] and then wrap round to the last control.
  Press(form, Qt::Key_Backtab, Qt::ShiftModifier);
  Press(form, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(form.ActiveControl(), order.back());
  Press(form, Qt::Key_Tab);
  EXPECT_EQ(form.ActiveControl(), order.front());

  // A focused control whose strip goes away loses the focus; Tab starts again.
  form.SetActiveControl(form.sldVolVC1);
  // The key is sent straight to the strip button with KeyPressed, so the fader on that strip still
  // has the focus when the strip is hidden.
  form.btStripVC1->KeyPressed(vcl::VK_SPACE, 0);
  ASSERT_FALSE(form.sldVolVC1->Visible());
  EXPECT_EQ(form.ActiveControl(), nullptr);
  Press(form, Qt::Key_Tab);
  // The order is read again after the strip went away, because hiding it changed the order.
  EXPECT_EQ(form.ActiveControl(), form.TabOrder().front());
}

TEST_F(Keyboard, TheFocusedControlIsFramedInTheSkinsTextColour) {
  TfrmMain& form = Make();
  QWidget* window = vcl::WidgetOf(form);
  // The drawn face without the focus mark, compared against what the window shows.
  const gdi::TBitmap& face = form.RenderSurface();
  kit::TGraphicSlider_RQ& fader = *form.sldVolWave;
  const gdi::TRect r{fader.Left(), fader.Top(), fader.Left() + fader.Width(),
                     fader.Top() + fader.Height()};
  // Each call grabs the window anew, and the alpha byte is masked off so only RGB is compared.
  const auto shown = [&](int x, int y) { return window->grab().toImage().pixel(x, y) & 0xFFFFFF; };
  const auto onFace = [&](int x, int y) {
    const gdi::TColor c = face.Pixel(x, y);
    return qRgb(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c)) & 0xFFFFFF;
  };
  const gdi::TColor mark = form.FocusColor();
  const QRgb markRgb =
      qRgb(gdi::GetRValue(mark), gdi::GetGValue(mark), gdi::GetBValue(mark)) & 0xFFFFFF;
  // A point on the left edge 40 pixels down. If the face already had the mark colour there, the
  // checks below could not tell the mark apart from the face.
  ASSERT_NE(onFace(r.Left, r.Top + 40), markRgb) << "the mark must differ from the face there";
  EXPECT_EQ(shown(r.Left, r.Top + 40), onFace(r.Left, r.Top + 40));

  form.SetActiveControl(&fader);
  // One point on each edge of the fader's rectangle. Right and Bottom lie one past the edge, hence
  // the -1.
  for (const auto& [x, y] : {std::pair{r.Left, r.Top + 40},
                             {r.Right - 1, r.Top + 40},
                             {r.Left + 10, r.Top},
                             {r.Left + 10, r.Bottom - 1}})
    EXPECT_EQ(shown(x, y), markRgb) << x << "," << y;
  // The pixel just inside the left edge keeps the face colour, so the mark is a single pixel wide.
  EXPECT_EQ(shown(r.Left + 1, r.Top + 40), onFace(r.Left + 1, r.Top + 40)) << "one pixel wide";

  Press(form, Qt::Key_Up);  // the fader draws itself anew: the mark stays over it
  EXPECT_EQ(shown(r.Left, r.Top + 40), markRgb);
  // Clearing the focus takes the mark away and shows the face again.
  form.SetActiveControl(nullptr);
  EXPECT_EQ(shown(r.Left, r.Top + 40), onFace(r.Left, r.Top + 40));
}

// Records which file dialog was asked for, and cancels it.
class AskedDialogs : public vcl::IDialogs {
 public:
  // No message box is expected here; it answers 0 if one comes.
  int MessageDlg(const std::string&, vcl::TMsgDlgType, vcl::TMsgDlgButtons) override { return 0; }
  // Records whether a save or an open dialog was asked for, then returns false, as a cancelled
  // dialog.
  bool ExecuteFileDialog(vcl::TFileDialogRequest& request) override {
    asked.push_back(request.save ? "save" : "open");
    return false;
  }
  std::vector<std::string> asked;
};

TEST_F(Keyboard, CtrlOAndCtrlSOpenTheLoadAndSaveDialogs) {
  AskedDialogs dialogs;
  // The recording dialogs replace the current ones for the shortcuts. They are put back before the
  // checks.
  vcl::IDialogs* previous = vcl::SetDialogs(&dialogs);
  TfrmMain& form = Make();
  testing_vcl::ShowForm(form);  // the menu's keys work in the active window
  form.SetActiveControl(form.sldVolWave);
  // The fader's value must be unchanged afterwards, so none of these keys is handled as a value
  // key on the focused fader.
  const int value = form.sldVolWave->Current();
  Press(form, Qt::Key_O, Qt::ControlModifier);
  Press(form, Qt::Key_S, Qt::ControlModifier);
  Press(form, Qt::Key_S);  // no shortcut without Ctrl
  // Ctrl+Shift+S asks for no dialog, so only one open and one save are recorded.
  Press(form, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
  vcl::SetDialogs(previous);
  EXPECT_EQ(dialogs.asked, (std::vector<std::string>{"open", "save"}));
  EXPECT_EQ(form.sldVolWave->Current(), value);
}

}  // namespace
