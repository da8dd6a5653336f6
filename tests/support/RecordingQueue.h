// A window-message queue for tests: keeps every posted message, installed for
// the life of the object.
#pragma once

#include <vector>

#include "platform/win/WinMsg.h"

namespace testing_support {

struct PostedMessage {
  win::HWND window;
  win::UINT msg;
  win::WPARAM wparam;
  win::LPARAM lparam;
  bool operator==(const PostedMessage&) const = default;
};

class RecordingQueue : public win::IMessageQueue {
 public:
  RecordingQueue() : previous_(win::MessageQueue()) { win::SetMessageQueue(this); }
  ~RecordingQueue() override { win::SetMessageQueue(previous_); }
  bool PostMessage(win::HWND window, win::UINT msg, win::WPARAM wparam,
                   win::LPARAM lparam) override {
    posted.push_back({window, msg, wparam, lparam});
    return true;
  }
  std::vector<PostedMessage> posted;

 private:
  win::IMessageQueue* previous_;
};

}  // namespace testing_support
