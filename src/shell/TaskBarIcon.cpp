/*
 * Adds and removes the window's one notification icon; both calls name it by the same window and
 * kIconId.
 */
#include "shell/TaskBarIcon.h"

#include <cstdio>

#include "console/ConsoleNames.h"
#include "platform/shell/ShellApi.h"

namespace faderon {

namespace {
constexpr std::uint32_t kIconId = 1;
}

void AddTrayIcon(win::HWND window, const gdi::TBitmap& icon, const char* tip) {
  desktop::NOTIFYICONDATA data;
  data.hWnd = window;
  data.uID = kIconId;
  data.uFlags = desktop::NIF_MESSAGE | desktop::NIF_ICON | desktop::NIF_TIP;
  data.uCallbackMessage = win::WM_TRAY_CALLBACK;
  data.hIcon = &icon;
  // snprintf cuts a long tip to szTip's size and always ends it with a zero.
  std::snprintf(data.szTip, sizeof data.szTip, "%s", tip);
  desktop::Shell_NotifyIcon(desktop::NIM_ADD, data);
}

void DeleteTrayIcon(win::HWND window) {
  desktop::NOTIFYICONDATA data;
  data.hWnd = window;
  data.uID = kIconId;
  desktop::Shell_NotifyIcon(desktop::NIM_DELETE, data);
}

}  // namespace faderon
