#include "platform/win/WinMsg.h"

namespace win {

namespace {
IMessageQueue* g_queue = nullptr;
}

void SetMessageQueue(IMessageQueue* queue) { g_queue = queue; }

IMessageQueue* MessageQueue() { return g_queue; }

bool PostMessage(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) {
  return g_queue != nullptr && g_queue->PostMessage(window, msg, wparam, lparam);
}

}  // namespace win
