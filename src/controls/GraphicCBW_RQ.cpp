/*
 * The box keeps the selected row and its text, and owns a list window whose select and close-up
 * events come back to Selected and Closed. Every way of choosing a row ends in Selected: list
 * click, wheel, arrow keys and accessibility. Selected stores the row and text, marks the list
 * closed, fires OnItemChange and redraws once placed. SetActiveItem shows a row in the same way
 * but fires no event.
 */
#include "controls/GraphicCBW_RQ.h"

#include <algorithm>

#include "platform/vcl/Forms.h"

namespace kit {

TGraphicCBW_RQ::TGraphicCBW_RQ(vcl::TWinControl* AOwner)
    : TWindowControl_RQ(AOwner), list_(new TSimpleCBWindow(this)) {
  SetBounds(Left(), Top(), 96, 14);
  TabStop = true;
  list_->OnSelect = [this](vcl::TObject*, int row) { Selected(row); };
  list_->OnCloseUp = [this](vcl::TObject*) { Closed(); };
}

void TGraphicCBW_RQ::SetTextColor(gdi::TColor colour) {
  text_colour_ = colour;
  TSimpleCBWindow::SetTextColor(colour);
}

void TGraphicCBW_RQ::AddItem(const std::string& text) {
  list_->AddEntry(text);
  ++active_item_;
  shown_text_ = text;
}

void TGraphicCBW_RQ::SetActiveItem(int index) {
  active_item_ = index;
  const auto& entries = list_->Entries();
  shown_text_ = index >= 0 && index < static_cast<int>(entries.size()) ? entries[index] : "";
  if (Placed()) Render();
}

void TGraphicCBW_RQ::Placing() {
  list_->SetWidth(Width() - 17);
}

void TGraphicCBW_RQ::Render() {
  if (!HasSkin()) {
    DrawPlaceholder();
    gdi::TCanvas& canvas = Canvas();
    canvas.Font = LcdFont(gdi::clBlack);
    canvas.Brush.Style = gdi::TBrushStyle::bsClear;
    canvas.TextOut(4, 1, shown_text_);
    return;
  }
  if (!HasBack()) return;
  // The open look is the second frame, one box height down the skin strip.
  SkinToBack(0, open_ ? Height() : 0, Width(), Height(), 0, 0);
  TextAt(4, 1, shown_text_, text_colour_);
  ShowFromBack();
}

// Only a click in the arrow area (the rightmost 13 pixels) opens or closes the list.
void TGraphicCBW_RQ::Click() {
  TWindowControl_RQ::Click();
  // Example: at width 96, a click at X up to 82 is ignored, and 83 to 95 toggle the list.
  if (MousePos().X <= Width() - kArrowWidth - 1) return;
  if (open_) {
    open_ = false;
    list_->CloseList();
  } else {
    open_ = true;
    OpenList();
  }
  Render();
}

// Below the box, overlapping its bottom row; above it when the list would
// reach past the bottom of the work area.
void TGraphicCBW_RQ::OpenList() {
  const gdi::TRect work = vcl::Screen().WorkAreaRect();
  const int height = list_->ListHeight();
  const gdi::TPoint screen = ClientToScreen({0, 0});
  // Example: the box is at screen y 500 and 14 high, the list is 100 high, and the work bottom is
  // 600. Since 614 passes the bottom, the list starts at 401 and its last row overlaps the box's
  // top row. Otherwise it would start at 513, on the box's bottom row.
  const int y =
      screen.Y + Height() + height > work.Bottom ? screen.Y - height + 1 : screen.Y + Height() - 1;
  list_->OpenAt(screen.X + 2, y);
}

void TGraphicCBW_RQ::Closed() {
  open_ = false;
  if (Placed()) Render();
}

bool TGraphicCBW_RQ::WheelStep(vcl::TShiftState, int notch) {
  // An up notch is +1, so it picks the row above.
  Pick(active_item_ - notch);
  return true;
}

vcl::TAccessState TGraphicCBW_RQ::AccessState() const {
  return vcl::TAccessState::List(active_item_, list_->Entries());
}

void TGraphicCBW_RQ::AccessSetValue(int value) {
  if (value < 0 || value >= static_cast<int>(list_->Entries().size())) return;
  Selected(value);
}

void TGraphicCBW_RQ::Pick(int row) {
  const int count = static_cast<int>(list_->Entries().size());
  // While the list is open or empty nothing is picked. Other rows clamp to the ends, so row -1
  // picks 0, and picking the current row fires nothing.
  if (open_ || count == 0) return;
  row = std::clamp(row, 0, count - 1);
  if (row != active_item_) Selected(row);
}

bool TGraphicCBW_RQ::KeyPressed(vcl::TKey Key, vcl::TShiftState) {
  switch (Key) {
    case vcl::VK_SPACE:
      // Space is still taken when it cannot open the list.
      if (open_ || list_->Entries().empty()) return true;
      open_ = true;
      list_->SetHoverRow(active_item_);
      OpenList();
      Render();
      return true;
    case vcl::VK_UP:
      Pick(active_item_ - 1);
      return true;
    case vcl::VK_DOWN:
      Pick(active_item_ + 1);
      return true;
    case vcl::VK_HOME:
      Pick(0);
      return true;
    case vcl::VK_END:
      Pick(static_cast<int>(list_->Entries().size()) - 1);
      return true;
    default:
      return false;
  }
}

void TGraphicCBW_RQ::Selected(int row) {
  active_item_ = row;
  const auto& entries = list_->Entries();
  shown_text_ = row < static_cast<int>(entries.size()) ? entries[row] : "";
  open_ = false;
  if (OnItemChange) OnItemChange(this, active_item_);
  if (Placed()) Render();
}

}  // namespace kit
