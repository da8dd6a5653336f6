/*
 * Skinned windowed control. Placement sets the back origin against the class's sprite origin, and
 * every paint draws from the back picture.
 */
#include "controls/WindowControl_RQ.h"

namespace kit {

TWindowControl_RQ::TWindowControl_RQ(vcl::TWinControl* AOwner)
    : vcl::TCustomControl(AOwner), TSkinnedPart(static_cast<vcl::TControl&>(*this)) {
  Canvas().CopyMode = gdi::SRCCOPY;
}

void TWindowControl_RQ::SetBackOrigin(gdi::TPoint origin) {
  PlaceAt(origin, ClassSpriteOrigin());
}

void TWindowControl_RQ::Paint() {
  PaintFromBack();
}

}  // namespace kit
