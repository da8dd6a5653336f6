// The Debian package unpacked into a root of its own (root-owned and
// read-only to others when the test runs as root) and its console run there
// by an ordinary user (nobody when the test runs as root, else the current
// user) on its own X display: MENU > "Save Mixer" saves the mix into that
// user's presets folder, not into the package's read-only Presets/.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "console/ConsoleNames.h"
#include "e2e/XSession.h"
#include "support/Commands.h"

namespace {

constexpr uid_t kNobody = 65534;
// The title bar's options button, from the window's right edge.
constexpr QPoint kOptionsButton{-86 + 22, 5 + 6};
constexpr int kWaitMs = 15000;

template <typename Done>
bool WaitFor(Done done, int ms = kWaitMs) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    if (done()) return true;
    QThread::msleep(50);
  }
  return done();
}

bool RunningAsRoot() {
  return ::geteuid() == 0;
}

// Gives `folder` and everything in it to the user, as a home of theirs.
bool GiveTo(const QString& folder, uid_t user) {
  if (::lchown(QFile::encodeName(folder).constData(), user, user) != 0) return false;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    if (::lchown(QFile::encodeName(it.next()).constData(), user, user) != 0) return false;
  }
  return true;
}

// The user's home with its XDG folders; what the console is started with.
QProcessEnvironment UserEnvironment(const QString& home) {
  QProcessEnvironment env;
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  env.insert("XDG_DATA_HOME", home + "/.local/share");
  env.insert("XDG_CACHE_HOME", home + "/.cache");
  env.insert("XDG_RUNTIME_DIR", home + "/runtime");
  env.insert("VRX_DRIVER", "embedded");
  return env;
}

bool MakeHome(const QString& home, uid_t user) {
  for (const char* folder : {".config", ".local/share", ".cache", "runtime"}) {
    if (!QDir(home).mkpath(folder)) return false;
  }
  // The runtime folder is private to its user, or Qt refuses it.
  QFile::setPermissions(home + "/runtime",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  return !RunningAsRoot() || GiveTo(home, user);
}

// Lets every user pass through (not list or write) a temporary folder.
void OpenToOthers(const QTemporaryDir& folder) {
  QFile::setPermissions(folder.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                           QFileDevice::ExeOther);
}

// The user id a process runs as; -1 when it cannot be read.
long UserOf(qint64 pid) {
  QFile status(QString("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("Uid:")) return line.mid(4).simplified().split(' ').value(0).toLong();
  }
  return -1;
}

QStringList VisibleWindowsOf(e2e::TXSession& x, qint64 pid) {
  return x.Run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)})
      .split('\n', Qt::SkipEmptyParts);
}

TEST(InstalledPackage, AnOrdinaryUserSavesAMixIntoTheirOwnPresetsFolder) {
  if (RunningAsRoot() && QStandardPaths::findExecutable("setpriv").isEmpty())
    GTEST_SKIP() << "setpriv is not installed (needed to run the console as nobody)";
  const QString deb = install_test::MadePackage();
  ASSERT_FALSE(deb.isEmpty()) << "no package in " FADERON_BUILD_DIR
                                 "/package (the test make_package makes it)";
  e2e::TXSession x;
  if (!x.Start()) GTEST_SKIP() << x.why().toStdString();

  QTemporaryDir root;
  OpenToOthers(root);
  const auto unpacked = install_test::RunTool("dpkg-deb", {"-x", deb, root.path()});
  ASSERT_EQ(unpacked.status, 0) << unpacked.err.toStdString();
  const QString shipped = root.filePath("usr/share/faderon/Presets");
  const QStringList shippedBefore = QDir(shipped).entryList(QDir::Files);
  if (RunningAsRoot()) {
    struct stat presets {};
    ASSERT_EQ(::stat(QFile::encodeName(shipped).constData(), &presets), 0);
    ASSERT_EQ(presets.st_uid, 0u) << "the package's files are root's";
    ASSERT_EQ(presets.st_mode & S_IWOTH, 0u) << "and read-only to others";
  }

  QTemporaryDir homes;
  OpenToOthers(homes);
  const QString home = homes.filePath("user");
  const uid_t user = RunningAsRoot() ? kNobody : ::geteuid();
  ASSERT_TRUE(MakeHome(home, user)) << "cannot make a home for user " << user;
  const QProcessEnvironment env = UserEnvironment(home);
  const QString faderon = root.filePath("usr/bin/faderon");
  QProcess* console =
      RunningAsRoot() ? x.Launch("setpriv",
                                 {QString("--reuid=%1").arg(user), QString("--regid=%1").arg(user),
                                  "--clear-groups", "--", faderon},
                                 env)
                      : x.Launch(faderon, {}, env);
  const auto window = x.WaitForWindow(faderon::kApplicationTitle, kWaitMs);
  ASSERT_TRUE(window) << "the unpacked console showed no window: "
                      << console->readAllStandardError().toStdString();
  EXPECT_EQ(UserOf(console->processId()), long(user));

  // MENU, then "Save Mixer", above "Snapshots" and "Load Skin", once the menu is up.
  const qsizetype windowsBefore = VisibleWindowsOf(x, console->processId()).size();
  x.Click(window->x + window->width + kOptionsButton.x(), window->y + kOptionsButton.y());
  ASSERT_TRUE(WaitFor([&] {
    return VisibleWindowsOf(x, console->processId()).size() > windowsBefore;
  })) << "the menu did not open";
  for (int up = 0; up < 3; ++up) x.KeyToFocus("Up");
  x.KeyToFocus("Return");
  const auto dialog = x.WaitForWindow("Save As", kWaitMs);
  ASSERT_TRUE(dialog) << "no save dialog";
  ASSERT_TRUE(WaitFor([&] { return x.Run("xdotool", {"getwindowfocus"}).trimmed() == dialog->id; }))
      << "the save dialog never took the keys";

  // A bare name: it lands in the folder the dialog opened.
  x.TypeToFocus("mine.fdn");
  x.KeyToFocus("Return");
  // The name field's completion list, when it opened, takes the first Return.
  if (!x.WaitMapped(dialog->id, false, 3000)) x.KeyToFocus("Return");
  ASSERT_TRUE(x.WaitMapped(dialog->id, false, kWaitMs)) << "the save dialog stayed open";

  const QString saved = env.value("XDG_DATA_HOME") + "/faderon/Presets/mine.fdn";
  ASSERT_TRUE(WaitFor([&] { return QFile::exists(saved); }))
      << "no mix saved in the user's presets folder; the console said: "
      << console->readAllStandardError().toStdString();
  QFile file(saved);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(4) == "MXT2") << "a settings file";
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(saved).constData(), &info), 0);
  EXPECT_EQ(info.st_uid, user) << "the user's own file";
  EXPECT_EQ(QDir(shipped).entryList(QDir::Files), shippedBefore);
}

}  // namespace
