// The notification-area icon, shaped after Shell_NotifyIcon: an icon with a
// tip that reports the mouse to a window as a posted message whose lParam is
// the mouse message (WM_LBUTTONDOWN for a click, then WM_LBUTTONDBLCLK for a
// double click).
#pragma once

#include <cstdint>

#include "platform/gdi/Gdi.h"
#include "platform/win/WinMsg.h"

namespace desktop {

constexpr std::uint32_t NIM_ADD = 0;
constexpr std::uint32_t NIM_DELETE = 2;

constexpr std::uint32_t NIF_MESSAGE = 1;
constexpr std::uint32_t NIF_ICON = 2;
constexpr std::uint32_t NIF_TIP = 4;

constexpr win::LPARAM WM_LBUTTONDOWN = 0x0201;
constexpr win::LPARAM WM_LBUTTONDBLCLK = 0x0203;
constexpr win::LPARAM WM_RBUTTONDOWN = 0x0204;
constexpr win::LPARAM WM_MBUTTONDOWN = 0x0207;

struct NOTIFYICONDATA {
  std::uint32_t cbSize = 88;
  win::HWND hWnd = 0;
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  win::UINT uCallbackMessage = 0;
  const gdi::TBitmap* hIcon = nullptr;  // copied; black pixels are transparent
  char szTip[64] = {};
};

// NIM_ADD shows an icon for (hWnd, uID) (replacing one already there);
// NIM_DELETE removes it. False for another message or a missing icon.
bool Shell_NotifyIcon(std::uint32_t message, const NOTIFYICONDATA& data);

// Whether a notification area is there to show the icon now.
bool IsTrayAvailable();

}  // namespace desktop
