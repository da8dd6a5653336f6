// Runs the build's programs and the system's packaging tools for the
// install tests, and installs the build into a folder.
#pragma once

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace install_test {

struct TRun {
  int status = -1;  // -1: did not start or did not end in time
  QString out;      // standard output
  QString err;      // standard error
};

// `environment` holds NAME=VALUE entries added to this process's environment.
inline TRun RunTool(const QString& program, const QStringList& args,
                    const QStringList& environment = {}, int ms = 120000) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& entry : environment)
    env.insert(entry.section('=', 0, 0), entry.section('=', 1));
  p.setProcessEnvironment(env);
  p.start(program, args);
  TRun r;
  if (!p.waitForStarted(10000) || !p.waitForFinished(ms)) {
    p.kill();
    p.waitForFinished();
    r.err = program + " did not run: " + p.errorString();
    return r;
  }
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

inline bool Installed(const QString& tool) {
  return !QStandardPaths::findExecutable(tool).isEmpty();
}

// The Debian package the test make_package made; empty when there is none.
inline QString MadePackage() {
  const QDir folder(FADERON_BUILD_DIR "/package");
  const QStringList debs = folder.entryList({"*.deb"}, QDir::Files);
  return debs.size() == 1 ? folder.filePath(debs.front()) : QString();
}

// `cmake --install` of this build with `prefix`; its result.
inline TRun InstallBuild(const QString& prefix) {
  return RunTool(FADERON_CMAKE, {"--install", FADERON_BUILD_DIR, "--prefix", prefix});
}

}  // namespace install_test
