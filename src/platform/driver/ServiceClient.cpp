/*
 * Connects over a Unix socket to the card service only after checking that the socket file and the
 * peer process belong to this user. Requests go out as frames, and Call waits for the matching
 * reply, posting any kPost frames it reads on the way. ServiceDriver turns each driver call into
 * such a request. Any send or receive failure, protocol break or timeout goes through Drop, which
 * closes the socket, clears buffered input and reports the loss; Reconnect can later put in a
 * fresh socket.
 */
#include "platform/driver/ServiceClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/win/WinMsg.h"

namespace drv {

namespace {

// The bound on each Call's wait for its reply.
constexpr int kReplyTimeoutMs = 5000;

// The driver as the service runs it: each message carries the live blocks
// there and back.
class ServiceDriver : public IDriverDevice {
 public:
  explicit ServiceDriver(ServiceClient& client) : client_(client) {}

  // The reply must be exactly one u32; anything else counts as a refused open.
  DWORD Open() override {
    auto reply = client_.Call(wire::kDriverOpen, {});
    if (!reply) return 0;
    wire::Reader r(*reply);
    DWORD instance = r.U32();
    return r.Done() ? instance : 0;
  }

  // Request body: instance, message, p1, p2, then the blocks. On loss or a malformed reply it
  // answers 0 and leaves `blocks` as they were.
  LRESULT Message(DWORD instance, UINT msg, DWORD p1, DWORD p2,
                  std::vector<VdmBlock>& blocks) override {
    wire::Writer w;
    w.U32(instance);
    w.U32(msg);
    w.U32(p1);
    w.U32(p2);
    wire::WriteBlocks(w, blocks);
    auto reply = client_.Call(wire::kDriverMessage, w.Data());
    if (!reply) return 0;
    wire::Reader r(*reply);
    auto result = static_cast<LRESULT>(r.U32());
    auto answered = wire::ReadBlocks(r);
    if (!answered || !r.Done()) return 0;
    blocks = std::move(*answered);
    return result;
  }

  void Close(DWORD instance) override {
    wire::Writer w;
    w.U32(instance);
    client_.Call(wire::kDriverClose, w.Data());
  }

  // Posts whatever the service sent meanwhile, then reports whether the connection survived.
  bool Poll() override {
    client_.PumpIncoming();
    return client_.Connected();
  }

 private:
  ServiceClient& client_;
};

// Why a socket at `path` is not to be trusted; empty when it is.
std::string UntrustedSocket(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "no card service at " + path;
  if (!S_ISSOCK(info.st_mode)) return path + " is not a socket";
  if (info.st_uid != ::getuid()) {
    return path + " belongs to another user (uid " + std::to_string(info.st_uid) +
           "); not trusting it";
  }
  return {};
}

// SO_PEERCRED gives the uid of the process on the other end, which the socket file's owner alone
// does not show.
std::string UntrustedPeer(int fd, const std::string& path) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) {
    return std::string("cannot tell who serves ") + path + ": " + std::strerror(errno);
  }
  if (credentials.uid != ::getuid()) {
    return "the service at " + path + " runs as another user (uid " +
           std::to_string(credentials.uid) + "); not trusting it";
  }
  return {};
}

// Four u32s: window, message, wParam, lParam. The message is posted only when the reader reports
// Done.
void PostFrame(wire::Reader& r) {
  auto window = r.U32();
  auto msg = r.U32();
  auto wparam = r.U32();
  auto lparam = static_cast<win::LPARAM>(r.U32());
  if (r.Done()) win::PostMessage(window, msg, wparam, lparam);
}

}  // namespace

// lstat makes a link not count as a folder. Any group or other permission bit refuses: 0750 is
// refused, 0700 passes.
std::string CheckPrivateFolder(const std::string& folder) {
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return folder + " is not a folder";
  }
  if (info.st_uid != ::getuid() || (info.st_mode & 077) != 0) {
    return "the folder " + folder +
           " is open to other users; the card service needs a private one (owned by you, "
           "mode 0700)";
  }
  return {};
}

std::unique_ptr<ServiceClient> ServiceClient::Connect(const std::string& path, std::string* error,
                                                      bool* distrusted) {
  if (distrusted) *distrusted = false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // sun_path must also hold the terminating NUL copied below, so the path must be shorter than the
  // field.
  if (path.empty() || path.size() >= sizeof(address.sun_path)) {
    if (error) *error = "socket path is empty or too long: " + path;
    return nullptr;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (std::string reason = UntrustedSocket(path); !reason.empty()) {
    if (error) *error = reason;
    struct stat info {};
    // Only something that exists at the path counts as distrusted; a missing file simply means no
    // service.
    if (distrusted) *distrusted = ::lstat(path.c_str(), &info) == 0;
    return nullptr;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error) *error = std::string("cannot create a socket: ") + std::strerror(errno);
    return nullptr;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    if (error) *error = "no card service at " + path + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  if (std::string reason = UntrustedPeer(fd, path); !reason.empty()) {
    if (error) *error = reason;
    if (distrusted) *distrusted = true;
    ::close(fd);
    return nullptr;
  }
  // The constructor is private, hence new rather than make_unique.
  return std::unique_ptr<ServiceClient>(new ServiceClient(fd, path));
}

ServiceClient::ServiceClient(int fd, std::string path)
    : fd_(fd), path_(std::move(path)), driver_(std::make_unique<ServiceDriver>(*this)) {}

ServiceClient::~ServiceClient() {
  // Cleared first so that destroying the client does not report a loss.
  onLost_ = nullptr;  // going away on purpose
  Drop();
}

// The fd_ check makes repeated calls do nothing, so onLost_ runs once per loss. The splitter is
// emptied so a partial frame from the old socket cannot join data from a new one.
void ServiceClient::Drop() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  incoming_ = {};
  if (onLost_) onLost_();
}

bool ServiceClient::Reconnect() {
  if (fd_ >= 0) return true;
  // Goes through Connect, so the trust checks run again.
  auto fresh = Connect(path_, nullptr);
  if (!fresh) return false;
  // This client keeps its handler and driver and takes the new socket; the temporary client is
  // left with -1, so its destructor closes nothing and reports no loss.
  std::swap(fd_, fresh->fd_);  // the husk closes nothing
  return true;
}

bool ServiceClient::SendAll(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty() && fd_ >= 0) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
    ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Drop(), false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return fd_ >= 0;
}

// A poll timeout or an interrupted wait reads nothing but is no loss. recv returning 0 means the
// service closed, which drops the connection.
bool ServiceClient::ReadSome(int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  int ready = ::poll(&p, 1, timeoutMs);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;
  std::uint8_t buffer[16 * 1024];
  ssize_t n = ::recv(fd_, buffer, sizeof(buffer), MSG_DONTWAIT);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (n <= 0) return Drop(), false;
  incoming_.Append({buffer, static_cast<std::size_t>(n)});
  return true;
}

// The first byte of each frame is its type. A reply when none is awaited, a second reply, or an
// unknown type breaks the protocol and drops the connection.
bool ServiceClient::DrainFrames(std::optional<std::vector<std::uint8_t>>* reply) {
  std::vector<std::uint8_t> frame;
  for (;;) {
    auto result = incoming_.Next(frame);
    if (result == wire::FrameSplitter::Result::kNeedMore) return true;
    if (result == wire::FrameSplitter::Result::kBad) return Drop(), false;
    std::span<const std::uint8_t> body(frame.data() + 1, frame.size() - 1);
    if (frame[0] == wire::kPost) {
      wire::Reader r(body);
      PostFrame(r);
    } else if (frame[0] == wire::kReply && reply != nullptr && !reply->has_value()) {
      // Keep going: messages read along with the reply must be posted now,
      // as the socket will not signal them again.
      reply->emplace(body.begin(), body.end());
    } else {
      return Drop(), false;
    }
  }
}

std::optional<std::vector<std::uint8_t>> ServiceClient::Call(std::uint8_t type,
                                                             std::span<const std::uint8_t> body) {
  if (!SendAll(wire::Frame(type, body))) return std::nullopt;
  std::optional<std::vector<std::uint8_t>> reply;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
  // Frames already buffered are handled before reading. The loop ends once a reply arrives or the
  // connection drops, and then `reply` is empty.
  while (DrainFrames(&reply) && !reply) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      Drop();  // a reply that never came would pair with the wrong request later
      return std::nullopt;
    }
    // A read that times out returns here with nothing read; the deadline check above then ends the
    // wait.
    if (!ReadSome(static_cast<int>(left.count()))) return std::nullopt;
  }
  return reply;
}

// Reads while poll reports data, so ReadSome(0) never blocks, then posts every complete frame. A
// hang-up shows as readable, and the zero-byte recv in ReadSome drops the connection.
void ServiceClient::PumpIncoming() {
  while (fd_ >= 0) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) break;
    if (!ReadSome(0)) break;
  }
  DrainFrames(nullptr);
}

// Only waits; the data is left for PumpIncoming to read.
bool ServiceClient::WaitIncoming(int timeoutMs) {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

}  // namespace drv
