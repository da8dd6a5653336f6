/*
 * Maps each (window, id) pair to a toolkit tray icon in one process-wide map. NIM_ADD builds the
 * icon from the bitmap and tip, wires clicks to messages posted to the window, and replaces any
 * icon under the same key; NIM_DELETE deletes it. The map holds guarded pointers, so an icon the
 * application object already destroyed reads as null rather than dangling.
 */
#include "platform/shell/ShellApi.h"

#include <QCoreApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <map>
#include <utility>

#include "platform/gdi/GdiQt.h"

namespace desktop {

namespace {

using IconKey = std::pair<win::HWND, std::uint32_t>;

// The icons belong to the application object, so none outlives it.
std::map<IconKey, QPointer<QSystemTrayIcon>>& Icons() {
  static std::map<IconKey, QPointer<QSystemTrayIcon>> icons;
  return icons;
}

bool RemoveIcon(const IconKey& key) {
  const auto it = Icons().find(key);
  if (it == Icons().end()) return false;
  // data() is null once the application destroyed the icon, and deleting null does nothing.
  delete it->second.data();
  Icons().erase(it);
  return true;
}

QIcon ToIcon(const gdi::TBitmap& picture) {
  return QIcon(QPixmap::fromImage(gdi::IconImage(picture)));
}

void Report(const NOTIFYICONDATA& data, win::LPARAM mouseMessage) {
  // As with Shell_NotifyIcon, wParam carries the icon's id and lParam the mouse message.
  win::PostMessage(data.hWnd, data.uCallbackMessage, data.uID, mouseMessage);
}

win::LPARAM MouseMessageOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
      return WM_LBUTTONDOWN;
    case QSystemTrayIcon::DoubleClick:
      return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
      return WM_RBUTTONDOWN;
    case QSystemTrayIcon::MiddleClick:
      return WM_MBUTTONDOWN;
    case QSystemTrayIcon::Unknown:
      break;
  }
  // Unknown gives 0, which the activation handler takes as nothing to report.
  return 0;
}

bool AddIcon(const NOTIFYICONDATA& data) {
  // Without the icon flag or a bitmap nothing changes: an icon already shown under the key stays.
  if ((data.uFlags & NIF_ICON) == 0 || data.hIcon == nullptr) return false;
  RemoveIcon({data.hWnd, data.uID});
  auto* icon = new QSystemTrayIcon(ToIcon(*data.hIcon), QCoreApplication::instance());
  if ((data.uFlags & NIF_TIP) != 0) {
    // szTip need not end in a zero: qstrnlen stops at its 64 bytes.
    icon->setToolTip(QString::fromLatin1(data.szTip, qstrnlen(data.szTip, sizeof data.szTip)));
  }
  if ((data.uFlags & NIF_MESSAGE) != 0) {
    QObject::connect(icon, &QSystemTrayIcon::activated,
                     [data](QSystemTrayIcon::ActivationReason reason) {
                       if (const win::LPARAM m = MouseMessageOf(reason)) Report(data, m);
                     });
  }
  icon->show();
  // Any previous icon under this key was deleted above, so overwriting the slot leaks nothing.
  Icons()[{data.hWnd, data.uID}] = icon;
  return true;
}

}  // namespace

bool Shell_NotifyIcon(std::uint32_t message, const NOTIFYICONDATA& data) {
  switch (message) {
    case NIM_ADD:
      return AddIcon(data);
    case NIM_DELETE:
      return RemoveIcon({data.hWnd, data.uID});
    default:
      return false;
  }
}

bool IsTrayAvailable() {
  return QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace desktop
