/*
 * A horizontal track with knob offset 7 and width 12, on a 36 x 10 control.
 */
#include "controls/GraphicSwitch_RQ.h"

namespace kit {

TGraphicSwitch_RQ::TGraphicSwitch_RQ(vcl::TWinControl* AOwner)
    : TGraphicTrack_RQ(AOwner, false, 7, 12) {
  SetBounds(Left(), Top(), 36, 10);
}

}  // namespace kit
