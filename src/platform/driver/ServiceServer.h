// The card service's side of the socket: one poll() loop serving many
// clients. Each client gets its own session; a client that sends a malformed,
// oversized or never-finished request, or that stops reading its messages, is
// closed alone.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/driver/Driver.h"
#include "platform/driver/ServiceProtocol.h"
#include "platform/win/WinMsg.h"

namespace drv {

// Posts a window message to the client that owns the window.
using Poster = std::function<void(win::HWND, win::UINT, win::WPARAM, win::LPARAM)>;

class IServiceSession {
 public:
  virtual ~IServiceSession() = default;
  virtual IDriverDevice& Driver() = 0;
  // False when the request is malformed; the client is then closed.
  virtual bool MixerCall(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) = 0;
  virtual bool CardControl(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) = 0;
};

using SessionFactory = std::function<std::unique_ptr<IServiceSession>(Poster)>;

class ServiceServer {
 public:
  static constexpr std::size_t kMaxClients = 64;
  static constexpr std::size_t kMaxPendingOutput = 1 << 20;
  static constexpr int kPartialRequestTimeoutMs = 5000;

  // Binds the socket (mode 0600). Fails when another service answers there;
  // a stale socket file is replaced.
  static std::unique_ptr<ServiceServer> Listen(const std::string& path, SessionFactory factory,
                                               std::string* error);
  // Serves a listening socket opened by another (the service manager, which
  // owns its file: the file is left in place at the end).
  static std::unique_ptr<ServiceServer> Adopt(int listeningFd, SessionFactory factory);
  ~ServiceServer();
  ServiceServer(const ServiceServer&) = delete;
  ServiceServer& operator=(const ServiceServer&) = delete;

  // Serves until `stop` is set; calls `tick` at least every `tickMs`.
  void Run(const volatile std::sig_atomic_t& stop, int tickMs, const std::function<void()>& tick);

 private:
  struct Client;
  ServiceServer(int fd, std::string path, SessionFactory factory);
  void Accept();
  void ReadFrom(Client& client);
  bool Handle(Client& client, std::span<const std::uint8_t> frame);
  bool Dispatch(Client& client, std::uint8_t type, std::span<const std::uint8_t> body,
                std::vector<std::uint8_t>& reply);
  void Queue(int clientId, const std::vector<std::uint8_t>& frame);
  void Flush(Client& client);
  void CloseTimedOut();
  void Reap();

  int listenFd_;
  std::string path_;
  SessionFactory factory_;
  std::map<int, std::unique_ptr<Client>> clients_;  // by id
  int nextClientId_ = 1;
  std::chrono::steady_clock::time_point acceptPausedUntil_{};
  static constexpr std::chrono::milliseconds kAcceptPause{100};
};

}  // namespace drv
