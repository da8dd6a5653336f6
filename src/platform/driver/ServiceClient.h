// One program's connection to the card service. Requests are synchronous;
// window messages the service posts (notifications, mixer change reports) are
// read by the owner's event loop through Fd() and PumpIncoming(), or along the
// way while a request waits for its reply. No threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/driver/Driver.h"
#include "platform/driver/ServiceProtocol.h"

namespace drv {

// Empty when `folder` is a folder of this user that nobody else may enter;
// otherwise why not, as a sentence.
std::string CheckPrivateFolder(const std::string& folder);

class ServiceClient {
 public:
  // Nullptr, with the reason in `error`, when nothing answers at `path` or
  // what answers is not this user's: the socket file must be the user's and
  // the process behind it must run as the user. `distrusted` tells the last
  // case apart: something is there but it is not to be trusted.
  static std::unique_ptr<ServiceClient> Connect(const std::string& path, std::string* error,
                                                bool* distrusted = nullptr);
  ~ServiceClient();
  ServiceClient(const ServiceClient&) = delete;
  ServiceClient& operator=(const ServiceClient&) = delete;

  // The socket to watch for reading; -1 once the connection is lost.
  int Fd() const { return fd_; }
  bool Connected() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }

  // Sends one request and waits (bounded) for its reply body. Messages posted
  // meanwhile are delivered to the window-message queue. Nullopt when the
  // connection is lost; it is then closed for good.
  std::optional<std::vector<std::uint8_t>> Call(std::uint8_t type,
                                                std::span<const std::uint8_t> body);
  // Reads what is waiting without blocking and posts the messages in it.
  void PumpIncoming();
  // Waits up to `timeoutMs` for something to read; false on timeout or loss.
  bool WaitIncoming(int timeoutMs);

  // The driver reached through this connection.
  IDriverDevice& Driver() { return *driver_; }

  // Called once each time the connection is lost (read, write or timeout),
  // from inside whatever call noticed it: it should only take note.
  void SetLostHandler(std::function<void()> handler) { onLost_ = std::move(handler); }
  // After a loss: dials the same path again, quietly. The service behind it
  // is a new one: whatever was opened or registered must be made again.
  bool Reconnect();

 private:
  ServiceClient(int fd, std::string path);
  bool SendAll(std::span<const std::uint8_t> bytes);
  // Reads once (blocking up to timeoutMs, 0 = not at all); false on loss.
  bool ReadSome(int timeoutMs);
  // Handles every complete frame read so far: posts the messages and puts a
  // reply in `reply`. False when the service broke the protocol.
  bool DrainFrames(std::optional<std::vector<std::uint8_t>>* reply);
  void Drop();

  int fd_ = -1;
  std::string path_;
  std::function<void()> onLost_;
  wire::FrameSplitter incoming_;
  std::unique_ptr<IDriverDevice> driver_;
};

}  // namespace drv
