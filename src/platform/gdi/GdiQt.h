// The Qt side of a picture, for the other platform code (the window toolkit
// paints pictures on screen and wraps window surfaces in them).
// Pixels are QImage::Format_RGB32 with the alpha byte always 0xFF.
#pragma once

#include <QImage>

#include "platform/gdi/Gdi.h"

namespace gdi {

// The picture's pixels. Whoever changes them keeps the format RGB32 and the
// alpha byte 0xFF; the size is changed only through TBitmap::SetSize.
QImage& ImageOf(TBitmap& bitmap);
const QImage& ImageOf(const TBitmap& bitmap);

// An icon's picture for the desktop: black pixels are see-through.
QImage IconImage(const TBitmap& picture);

// A picture's pixel word and a colour, both ways.
constexpr QRgb PixelOf(TColor c) {
  return 0xFF000000u | (static_cast<QRgb>(GetRValue(c)) << 16) |
         (static_cast<QRgb>(GetGValue(c)) << 8) | static_cast<QRgb>(GetBValue(c));
}
constexpr TColor ColorOf(QRgb p) {
  return RGB(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
             static_cast<int>(p & 0xFF));
}

}  // namespace gdi
