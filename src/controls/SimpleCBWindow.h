// The drop-down list of the selection box: a popup window that takes the
// mouse while shown, one row per entry, the hovered row highlighted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"

namespace kit {

class TSimpleCBWindow : public vcl::TCustomControl {
 public:
  using TSelectEvent = std::function<void(vcl::TObject* Sender, int Row)>;

  explicit TSimpleCBWindow(vcl::TWinControl* AOwner);

  static void SetListColor(gdi::TColor colour) { list_colour_ = colour; }
  static void SetHighlightColor(gdi::TColor colour) { highlight_colour_ = colour; }
  static void SetTextColor(gdi::TColor colour) { text_colour_ = colour; }
  static gdi::TColor ListColor() { return list_colour_; }
  static gdi::TColor HighlightColor() { return highlight_colour_; }

  void AddEntry(const std::string& text);
  const std::vector<std::string>& Entries() const { return entries_; }
  // Entries times the row height, plus 2; computed again after additions.
  int ListHeight();
  // Shows the list at the screen point with the mouse captured.
  void OpenAt(int x, int y);
  void CloseList();

  std::uint16_t HoverRow() const { return hover_; }
  // Highlights that row (kept inside the list) without drawing.
  void SetHoverRow(int row);

  TSelectEvent OnSelect;
  vcl::TNotifyEvent OnCloseUp;

  // Draws every row; a move of the highlight redraws only the two rows it concerns.
  void Paint() override;
  void MouseMove(vcl::TShiftState Shift, int X, int Y) override;
  void MouseDown(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void MouseUp(vcl::TMouseButton Button, vcl::TShiftState Shift, int X, int Y) override;
  void MouseEnter() override { pointer_outside_ = false; }
  void MouseLeave() override { pointer_outside_ = true; }
  // Up and Down move the highlight, Return chooses its row, Escape closes
  // the list without a choice.
  bool KeyPressed(vcl::TKey Key, vcl::TShiftState Shift) override;

 protected:
  // Closed without a choice, as by a press outside.
  void VisibleChangedByDesktop(bool visible) override;

 private:
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < Width() && y < Height(); }
  // Top of a row: the rows lie inside the window's one-pixel frame.
  int RowTop(int row) const { return kFrame + row * row_height_; }
  void PaintRow(int row, gdi::TColor background);
  void PaintChangedRows();
  void MoveHover(int row);

  static constexpr int kFrame = 1;
  static inline gdi::TColor list_colour_ = gdi::RGB(100, 193, 238);
  static inline gdi::TColor highlight_colour_ = gdi::RGB(167, 251, 255);
  static inline gdi::TColor text_colour_ = gdi::clBlack;

  std::vector<std::string> entries_;
  std::uint16_t hover_ = 0;
  std::uint16_t previous_hover_ = 0;
  bool pointer_outside_ = true;
  bool pressed_inside_ = false;
  bool height_valid_ = false;
  std::uint16_t row_height_ = 0;
};

}  // namespace kit
