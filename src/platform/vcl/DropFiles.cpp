/*
 * Holds the names of dropped local files in a process-wide map, keyed by a drop handle, until the
 * window releases them. The widget's drop event collects the local file URLs and hands them to
 * PostDrop. PostDrop stores them under a fresh handle and posts WM_DROPFILES. The window reads the
 * names with DragQueryFileA and releases them with DragFinish. A drop whose message could not be
 * posted is released at once.
 */
#include "platform/vcl/DropFiles.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <map>

#include "platform/vcl/VclPrivate.h"

namespace vcl {

namespace {

constexpr win::UINT kCountQuery = 0xFFFFFFFF;

// Each entry lives until DragFinish erases its handle.
std::map<HDROP, std::vector<std::string>>& Drops() {
  static std::map<HDROP, std::vector<std::string>> drops;
  return drops;
}

// URLs that are not local files are skipped; null data gives an empty list.
std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> names;
  if (data == nullptr) return names;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
  }
  return names;
}

}  // namespace

void DragAcceptFiles(TWinControl& window, bool accept) {
  if (QWidget* widget = detail::ControlAccess::Widget(window)) widget->setAcceptDrops(accept);
}

win::UINT DragQueryFileA(HDROP hDrop, win::UINT iFile, char* lpszFile, win::UINT cch) {
  const auto drop = Drops().find(hDrop);
  if (drop == Drops().end()) return 0;
  const std::vector<std::string>& names = drop->second;
  if (iFile == kCountQuery) return static_cast<win::UINT>(names.size());
  if (iFile >= names.size()) return 0;
  const std::string& name = names[iFile];
  if (lpszFile != nullptr && cch > 0) {
    // The copy is cut to fit while the full length is still returned: a 6-character name with cch
    // 4 copies 3 characters and a terminator and answers 6, so the caller can tell it was cut
    // short.
    const std::size_t n = std::min<std::size_t>(name.size(), cch - 1);
    std::memcpy(lpszFile, name.data(), n);
    lpszFile[n] = '\0';
  }
  return static_cast<win::UINT>(name.size());
}

void DragFinish(HDROP hDrop) {
  Drops().erase(hDrop);
}

std::size_t PendingDrops() {
  return Drops().size();
}

void detail::PostDrop(win::HWND window, std::vector<std::string> names) {
  static HDROP next = 0;
  // Handles count up, skipping 0 and any handle still held, so an unreleased drop is never
  // overwritten after the counter wraps.
  do ++next;
  while (next == 0 || Drops().contains(next));
  const auto count = static_cast<win::LPARAM>(names.size());
  Drops()[next] = std::move(names);
  // Names are erased when the post fails, so they never stay pending.
  if (!win::PostMessage(window, win::WM_DROPFILES, next, count)) DragFinish(next);
}

// ---------------------------------------------------------------- the widget side

void detail::ControlWidget::dragEnterEvent(QDragEnterEvent* event) {
  // A drag with no local file is ignored, so the window refuses it.
  if (LocalFiles(event->mimeData()).empty()) return event->ignore();
  event->acceptProposedAction();
}

void detail::ControlWidget::dragMoveEvent(QDragMoveEvent* event) {
  event->acceptProposedAction();
}

void detail::ControlWidget::dropEvent(QDropEvent* event) {
  auto* window = dynamic_cast<TWinControl*>(control_);
  std::vector<std::string> names = LocalFiles(event->mimeData());
  // Only a windowed control can receive WM_DROPFILES, so any other control ignores the drop.
  if (window == nullptr || names.empty()) return event->ignore();
  event->acceptProposedAction();
  // Posted, so that the drag source is answered before the window starts
  // working on the files.
  PostDrop(window->Handle(), std::move(names));
}

}  // namespace vcl
