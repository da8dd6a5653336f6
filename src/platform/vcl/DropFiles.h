// Files dropped on a window from the desktop, shaped after the shell's
// dropped-files calls: a window that accepts them gets one WM_DROPFILES per
// drop, the drop in WParam and the number of files in LParam; the names are
// asked of the drop.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/win/WinMsg.h"

namespace vcl {

using HDROP = win::WPARAM;

// Only local files are offered; a drop with none is refused at the window.
void DragAcceptFiles(TWinControl& window, bool accept);

// With iFile 0xFFFFFFFF: the number of files. Otherwise the length of file
// iFile's name (without terminator); when lpszFile is given, up to cch - 1
// characters of it and a terminator are copied there. 0 for an unknown drop
// or index.
win::UINT DragQueryFileA(HDROP hDrop, win::UINT iFile, char* lpszFile, win::UINT cch);

// Releases the drop's names. The toolkit also releases a drop once its
// message has been handled, or when its window went away before delivery.
void DragFinish(HDROP hDrop);

// Drops whose names are still held.
std::size_t PendingDrops();

namespace detail {
// Keeps the names and posts WM_DROPFILES to the window; released at once when
// the window is gone.
void PostDrop(win::HWND window, std::vector<std::string> names);
}  // namespace detail

}  // namespace vcl
