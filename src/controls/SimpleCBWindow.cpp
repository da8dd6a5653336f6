/*
 * Popup list for a drop-down. OpenAt sizes and shows it; mouse moves and the Up and Down keys move
 * the highlighted row. A release or Return reports the hovered row through OnSelect and hides the
 * list, while a press outside or Escape hides it and fires OnCloseUp. A highlight move repaints
 * only the old and new rows.
 */
#include "controls/SimpleCBWindow.h"

#include <algorithm>

#include "controls/GraphicControl_RQ.h"

namespace kit {

TSimpleCBWindow::TSimpleCBWindow(vcl::TWinControl* AOwner) : vcl::TCustomControl(AOwner) {
  MakeTopLevel(true);
  SetVisible(false);
  // The starting height of 2 is replaced by ListHeight when the list opens; the width of 79 is
  // kept.
  SetBounds(0, 0, 79, 2);
  SetColor(list_colour_);
  Canvas().Font = LcdFont(text_colour_);
}

void TSimpleCBWindow::AddEntry(const std::string& text) {
  entries_.push_back(text);
  height_valid_ = false;
}

// The height is cached until AddEntry clears height_valid_. For example, 3 entries with a row
// height of 14 give 3 * 14 + 2 = 44.
int TSimpleCBWindow::ListHeight() {
  if (!height_valid_) {
    row_height_ = static_cast<std::uint16_t>(LcdTextHeight("\xC3\x81qui"));  // "Áqui"
    SetHeight(static_cast<int>(entries_.size()) * row_height_ + 2);
    height_valid_ = true;
  }
  return Height();
}

void TSimpleCBWindow::OpenAt(int x, int y) {
  SetColor(list_colour_);
  SetBounds(x, y, Width(), ListHeight());
  // A press from before this opening must not count as a press inside the list.
  pressed_inside_ = false;
  // Shown as a popup, the list holds the mouse until it is hidden.
  SetVisible(true);
}

void TSimpleCBWindow::CloseList() {
  SetVisible(false);
}

void TSimpleCBWindow::PaintRow(int row, gdi::TColor background) {
  gdi::TCanvas& canvas = Canvas();
  canvas.Brush = {background, gdi::TBrushStyle::bsSolid};
  canvas.FillRect(gdi::Rect(kFrame, RowTop(row), Width() - kFrame, RowTop(row + 1)));
  canvas.TextOut(kFrame + 1, RowTop(row), entries_[row]);
}

void TSimpleCBWindow::Paint() {
  if (entries_.empty()) return;
  gdi::TCanvas& canvas = Canvas();
  canvas.Font = LcdFont(text_colour_);
  canvas.Brush = {list_colour_, gdi::TBrushStyle::bsSolid};
  for (std::size_t row = 0; row < entries_.size(); ++row)
    canvas.TextOut(kFrame + 1, RowTop(static_cast<int>(row)), entries_[row]);
  // The hovered row is drawn again over its plain text, with the highlight background.
  if (hover_ < entries_.size()) PaintRow(hover_, highlight_colour_);
}

void TSimpleCBWindow::PaintChangedRows() {
  Canvas().Font = LcdFont(text_colour_);
  // The row the highlight left is drawn back in the list colour.
  if (previous_hover_ < entries_.size()) PaintRow(previous_hover_, list_colour_);
  if (hover_ < entries_.size()) PaintRow(hover_, highlight_colour_);
}

// X and Y count from the window's corner; rows are measured inside the frame.
void TSimpleCBWindow::MouseMove(vcl::TShiftState, int X, int Y) {
  const int x = X - kFrame;
  const int y = Y - kFrame;
  // Points on the frame, or outside the list, leave the highlight alone. For example, Y = 1 gives
  // y = 0, which is rejected.
  if (!(0 < x && x < Width() && 0 < y && y < Height() - 2 * kFrame)) return;
  const int row_height = LcdTextHeight("s");
  if (row_height <= 0) return;  // no font: no rows to point at
  previous_hover_ = hover_;
  // With a row height of 12, Y = 30 gives y = 29, which is row 2.
  const int row = y / row_height;
  hover_ =
      row < static_cast<int>(entries_.size()) ? static_cast<std::uint16_t>(row) : previous_hover_;
  if (hover_ != previous_hover_) PaintChangedRows();
}

void TSimpleCBWindow::MouseDown(vcl::TMouseButton, vcl::TShiftState, int X, int Y) {
  if (Inside(X, Y)) {
    pressed_inside_ = true;
    return;
  }
  CloseList();
  if (OnCloseUp) OnCloseUp(this);
}

void TSimpleCBWindow::MouseUp(vcl::TMouseButton, vcl::TShiftState, int X, int Y) {
  // The choice is made when the release is inside, or when the press was inside, so dragging out
  // after a press inside still selects.
  if (!Inside(X, Y) && !pressed_inside_) return;
  if (OnSelect) OnSelect(this, hover_);
  CloseList();
}

void TSimpleCBWindow::VisibleChangedByDesktop(bool visible) {
  if (!visible && OnCloseUp) OnCloseUp(this);
}

void TSimpleCBWindow::SetHoverRow(int row) {
  const int last = static_cast<int>(entries_.size()) - 1;
  // With 3 entries, -1 becomes 0 and 5 becomes 2. An empty list gives 0.
  hover_ = static_cast<std::uint16_t>(std::clamp(row, 0, std::max(0, last)));
  previous_hover_ = hover_;
}

void TSimpleCBWindow::MoveHover(int row) {
  if (entries_.empty()) return;
  const std::uint16_t was = hover_;
  SetHoverRow(row);
  // SetHoverRow sets both rows to the new row, so the old row is put back here; this lets
  // PaintChangedRows clear the old highlight.
  previous_hover_ = was;
  if (hover_ != was) PaintChangedRows();
}

bool TSimpleCBWindow::KeyPressed(vcl::TKey Key, vcl::TShiftState) {
  switch (Key) {
    case vcl::VK_UP:
      // hover_ - 1 is computed as an int, so from row 0 it gives -1, which SetHoverRow clamps back
      // to 0.
      MoveHover(hover_ - 1);
      return true;
    case vcl::VK_DOWN:
      MoveHover(hover_ + 1);
      return true;
    case vcl::VK_RETURN:
      // Return fires OnSelect and closes the list, but does not fire OnCloseUp here.
      if (OnSelect) OnSelect(this, hover_);
      CloseList();
      return true;
    case vcl::VK_ESCAPE:
      CloseList();
      if (OnCloseUp) OnCloseUp(this);
      return true;
    default:
      return false;
  }
}

}  // namespace kit
