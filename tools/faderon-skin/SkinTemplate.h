// A template for skin artists: a picture of the skin's size that marks and
// labels every strip, control place, work-area point, sprite block and probe
// pixel, and a legend with the same marks in words.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace skintool {

// Resizes picture to the skin size and paints the template; labels are
// left out without a font.
void PaintTemplate(gdi::TBitmap& picture, bool withText);
std::vector<std::string> TemplateLegend();

}  // namespace skintool
