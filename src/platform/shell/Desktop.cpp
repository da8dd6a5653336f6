/*
 * Answers the console's desktop questions from the toolkit's screens, the environment and the
 * running program's own file. Screen queries read the primary screen and fall back to 0 or an
 * empty rectangle when there is none. ProgramDirectory picks where the program's data lives, and
 * RunsInstalled compares that choice with the program file's folder, so both must resolve
 * /proc/self/exe the same way. MissingDisplay reads only environment variables, so it needs no
 * screen.
 */
#include "platform/shell/Desktop.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>

namespace desktop {

int GetDeviceCaps(int index) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 0;
  switch (index) {
    case BITSPIXEL:
      return screen->depth();
    case LOGPIXELSX:
      // Logical dpi can be fractional; qRound turns 95.6 into 96.
      return qRound(screen->logicalDotsPerInchX());
    default:
      return 0;
  }
}

gdi::TRect DesktopWorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return {};
  const QRect r = screen->availableGeometry();
  // Right and bottom lie one past the last pixel: a 1920x1080 area at (0,0) becomes (0, 0, 1920,
  // 1080).
  return gdi::Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

bool IsOnAnyScreen(const gdi::TRect& rect) {
  // QRect's corner form is inclusive, so the exclusive Right and Bottom lose one: (0,0,100,50)
  // covers pixels 0..99 by 0..49. An empty or inverted rectangle makes an empty QRect, which
  // intersects no screen.
  const QRect wanted(QPoint(rect.Left, rect.Top), QPoint(rect.Right - 1, rect.Bottom - 1));
  const auto screens = QGuiApplication::screens();
  return std::any_of(screens.begin(), screens.end(),
                     [&](const QScreen* s) { return s->geometry().intersects(wanted); });
}

std::string ProgramPath() {
  // The canonical path resolves the /proc link to the real file; it is empty when that cannot be
  // resolved.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
}

std::string ProgramDirectory() {
  // The program file itself, so that tools without an application object agree.
  const QDir own(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath());
  const QDir installed(own.filePath("../share/faderon"));
  // The installed layout wins only when the own folder lacks Skins and ../share/faderon has it;
  // when neither has Skins, the own folder is kept.
  const QDir& chosen = !own.exists("Skins") && installed.exists("Skins") ? installed : own;
  // cleanPath removes the "..": /usr/bin/../share/faderon becomes /usr/share/faderon/.
  return QDir::cleanPath(chosen.absolutePath()).toStdString() + "/";
}

bool RunsInstalled() {
  const QString own = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
  // Both sides are cleaned and end in a slash, so they are equal exactly when ProgramDirectory
  // kept the program's own folder.
  return QDir::cleanPath(own).toStdString() + "/" != ProgramDirectory();
}

std::string MissingDisplay() {
  // Only the first ';'-separated choice counts, and its ':' options are dropped: "wayland:opt;xcb"
  // gives "wayland".
  const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM").section(';', 0, 0).trimmed();
  const QString platform = chosen.section(':', 0, 0);
  const bool hasX = !qEnvironmentVariableIsEmpty("DISPLAY");
  const bool hasWayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (platform == "xcb" && !hasX) return "DISPLAY is not set";
  if (platform == "wayland" && !hasWayland) return "WAYLAND_DISPLAY is not set";
  // Unchosen, the toolkit takes whichever display the session has.
  if (platform.isEmpty() && !hasX && !hasWayland) return "DISPLAY is not set";
  // Any other platform, such as offscreen, needs no display variable.
  return {};
}

std::string UserDataDirectory() {
  const QString home = qEnvironmentVariable("XDG_DATA_HOME");
  const QString data = home.isEmpty() ? QDir::homePath() + "/.local/share" : home;
  return QDir::cleanPath(data + "/faderon").toStdString() + "/";
}

}  // namespace desktop
