// The window toolkit: mouse dispatch through Qt's event path, paint order,
// the message queue, timers, menus and dialogs.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "support/MouseScript.h"

using namespace vcl;
using testing_vcl::MouseScript;

namespace {

// Records every mouse call it gets, in order.
class Recorder : public TGraphicControl {
 public:
  // log_ is a reference, so the vector passed in must outlive the control; every entry starts with
  // the control's name, which is how tests tell controls apart.
  Recorder(TWinControl* owner, std::vector<std::string>& log, std::string name)
      : TGraphicControl(owner), log_(log), name_(std::move(name)) {}
  // An entry reads like "a down L 5,5" or "a down L double 10,10", with the coordinates exactly as
  // the control receives them, relative to its own top left.
  void MouseDown(TMouseButton b, TShiftState s, int x, int y) override {
    log_.push_back(name_ + " down" + Btn(b) + ((s & ssDouble) ? " double" : "") + At(x, y));
  }
  // Moves are only remembered, never logged, so pointer movement cannot change the logs the tests
  // compare.
  void MouseMove(TShiftState, int x, int y) override { last_move = {x, y}; }
  void MouseUp(TMouseButton b, TShiftState, int x, int y) override {
    log_.push_back(name_ + " up" + Btn(b) + At(x, y));
  }
  void Click() override { log_.push_back(name_ + " click"); }
  void DblClick() override { log_.push_back(name_ + " dblclick"); }
  void MouseEnter() override { log_.push_back(name_ + " enter"); }
  void MouseLeave() override { log_.push_back(name_ + " leave"); }
  // Both wheel overrides return true through Notch, so every whole notch that reaches the control
  // counts as taken.
  bool DoMouseWheelUp(TShiftState s, TPoint) override { return Notch("up", s); }
  bool DoMouseWheelDown(TShiftState s, TPoint) override { return Notch("down", s); }
  // The entry is pushed before drawing, so the log shows paint order even when a later control
  // covers this one.
  void Paint() override {
    log_.push_back(name_ + " paint");
    Canvas().Brush.Color = colour;
    Canvas().FillRect(ClientRect());
  }
  // Red by default; tests give a second control another colour so overlapping areas show which one
  // painted last.
  TColor colour = gdi::RGB(200, 0, 0);
  TPoint last_move;

 private:
  // Any button other than left or right is written as " M".
  static std::string Btn(TMouseButton b) {
    return b == TMouseButton::mbLeft ? " L" : b == TMouseButton::mbRight ? " R" : " M";
  }
  static std::string At(int x, int y) { return " " + std::to_string(x) + "," + std::to_string(y); }
  bool Notch(const std::string& way, TShiftState s) {
    log_.push_back(name_ + " notch " + way + ((s & ssShift) ? " shift" : ""));
    return true;
  }
  std::vector<std::string>& log_;
  std::string name_;
};

// The form is borderless at 10,10, 200 by 100, with colour RGB(1,2,3) so untouched background
// pixels can be recognised. Control a covers x 20..59 and y 20..49 of the form, so a press at
// 25,25 reaches a as 5,5. The form's OnMouseDown logs only presses that fall to the form itself.
class VclTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form.SetBorderStyle(TBorderStyle::bsNone);
    form.SetBounds(10, 10, 200, 100);
    form.SetColor(gdi::RGB(1, 2, 3));
    form.OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int x, int y) {
      log.push_back("form down " + std::to_string(x) + "," + std::to_string(y));
    };
    a = new Recorder(&form, log, "a");
    a->SetBounds(20, 20, 40, 30);
  }
  // log is declared before form, so members are destroyed in the reverse order: the form and the
  // controls holding a reference to log go before log does.
  std::vector<std::string> log;
  TForm form;
  Recorder* a = nullptr;
};

// Matches by substring, so Without(log, "e") drops every entry containing an e, such as "a enter"
// and "a leave", while "a down", "a up", "a click" and "input" survive.
std::vector<std::string> Without(const std::vector<std::string>& log, const std::string& word) {
  std::vector<std::string> kept;
  for (const auto& s : log)
    if (s.find(word) == std::string::npos) kept.push_back(s);
  return kept;
}

TEST_F(VclTest, PressedControlKeepsTheMouseUntilReleaseEvenOutsideTheWindow) {
  testing_vcl::ShowForm(form);
  MouseScript mouse(form);
  mouse.Press(25, 25);
  // The move goes past the form's edge; a still receives it, relative to itself: 300-20 = 280 and
  // -40-20 = -60.
  mouse.Move(300, -40);
  EXPECT_EQ(a->last_move, (TPoint{280, -60}));
  mouse.Release(300, -40);
  const std::vector<std::string> want{"a down L 5,5", "a up L 280,-60"};
  // With paint, enter and leave removed only the press and the release remain; the release lies
  // outside a, so no "a click" is logged.
  EXPECT_EQ(Without(Without(log, "paint"), "e"), want);  // no click: released outside
}

// The application hears of each press of the user's before it is handled;
// moves, releases, modifier keys alone and a held key's repeats are no
// presses.
TEST_F(VclTest, UserInputRunsBeforeEachPressOnly) {
  testing_vcl::ShowForm(form);
  MouseScript mouse(form);
  int presses = 0;
  // The handler logs "input" as well as counting, so its place in the log against a's own entries
  // shows whether it ran first.
  Application().OnUserInput = [&](TObject*) {
    ++presses;
    log.push_back("input");
  };
  mouse.Press(25, 25);
  mouse.Move(30, 30);
  mouse.Release(30, 30);
  // Qt hands a press to the window and then to the control: the
  // application may hear of it twice, but always first.
  const std::vector<std::string> heard = Without(Without(log, "paint"), "e");
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), "input");
  const auto down = std::find(heard.begin(), heard.end(), "a down L 5,5");
  ASSERT_NE(down, heard.end());
  // No "input" may follow a's press, so every notification the press caused came before the
  // control handled it.
  EXPECT_EQ(std::count(down, heard.end(), "input"), 0) << "no press after the press";
  QWidget* window = WidgetOf(form);
  // Later checks compare against this count, so only the keyboard events below can raise it.
  const int afterMouse = presses;
  QTest::keyPress(window, Qt::Key_Shift);
  QTest::keyRelease(window, Qt::Key_Shift);
  EXPECT_EQ(presses, afterMouse) << "a modifier alone";
  // The last constructor argument marks the event as an auto-repeat.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier, QString(), true);
  QApplication::sendEvent(window, &repeat);
  EXPECT_EQ(presses, afterMouse) << "a held key's repeat";
  // A modified letter key is a real press and must raise the count.
  QTest::keyClick(window, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_GT(presses, afterMouse);
  // The handler captures locals and the fixture's log by reference, so it is cleared before they
  // go out of scope.
  Application().OnUserInput = nullptr;
}

// An item's shortcut chooses it on the window it was activated for.
TEST_F(VclTest, MenuShortCutsChooseTheirItemsOnTheWindow) {
  testing_vcl::ShowForm(form);
  TPopupMenu menu;
  int undone = 0, redone = 0;
  menu.Add("Undo", [&](TObject*) { ++undone; })->ShortCut = "Ctrl+Z";
  menu.Add("Redo", [&](TObject*) { ++redone; })->ShortCut = "Ctrl+Shift+Z";
  // The shortcuts act only on the window they were activated for, here form.
  menu.ActivateShortCuts(form);
  QTest::keyClick(WidgetOf(form), Qt::Key_Z, Qt::ControlModifier);
  QTest::keyClick(WidgetOf(form), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  // Each counter reaching exactly 1 shows that Ctrl+Shift+Z chose Redo alone and did not also run
  // Undo.
  EXPECT_EQ(undone, 1);
  EXPECT_EQ(redone, 1);
}

TEST_F(VclTest, DoubleClickArrivesAsTheVclOrdersIt) {
  testing_vcl::ShowForm(form);
  MouseScript mouse(form);
  // 30,30 on the form is 10,10 in a.
  mouse.DoubleClick(30, 30);
  // Click is logged between the first press and its release, and the double press carries
  // ssDouble.
  const std::vector<std::string> want{"a down L 10,10",        "a click",
                                      "a up L 10,10",          "a dblclick",
                                      "a down L double 10,10", "a up L 10,10"};
  std::vector<std::string> got;
  for (const auto& s : log)
    if (s.rfind("a ", 0) == 0 && s.find("paint") == std::string::npos &&
        s.find("enter") == std::string::npos && s.find("leave") == std::string::npos)
      got.push_back(s);
  EXPECT_EQ(got, want);
}

TEST_F(VclTest, OnlyPressesOnNoControlReachTheForm) {
  testing_vcl::ShowForm(form);
  MouseScript mouse(form);
  mouse.Click(25, 25);
  // 150,80 lies right of a, which ends at x = 59, so this press falls to the form.
  mouse.Click(150, 80);
  auto downs = std::vector<std::string>{};
  for (const auto& s : log)
    if (s.find("down") != std::string::npos) downs.push_back(s);
  EXPECT_EQ(downs, (std::vector<std::string>{"a down L 5,5", "form down 150,80"}));
}

TEST_F(VclTest, HiddenAndDisabledControlsDoNotTakePresses) {
  testing_vcl::ShowForm(form);
  MouseScript mouse(form);
  a->Hide();
  mouse.Click(25, 25);
  // A hidden control leaves the press to the form underneath.
  EXPECT_EQ(log.back(), "form down 25,25");
  a->Show();
  a->SetEnabled(false);
  mouse.Click(26, 26);
  EXPECT_EQ(Without(log, "paint").back(), "form down 26,26");
  a->SetEnabled(true);
  mouse.Click(27, 27);
  // Click is logged before the release, so the release is the last entry a writes for a click.
  EXPECT_EQ(Without(log, "paint").back(), "a up L 7,7");
}

TEST_F(VclTest, EnterAndLeaveFollowThePointerLeaveWaitsForTheRelease) {
  testing_vcl::ShowForm(form);
  MouseScript mouse(form);
  // The pointer starts outside a, so the next move into a is an entrance.
  mouse.Move(150, 80);
  log.clear();
  mouse.Move(30, 30);
  EXPECT_EQ(Without(log, "paint"), std::vector<std::string>{"a enter"});
  mouse.Press(30, 30);
  mouse.Move(150, 80);  // the pressed control keeps the mouse: no leave yet
  // Without "down" removes the press entry; the move out while pressed must add nothing.
  EXPECT_EQ(Without(Without(log, "paint"), "down"), std::vector<std::string>{"a enter"});
  mouse.Release(150, 80);
  // The leave arrives only once the release ends the capture.
  EXPECT_EQ(Without(log, "paint").back(), "a leave");
}

// High-resolution wheels send parts of a notch: the control sees whole notches.
TEST_F(VclTest, WheelTurnsAddUpToWholeNotchesEachWay) {
  testing_vcl::ShowForm(form);
  struct Turn {
    std::vector<int> deltas;
    Qt::KeyboardModifiers modifiers;
    std::vector<std::string> want;
  };
  // The remainder carries over between turns and across log.clear(): 40+40+39 = 119 gives nothing,
  // and the single 1 after it completes 120, reported with the Shift held during that last step.
  // -60+60-119 stays short of -120; then -1 reaches -120 for one notch and -300 gives two more
  // with -60 left over.
  const std::vector<Turn> turns{
      {{120}, {}, {"a notch up"}},
      {{-240}, {}, {"a notch down", "a notch down"}},
      {{40, 40, 39}, {}, {}},
      {{1}, Qt::ShiftModifier, {"a notch up shift"}},
      {{-60, 60, -119}, {}, {}},  // back and forth: still short of a notch
      {{-1, -300}, {}, {"a notch down", "a notch down", "a notch down"}},  // 60 left down
      {{60}, {}, {}},
      {{120}, {}, {"a notch up"}},
  };
  for (const Turn& turn : turns) {
    log.clear();
    for (const int delta : turn.deltas) testing_vcl::Wheel(*a, delta, turn.modifiers);
    // The first delta is streamed as the failure message so a failing turn can be identified.
    EXPECT_EQ(Without(log, "paint"), turn.want) << turn.deltas.front();
  }
  // Once OnMouseWheel sets handled, it gets the raw delta and the notch overrides are not reached:
  // the log holds only "a wheel 120".
  a->OnMouseWheel = [this](TObject*, TShiftState, int delta, TPoint, bool& handled) {
    log.push_back("a wheel " + std::to_string(delta));
    handled = true;
  };
  log.clear();
  testing_vcl::Wheel(*a, 120);
  EXPECT_EQ(Without(log, "paint"), std::vector<std::string>{"a wheel 120"});
}

// A turn the control does not take is left for Qt to pass to what lies under.
TEST_F(VclTest, HiddenAndDisabledControlsLeaveTheWheelAlone) {
  testing_vcl::ShowForm(form);
  a->Hide();
  // Wheel answers whether the control took the turn; false leaves it to Qt.
  EXPECT_FALSE(testing_vcl::Wheel(*a, 120));
  a->Show();
  a->SetEnabled(false);
  EXPECT_FALSE(testing_vcl::Wheel(*a, -120));
  a->SetEnabled(true);
  EXPECT_TRUE(testing_vcl::Wheel(*a, 120));
  // Only the last turn reached a override; the hidden and disabled turns logged nothing.
  EXPECT_EQ(Without(log, "paint"), std::vector<std::string>{"a notch up"});
}

TEST(VclForm, IconReachesTheWindowWithBlackSeeThrough) {
  TForm form;
  gdi::TBitmap icon(16, 16);
  // Only this pixel is set; (0,0) is left as the bitmap was created.
  icon.SetPixel(3, 4, gdi::RGB(200, 100, 50));
  form.SetIcon(icon);
  const QImage shown = WidgetOf(form)->windowIcon().pixmap(16, 16).toImage();
  ASSERT_EQ(shown.size(), QSize(16, 16));
  EXPECT_EQ(shown.pixel(3, 4), qRgba(200, 100, 50, 255));
  // The untouched pixel must reach the window icon with alpha 0, while the set one keeps full
  // alpha 255.
  EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
}

TEST(VclForm, CloseRunsOnCloseAndHidesUnlessRefused) {
  TForm form;
  form.SetBounds(0, 0, 50, 50);
  TCloseAction answer = TCloseAction::caNone;
  int asked = 0;
  form.OnClose = [&](TObject*, TCloseAction& action) {
    ++asked;
    action = answer;
  };
  testing_vcl::ShowForm(form);
  // With caNone, OnClose runs but the form stays visible.
  form.Close();
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(form.Visible());
  answer = TCloseAction::caHide;
  form.Close();
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(form.Visible());
}

TEST(VclForm, MinimizeAndRestoreReachTheApplicationEvents) {
  TForm form;
  form.SetBounds(0, 0, 50, 50);
  std::vector<std::string> events;
  // Both handlers push to a local vector, so they are cleared at the end, before it goes out of
  // scope.
  Application().OnMinimize = [&](TObject*) { events.push_back("minimize"); };
  Application().OnRestore = [&](TObject*) { events.push_back("restore"); };
  testing_vcl::ShowForm(form);
  form.SetWindowState(TWindowState::wsMinimized);
  EXPECT_EQ(form.WindowState(), TWindowState::wsMinimized);
  form.SetWindowState(TWindowState::wsNormal);
  EXPECT_EQ(events, (std::vector<std::string>{"minimize", "restore"}));
  Application().OnMinimize = nullptr;
  Application().OnRestore = nullptr;
}

TEST_F(VclTest, RightClickOpensTheControlsPopupMenu) {
  TPopupMenu menu;
  int chosen = 0;
  menu.Add("First", [&](TObject*) { chosen = 1; });
  // "-" becomes a separator action, so Second is action 2 in the Qt menu.
  menu.Add("-");
  menu.Add("Second", [&](TObject*) { chosen = 2; });
  a->PopupMenu = &menu;
  testing_vcl::ShowForm(form);
  MouseScript mouse(form);
  mouse.Click(25, 25, Qt::RightButton);
  // The popup opens from the event loop, so events are processed before checking that it is open.
  QApplication::processEvents();
  ASSERT_TRUE(menu.IsOpen());
  EXPECT_EQ(menu.PopupComponent, a);
  auto* qmenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(qmenu, nullptr);
  ASSERT_EQ(qmenu->actions().size(), 3);
  EXPECT_TRUE(qmenu->actions()[1]->isSeparator());
  qmenu->actions()[2]->trigger();
  menu.CloseUp();
  // CloseUp and a pass of the message loop come before chosen is checked.
  Application().ProcessMessages();
  EXPECT_EQ(chosen, 2);
}

TEST_F(VclTest, PaintCycleDrawsFormColourThenControlsInZOrder) {
  auto* b = new Recorder(&form, log, "b");
  // b covers x 40..79 and y 30..59, overlapping a in x 40..59, y 30..49; 45,35 lies in that
  // overlap.
  b->SetBounds(40, 30, 40, 30);  // overlaps a
  b->colour = gdi::RGB(0, 200, 0);
  form.OnPaint = [&](TObject*) { log.push_back("form paint"); };
  log.clear();
  // surface is read again after the second render below, so the test relies on RenderSurface
  // handing back the same bitmap each time.
  const gdi::TBitmap& surface = form.RenderSurface();
  EXPECT_EQ(log, (std::vector<std::string>{"form paint", "a paint", "b paint"}));
  EXPECT_EQ(surface.Pixel(5, 5), gdi::RGB(1, 2, 3));
  EXPECT_EQ(surface.Pixel(25, 25), gdi::RGB(200, 0, 0));
  // b was added after a, so it is painted later and covers the overlap.
  EXPECT_EQ(surface.Pixel(45, 35), gdi::RGB(0, 200, 0));
  a->BringToFront();
  form.RenderSurface();
  // After BringToFront, a is painted after b and the overlap turns red.
  EXPECT_EQ(surface.Pixel(45, 35), gdi::RGB(200, 0, 0));
  log.clear();
  // Columns 100..199 lie right of b's last column, 79, so only the form's own OnPaint runs.
  form.PaintRegion(gdi::Rect(100, 0, 200, 100));  // meets neither control
  EXPECT_EQ(log, (std::vector<std::string>{"form paint"}));
}

// Drawing beyond the part being repainted would cover controls that are not
// painted again.
TEST_F(VclTest, PaintingAPartDrawsInsideThatPartOnly) {
  TColor fill = gdi::RGB(50, 50, 50);
  form.OnPaint = [&](TObject*) {
    form.Canvas().Brush.Color = fill;
    form.Canvas().FillRect(form.ClientRect());
  };
  // The first full render fills the background with RGB(50,50,50).
  form.RenderSurface();
  fill = gdi::RGB(60, 60, 60);
  // The region covers columns 0..29, so a is repainted even though most of it lies outside.
  form.PaintRegion(gdi::Rect(0, 0, 30, 100));  // meets a, which starts at x = 20
  const gdi::TBitmap& surface = *form.Surface();
  EXPECT_EQ(surface.Pixel(10, 10), fill);
  // Column 100 lies outside the region and must keep the old fill.
  EXPECT_EQ(surface.Pixel(100, 10), gdi::RGB(50, 50, 50));
  EXPECT_EQ(surface.Pixel(25, 25), gdi::RGB(200, 0, 0));
  // Column 40 belongs to a but lies outside the region; it stays red because the form's full-rect
  // fill was kept to the region and did not cover a.
  EXPECT_EQ(surface.Pixel(40, 25), gdi::RGB(200, 0, 0));
}

TEST_F(VclTest, ARepaintedControlIsNotPaintedAgainByThePaintEvent) {
  testing_vcl::ShowForm(form);
  // Pending paints from showing are flushed before the log is cleared.
  QCoreApplication::processEvents();
  log.clear();
  a->Invalidate();
  a->Repaint();
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  // Repaint paints a at once; the invalidation still queued must not paint it a second time.
  EXPECT_EQ(log, std::vector<std::string>{"a paint"});
}

TEST_F(VclTest, OpaqueWindowIsNotFilledWithItsColourBeforeItsPaint) {
  const gdi::TColor mark = gdi::RGB(7, 8, 9);
  for (const bool opaque : {true, false}) {
    form.SetOpaque(opaque);
    // Writes straight into the surface so the next render shows whether the form's colour was laid
    // down first.
    form.Surface()->SetPixel(150, 80, mark);  // no control there, and OnPaint draws nothing
    form.RenderSurface();
    EXPECT_EQ(form.Surface()->Pixel(150, 80), opaque ? mark : gdi::RGB(1, 2, 3));
    EXPECT_EQ(form.Surface()->Pixel(25, 25), gdi::RGB(200, 0, 0));  // controls still paint
  }
}

// b covers x 100..129 and y 10..39, so 110,20 lies inside it.
TEST_F(VclTest, WindowShowsItsSurfacePixelForPixel) {
  auto* b = new Recorder(&form, log, "b");
  b->SetBounds(100, 10, 30, 30);
  b->colour = gdi::RGB(0, 0, 250);
  testing_vcl::ShowForm(form);
  // The control's canvas is relative to a, so 3,4 lands on the form's surface at 23,24.
  a->Canvas().SetPixel(3, 4, gdi::RGB(255, 255, 0));  // drawn straight, outside a paint
  const QImage shown = WidgetOf(form)->grab().toImage();
  const gdi::TBitmap& surface = *form.Surface();
  ASSERT_EQ(shown.width(), surface.Width());
  ASSERT_EQ(shown.height(), surface.Height());
  int differ = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QRgb p = shown.pixel(x, y);
      // The comparison adds 1 for each pixel that differs, so differ counts mismatches over the
      // whole grab.
      differ += gdi::RGB(qRed(p), qGreen(p), qBlue(p)) != surface.Pixel(x, y);
    }
  EXPECT_EQ(differ, 0);
  EXPECT_EQ(surface.Pixel(23, 24), gdi::RGB(255, 255, 0));
  EXPECT_EQ(surface.Pixel(110, 20), gdi::RGB(0, 0, 250));
}

TEST_F(VclTest, ControlCanvasDrawsIntoItsAreaOnly) {
  // Drawing through a's canvas here assumes the surface already exists from a render.
  form.RenderSurface();  // drawn once, as a shown window is
  gdi::TCanvas& canvas = a->Canvas();
  canvas.Brush.Color = gdi::RGB(9, 9, 9);
  // The rectangle, in a's coordinates, reaches beyond a on every side; on the surface the fill
  // must stop at a's area, x 20..59 and y 20..49.
  canvas.FillRect(gdi::Rect(-10, -10, 100, 100));
  const gdi::TBitmap& surface = *form.Surface();
  EXPECT_EQ(surface.Pixel(20, 20), gdi::RGB(9, 9, 9));
  EXPECT_EQ(surface.Pixel(59, 49), gdi::RGB(9, 9, 9));
  // 60,49 and 19,20 are the first pixels just right of and left of a's area.
  EXPECT_NE(surface.Pixel(60, 49), gdi::RGB(9, 9, 9));
  EXPECT_NE(surface.Pixel(19, 20), gdi::RGB(9, 9, 9));
}

// The window-message handler that gets one message per delivery.
class MessageForm : public TForm {
 public:
  // Packs the message number and WParam into one value, e.g. message 0x3DD with WParam 1 gives
  // 0x3DD*1000+1; this holds up only for WParam below 1000.
  void WndProc(win::TMessage& m) override { got.push_back(m.Msg * 1000 + m.WParam); }
  std::vector<unsigned> got;
};

TEST(VclQueue, PostedMessagesArriveInOrderOnTheLoopAndOnlyForLiveWindows) {
  // The result is unused; the call is made for its effect of getting the application before any
  // form is built.
  Application();
  MessageForm form;
  EXPECT_TRUE(win::PostMessage(form.Handle(), win::WM_VRX_NOTIFY, 1, 0));
  EXPECT_TRUE(win::PostMessage(form.Handle(), win::MM_MIXM_CONTROL_CHANGE, 2, 0));
  EXPECT_TRUE(win::PostMessage(form.Handle(), win::WM_VRX_NOTIFY, 3, 0));
  EXPECT_TRUE(form.got.empty());  // nothing is delivered at posting time
  Application().ProcessMessages();
  // The expected values name the messages by their numbers and follow the posting order, showing
  // the queue is first in, first out.
  EXPECT_EQ(form.got,
            (std::vector<unsigned>{0x3DD * 1000 + 1, 0x3D1 * 1000 + 2, 0x3DD * 1000 + 3}));
  // A handle that belongs to no live window is refused at posting time.
  EXPECT_FALSE(win::PostMessage(0xFFFFFFF0, win::WM_VRX_NOTIFY, 0, 0));
}

TEST(VclQueue, MessageToAWindowDestroyedBeforeDeliveryIsDropped) {
  Application();
  auto* form = new MessageForm;
  win::PostMessage(form->Handle(), win::WM_VRX_NOTIFY, 1, 0);
  delete form;
  // Passing here means the queued message for the deleted form was dropped without a crash.
  Application().ProcessMessages();  // must not touch the freed window
  SUCCEED();
}

TEST(VclQueue, HandlerTableRunsThePerMessageHandler) {
  Application();
  TForm form;
  win::LPARAM seen = 0;
  form.SetMessageHandler(win::WM_TRAY_CALLBACK, [&](win::TMessage& m) { seen = m.LParam; });
  win::PostMessage(form.Handle(), win::WM_TRAY_CALLBACK, 1, 0x201);
  // No handler is set for WM_DROPFILES, so seen must keep the tray message's LParam, 0x201.
  win::PostMessage(form.Handle(), win::WM_DROPFILES, 1, 7);
  Application().ProcessMessages();
  EXPECT_EQ(seen, 0x201);
}

TEST(VclQueue, WatchedDescriptorCallsOnTheLoop) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  int calls = 0;
  const int id = Application().WatchReadable(fds[0], [&] {
    char c;
    // Reading the byte empties the pipe, so the descriptor stops being readable and the callback
    // is not repeated.
    if (read(fds[0], &c, 1) == 1) ++calls;
  });
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  QElapsedTimer t;
  t.start();
  while (calls == 0 && t.elapsed() < 2000) Application().ProcessMessages();
  EXPECT_EQ(calls, 1);
  // Unwatch comes before the descriptors are closed, so the loop no longer watches a closed
  // descriptor.
  Application().Unwatch(id);
  close(fds[0]);
  close(fds[1]);
}

TEST(VclTimer, TicksWhileEnabledAndResettingAValueKeepsItRunning) {
  Application();
  TTimer timer;
  int ticks = 0;
  timer.SetInterval(5);
  timer.OnTimer = [&](TObject*) { ++ticks; };
  QElapsedTimer t;
  t.start();
  while (ticks == 0 && t.elapsed() < 2000) Application().ProcessMessages();
  EXPECT_GE(ticks, 1);
  timer.SetEnabled(false);
  ticks = 0;
  // qWait lets the loop run 30 ms; a disabled timer must not tick in that time.
  QTest::qWait(30);
  EXPECT_EQ(ticks, 0);
  timer.SetEnabled(true);
  // Enabling twice and setting the same interval again must leave the timer ticking.
  timer.SetEnabled(true);
  timer.SetInterval(5);
  t.restart();
  while (ticks == 0 && t.elapsed() < 2000) Application().ProcessMessages();
  EXPECT_GE(ticks, 1);
}

// Answers dialogs without a person and remembers what was asked.
class ScriptedDialogs : public IDialogs {
 public:
  int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) override {
    asked = text;
    asked_type = type;
    asked_buttons = buttons;
    return answer;
  }
  // The request is copied before the answer is chosen, so tests see the settings as the dialog
  // received them; an empty chosen acts as a cancel and leaves r.FileName unchanged.
  bool ExecuteFileDialog(TFileDialogRequest& r) override {
    request = r;
    if (chosen.empty()) return false;
    r.FileName = chosen;
    return true;
  }
  std::string asked;
  TMsgDlgType asked_type{};
  TMsgDlgButtons asked_buttons = 0;
  int answer = mrOk;
  TFileDialogRequest request;
  std::string chosen;
};

TEST(VclDialogs, MessageDialogGoesThroughTheInstalledAnswererAndStandardError) {
  ScriptedDialogs scripted;
  // SetDialogs answers the previous answerer, which is put back at the end of the test.
  IDialogs* before = SetDialogs(&scripted);
  scripted.answer = mrNo;
  testing::internal::CaptureStderr();
  EXPECT_EQ(MessageDlg("Card not found.", TMsgDlgType::mtError, mbOK | mbNo), mrNo);
  const std::string err = testing::internal::GetCapturedStderr();
  // The message text must also be written to standard error.
  EXPECT_NE(err.find("Card not found."), std::string::npos);
  EXPECT_EQ(scripted.asked, "Card not found.");
  EXPECT_EQ(scripted.asked_type, TMsgDlgType::mtError);
  EXPECT_EQ(scripted.asked_buttons, unsigned(mbOK | mbNo));
  SetDialogs(before);
}

// The real dialog, looked at while it is open: two folders of the same name
// are told apart in the side panel, and nothing there is cut short.
TEST(VclDialogs, TheSidePanelNamesItsFoldersApartAndShowsThemWhole) {
  // The process id in the name keeps concurrent test runs from sharing the folder.
  const std::string root = ::testing::TempDir() + "vcl-places-" + std::to_string(::getpid());
  QDir().mkpath(QString::fromStdString(root + "/user/Presets"));
  QDir().mkpath(QString::fromStdString(root + "/shipped/Presets"));
  TOpenDialog open;
  open.InitialDir = root + "/user/Presets";
  open.InitialDirName = "My presets";
  open.Places = {{"Shipped presets", root + "/shipped/Presets"}};
  QStringList names;
  bool wholeNames = false;
  // A zero-delay single shot runs once the modal dialog's loop is running, so the dialog can be
  // inspected while Execute blocks.
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;  // Execute would not end: the test fails by its timeout
    auto* sidebar = dialog->findChild<QListView*>("sidebar");
    if (sidebar == nullptr) return dialog->reject();
    const QFontMetrics metrics(sidebar->font());
    int widest = 0;
    for (int row = 0; row < sidebar->model()->rowCount(); ++row) {
      const QString name = sidebar->model()->index(row, 0).data(Qt::DisplayRole).toString();
      names << name;
      widest = std::max(widest, metrics.horizontalAdvance(name));
    }
    // The panel counts as showing whole names only when its minimum width exceeds the widest name
    // plus the icon width.
    wholeNames = sidebar->minimumWidth() > widest + sidebar->iconSize().width();
    dialog->reject();
  });
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(names, (QStringList{"My presets", "Shipped presets"}));
  EXPECT_TRUE(wholeNames);
  QDir(QString::fromStdString(root)).removeRecursively();
}

TEST(VclDialogs, FileDialogsPassTheirSettingsAndAddTheDefaultExtension) {
  ScriptedDialogs scripted;
  IDialogs* before = SetDialogs(&scripted);
  TSaveDialog save;
  save.Filter = "VRX Faderon Settings (*.fdn)|*.fdn";
  save.DefaultExt = "fdn";
  save.InitialDir = "/tmp/Presets/";
  save.FileName = "*.fdn";
  // The chosen name has no extension, so DefaultExt is appended: "/tmp/Presets/live.fdn".
  scripted.chosen = "/tmp/Presets/live";
  ASSERT_TRUE(save.Execute());
  EXPECT_TRUE(scripted.request.save);
  EXPECT_EQ(scripted.request.Filter, save.Filter);
  EXPECT_EQ(scripted.request.InitialDir, "/tmp/Presets/");
  EXPECT_EQ(scripted.request.FileName, "*.fdn");
  EXPECT_EQ(save.FileName, "/tmp/Presets/live.fdn");
  TOpenDialog open;
  scripted.chosen.clear();
  open.FileName = "keep.fdn";
  // With chosen empty the open dialog is cancelled and its FileName stays "keep.fdn".
  EXPECT_FALSE(open.Execute());
  EXPECT_FALSE(scripted.request.save);
  EXPECT_EQ(open.FileName, "keep.fdn");
  SetDialogs(before);
}

TEST(VclGauge, PercentDoneAndDrawing) {
  TForm form;
  form.SetBounds(0, 0, 120, 20);
  auto* gauge = new TGauge(&form);
  gauge->SetBounds(0, 0, 102, 12);
  gauge->SetForeColor(gdi::RGB(10, 20, 30));
  gauge->SetBackColor(gdi::RGB(200, 210, 220));
  gauge->SetMaxValue(200);
  gauge->SetProgress(50);
  // 50 of a maximum of 200 is 25 percent.
  EXPECT_EQ(gauge->PercentDone(), 25);
  gauge->SetProgress(500);
  // A progress above the maximum is held at the maximum.
  EXPECT_EQ(gauge->Progress(), 200);
  gauge->SetProgress(100);
  const gdi::TBitmap& s = form.RenderSurface();
  // Progress 100 of 200 fills half the width: column 2 lies in the filled half, column 99 in the
  // empty one.
  EXPECT_EQ(s.Pixel(2, 1), gdi::RGB(10, 20, 30));      // filled half
  EXPECT_EQ(s.Pixel(99, 1), gdi::RGB(200, 210, 220));  // empty half
}

TEST(VclLabel, TransparentLabelKeepsWhatLiesUnderIt) {
  TForm form;
  form.SetBounds(0, 0, 60, 20);
  form.SetColor(gdi::RGB(5, 6, 7));
  auto* label = new TLabel(&form);
  label->SetBounds(0, 0, 40, 11);
  label->SetColor(gdi::RGB(100, 100, 100));
  // 39,10 is the label's bottom-right pixel for a 40 by 11 label at 0,0.
  EXPECT_EQ(form.RenderSurface().Pixel(39, 10), gdi::RGB(100, 100, 100));
  label->SetTransparent(true);
  EXPECT_EQ(form.RenderSurface().Pixel(39, 10), gdi::RGB(5, 6, 7));
}

TEST(VclForm, BoundsCaptionAndVisibility) {
  TForm form;
  form.SetBorderStyle(TBorderStyle::bsNone);
  form.SetCaption("VRX Faderon v1.20");
  form.SetBounds(30, 40, 300, 200);
  EXPECT_FALSE(form.Visible());
  testing_vcl::ShowForm(form);
  EXPECT_TRUE(form.Visible());
  // SetBounds takes width and height: right 30+300 = 330, bottom 40+200 = 240.
  EXPECT_EQ(form.BoundsRect(), gdi::Rect(30, 40, 330, 240));
  EXPECT_EQ(WidgetOf(form)->windowTitle().toStdString(), "VRX Faderon v1.20");
  EXPECT_EQ(form.Surface()->Width(), 300);
  form.SetBounds(50, 40, 320, 200);
  EXPECT_EQ(form.Surface()->Width(), 320);
  // With no border the client origin is the window's position, so 1,2 maps to 50+1, 40+2.
  EXPECT_EQ(form.ClientToScreen(TPoint{1, 2}), (TPoint{51, 42}));
  form.Hide();
  EXPECT_FALSE(form.Visible());
}

}  // namespace
