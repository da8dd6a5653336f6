/*
 * Holds the process's queue pointer and the list of post watchers. PostMessage shows each message
 * to every live watcher in registration order, then hands it to the installed queue, if any.
 */
#include "platform/win/WinMsg.h"

#include <algorithm>
#include <vector>

namespace win {

namespace {
IMessageQueue* g_queue = nullptr;

std::vector<const PostWatch*>& Watches() {
  static std::vector<const PostWatch*> watches;
  return watches;
}
}  // namespace

void SetMessageQueue(IMessageQueue* queue) {
  g_queue = queue;
}

IMessageQueue* MessageQueue() {
  return g_queue;
}

bool PostMessage(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  for (const PostWatch* watch : Watches()) watch->watcher_(window, msg, wparam, lparam);
  return g_queue != nullptr && g_queue->PostMessage(window, msg, wparam, lparam);
}

PostWatch::PostWatch(Watcher watcher) : watcher_(std::move(watcher)) {
  Watches().push_back(this);
}

PostWatch::~PostWatch() {
  // A watch removes itself on destruction, so PostMessage never calls a destroyed watcher.
  std::erase(Watches(), this);
}

}  // namespace win
