/*
 * Shows a short text centred horizontally at a set y, drawn either straight onto the control's
 * canvas or onto the shared back picture over the skin. Setters store the value and redraw only
 * once placed; Placing computes the first position.
 */
#include "controls/GraphicLabel_RQ.h"

namespace kit {

TGraphicLabel_RQ::TGraphicLabel_RQ(vcl::TWinControl* AOwner) : TGraphicControl_RQ(AOwner) {
  SetBounds(Left(), Top(), 24, 11);
  Canvas().Brush.Style = gdi::TBrushStyle::bsClear;
  Canvas().Brush.Color = gdi::RGB(57, 108, 113);
  Canvas().Font = LcdFont(gdi::clBlack);
}

void TGraphicLabel_RQ::RecomputeTextX() {
  // e.g. width 24 and a text 12 pixels wide give x 6.
  text_x_ = Rnd((Width() - LcdTextWidth(text_)) / 2.0L);
}

void TGraphicLabel_RQ::Redraw() {
  if (!Placed()) return;
  RecomputeTextX();
  Render();
}

void TGraphicLabel_RQ::SetText(const std::string& value) {
  if (value == text_) return;
  text_ = value;
  RecomputeTextX();
  if (Placed()) Render();
}

void TGraphicLabel_RQ::SetValue(int value) {
  if (value == value_) return;
  value_ = value;
  text_ = std::to_string(value);
  Redraw();
}

void TGraphicLabel_RQ::SetTextY(int value) {
  if (value == text_y_) return;
  text_y_ = value;
  Redraw();
}

void TGraphicLabel_RQ::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  Redraw();
}

void TGraphicLabel_RQ::Render() {
  if (!HasSkin()) {
    gdi::TCanvas& canvas = Canvas();
    canvas.Font = LcdFont(text_colour_);
    canvas.Brush.Style = gdi::TBrushStyle::bsClear;
    // The clear brush means nothing erases the text drawn before.
    canvas.TextOut(text_x_, text_y_, text_);
    return;
  }
  if (!HasBack()) return;
  if (active_) {
    SkinToBack(0, 0, Width(), Height(), 0, 0);
    TextAt(text_x_, text_y_, text_, text_colour_);
  } else {
    gdi::TCanvas& back = KitPictures().Back->Canvas();
    back.Brush.Style = gdi::TBrushStyle::bsSolid;
    back.Brush.Color = inactive_colour_;
    back.FillRect(gdi::Rect(back_origin_.X, back_origin_.Y, back_origin_.X + Width(),
                            back_origin_.Y + Height()));
  }
  ShowFromBack();
}

}  // namespace kit
