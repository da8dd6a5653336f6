/*
 * Bridges OSC messages and UDP datagrams. Decode and Encode convert between bytes and Message
 * using liblo, but only int32, float and string arguments are accepted. PeerAt and ParseAddress
 * build socket addresses from numeric text. OscSocket owns one non-blocking datagram socket.
 * Receive returns the sender of every waiting datagram, even one whose contents aren't taken, so a
 * caller can still tell where it came from.
 */
#include "platform/osc/OscSocket.h"

#include <arpa/inet.h>
#include <lo/lo.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace osc {

namespace {

// Larger datagrams are cut by the kernel and then refused as malformed.
constexpr std::size_t kMaxDatagram = 4096;

// Fills `address` from numeric text; false when it is no address.
bool ParseAddress(const std::string& text, std::uint16_t port, Peer& address) {
  // IPv4 is tried before IPv6; the matching form sets the family, port and length, and `length` is
  // what later calls pass to the kernel.
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address.address);
  if (::inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    address.length = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.address);
  if (::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    address.length = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

template <typename T>
T Copied(const char* at) {
  // memcpy reads from an address that may be only 4-byte aligned without requiring the type's own
  // alignment.
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

}  // namespace

std::optional<Message> Decode(std::span<const std::uint8_t> datagram) {
  int result = 0;
  lo_message raw =
      lo_message_deserialise(const_cast<std::uint8_t*>(datagram.data()), datagram.size(), &result);
  if (raw == nullptr) return std::nullopt;
  // Owning the message from here on frees it on every return, including the nullopt for an unknown
  // type.
  std::unique_ptr<std::remove_pointer_t<lo_message>, void (*)(lo_message)> owned(raw,
                                                                                 lo_message_free);
  // The path is read straight from the start of the datagram.
  Message message{lo_get_path(const_cast<std::uint8_t*>(datagram.data()), ssize_t(datagram.size())),
                  {}};
  const char* types = lo_message_get_types(raw);
  // liblo's arguments sit at 4-byte steps in the datagram while its union
  // asks for 8: each is copied out rather than read through the union.
  lo_arg** args = lo_message_get_argv(raw);
  for (int i = 0; i < lo_message_get_argc(raw); ++i) {
    const auto* at = reinterpret_cast<const char*>(args[i]);
    switch (types[i]) {
      case LO_INT32:
        message.args.emplace_back(Copied<std::int32_t>(at));
        break;
      case LO_FLOAT:
        message.args.emplace_back(Copied<float>(at));
        break;
      case LO_STRING:
        // The string is copied up to its terminating NUL.
        message.args.emplace_back(std::string(at));
        break;
      default:
        // Any other type tag rejects the whole message rather than dropping that one argument.
        return std::nullopt;
    }
  }
  return message;
}

std::vector<std::uint8_t> Encode(const Message& message) {
  lo_message raw = lo_message_new();
  for (const Arg& arg : message.args) {
    if (auto* i = std::get_if<std::int32_t>(&arg)) lo_message_add_int32(raw, *i);
    if (auto* f = std::get_if<float>(&arg)) lo_message_add_float(raw, *f);
    if (auto* s = std::get_if<std::string>(&arg)) lo_message_add_string(raw, s->c_str());
  }
  // The size asked for first sizes the buffer; the final resize keeps only the bytes that
  // serialise reports as written.
  std::size_t size = lo_message_length(raw, message.path.c_str());
  std::vector<std::uint8_t> bytes(size);
  lo_message_serialise(raw, message.path.c_str(), bytes.data(), &size);
  lo_message_free(raw);
  bytes.resize(size);
  return bytes;
}

std::optional<Peer> PeerAt(const std::string& address, std::uint16_t port) {
  Peer peer;
  if (!ParseAddress(address, port, peer)) return std::nullopt;
  return peer;
}

Peer Peer::WithPort(std::uint16_t port) const {
  Peer peer = *this;
  // Peers of any other family come back unchanged.
  if (peer.address.ss_family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&peer.address)->sin_port = htons(port);
  } else if (peer.address.ss_family == AF_INET6) {
    reinterpret_cast<sockaddr_in6*>(&peer.address)->sin6_port = htons(port);
  }
  return peer;
}

bool Peer::operator==(const Peer& other) const {
  // Compares the first `length` bytes of the raw address, so family, port and address bytes must
  // all match.
  return length == other.length && std::memcmp(&address, &other.address, length) == 0;
}

std::unique_ptr<OscSocket> OscSocket::Open(const std::string& address, std::uint16_t port,
                                           std::string* error) {
  Peer local;
  if (!ParseAddress(address, port, local)) {
    *error = "\"" + address + "\" is no numeric IP address";
    return nullptr;
  }
  // Non-blocking, so Receive and Send return at once instead of waiting; close-on-exec keeps the
  // descriptor out of child programs.
  int fd = ::socket(local.address.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&local.address), local.length) != 0) {
    *error = "cannot take UDP port " + std::to_string(port) + " on " + address + ": " +
             std::strerror(errno);
    // A socket that was created but failed to bind is closed here, since no OscSocket will own it.
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<OscSocket>(new OscSocket(fd));
}

OscSocket::~OscSocket() {
  ::close(fd_);
}

std::uint16_t OscSocket::Port() const {
  Peer local;
  local.length = sizeof(local.address);
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local.address), &local.length);
  return ntohs(local.address.ss_family == AF_INET6
                   ? reinterpret_cast<sockaddr_in6*>(&local.address)->sin6_port
                   : reinterpret_cast<sockaddr_in*>(&local.address)->sin_port);
}

std::optional<Datagram> OscSocket::Receive() {
  std::uint8_t buffer[kMaxDatagram];
  Datagram datagram;
  datagram.from.length = sizeof(datagram.from.address);
  // MSG_TRUNC makes recvfrom return the datagram's full length, not the copied part; a 5000-byte
  // datagram gives n = 5000, which is over 4096, so `message` stays nullopt and only the sender is
  // returned.
  ssize_t n =
      ::recvfrom(fd_, buffer, sizeof(buffer), MSG_TRUNC,
                 reinterpret_cast<sockaddr*>(&datagram.from.address), &datagram.from.length);
  // This includes the case where nothing waits, because the socket doesn't block.
  if (n < 0) return std::nullopt;
  if (std::size_t(n) <= sizeof(buffer)) datagram.message = Decode({buffer, std::size_t(n)});
  return datagram;
}

bool OscSocket::Send(const Peer& to, const Message& message) {
  const std::vector<std::uint8_t> bytes = Encode(message);
  // True only when the whole datagram was accepted in one call.
  return ::sendto(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT,
                  reinterpret_cast<const sockaddr*>(&to.address),
                  to.length) == ssize_t(bytes.size());
}

}  // namespace osc
