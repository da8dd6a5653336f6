/*
 * Watches the folder rather than the file, so a file deleted and written anew is still seen; each
 * folder change runs Check, which reports only when the file exists. While the folder is missing,
 * a timer retries WatchFolder every two seconds and stops once the watch is placed. Every lambda
 * holds a reference into the Impl, which the unique_ptr keeps at one address for the watch's life.
 */
#include "platform/shell/FileWatch.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace desktop {

namespace {
// How often a folder that does not exist yet is looked for.
constexpr int kFolderLookMs = 2000;
}  // namespace

struct TFileWatch::Impl {
  QString path;
  QString folder;
  std::function<void()> changed;
  QFileSystemWatcher watcher;
  QTimer folderLook;

  void Check() {
    if (QFileInfo::exists(path)) changed();
  }
  // True once the folder is under the kernel's watch.
  bool WatchFolder() {
    // Once a folder is watched, later calls add nothing, so only the one folder is ever watched.
    if (!watcher.directories().isEmpty()) return true;
    return QFileInfo(folder).isDir() && watcher.addPath(folder);
  }
};

TFileWatch::TFileWatch(std::string path, std::function<void()> changed)
    : impl_(std::make_unique<Impl>()) {
  Impl& impl = *impl_;
  impl.path = QString::fromStdString(path);
  impl.folder = QFileInfo(impl.path).absolutePath();
  impl.changed = std::move(changed);
  QObject::connect(&impl.watcher, &QFileSystemWatcher::directoryChanged,
                   [&impl](const QString&) { impl.Check(); });
  impl.folderLook.setInterval(kFolderLookMs);
  QObject::connect(&impl.folderLook, &QTimer::timeout, [&impl] {
    if (!impl.WatchFolder()) return;
    impl.folderLook.stop();
    impl.Check();
  });
  if (!impl.WatchFolder()) impl.folderLook.start();
  // Runs from the event loop after the constructor returns; with the watcher as context, it is
  // dropped if the watch dies first.
  QTimer::singleShot(0, &impl.watcher, [&impl] { impl.Check(); });
}

TFileWatch::~TFileWatch() = default;

}  // namespace desktop
