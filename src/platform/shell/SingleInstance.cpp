#include "platform/shell/SingleInstance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

namespace desktop {

namespace {

constexpr int kConnectWaitMs = 1000;
// "activate", or "open " and an absolute path, on one line.
constexpr std::string_view kActivateRequest = "activate\n";
constexpr std::string_view kOpenRequest = "open ";
constexpr std::size_t kLongestRequest = kOpenRequest.size() + PATH_MAX + 1;
constexpr std::size_t kReadPiece = 1024;

using Handler = std::function<void(const std::string&, const AnswerStart&)>;
Handler& ActivateHandler() {
  static Handler handler;
  return handler;
}

// The answer's line: "ok", or "refused " and the reason on one line.
constexpr std::string_view kTaken = "ok\n";
constexpr std::string_view kRefused = "refused ";
constexpr int kAnswerWaitMs = 30000;

std::string RequestFor(const std::string& file) {
  // A name the one-line request cannot carry only brings the holder forward.
  if (file.empty() || file.find('\n') != std::string::npos) return std::string(kActivateRequest);
  return std::string(kOpenRequest) + file + "\n";
}

// The file a complete request hands over; nullopt for anything else.
std::optional<std::string> FileOfRequest(const std::string& line) {
  if (line == kActivateRequest) return std::string();
  if (!line.starts_with(kOpenRequest) || !line.ends_with('\n')) return std::nullopt;
  std::string file = line.substr(kOpenRequest.size(), line.size() - kOpenRequest.size() - 1);
  if (!file.starts_with('/') || file.find('\n') != std::string::npos) return std::nullopt;
  return file;
}

// The later start's connection, closed once answered or forgotten.
struct Asker {
  int fd;
  bool answered = false;
  ~Asker() { ::close(fd); }
  void Answer(const std::string& refusal) {
    if (answered) return;
    answered = true;
    std::string text = refusal;
    std::replace(text.begin(), text.end(), '\n', ' ');
    const std::string line =
        text.empty() ? std::string(kTaken) : std::string(kRefused) + text + "\n";
    (void)::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
  }
};

// Run from the event loop, not from inside the socket's notification: a
// load lets the loop run while it sends.
void Deliver(const std::string& file, std::shared_ptr<Asker> asker) {
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [file, asker] {
        if (ActivateHandler()) {
          ActivateHandler()(file, [asker](const std::string& refusal) { asker->Answer(refusal); });
        }
        asker->Answer({});
      },
      Qt::QueuedConnection);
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
    char buffer[kReadPiece];
    const ssize_t n = ::read(client, buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n > 0) line->append(buffer, static_cast<std::size_t>(n));
    if (n > 0 && line->find('\n') == std::string::npos && line->size() < kLongestRequest) return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    auto asker = std::make_shared<Asker>(client);
    if (const std::optional<std::string> file = FileOfRequest(*line)) Deliver(*file, asker);
  });
}

// Abstract sockets are visible to every user: only a holder of our own
// user counts, so another user cannot silence our start.
bool PeerIsSameUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::getuid();
}

// The holder's answer to a handed-over file: empty when it was taken (or
// no answer came in time), else why it was refused.
std::string AwaitAnswer(int fd) {
  const timeval wait{kAnswerWaitMs / 1000, (kAnswerWaitMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string line;
  char buffer[kReadPiece];
  ssize_t n;
  while (line.find('\n') == std::string::npos && line.size() < kLongestRequest &&
         (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
    line.append(buffer, static_cast<std::size_t>(n));
  }
  if (!line.starts_with(kRefused)) return {};
  line.erase(0, kRefused.size());
  return line.substr(0, line.find('\n'));
}

// Another holder answers: ask it to come forward when wanted.
bool ReachHolder(const std::string& socketName, bool activate, const std::string& file,
                 std::string* refusal) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const timeval wait{kConnectWaitMs / 1000, (kConnectWaitMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
  const Address a = AddressOf(socketName);
  const bool reached =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&a.un), a.length) == 0 && PeerIsSameUser(fd);
  if (reached && activate) {
    const std::string request = RequestFor(file);
    const bool sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0;
    if (sent && refusal != nullptr && request != kActivateRequest) *refusal = AwaitAnswer(fd);
  }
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

bool ClaimSingleInstance(const std::string& name, bool activate, const std::string& file,
                         std::string* refusal) {
  const std::string socketName = InstanceSocketName(name);
  if (ReachHolder(socketName, activate, file, refusal)) return true;
  if (Hold(socketName)) return false;
  // Lost a race with a start at the same moment: that one holds it now.
  return ReachHolder(socketName, activate, file, refusal);
}

void SetActivateHandler(
    std::function<void(const std::string& file, const AnswerStart& answer)> handler) {
  ActivateHandler() = std::move(handler);
}

}  // namespace desktop
