// Checks a skin picture against the skin geometry: size, sprite blocks and
// probe pixels inside the picture, masks of pure black and white, moving
// parts that are black where their mask lets the background through, and an
// active equalizer frame free of the curve colour. The console applies it
// before it takes a skin, and faderon-skin reports it to skin makers.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace skin {

enum class Severity { Defect, Note };

struct Finding {
  Severity severity;
  std::string text;
};

std::vector<Finding> CheckSkin(const gdi::TBitmap& picture);
bool HasDefect(const std::vector<Finding>& findings);

// The first defect for a one-line message ("and N more" when there are
// others); empty when there is none.
std::string DefectSummary(const std::vector<Finding>& findings);

}  // namespace skin
