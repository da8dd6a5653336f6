/*
 * Runs a private Xvfb server and the programs under test on it, each given the session's temporary
 * config, runtime and data folders. Start must succeed first, because Environment carries the
 * display it picks. Launch keeps every started process so the destructor can stop them before the
 * server. Window lookups, clicks, keys and screen grabs all go through Run, which calls xdotool,
 * xwininfo or import on that display and reads their output. Waits poll every 50 ms (grabs every
 * 100 ms) until a deadline.
 */
#include "e2e/XSession.h"

#include "console/ConsoleNames.h"
#include "platform/registry/Registry.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace e2e {

namespace {

// Display numbers 70 through 129 are tried in order, and the first free one whose server comes up
// is used.
constexpr int kFirstDisplay = 70;
constexpr int kDisplayTries = 60;

// A number counts as taken when either its socket or its lock file exists, so another user's
// server is left alone.
bool SocketExists(int number) {
  return QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number)) ||
         QFile::exists(QString("/tmp/.X%1-lock").arg(number));
}

// Polls `done` every 50 ms until it holds or `ms` pass, then asks once more, so a condition met
// right at the deadline still counts.
template <typename Done>
bool Poll(Done done, int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    if (done()) return true;
    QThread::msleep(50);
  }
  return done();
}

}  // namespace

bool TXSession::Start(const TDisplayOptions& options) {
  // Every needed tool is checked before any folder or server is made, and why_ names the first one
  // missing.
  if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
    why_ = "Xvfb is not installed";
    return false;
  }
  for (const char* tool : {"xdotool", "import", "xrdb", "xprop", "xwininfo"}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
      why_ = QString("%1 is not installed").arg(tool);
      return false;
    }
  }
  QDir(home_.path()).mkpath("config");
  QDir(home_.path()).mkpath("runtime");
  // The runtime folder is made private to its owner, as an XDG runtime folder must be.
  QFile::setPermissions(RuntimeDir(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  for (int n = kFirstDisplay; n < kFirstDisplay + kDisplayTries; ++n) {
    // A server that fails on one number does not end the search; the loop moves on to the next
    // number.
    if (!SocketExists(n) && StartServer(n, options)) {
      // The dpi is merged into the server's resources before any program is launched, so programs
      // read it when they start.
      if (options.dpi > 0) {
        QProcess xrdb;
        xrdb.setProcessEnvironment(Environment());
        xrdb.start("xrdb", {"-merge"});
        xrdb.write(QString("Xft.dpi: %1\n").arg(options.dpi).toUtf8());
        xrdb.closeWriteChannel();
        WaitForExit(xrdb);
      }
      return true;
    }
  }
  why_ = "no free display number for Xvfb";
  return false;
}

bool TXSession::StartServer(int number, const TDisplayOptions& options) {
  // With the default options this gives "1600x1000x24".
  const QString screen =
      QString("%1x%2x%3").arg(options.width).arg(options.height).arg(options.depth);
  server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // -noreset keeps the server up when its last client leaves, and -nolisten tcp leaves only the
  // local socket.
  server_.start(
      "Xvfb", {QString(":%1").arg(number), "-screen", "0", screen, "-noreset", "-nolisten", "tcp"});
  if (!server_.waitForStarted(5000)) return false;
  const QString socket = QString("/tmp/.X11-unix/X%1").arg(number);
  // The wait also ends early when the server exits, for example after losing a race for the
  // number; a dead or silent server is killed and false returned, and display_ is set only on
  // success.
  const bool up =
      Poll([&] { return QFile::exists(socket) || server_.state() == QProcess::NotRunning; }, 10000);
  if (!up || server_.state() == QProcess::NotRunning) {
    server_.kill();
    server_.waitForFinished(2000);
    return false;
  }
  display_ = QString(":%1").arg(number);
  return true;
}

TXSession::~TXSession() {
  // Programs are stopped before the server so none loses its display while still running:
  // terminate, then kill if it has not exited after 3 s.
  for (auto& p : programs_) {
    if (p->state() == QProcess::NotRunning) continue;
    p->terminate();
    if (!p->waitForFinished(3000)) {
      p->kill();
      p->waitForFinished(2000);
    }
  }
  programs_.clear();
  if (server_.state() != QProcess::NotRunning) {
    server_.terminate();
    if (!server_.waitForFinished(3000)) {
      server_.kill();
      server_.waitForFinished(2000);
    }
  }
}

// Built fresh from the system environment on each call; the D-Bus and Wayland variables are
// dropped so programs stay on this X display.
QProcessEnvironment TXSession::Environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", display_);
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("XDG_CONFIG_HOME", ConfigHome());
  env.insert("XDG_RUNTIME_DIR", RuntimeDir());
  env.insert("XDG_DATA_HOME", DataHome());
  env.remove("DBUS_SESSION_BUS_ADDRESS");
  env.remove("WAYLAND_DISPLAY");
  return env;
}

QProcess* TXSession::Launch(const QString& program, const QStringList& args,
                            const QProcessEnvironment& extra) {
  auto p = std::make_unique<QProcess>();
  QProcessEnvironment env = Environment();
  // Keys in `extra` override the session's own values, as the package test does with
  // XDG_DATA_HOME.
  for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
  p->setProcessEnvironment(env);
  p->start(program, args);
  p->waitForStarted(5000);
  programs_.push_back(std::move(p));
  // The session owns the process; the pointer stays valid until the session is destroyed.
  return programs_.back().get();
}

QString TXSession::Run(const QString& program, const QStringList& args, int* exitCode) {
  QProcess p;
  p.setProcessEnvironment(Environment());
  p.start(program, args);
  WaitForExit(p);
  // A crashed helper reports -1. Only standard output is returned.
  if (exitCode) *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  return QString::fromUtf8(p.readAllStandardOutput());
}

std::optional<TWindowGeometry> TXSession::WaitForWindow(const QString& name, int ms) {
  // The name is escaped and anchored, so only an exact title matches, never a longer title
  // containing it.
  return WaitForSearch({"--name", "^" + QRegularExpression::escape(name) + "$"}, ms);
}

std::optional<TWindowGeometry> TXSession::WaitForWindowOf(qint64 pid, int ms) {
  return WaitForSearch({"--pid", QString::number(pid)}, ms);
}

std::optional<TWindowGeometry> TXSession::WaitForSearch(const QStringList& search, int ms) {
  TWindowGeometry found;
  const bool ok = Poll(
      [&] {
        // Of the visible windows found, the first id listed is taken; its geometry is read only
        // after the wait.
        const QStringList ids = Run("xdotool", QStringList{"search", "--onlyvisible"} + search)
                                    .split('\n', Qt::SkipEmptyParts);
        if (ids.isEmpty()) return false;
        found.id = ids.front();
        return true;
      },
      ms);
  if (!ok) return std::nullopt;
  return GeometryOf(found.id);
}

TWindowGeometry TXSession::GeometryOf(const QString& id) {
  TWindowGeometry found;
  found.id = id;
  // Parses the KEY=value lines of --shell output; keys absent from it leave their fields at 0.
  for (const QString& line : Run("xdotool", {"getwindowgeometry", "--shell", id}).split('\n')) {
    const QStringList kv = line.split('=');
    if (kv.size() != 2) continue;
    const int v = kv[1].toInt();
    if (kv[0] == "X") found.x = v;
    if (kv[0] == "Y") found.y = v;
    if (kv[0] == "WIDTH") found.width = v;
    if (kv[0] == "HEIGHT") found.height = v;
  }
  return found;
}

std::optional<TWindowGeometry> TXSession::WaitForWindowIn(qint64 pid, QRect area, int ms) {
  std::optional<TWindowGeometry> found;
  Poll(
      [&] {
        const QStringList ids =
            Run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)})
                .split('\n', Qt::SkipEmptyParts);
        for (const QString& id : ids) {
          const TWindowGeometry g = GeometryOf(id);
          // A window counts only when it lies wholly inside `area`; when several do, the last one
          // listed wins.
          if (area.contains(QRect(g.x, g.y, g.width, g.height))) found = g;
        }
        return found.has_value();
      },
      ms);
  return found;
}

bool TXSession::IsMapped(const QString& windowId) {
  // "IsViewable" means the window and all its ancestors are mapped; an unknown id gives no match,
  // so false.
  return Run("xwininfo", {"-id", windowId}).contains("Map State: IsViewable");
}

bool TXSession::WaitMapped(const QString& windowId, bool mapped, int ms) {
  return Poll([&] { return IsMapped(windowId) == mapped; }, ms);
}

void TXSession::Click(int x, int y) {
  // No --sync: it waits for a motion that never comes when the pointer is there already.
  Run("xdotool", {"mousemove", QString::number(x), QString::number(y), "click", "1"});
}

void TXSession::Drag(QPoint from, const std::vector<QPoint>& path) {
  Run("xdotool",
      {"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
  for (const QPoint& p : path) {
    // The 50 ms pauses let the program see each motion and the release as separate events.
    QThread::msleep(50);
    Run("xdotool", {"mousemove", QString::number(p.x()), QString::number(p.y())});
  }
  QThread::msleep(50);
  Run("xdotool", {"mouseup", "1"});
}

void TXSession::Key(const QString& windowId, const QString& key) {
  // --sync waits until the window really has the focus before the key is sent.
  Run("xdotool", {"windowfocus", "--sync", windowId});
  Run("xdotool", {"key", "--clearmodifiers", key});
}

void TXSession::KeyToFocus(const QString& key) {
  Run("xdotool", {"key", "--clearmodifiers", key});
}

void TXSession::TypeToFocus(const QString& text) {
  Run("xdotool", {"type", "--clearmodifiers", "--delay", "20", text});
}

QImage TXSession::Grab(const TWindowGeometry& w) {
  const QString file = Scratch("grab.png");
  // The old grab is removed first, so a failed import gives a null image rather than the previous
  // picture.
  QFile::remove(file);
  // The root window is cropped to the window's geometry; +repage drops the crop's offset from the
  // saved PNG.
  Run("import",
      {"-window", "root", "-crop",
       QString("%1x%2+%3+%4").arg(w.width).arg(w.height).arg(w.x).arg(w.y), "+repage", file});
  return QImage(file).convertToFormat(QImage::Format_RGB32);
}

QImage TXSession::GrabUntil(const TWindowGeometry& w,
                            const std::function<bool(const QImage&)>& done, const QRect& area,
                            int ms) {
  const QDeadlineTimer deadline(ms);
  for (;;) {
    // An empty `area` copies the whole grab. `done` is checked before the deadline, so there is
    // always at least one grab.
    QImage picture = Grab(w).copy(area);
    if (done(picture) || deadline.hasExpired()) return picture;
    QThread::msleep(100);
  }
}

QImage TXSession::GrabUntilChanged(const TWindowGeometry& w, const QRect& area,
                                   const QImage& before) {
  // A null (failed) grab never counts as a change.
  return GrabUntil(
      w, [&before](const QImage& p) { return !p.isNull() && p != before; }, area);
}

std::optional<QPoint> TXSession::WaitUntilShows(const TWindowGeometry& w, const QImage& expected) {
  const QImage shown =
      GrabUntil(w, [&expected](const QImage& p) { return !FirstDifference(p, expected); });
  const std::optional<QPoint> diff = FirstDifference(shown, expected);
  // The grab is saved only when a difference remains, to be looked at after a failure.
  if (diff) shown.save(Scratch("shown.png"));
  return diff;
}

bool WaitForExit(QProcess& p, int ms) {
  if (p.state() == QProcess::NotRunning) return true;
  return p.waitForFinished(ms);
}

std::optional<QPoint> FirstDifference(const QImage& a, const QImage& b) {
  // Pictures of different sizes differ at (-1, -1). Otherwise the top byte is masked off, so only
  // red, green and blue are compared, row by row.
  if (a.size() != b.size()) return QPoint(-1, -1);
  const QImage ca = a.convertToFormat(QImage::Format_RGB32);
  const QImage cb = b.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < ca.height(); ++y) {
    for (int x = 0; x < ca.width(); ++x) {
      if ((ca.pixel(x, y) & 0xFFFFFF) != (cb.pixel(x, y) & 0xFFFFFF)) return QPoint(x, y);
    }
  }
  return std::nullopt;
}

void StoreAllStripsShown(const TXSession& x) {
  QDir().mkpath(QDir(x.ConfigHome()).filePath("faderon"));
  // The store is the registry file under the session's config home, where the console launched on
  // this session finds it.
  reg::TRegistry store(QDir(x.ConfigHome()).filePath("faderon/registry.ini").toStdString());
  store.RootKey = reg::HKEY_LOCAL_MACHINE;
  // When the key cannot be opened, nothing is written and the console starts with its own
  // defaults.
  if (!store.OpenKey(faderon::kLastStateKey, true)) return;
  const std::uint8_t pos[16] = {50, 0, 0, 0, 50, 0, 0, 0, 0x68, 4, 0, 0, 0xCC, 1, 0, 0};
  const std::uint8_t strips[4] = {0xFF, 0x3F, 0, 0};
  store.WriteBinaryData("Pos", pos, sizeof pos);
  store.WriteBinaryData("Strips", strips, sizeof strips);
  store.CloseKey();
}

}  // namespace e2e
