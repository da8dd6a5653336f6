// The console as its window shows it, drawn without a display: for the skin
// tool, golden pictures and the desktop's own comparison.
#pragma once

#include <string>

#include "platform/gdi/Gdi.h"

namespace faderon {

// Makes the main window with the skin at skinPath (the font from programDir)
// and answers its painted face; the window is never shown. Throws
// gdi::EGdiError with a text for the user when the skin cannot be read or
// does not fit the skin geometry.
gdi::TBitmap RenderConsole(const std::string& programDir, const std::string& skinPath);

}  // namespace faderon
