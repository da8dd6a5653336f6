// The console's face with every control, drawn from a skin without a display.
#pragma once

#include <string>

namespace skintool {

// Writes the console as its window would show it with the skin at skinPath
// to outPath (".png" or ".bmp"). On failure answers false with a text for
// the user in `error`.
bool RenderConsoleFace(const std::string& skinPath, const std::string& outPath, std::string* error);

}  // namespace skintool
