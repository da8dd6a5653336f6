/*
 * A vertical track with knob offset 12 and knob height 23, on a 30 x 143 control.
 */
#include "controls/GraphicSlider_RQ.h"

namespace kit {

TGraphicSlider_RQ::TGraphicSlider_RQ(vcl::TWinControl* AOwner)
    : TGraphicTrack_RQ(AOwner, true, 12, 23) {
  SetBounds(Left(), Top(), 30, 143);
}

void TGraphicSlider_RQ::SetCurrent(int value) {
  if (value == Current()) return;
  StoreCurrent(value);
}

}  // namespace kit
