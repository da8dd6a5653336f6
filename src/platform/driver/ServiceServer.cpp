/*
 * Runs the card service's socket. Listen or Serve builds a ServiceServer, and Run's poll() loop
 * accepts same-user connections and feeds their bytes through each Client's FrameSplitter. Whole
 * frames are decoded by ServeRequest, and replies and posted messages are queued on the client's
 * outgoing buffer. A fault never closes a client on the spot: it only sets the dead flag, and Reap
 * alone erases from clients_, destroying the session before closing the descriptor. Each round
 * reads, accepts, flushes, times out stalled requests, reaps and flushes again.
 */
#include "platform/driver/ServiceServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/driver/FreeId.h"
#include "platform/driver/ServiceClient.h"

namespace drv {

struct ServiceServer::Client {
  int id = 0;
  int fd = -1;
  std::unique_ptr<IServiceSession> session;
  wire::FrameSplitter incoming;
  std::vector<std::uint8_t> outgoing;
  // Set wherever a fault is found; the client stays in clients_ until the next Reap.
  bool dead = false;
  Clock::time_point lastHeard{};
  // When the unfinished frame now in incoming began; meaningful only while partial is true.
  Clock::time_point partialSince{};
  bool partial = false;
};

// The socket file this service made, and the lock that makes it ours. On
// exit only that very file is removed (a later service may have replaced
// it), and the lock is let go after it.
struct ServiceServer::OwnedPath {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  int lockFd = -1;
  ~OwnedPath() {
    struct stat info {};
    if (!path.empty() && ::lstat(path.c_str(), &info) == 0 && info.st_dev == device &&
        info.st_ino == inode) {
      ::unlink(path.c_str());
    }
    if (lockFd >= 0) ::close(lockFd);
  }
};

namespace {

// The peer's user id comes from the kernel's credentials for the connection; if the query itself
// fails, the peer counts as another user.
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

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  // Examples: "/run/x/s" gives "/run/x", "/s" gives "/", and "s" gives ".".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The socket's folder must be the user's and closed to everyone else, so
// that nobody can put a socket of theirs in our place. A missing folder is
// made that way.
bool PrivateFolder(const std::string& folder, std::string* error) {
  // An existing folder passes mkdir via EEXIST and then gets the same check as a new one, since
  // mkdir's mode does not apply to a folder already there.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Fail(error, "cannot make the folder " + folder + ": " + std::strerror(errno));
  }
  std::string reason = CheckPrivateFolder(folder);
  return reason.empty() || Fail(error, reason);
}

// Held for the service's life: of services started together on one path,
// only the one holding it goes on.
int TakeLock(const std::string& path, std::string* error) {
  std::string lockPath = path + ".lock";
  // O_NOFOLLOW refuses a symbolic link at the lock path; this code leaves the lock file in place,
  // so later services lock the same file.
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    Fail(error, "cannot open the lock file " + lockPath + ": " + std::strerror(errno));
    return -1;
  }
  // LOCK_NB makes a held lock fail at once instead of waiting; the lock lasts as long as this
  // descriptor stays open.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    Fail(error, "a card service already answers at " + path);
    return -1;
  }
  return fd;
}

// With the lock held: a socket file there is stale unless something answers
// on it (a service that does not take the lock).
bool ClearStaleSocket(const std::string& path, std::string* error) {
  if (ServiceClient::Connect(path, nullptr)) {
    return Fail(error, "a card service already answers at " + path);
  }
  struct stat info {};
  // lstat rather than stat, so a symbolic link at the path is judged as itself and refused as not
  // a socket.
  if (::lstat(path.c_str(), &info) == 0) {
    if (!S_ISSOCK(info.st_mode)) return Fail(error, path + " exists and is not a socket");
    ::unlink(path.c_str());  // left behind by a service that ended abruptly
  }
  return true;
}

int BindAndListen(const std::string& path, std::string* error) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Listen has already checked that the path plus its terminator fits in sun_path.
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    Fail(error, std::string("cannot create a socket: ") + std::strerror(errno));
    return -1;
  }
  mode_t previous = ::umask(0177);  // no moment where others could connect
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  // Saved at once so the message names the bind failure, not an error left by a later call.
  int bindErrno = errno;
  ::umask(previous);
  if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 64) != 0) {
    Fail(error, "cannot listen at " + path + ": " + std::strerror(bound ? errno : bindErrno));
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool ServeRequest(IServiceSession& session, std::span<const std::uint8_t> frame,
                  std::vector<std::uint8_t>& reply) {
  // An empty frame lacks even its type byte.
  if (frame.empty()) return false;
  const std::uint8_t type = frame[0];
  const auto body = frame.subspan(1);
  wire::Reader r(body);
  wire::Writer w;
  IDriverDevice& driver = session.Driver();
  switch (type) {
    case wire::kDriverOpen:
      // Each case requires Done, so trailing bytes make a request as malformed as a short body
      // does; Open takes no body at all.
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
      // All four fields are read before any check; a short body yields zeros and a failed reader,
      // which the Done check below catches.
      DWORD instance = r.U32(), msg = r.U32(), p1 = r.U32(), p2 = r.U32();
      auto blocks = wire::ReadBlocks(r);
      if (!blocks || !r.Done()) return false;
      w.U32(static_cast<std::uint32_t>(driver.Message(instance, msg, p1, p2, *blocks)));
      // The blocks go back after the 32-bit result, carrying any bytes the driver changed in them.
      wire::WriteBlocks(w, *blocks);
      break;
    }
    case wire::kMixerCall:
      // Mixer and card control calls fill reply themselves and bypass the Writer.
      return session.MixerCall(body, reply);
    case wire::kCardControl:
      return session.CardControl(body, reply);
    default:
      // An unknown type counts as malformed, which closes the client.
      return false;
  }
  reply = std::move(w.Data());
  return true;
}

std::unique_ptr<ServiceServer> ServiceServer::Listen(const std::string& path,
                                                     SessionFactory factory, std::string* error) {
  // sun_path must also hold the terminator, so a path as long as sun_path is already too long.
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) {
    Fail(error, "socket path is empty or too long: " + path);
    return nullptr;
  }
  if (!PrivateFolder(FolderOf(path), error)) return nullptr;
  // From here owned holds the lock; any early return destroys it, which closes the lock, and its
  // still-empty path means no file is unlinked.
  auto owned = std::make_unique<OwnedPath>();
  owned->lockFd = TakeLock(path, error);
  if (owned->lockFd < 0 || !ClearStaleSocket(path, error)) return nullptr;
  int fd = BindAndListen(path, error);
  if (fd < 0) return nullptr;
  struct stat info {};
  // Device and inode identify this very file for the destructor; if lstat fails, the path stays
  // empty and nothing is removed on exit.
  if (::lstat(path.c_str(), &info) == 0) {
    owned->path = path;
    owned->device = info.st_dev;
    owned->inode = info.st_ino;
  }
  auto server = std::unique_ptr<ServiceServer>(new ServiceServer(fd, std::move(factory)));
  server->owned_ = std::move(owned);
  return server;
}

std::unique_ptr<ServiceServer> ServiceServer::Serve(int listeningFd, SessionFactory factory) {
  ::fcntl(listeningFd, F_SETFL, ::fcntl(listeningFd, F_GETFL) | O_NONBLOCK);
  ::fcntl(listeningFd, F_SETFD, FD_CLOEXEC);
  // owned_ stays null, so this server never removes the socket's path.
  return std::unique_ptr<ServiceServer>(new ServiceServer(listeningFd, std::move(factory)));
}

ServiceServer::ServiceServer(int fd, SessionFactory factory)
    : listenFd_(fd), factory_(std::move(factory)) {}

ServiceServer::~ServiceServer() {
  // Sessions go before their descriptors; owned_ is reset last, so the socket file is removed and
  // the lock released only after the listener is closed.
  for (auto& [id, client] : clients_) {
    client->session.reset();
    ::close(client->fd);
  }
  ::close(listenFd_);
  owned_.reset();
}

void ServiceServer::Accept() {
  int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) {
    // Out of descriptors the pending connection stays queued and the socket
    // stays readable: stop listening a moment instead of spinning on it.
    if (errno == EMFILE || errno == ENFILE) {
      acceptPausedUntil_ = Clock::now() + kAcceptPause;
    }
    return;
  }
  // A connection from another user, or one arriving at the limit when nobody can be evicted, is
  // closed at once.
  if (!SameUser(fd) || (clients_.size() >= kMaxClients && !MakeRoom())) {
    ::close(fd);
    return;
  }
  // The predicate reports ids still present in clients_, so a live client's id can be passed over.
  int id = NextFreeId(nextClientId_, 1, [this](int c) { return clients_.contains(c); });
  auto client = std::make_unique<Client>();
  client->id = id;
  client->fd = fd;
  client->lastHeard = Clock::now();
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

bool ServiceServer::MakeRoom() {
  // Clients already marked dead may free a slot without evicting anyone.
  Reap();
  if (clients_.size() < kMaxClients) return true;
  Client* idlest = nullptr;
  for (auto& [id, client] : clients_) {
    // Clients holding handles are passed over; if all of them hold some, idlest stays null and the
    // newcomer is refused.
    if (client->session->HoldsHandles()) continue;
    if (idlest == nullptr || client->lastHeard < idlest->lastHeard) idlest = client.get();
  }
  if (idlest == nullptr) return false;
  if (log_) {
    auto idle = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - idlest->lastHeard);
    log_(std::to_string(kMaxClients) + " connections are open: closed the one idle longest (" +
         std::to_string(idle.count()) + " s, holding no handles) to make room for a new one");
  }
  // Marked and reaped at once, so the slot is free before Accept inserts the new client.
  idlest->dead = true;
  Reap();
  return true;
}

void ServiceServer::Queue(int clientId, const std::vector<std::uint8_t>& frame) {
  auto it = clients_.find(clientId);
  if (it == clients_.end() || it->second->dead) return;
  Client& client = *it->second;
  // The cap is 1 MiB per client: with 1,048,000 bytes queued, a 600-byte frame would reach
  // 1,048,600 > 1,048,576, so the client is marked dead instead.
  if (client.outgoing.size() + frame.size() > kMaxPendingOutput) {
    client.dead = true;  // it stopped reading; do not let it hold the card up
    return;
  }
  client.outgoing.insert(client.outgoing.end(), frame.begin(), frame.end());
}

void ServiceServer::Flush(Client& client) {
  while (!client.outgoing.empty() && !client.dead) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error rather than a signal; MSG_DONTWAIT
    // keeps the loop from blocking.
    ssize_t n = ::send(client.fd, client.outgoing.data(), client.outgoing.size(),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    // The socket is full: the rest waits for POLLOUT in a later round.
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      client.dead = true;
      return;
    }
    // After a partial send only the bytes that went out are dropped; the loop retries the
    // remainder.
    client.outgoing.erase(client.outgoing.begin(), client.outgoing.begin() + n);
  }
}

void ServiceServer::ReadFrom(Client& client) {
  std::uint8_t buffer[16 * 1024];
  // One read of at most 16 KiB per round; anything still waiting keeps the socket readable for the
  // next poll().
  ssize_t n = ::recv(client.fd, buffer, sizeof(buffer), MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    client.dead = true;  // gone, perhaps in the middle of a request
    return;
  }
  client.lastHeard = Clock::now();
  client.incoming.Append({buffer, static_cast<std::size_t>(n)});
  std::vector<std::uint8_t> frame;
  bool handledOne = false;
  // Every complete frame in the buffer is handled before returning, so requests arriving together
  // in one read are all answered.
  for (;;) {
    auto result = client.incoming.Next(frame);
    if (result == wire::FrameSplitter::Result::kBad) {
      client.dead = true;
      return;
    }
    if (result == wire::FrameSplitter::Result::kNeedMore) break;
    // On a malformed request, replies already queued from this batch stay in outgoing, but Flush
    // skips dead clients.
    if (!Handle(client, frame)) {
      client.dead = true;
      return;
    }
    handledOne = true;
  }
  // The deadline runs from a request's first byte: more bytes of the same
  // request do not move it, only a new request does.
  bool partial = !client.incoming.Empty();
  // Example: bytes of one request arrive at 0 s and 2 s, so partialSince stays at 0 s; if at 3 s
  // that request completes and the next one starts, it moves to 3 s.
  if (partial && (!client.partial || handledOne)) client.partialSince = Clock::now();
  client.partial = partial;
}

bool ServiceServer::Handle(Client& client, std::span<const std::uint8_t> frame) {
  std::vector<std::uint8_t> reply;
  if (!ServeRequest(*client.session, frame, reply)) return false;
  // Only queued here; the bytes leave when Flush runs later in the round.
  Queue(client.id, wire::Frame(wire::kReply, reply));
  return true;
}

void ServiceServer::CloseTimedOut() {
  auto now = Clock::now();
  for (auto& [id, client] : clients_) {
    // Only a client with an unfinished frame can time out; a silent client with an empty buffer
    // stays open.
    if (client->partial && now >= client->partialSince + kPartialTimeout) client->dead = true;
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
    // Erasing before the session is destroyed means a post the dying session makes to its own id
    // is dropped by Queue, while posts to others still reach their buffers.
    it = clients_.erase(it);
    client->session.reset();
    ::close(client->fd);
  }
}

std::optional<ServiceServer::Clock::time_point> ServiceServer::NextDeadline(
    std::optional<Clock::time_point> tick) const {
  // Starts from the tick's wish and keeps the earliest of it, an accept pause still ahead and each
  // partial request's timeout.
  auto next = tick;
  auto consider = [&next](Clock::time_point t) {
    if (!next || t < *next) next = t;
  };
  // A pause already over needs no wake-up; the next round listens again anyway.
  if (acceptPausedUntil_ > Clock::now()) consider(acceptPausedUntil_);
  for (const auto& [id, client] : clients_) {
    if (client->partial) consider(client->partialSince + kPartialTimeout);
  }
  return next;
}

namespace {

// Milliseconds to wait in poll(): -1 (no timeout) when nothing is due.
int PollTimeout(std::optional<ServiceServer::Clock::time_point> deadline) {
  if (!deadline) return -1;
  // ceil rounds up so poll() does not wake just short of the deadline and spin: 1.2 ms left gives
  // 2. The clamp turns a past deadline into 0 and caps a wait at 60 s.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - ServiceServer::Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, 60'000));
}

}  // namespace

void ServiceServer::Run(int stopFd, const Tick& tick, std::span<const Watch> watches) {
  // Slot 0 is the stop descriptor, slot 1 the listener, then the watches, then one slot per client
  // in map order, with the ids recorded alongside.
  constexpr std::size_t kFirstWatch = 2;
  const std::size_t firstClient = kFirstWatch + watches.size();
  for (;;) {
    const bool listening = Clock::now() >= acceptPausedUntil_;
    std::vector<pollfd> fds{{stopFd, POLLIN, 0},
                            {listenFd_, static_cast<short>(listening ? POLLIN : 0), 0}};
    for (const Watch& watch : watches) fds.push_back({watch.fd, POLLIN, 0});
    std::vector<int> ids;
    for (auto& [id, client] : clients_) {
      short events = POLLIN;
      if (!client->outgoing.empty()) events |= POLLOUT;
      fds.push_back({client->fd, events, 0});
      ids.push_back(id);
    }
    int ready =
        ::poll(fds.data(), fds.size(), PollTimeout(NextDeadline(tick ? tick() : std::nullopt)));
    if (ready < 0 && errno != EINTR) break;
    // Any event on the stop descriptor ends the loop; poll() ignores a negative descriptor, so a
    // stopFd of -1 never fires.
    if (ready > 0 && fds[0].revents != 0) break;
    for (std::size_t i = 0; ready > 0 && i < watches.size(); ++i) {
      if ((fds[kFirstWatch + i].revents & POLLIN) && watches[i].onReadable) watches[i].onReadable();
    }
    for (std::size_t i = firstClient; ready > 0 && i < fds.size(); ++i) {
      // The ids snapshot is looked up again, so a client gone since the set was built is skipped.
      auto it = clients_.find(ids[i - firstClient]);
      if (it == clients_.end()) continue;
      // Hangup and error also go to ReadFrom, whose recv then returns 0 or fails and marks the
      // client dead.
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ReadFrom(*it->second);
    }
    // Accepting after the client loop keeps new clients out of this round's slot numbering.
    if (ready > 0 && (fds[1].revents & POLLIN)) Accept();
    // Flushing before Reap lets a failed send mark a client dead in time to be reaped this same
    // round.
    for (auto& [id, client] : clients_) Flush(*client);
    CloseTimedOut();
    Reap();
    // Reaping runs sessions' goodbyes, which may queue posts to surviving clients; this second
    // flush sends them without waiting for another round.
    for (auto& [id, client] : clients_) Flush(*client);
  }
}

}  // namespace drv
