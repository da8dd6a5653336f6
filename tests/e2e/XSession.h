// A private X display for end-to-end tests: its own Xvfb on a free display
// number, programs started on it with their own config and runtime folders,
// and the xdotool/ImageMagick calls the tests drive it with. Every wait is
// bounded; everything started is stopped when the session ends.
#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace e2e {

struct TDisplayOptions {
  int depth = 24;
  int dpi = 0;  // 0: leave Xft.dpi unset
  int width = 1600;
  int height = 1000;
};

struct TWindowGeometry {
  QString id;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class TXSession {
 public:
  // False (with why()) when Xvfb is not installed or would not start.
  bool Start(const TDisplayOptions& options = {});
  ~TXSession();

  QString why() const { return why_; }
  QString display() const { return display_; }
  QString ConfigHome() const { return home_.filePath("config"); }
  QString RuntimeDir() const { return home_.filePath("runtime"); }
  QString DataHome() const { return home_.filePath("data"); }
  QString Scratch(const QString& name) const { return home_.filePath(name); }
  QProcessEnvironment Environment() const;

  // Starts a program on the display; the session stops it at the end.
  QProcess* Launch(const QString& program, const QStringList& args = {},
                   const QProcessEnvironment& extra = {});
  // Runs a helper to its end (at most 10 s); its standard output.
  QString Run(const QString& program, const QStringList& args, int* exitCode = nullptr);

  // The first mapped window whose name is exactly `name`, within `ms`.
  std::optional<TWindowGeometry> WaitForWindow(const QString& name, int ms = 15000);
  // A mapped window of process `pid` lying inside `area`, within `ms`.
  std::optional<TWindowGeometry> WaitForWindowIn(qint64 pid, QRect area, int ms = 15000);
  // The first mapped window of process `pid`, within `ms`.
  std::optional<TWindowGeometry> WaitForWindowOf(qint64 pid, int ms = 15000);
  bool IsMapped(const QString& windowId);
  // Waits until the window is (or is no longer) mapped.
  bool WaitMapped(const QString& windowId, bool mapped, int ms = 5000);
  void Click(int x, int y);
  // Left button down at `from`, through each point of `path`, up at the last.
  void Drag(QPoint from, const std::vector<QPoint>& path);
  void Key(const QString& windowId, const QString& key);
  // Keys and text to whatever window has the focus (a popup menu, a dialog).
  void KeyToFocus(const QString& key);
  void TypeToFocus(const QString& text);
  QImage Grab(const TWindowGeometry& window);
  // Grabs the window's `area` (all of it when empty) every 100 ms until
  // `done` holds for the picture or `ms` have passed; the last picture.
  QImage GrabUntil(const TWindowGeometry& window, const std::function<bool(const QImage&)>& done,
                   const QRect& area = {}, int ms = 10000);
  // The window's `area` once it differs from `before` (or the last grab).
  QImage GrabUntilChanged(const TWindowGeometry& window, const QRect& area, const QImage& before);
  // Waits until the window shows `expected` (its first frame may still be on
  // its way); the first difference, with the last grab kept as Scratch
  // "shown.png", or nullopt.
  std::optional<QPoint> WaitUntilShows(const TWindowGeometry& window, const QImage& expected);

 private:
  std::optional<TWindowGeometry> WaitForSearch(const QStringList& search, int ms);
  TWindowGeometry GeometryOf(const QString& id);
  bool StartServer(int number, const TDisplayOptions& options);

  QTemporaryDir home_;
  QString display_;
  QString why_;
  QProcess server_;
  std::vector<std::unique_ptr<QProcess>> programs_;
};

// Waits for `p` to end, at most `ms`; false when it is still running.
bool WaitForExit(QProcess& p, int ms = 10000);

// The first differing pixel, or nullopt when both pictures are the same.
std::optional<QPoint> FirstDifference(const QImage& a, const QImage& b);

// Leaves a settings store in the session's config home as if the last run
// had shown every strip at (50, 50), so the console opens at full width.
void StoreAllStripsShown(const TXSession& x);

}  // namespace e2e
