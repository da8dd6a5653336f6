/*
 * Draws a toggle whose text sits at the margins plus, while pushed, the move offsets. ShowState
 * sets the frame and text position for a state, and each margin or move setter shifts the cached
 * position by its change instead of recomputing it. Render composes the frame and prints the text
 * in the pushed or released colour, or in black over a placeholder without a skin.
 */
#include "controls/GraphicTextButton_RQ.h"

namespace kit {

TGraphicTextButton_RQ::TGraphicTextButton_RQ(vcl::TWinControl* AOwner)
    : TGraphicToggleButton_RQ(AOwner) {
  Canvas().Brush.Style = gdi::TBrushStyle::bsClear;
  Canvas().Font = LcdFont(gdi::clBlack);
}

void TGraphicTextButton_RQ::ShowState(bool on) {
  frame_ = on ? 1 : 0;
  text_x_ = static_cast<std::uint8_t>(margin_left_ + (on ? move_right_ : 0));
  text_y_ = static_cast<std::uint8_t>(margin_top_ + (on ? move_down_ : 0));
}

void TGraphicTextButton_RQ::SetText(const std::string& value) {
  text_ = value;
  if (Placed()) Render();
}

void TGraphicTextButton_RQ::SetMarginLeft(std::uint8_t value) {
  // This shifts the position by the difference: pushed with margin 4 and move 1, x is 5, and a new
  // margin of 6 gives 5 + 6 - 4 = 7 = 6 + 1.
  text_x_ = static_cast<std::uint8_t>(text_x_ + value - margin_left_);
  margin_left_ = value;
  if (Placed()) Render();
}

void TGraphicTextButton_RQ::SetMarginTop(std::uint8_t value) {
  text_y_ = static_cast<std::uint8_t>(text_y_ + value - margin_top_);
  margin_top_ = value;
  if (Placed()) Render();
}

void TGraphicTextButton_RQ::SetMoveRight(std::uint8_t value) {
  // The released position holds no move, so only a pushed button shifts its text.
  if (pushed_) text_x_ = static_cast<std::uint8_t>(text_x_ + value - move_right_);
  move_right_ = value;
  if (Placed()) Render();
}

void TGraphicTextButton_RQ::SetMoveDown(std::uint8_t value) {
  if (pushed_) text_y_ = static_cast<std::uint8_t>(text_y_ + value - move_down_);
  move_down_ = value;
  if (Placed()) Render();
}

void TGraphicTextButton_RQ::Render() {
  if (!HasSkin()) {
    DrawPlaceholder();
    gdi::TCanvas& canvas = Canvas();
    canvas.Font = LcdFont(gdi::clBlack);
    canvas.Brush.Style = gdi::TBrushStyle::bsClear;
    canvas.TextOut(text_x_, text_y_, text_);
    return;
  }
  if (!HasBack()) return;
  ComposeFrame();
  TextAt(text_x_, text_y_, text_, pushed_ ? pushed_colour_ : released_colour_);
  ShowFromBack();
}

}  // namespace kit
