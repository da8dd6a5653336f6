// The drop-down selector and its list window: the arrow area, placement,
// hover repaint, selection and closing.
#include <QApplication>
#include <utility>
#include <vector>

#include "KitFixture.h"
#include "controls/GraphicCBW_RQ.h"

using namespace kit;

namespace {

class CbwTest : public kit_test::KitTest {
 protected:
  // Owned by the form; 96 x 14 once SetUp places it at (20, 20).
  TGraphicCBW_RQ* cb = new TGraphicCBW_RQ(&form);
  std::vector<int> changes;
  void SetUp() override {
    KitTest::SetUp();
    cb->SetBounds(20, 20, 96, 14);
    // After four additions ActiveItem reads 4, one past the last index, while the last entry is
    // what the box shows.
    for (const char* name : {"Hall", "Room", "Plate", "Echo"}) cb->AddItem(name);
    cb->SetBackOrigin({10, 300});
    // Records only the item numbers that the list reports on selection, in order.
    cb->OnItemChange = [this](vcl::TObject*, int item) { changes.push_back(item); };
  }
  // The list's Qt window, so QTest can send pointer and key events straight to the popup rather
  // than through the form.
  QWindow* ListWindow() { return vcl::WidgetOf(cb->ListWindow())->windowHandle(); }
  // One list row is the LCD text height of a short sample.
  int Row() const { return kit::LcdTextHeight("s"); }
};

// An index out of range shows empty text. Neither SetActiveItem call reports a change, and the
// list is 17 pixels narrower than the box: 96 - 17 = 79.
TEST_F(CbwTest, AddingEntriesMovesActiveItemPastTheShownEntry) {
  EXPECT_EQ(cb->ActiveItem(), 4);
  EXPECT_EQ(cb->ShownText(), "Echo");
  cb->SetActiveItem(1);
  EXPECT_EQ(cb->ShownText(), "Room");
  cb->SetActiveItem(9);
  EXPECT_EQ(cb->ShownText(), "");
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(cb->ListWindow().Width(), 96 - 17);
}

// The arrow area begins 13 pixels from the right edge: x 83 of 96 opens the list, x 82 does
// nothing.
TEST_F(CbwTest, OnlyTheArrowAreaOpensAndClosesTheList) {
  auto mouse = Mouse();
  mouse.Click(20 + 82, 25);  // width - 14: not yet the arrow area
  EXPECT_FALSE(cb->IsOpen());
  mouse.Click(20 + 83, 25);
  EXPECT_TRUE(cb->IsOpen());
  EXPECT_TRUE(cb->ListWindow().Visible());
  cb->ListWindow().CloseList();
}

TEST_F(CbwTest, ListOpensBelowOverlappingTheBoxOrAboveNearTheBottom) {
  if (!kit_test::FontLoaded()) GTEST_SKIP() << "needs the console font";
  const gdi::TRect work = vcl::Screen().WorkAreaRect();
  // Four rows of the measuring string's height plus two pixels of frame.
  const int list_height = 4 * kit::LcdTextHeight("\xC3\x81qui") + 2;
  struct Case {
    int form_top;
    bool above;
  };
  // The first form sits at the top of the screen, so the list fits below. The second sits 40
  // pixels above the work area's bottom, so the list must open above.
  for (const Case c : {Case{0, false}, Case{work.Bottom - 40, true}}) {
    form.SetBounds(0, c.form_top, 300, 40);
    auto mouse = Mouse();
    mouse.Click(20 + 90, 25);
    ASSERT_TRUE(cb->IsOpen());
    const gdi::TRect list = cb->ListWindow().BoundsRect();
    const int box_top = c.form_top + 20;
    // The form is at x 0 and the box at 20, so the list starts 2 pixels in from the box.
    EXPECT_EQ(list.Left, 22);
    EXPECT_EQ(list.Height(), list_height);
    // Below, the list overlaps the box's last row: 20 + 14 - 1. Above, its last row overlaps the
    // box's first row.
    EXPECT_EQ(list.Top, c.above ? box_top - list_height + 1 : box_top + 14 - 1);
    cb->ListWindow().CloseList();
    mouse.Click(20 + 90, 25);  // closes the box's open state
  }
}

// The surface is overpainted with a mark before the pointer moves. Rows still holding the mark
// afterwards were not repainted.
TEST_F(CbwTest, HoverRepaintsOnlyTheTwoRowsThatChange) {
  if (!kit_test::FontLoaded()) GTEST_SKIP() << "needs the console font";
  auto mouse = Mouse();
  mouse.Click(20 + 90, 25);
  TSimpleCBWindow& list = cb->ListWindow();
  const gdi::TBitmap& surface = list.RenderSurface();
  const gdi::TColor mark = gdi::RGB(1, 2, 3);
  gdi::TCanvas& canvas = list.Canvas();
  canvas.Brush = {mark, gdi::TBrushStyle::bsSolid};
  canvas.FillRect(gdi::Rect(0, 0, list.Width(), list.Height()));
  // The list opens with row 0 highlighted, so this move changes only rows 0 and 1.
  QTest::mouseMove(ListWindow(), QPoint(10, Row() + 2));  // row 0 -> row 1
  const int h = Row();
  EXPECT_EQ(list.HoverRow(), 1);
  EXPECT_EQ(surface.Pixel(list.Width() - 2, 0 * h + 1), TSimpleCBWindow::ListColor());
  EXPECT_EQ(surface.Pixel(list.Width() - 2, 1 * h + 1), TSimpleCBWindow::HighlightColor());
  EXPECT_EQ(surface.Pixel(list.Width() - 2, 2 * h + 1), mark);
  EXPECT_EQ(surface.Pixel(list.Width() - 2, 3 * h + 1), mark);
  list.CloseList();
}

// The list's one-pixel frame is drawn over its edge: the rows lie inside it,
// from y = 1, and the pointer picks rows by those places.
TEST_F(CbwTest, RowsLieInsideTheListsFrame) {
  // Row r covers y = r*h+1 to (r+1)*h, so y = h still belongs to row 0 and y = h+1 starts row 1.
  if (!kit_test::FontLoaded()) GTEST_SKIP() << "needs the console font";
  auto mouse = Mouse();
  mouse.Click(20 + 90, 25);
  TSimpleCBWindow& list = cb->ListWindow();
  const int h = Row();
  QTest::mouseMove(ListWindow(), QPoint(10, h));  // the last pixel row of row 0
  EXPECT_EQ(list.HoverRow(), 0);
  const gdi::TBitmap& surface = list.RenderSurface();
  const int x = list.Width() - 3;  // right of every text
  const gdi::TColor highlight = TSimpleCBWindow::HighlightColor();
  const gdi::TColor background = TSimpleCBWindow::ListColor();
  EXPECT_EQ(surface.Pixel(x, 0), background);  // under the frame
  EXPECT_EQ(surface.Pixel(x, 1), highlight);
  EXPECT_EQ(surface.Pixel(x, h), highlight);
  EXPECT_EQ(surface.Pixel(x, h + 1), background);
  // The rightmost column is not highlighted; it keeps the list colour on a highlighted row.
  EXPECT_EQ(surface.Pixel(list.Width() - 1, 1), background);
  QTest::mouseMove(ListWindow(), QPoint(10, h + 1));
  EXPECT_EQ(list.HoverRow(), 1);
  EXPECT_EQ(surface.Pixel(x, h), background);
  EXPECT_EQ(surface.Pixel(x, h + 1), highlight);
  EXPECT_EQ(surface.Pixel(x, 2 * h), highlight);
  EXPECT_EQ(surface.Pixel(x, 2 * h + 1), background);
  list.CloseList();
}

// A release outside the list still selects the row that was last highlighted, here row 2, and
// closes the list.
TEST_F(CbwTest, PressInsideDragOutsideReleaseSelectsTheHighlightedRow) {
  if (!kit_test::FontLoaded()) GTEST_SKIP() << "needs the console font";
  auto mouse = Mouse();
  mouse.Click(20 + 90, 25);
  QTest::mouseMove(ListWindow(), QPoint(10, 2 * Row() + 2));
  QTest::mousePress(ListWindow(), Qt::LeftButton, {}, QPoint(10, 2 * Row() + 2));
  QTest::mouseMove(ListWindow(), QPoint(300, 300));
  QTest::mouseRelease(ListWindow(), Qt::LeftButton, {}, QPoint(300, 300));
  EXPECT_EQ(changes, std::vector<int>{2});
  EXPECT_EQ(cb->ActiveItem(), 2);
  EXPECT_EQ(cb->ShownText(), "Plate");
  EXPECT_FALSE(cb->IsOpen());
  EXPECT_FALSE(cb->ListWindow().Visible());
}

// Either way the box shows itself closed, and one click on the arrow opens it again.
TEST_F(CbwTest, PressOutsideOrEscapeClosesWithoutSelecting) {
  // Each closer acts on the open list's window: one presses far outside it, the other sends
  // Escape.
  const std::pair<const char*, void (*)(QWindow*)> closers[] = {
      {"press outside",
       [](QWindow* list) {
         QTest::mousePress(list, Qt::LeftButton, {}, QPoint(-30, -30));
         QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(-30, -30));
       }},
      {"Escape", [](QWindow* list) { QTest::keyClick(list, Qt::Key_Escape); }},
  };
  auto mouse = Mouse();
  for (const auto& [how, close] : closers) {
    SCOPED_TRACE(how);
    mouse.Click(20 + 90, 25);
    ASSERT_TRUE(cb->IsOpen());
    close(ListWindow());
    EXPECT_FALSE(cb->IsOpen());
    EXPECT_FALSE(cb->ListWindow().Visible());
    EXPECT_TRUE(changes.empty());
    // Closing must also release the popup grab, or later pointer events would still go to the
    // list.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  }
  // After both ways of closing, a single click on the arrow opens the list again.
  mouse.Click(20 + 90, 25);
  EXPECT_TRUE(cb->IsOpen());
  EXPECT_TRUE(cb->ListWindow().Visible());
}

// The list takes its height when it opens, so an entry added while the box is closed shows only at
// the next opening, one row taller.
TEST_F(CbwTest, AddingAfterOpeningGrowsTheListAtTheNextOpening) {
  if (!kit_test::FontLoaded()) GTEST_SKIP() << "needs the console font";
  auto mouse = Mouse();
  mouse.Click(20 + 90, 25);
  const int before = cb->ListWindow().Height();
  cb->ListWindow().CloseList();
  mouse.Click(20 + 90, 25);  // box closed again
  // Added while closed; the height measured before still has four rows.
  cb->AddItem("Gate");
  mouse.Click(20 + 90, 25);
  EXPECT_EQ(cb->ListWindow().Height(), before + kit::LcdTextHeight("\xC3\x81qui"));
  cb->ListWindow().CloseList();
}

// With no entries the list is just its two frame pixels high. A release at y 1 still reports row
// 0, and the box shows empty text.
TEST_F(CbwTest, EmptyListOpensTwoPixelsHighAndSelectsRowZero) {
  auto* empty = new TGraphicCBW_RQ(&form);
  empty->SetBounds(150, 20, 96, 14);
  empty->SetBackOrigin({10, 320});
  std::vector<int> got;
  empty->OnItemChange = [&](vcl::TObject*, int item) { got.push_back(item); };
  auto mouse = Mouse();
  mouse.Click(150 + 90, 25);
  ASSERT_TRUE(empty->IsOpen());
  EXPECT_EQ(empty->ListWindow().Height(), 2);
  QWindow* w = vcl::WidgetOf(empty->ListWindow())->windowHandle();
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(3, 1));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(3, 1));
  EXPECT_EQ(got, std::vector<int>{0});
  EXPECT_EQ(empty->ShownText(), "");
}

}  // namespace
