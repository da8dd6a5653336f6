// The card service's side of the socket: one poll() loop serving many
// clients. Each client gets its own session; a client that sends a malformed,
// oversized or never-finished request, or that stops reading its messages, is
// closed alone.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/driver/Driver.h"
#include "platform/driver/DriverProtocol.h"
#include "platform/driver/ServiceProtocol.h"
#include "platform/win/WinMsg.h"

namespace drv {

class IServiceSession {
 public:
  virtual ~IServiceSession() = default;
  virtual IDriverDevice& Driver() = 0;
  // True while the client holds driver instances, registrations or mixer
  // handles; such a client is never closed to make room for another.
  virtual bool HoldsHandles() const = 0;
  // False when the request is malformed; the client is then closed.
  virtual bool MixerCall(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) = 0;
  virtual bool CardControl(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) = 0;
};

using SessionFactory = std::function<std::unique_ptr<IServiceSession>(Poster)>;

// Decodes one request frame (type byte, then body) and runs it on `session`,
// leaving the reply body in `reply`. False when the request is malformed.
bool ServeRequest(IServiceSession& session, std::span<const std::uint8_t> frame,
                  std::vector<std::uint8_t>& reply);

class ServiceServer {
 public:
  // At the limit the client idle longest that holds no handles is closed to
  // make room, so a program leaking connections cannot lock the others out.
  static constexpr std::size_t kMaxClients = 64;
  static constexpr std::size_t kMaxPendingOutput = 1 << 20;
  // Counted from the first byte of a request: a client dribbling a request
  // byte by byte cannot hold its slot longer than this.
  static constexpr std::chrono::milliseconds kPartialTimeout{5000};
  using Clock = std::chrono::steady_clock;
  // Called once per round of the loop; answers when it wants to be called
  // again (nullopt: only when something happens).
  using Tick = std::function<std::optional<Clock::time_point>()>;
  // Where the service says what it did on its own (a line, no newline).
  using Log = std::function<void(const std::string&)>;

  // Takes the path for this service and listens there (mode 0600). The
  // socket's folder must belong to the user and be closed to others (a
  // missing one is made so). A lock file beside the socket decides between
  // services started at the same moment; a stale socket is replaced, a live
  // service's never. Nullptr with the reason in `error`.
  static std::unique_ptr<ServiceServer> Listen(const std::string& path, SessionFactory factory,
                                               std::string* error);
  // Serves a socket that already listens (made by someone else, who also
  // owns its path). Takes over the descriptor.
  static std::unique_ptr<ServiceServer> Serve(int listeningFd, SessionFactory factory);
  ~ServiceServer();
  ServiceServer(const ServiceServer&) = delete;
  ServiceServer& operator=(const ServiceServer&) = delete;

  // Another descriptor the loop sleeps on: when it is readable, `onReadable`
  // runs (null: it only wakes the loop for a round and the tick drains it).
  struct Watch {
    int fd;
    std::function<void()> onReadable;
  };

  // Serves until `stopFd` becomes readable (-1: never). Sleeps in poll()
  // without a timeout unless a deadline is pending.
  void Run(int stopFd, const Tick& tick, std::span<const Watch> watches = {});
  void SetLog(Log log) { log_ = std::move(log); }

 private:
  struct Client;
  struct OwnedPath;
  ServiceServer(int fd, SessionFactory factory);
  void Accept();
  bool MakeRoom();
  void ReadFrom(Client& client);
  bool Handle(Client& client, std::span<const std::uint8_t> frame);
  void Queue(int clientId, const std::vector<std::uint8_t>& frame);
  void Flush(Client& client);
  void CloseTimedOut();
  void Reap();
  std::optional<Clock::time_point> NextDeadline(std::optional<Clock::time_point> tick) const;

  int listenFd_;
  std::unique_ptr<OwnedPath> owned_;  // null when serving a socket made elsewhere
  SessionFactory factory_;
  std::map<int, std::unique_ptr<Client>> clients_;  // by id
  int nextClientId_ = 1;
  Log log_;
  Clock::time_point acceptPausedUntil_{};
  static constexpr std::chrono::milliseconds kAcceptPause{100};
};

}  // namespace drv
