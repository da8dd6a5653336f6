// An OSC endpoint on UDP: one socket bound to an address and port, whose
// datagrams are decoded into messages and whose replies go back to their
// senders. It never blocks: the caller polls Fd() with its other descriptors.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace osc {

using Arg = std::variant<std::int32_t, float, std::string>;

struct Message {
  std::string path;
  std::vector<Arg> args;
};

// Where a datagram came from, and so where its reply goes.
struct Peer {
  sockaddr_storage address{};
  socklen_t length = 0;
  // The same host at another port.
  Peer WithPort(std::uint16_t port) const;
  bool operator==(const Peer& other) const;
};

// The peer at a numeric IPv4 or IPv6 address; nullopt when it is none.
std::optional<Peer> PeerAt(const std::string& address, std::uint16_t port);

struct Datagram {
  Peer from;
  // Nullopt when the datagram is no OSC message this endpoint takes (a
  // bundle, a malformed packet, an argument type it does not know).
  std::optional<Message> message;
};

// A datagram's message; nullopt for what Datagram::message refuses.
std::optional<Message> Decode(std::span<const std::uint8_t> datagram);
// The datagram that carries `message`.
std::vector<std::uint8_t> Encode(const Message& message);

class OscSocket {
 public:
  // Binds `address` (a numeric IPv4 or IPv6 address) and `port` (0: any free
  // one). Nullptr with the reason in `error`.
  static std::unique_ptr<OscSocket> Open(const std::string& address, std::uint16_t port,
                                         std::string* error);
  ~OscSocket();
  OscSocket(const OscSocket&) = delete;
  OscSocket& operator=(const OscSocket&) = delete;

  int Fd() const { return fd_; }
  std::uint16_t Port() const;
  // The next waiting datagram; nullopt when none waits.
  std::optional<Datagram> Receive();
  // False when the message could not be sent (the peer is not told).
  bool Send(const Peer& to, const Message& message);

 private:
  explicit OscSocket(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace osc
