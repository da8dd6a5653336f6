#include "platform/driver/ServiceServer.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/driver/ServiceClient.h"

namespace drv {

using Clock = std::chrono::steady_clock;

struct ServiceServer::Client {
  int id = 0;
  int fd = -1;
  std::unique_ptr<IServiceSession> session;
  wire::FrameSplitter incoming;
  std::vector<std::uint8_t> outgoing;
  bool dead = false;
  Clock::time_point partialSince{};
  bool partial = false;
};

namespace {

bool SameUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
         credentials.uid == ::getuid();
}

bool Fail(std::string* error, const std::string& what) {
  if (error != nullptr) *error = what;
  return false;
}

bool PrepareAddress(const std::string& path, sockaddr_un& address, std::string* error) {
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    return Fail(error, "socket path is empty or too long: " + path);
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (ServiceClient::Connect(path, nullptr)) {
    return Fail(error, "a card service already answers at " + path);
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) return Fail(error, path + " exists and is not a socket");
    ::unlink(path.c_str());  // left behind by a service that ended abruptly
  }
  return true;
}

}  // namespace

std::unique_ptr<ServiceServer> ServiceServer::Listen(const std::string& path,
                                                     SessionFactory factory, std::string* error) {
  sockaddr_un address{};
  if (!PrepareAddress(path, address, error)) return nullptr;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    Fail(error, std::string("cannot create a socket: ") + std::strerror(errno));
    return nullptr;
  }
  mode_t previous = ::umask(0177);  // no moment where others could connect
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  int bindErrno = errno;
  ::umask(previous);
  if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 16) != 0) {
    Fail(error, "cannot listen at " + path + ": " + std::strerror(bound ? errno : bindErrno));
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<ServiceServer>(new ServiceServer(fd, path, std::move(factory)));
}

std::unique_ptr<ServiceServer> ServiceServer::Adopt(int listeningFd, SessionFactory factory) {
  return std::unique_ptr<ServiceServer>(new ServiceServer(listeningFd, {}, std::move(factory)));
}

ServiceServer::ServiceServer(int fd, std::string path, SessionFactory factory)
    : listenFd_(fd), path_(std::move(path)), factory_(std::move(factory)) {}

ServiceServer::~ServiceServer() {
  for (auto& [id, client] : clients_) {
    client->session.reset();
    ::close(client->fd);
  }
  ::close(listenFd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

void ServiceServer::Accept() {
  int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    // Out of descriptors the pending connection stays queued and the socket
    // stays readable: stop listening a moment instead of spinning on it.
    if (errno == EMFILE || errno == ENFILE) {
      acceptPausedUntil_ = std::chrono::steady_clock::now() + kAcceptPause;
    }
    return;
  }
  if (!SameUser(fd) || clients_.size() >= kMaxClients) {
    ::close(fd);
    return;
  }
  int id = nextClientId_++;
  auto client = std::make_unique<Client>();
  client->id = id;
  client->fd = fd;
  client->session =
      factory_([this, id](win::HWND window, win::UINT msg, win::WPARAM wparam, win::LPARAM lparam) {
        wire::Writer w;
        w.U32(window);
        w.U32(msg);
        w.U32(wparam);
        w.U32(static_cast<std::uint32_t>(lparam));
        Queue(id, wire::Frame(wire::kPost, w.Data()));
      });
  clients_[id] = std::move(client);
}

void ServiceServer::Queue(int clientId, const std::vector<std::uint8_t>& frame) {
  auto it = clients_.find(clientId);
  if (it == clients_.end() || it->second->dead) return;
  Client& client = *it->second;
  if (client.outgoing.size() + frame.size() > kMaxPendingOutput) {
    client.dead = true;  // it stopped reading; do not let it hold the card up
    return;
  }
  client.outgoing.insert(client.outgoing.end(), frame.begin(), frame.end());
}

void ServiceServer::Flush(Client& client) {
  while (!client.outgoing.empty() && !client.dead) {
    ssize_t n = ::send(client.fd, client.outgoing.data(), client.outgoing.size(),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      client.dead = true;
      return;
    }
    client.outgoing.erase(client.outgoing.begin(), client.outgoing.begin() + n);
  }
}

void ServiceServer::ReadFrom(Client& client) {
  std::uint8_t buffer[16 * 1024];
  ssize_t n = ::recv(client.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    client.dead = true;  // gone, perhaps in the middle of a request
    return;
  }
  client.incoming.Append({buffer, static_cast<std::size_t>(n)});
  std::vector<std::uint8_t> frame;
  for (;;) {
    auto result = client.incoming.Next(frame);
    if (result == wire::FrameSplitter::Result::kBad) {
      client.dead = true;
      return;
    }
    if (result == wire::FrameSplitter::Result::kNeedMore) break;
    if (!Handle(client, frame)) {
      client.dead = true;
      return;
    }
  }
  client.partial = !client.incoming.Empty();
  if (client.partial) client.partialSince = Clock::now();
}

bool ServiceServer::Handle(Client& client, std::span<const std::uint8_t> frame) {
  std::vector<std::uint8_t> reply;
  if (!Dispatch(client, frame[0], frame.subspan(1), reply)) return false;
  Queue(client.id, wire::Frame(wire::kReply, reply));
  return true;
}

bool ServiceServer::Dispatch(Client& client, std::uint8_t type, std::span<const std::uint8_t> body,
                             std::vector<std::uint8_t>& reply) {
  wire::Reader r(body);
  wire::Writer w;
  IDriverDevice& driver = client.session->Driver();
  switch (type) {
    case wire::kDriverOpen:
      if (!r.Done()) return false;
      w.U32(driver.Open());
      break;
    case wire::kDriverClose: {
      DWORD instance = r.U32();
      if (!r.Done()) return false;
      driver.Close(instance);
      break;
    }
    case wire::kDriverMessage: {
      DWORD instance = r.U32(), msg = r.U32(), p1 = r.U32(), p2 = r.U32();
      auto blocks = wire::ReadBlocks(r);
      if (!blocks || !r.Done()) return false;
      w.U32(static_cast<std::uint32_t>(driver.Message(instance, msg, p1, p2, *blocks)));
      wire::WriteBlocks(w, *blocks);
      break;
    }
    case wire::kMixerCall:
      return client.session->MixerCall(body, reply);
    case wire::kCardControl:
      return client.session->CardControl(body, reply);
    default:
      return false;
  }
  reply = std::move(w.Data());
  return true;
}

void ServiceServer::CloseTimedOut() {
  auto now = Clock::now();
  for (auto& [id, client] : clients_) {
    if (client->partial &&
        now - client->partialSince > std::chrono::milliseconds(kPartialRequestTimeoutMs)) {
      client->dead = true;
    }
  }
}

void ServiceServer::Reap() {
  for (auto it = clients_.begin(); it != clients_.end();) {
    if (!it->second->dead) {
      ++it;
      continue;
    }
    // The session goes first: its goodbye may post to the others.
    auto client = std::move(it->second);
    it = clients_.erase(it);
    client->session.reset();
    ::close(client->fd);
  }
}

void ServiceServer::Run(const volatile std::sig_atomic_t& stop, int tickMs,
                        const std::function<void()>& tick) {
  while (!stop) {
    const bool listening = std::chrono::steady_clock::now() >= acceptPausedUntil_;
    std::vector<pollfd> fds{{listenFd_, static_cast<short>(listening ? POLLIN : 0), 0}};
    std::vector<int> ids;
    for (auto& [id, client] : clients_) {
      short events = POLLIN;
      if (!client->outgoing.empty()) events |= POLLOUT;
      fds.push_back({client->fd, events, 0});
      ids.push_back(id);
    }
    int ready = ::poll(fds.data(), fds.size(), tickMs);
    if (ready < 0 && errno != EINTR) break;
    for (std::size_t i = 1; ready > 0 && i < fds.size(); ++i) {
      auto it = clients_.find(ids[i - 1]);
      if (it == clients_.end()) continue;
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ReadFrom(*it->second);
    }
    if (ready > 0 && (fds[0].revents & POLLIN)) Accept();
    for (auto& [id, client] : clients_) Flush(*client);
    CloseTimedOut();
    Reap();
    for (auto& [id, client] : clients_) Flush(*client);
    if (tick) tick();
  }
}

}  // namespace drv
