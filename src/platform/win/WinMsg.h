// Window handles and the window-message queue, shaped after the Windows
// messages the console is written against. The window toolkit implements the
// queue; the driver link and the mixer calls post to it.
#pragma once

#include <cstdint>
#include <functional>

namespace win {

using HWND = std::uint32_t;  // 0 = no window
using UINT = std::uint32_t;
using WPARAM = std::uint32_t;
using LPARAM = std::int32_t;

// Messages that reach the console's window.
constexpr UINT WM_DROPFILES = 0x0233;
constexpr UINT MM_MIXM_CONTROL_CHANGE = 0x03D1;
constexpr UINT WM_VRX_NOTIFY = 0x03DD;
constexpr UINT WM_TRAY_CALLBACK = 0x0401;
// The card service went away (wParam 0), a service was joined (wParam 1), or
// the program runs on a card of its own, waiting for one (wParam 2).
constexpr UINT WM_VRX_SERVICE = 0x0402;

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
};

// Delivers posted messages later, in order, on the one UI thread.
class IMessageQueue {
 public:
  virtual ~IMessageQueue() = default;
  // False when the window does not exist; nothing is queued then.
  virtual bool PostMessage(HWND window, UINT msg, WPARAM wparam, LPARAM lparam) = 0;
};

// The process's queue; nullptr until the window toolkit (or a test) installs one.
void SetMessageQueue(IMessageQueue* queue);
IMessageQueue* MessageQueue();

// Posts through the installed queue; false when there is none.
bool PostMessage(HWND window, UINT msg, WPARAM wparam, LPARAM lparam);

// Sees every message as it is posted, before any queue holds it, for as long
// as it lives: a copy of the card kept beside the window must not answer with
// a value that a notification still waiting in the queue says has changed.
// A watcher only takes note; it neither posts nor makes or ends watches.
class PostWatch {
 public:
  using Watcher = std::function<void(HWND, UINT, WPARAM, LPARAM)>;
  explicit PostWatch(Watcher watcher);
  ~PostWatch();
  PostWatch(const PostWatch&) = delete;
  PostWatch& operator=(const PostWatch&) = delete;

 private:
  friend bool PostMessage(HWND, UINT, WPARAM, LPARAM);
  Watcher watcher_;
};

}  // namespace win
