#include "platform/shell/SingleInstance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace desktop {

namespace {

constexpr int kConnectWaitMs = 1000;
constexpr char kActivateRequest[] = "activate\n";
constexpr std::size_t kLongestRequest = 64;

std::function<void()>& ActivateHandler() {
  static std::function<void()> handler;
  return handler;
}

// A name in the abstract socket namespace: no file, gone with its holder.
struct Address {
  sockaddr_un un{};
  socklen_t length = 0;
};

Address AddressOf(const std::string& name) {
  Address a;
  a.un.sun_family = AF_UNIX;
  const std::size_t n = std::min(name.size(), sizeof a.un.sun_path - 1);
  std::memcpy(a.un.sun_path + 1, name.data(), n);  // sun_path[0] stays 0: abstract
  a.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
  return a;
}

// Reads one request line from a later start, then answers it.
void ServeRequest(int client) {
  auto* notifier = new QSocketNotifier(client, QSocketNotifier::Read, QCoreApplication::instance());
  auto line = std::make_shared<std::string>();
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, client, line] {
    char buffer[kLongestRequest];
    const ssize_t n = ::read(client, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n > 0) line->append(buffer, static_cast<std::size_t>(n));
    if (n > 0 && line->find('\n') == std::string::npos && line->size() < kLongestRequest) return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    ::close(client);
    if (*line == kActivateRequest && ActivateHandler()) ActivateHandler()();
  });
}

// Abstract sockets are visible to every user: only a holder of our own
// user counts, so another user cannot silence our start.
bool PeerIsSameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// Another holder answers: ask it to come forward when wanted.
bool ReachHolder(const std::string& socketName, bool activate) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const timeval wait{kConnectWaitMs / 1000, (kConnectWaitMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  const Address a = AddressOf(socketName);
  const bool reached =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&a.un), a.length) == 0 && PeerIsSameUser(fd);
  if (reached && activate)
    (void)::send(fd, kActivateRequest, sizeof kActivateRequest - 1, MSG_NOSIGNAL);
  ::close(fd);
  return reached;
}

bool Hold(const std::string& socketName) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const Address a = AddressOf(socketName);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&a.un), a.length) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  // Parented to the application: the name is held exactly as long as the
  // process's event loop can serve it.
  auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [fd] {
    int client;
    while ((client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK)) >= 0)
      ServeRequest(client);
  });
  QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
  return true;
}

}  // namespace

std::string InstanceSocketName(const std::string& name) {
  // One console per user and desktop session, as a session-wide named
  // object would give: the display tells the sessions apart.
  std::string session;
  if (const char* display = std::getenv("DISPLAY")) session = display;
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); session.empty() && wayland) {
    session = wayland;
  }
  return name + "-" + std::to_string(::getuid()) + (session.empty() ? "" : "-" + session);
}

bool ClaimSingleInstance(const std::string& name, bool activate) {
  const std::string socketName = InstanceSocketName(name);
  if (ReachHolder(socketName, activate)) return true;
  if (Hold(socketName)) return false;
  // Lost a race with a start at the same moment: that one holds it now.
  return ReachHolder(socketName, activate);
}

void SetActivateHandler(std::function<void()> handler) {
  ActivateHandler() = std::move(handler);
}

}  // namespace desktop
