// What the console asks of the desktop: the display's colour depth and
// logical dpi (the GetDeviceCaps queries of a display information context)
// and the work area (the screen less panels and docks).
#pragma once

#include <string>

#include "platform/gdi/Gdi.h"

namespace desktop {

// GetDeviceCaps indexes.
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;

// Answers for the primary screen; 0 for an unknown index or when there is no
// screen at all. LOGPIXELSX follows the Xft.dpi resource (96 when unset).
int GetDeviceCaps(int index);

// SystemParametersInfo(SPI_GETWORKAREA): the primary screen's available
// geometry, in screen pixels (empty when there is no screen).
gdi::TRect DesktopWorkArea();

// Whether any part of the rectangle lies on some screen (false when there is
// no screen at all).
bool IsOnAnyScreen(const gdi::TRect& rect);

// Why no window can be opened, before the toolkit tries (it aborts when it
// finds no display): for example "DISPLAY is not set". Empty when the
// platform the toolkit will use has its display, or needs none (offscreen).
std::string MissingDisplay();

// The folder that holds the program's Skins/, Resources/ and Presets/, with a
// trailing separator: the program file's own folder in a build tree, or
// share/faderon/ beside an installed bin/.
std::string ProgramDirectory();

// The user's own folder for the console's data, $XDG_DATA_HOME/faderon/
// (~/.local/share/faderon/ when that is unset), with a trailing separator. It
// holds the user's Skins/ and Presets/, which the program's folder cannot.
std::string UserDataDirectory();

// Whether the program runs installed, its data in share/faderon/ beside its
// bin/, rather than from a build tree with its data beside it.
bool RunsInstalled();

// The running program file's absolute path.
std::string ProgramPath();

}  // namespace desktop
