// The console's icon in the notification area.
#pragma once

#include "console/ConsoleNames.h"
#include "platform/gdi/Gdi.h"
#include "platform/win/WinMsg.h"

namespace faderon {

// Shows the icon with `tip` ("VRX Faderon"), replacing the window's icon and
// tip when shown already; clicks come back to window as WM_TRAY_CALLBACK with
// the mouse message in lParam.
void AddTrayIcon(win::HWND window, const gdi::TBitmap& icon, const char* tip = kTrayTip);
void DeleteTrayIcon(win::HWND window);

}  // namespace faderon
