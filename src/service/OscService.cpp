/*
 * Serves the card over OSC. Serve takes up to 64 datagrams per round from the socket, and Answer
 * sends each through Handle, which deals with subscriptions, meter subscriptions and snapshot
 * recalls itself and passes every other path to CardAddresses. Any refusal goes back on
 * /vrx/error. Subscribers live in two lists, each entry expiring after kSubscriptionLife unless
 * renewed, and every use prunes the expired ones. Tick asks ChangeNews and MeterNews what to send,
 * and returns the sooner of their next times. The constructor without a socket lets a caller feed
 * datagrams in and collect everything sent through a Sender.
 */
#include "service/OscService.h"

#include <netinet/in.h>

#include <algorithm>
#include <array>

namespace vrxcardd {

namespace {

constexpr int kMaxDatagramsPerRound = 64;
using drv::kOscRoot;

}  // namespace

// Delegates with an empty Sender, then installs one that writes to the socket; the lambda holds
// the raw pointer, which socket_ keeps alive for the service's life.
OscService::OscService(card::SimCard& card, card::CardCaps caps,
                       std::unique_ptr<osc::OscSocket> socket, card::MeterSource meters)
    : OscService(card, caps, Sender{}, std::move(meters)) {
  socket_ = std::move(socket);
  send_ = [socket = socket_.get()](const osc::Peer& to, const osc::Message& message) {
    socket->Send(to, message);
  };
}

OscService::OscService(card::SimCard& card, card::CardCaps caps, Sender send,
                       card::MeterSource meters)
    : card_(card),
      addresses_(card, caps),
      meters_(std::move(meters)),
      send_(std::move(send)),
      changes_(card, addresses_) {}

void OscService::Serve() {
  for (int i = 0; i < kMaxDatagramsPerRound; ++i) {
    auto datagram = socket_->Receive();
    if (!datagram) return;
    Answer(*datagram);
  }
}

void OscService::Answer(const osc::Datagram& datagram) {
  // A datagram whose message did not parse is refused with fixed text.
  const std::string refusal = datagram.message ? Handle(*datagram.message, datagram.from)
                                               : "not an OSC message of int, float or "
                                                 "string arguments";
  if (!refusal.empty()) Reply(datagram.from, {"/vrx/error", {refusal}});
}

std::string OscService::Handle(const osc::Message& message, const osc::Peer& from) {
  const std::string_view path = message.path;
  if (path == "/vrx/subscribe") {
    // What a new subscriber hears of is what changes from now on.
    return Subscribe(subscribers_, message, from,
                     [this] { changes_.Start(addresses_.Snapshot()); });
  }
  if (path == "/vrx/meters") return Subscribe(meterSubscribers_, message, from);
  // Handled here only when a recall is set; otherwise the path falls through to the address table.
  if (path == "/vrx/snapshot/recall" && recall_) {
    const std::int32_t* slot =
        message.args.size() == 1 ? std::get_if<std::int32_t>(&message.args[0]) : nullptr;
    // Exactly one int32 from 1 to 8: a float 2.0, or two ints, is refused.
    if (slot == nullptr || *slot < 1 || *slot > 8) return message.path + " takes one int, 1 to 8";
    return recall_(*slot);
  }
  // Replies go through Reply, so named-port listeners on the sender's host hear them too.
  return addresses_.Serve(message, [&](const osc::Message& reply) { Reply(from, reply); });
}

namespace {

// In network order, as the address holds it.
std::uint16_t PortOf(const osc::Peer& peer) {
  // Read straight from the sockaddr, so the caller still needs ntohs.
  if (peer.address.ss_family == AF_INET6) {
    return reinterpret_cast<const sockaddr_in6*>(&peer.address)->sin6_port;
  }
  return reinterpret_cast<const sockaddr_in*>(&peer.address)->sin_port;
}

bool SameHost(const osc::Peer& a, const osc::Peer& b) {
  // Zeroing both ports means two peers match when only their ports differ.
  return a.WithPort(0) == b.WithPort(0);
}

// No argument means the sender itself; one int from 1 to 65535 means the sender's host at that
// port (sent from port 50123 with 9000, the listener is host:9000); anything else is refused.
std::optional<osc::Peer> ListenerOf(const osc::Message& message, const osc::Peer& from) {
  if (message.args.empty()) return from;
  const auto* port = std::get_if<std::int32_t>(&message.args.front());
  if (message.args.size() != 1 || port == nullptr || *port < 1 || *port > 65535) {
    return std::nullopt;
  }
  return from.WithPort(static_cast<std::uint16_t>(*port));
}

}  // namespace

std::string OscService::Subscribe(std::vector<Subscriber>& list, const osc::Message& message,
                                  const osc::Peer& from, const std::function<void()>& onFirst) {
  // A sender that cannot listen where it sends from (oscsend beside oscdump)
  // names a port of its host to hear on.
  const std::optional<osc::Peer> listener = ListenerOf(message, from);
  if (!listener) return message.path + " takes nothing or a port to send to (1 to 65535)";
  const Clock::time_point now = Clock::now();
  // Pruned first, so expired entries neither count toward kMaxSubscribers nor get renewed.
  std::erase_if(list, [now](const Subscriber& s) { return s.until <= now; });
  auto known = std::find_if(list.begin(), list.end(),
                            [&listener](const Subscriber& s) { return s.peer == *listener; });
  if (known != list.end()) {
    known->until = now + kSubscriptionLife;
  } else if (list.size() >= kMaxSubscribers) {
    return "at most " + std::to_string(kMaxSubscribers) + " subscribers";
  } else {
    // Runs whenever the pruned list is empty, including after every earlier subscriber has
    // expired.
    if (list.empty() && onFirst) onFirst();
    list.push_back({*listener, now + kSubscriptionLife, !message.args.empty()});
  }
  // Said where the news will go, so a listener beside oscsend sees it was taken.
  send_(*listener, {message.path, {std::int32_t(ntohs(PortOf(*listener)))}});
  return {};
}

void OscService::Reply(const osc::Peer& to, const osc::Message& message) {
  send_(to, message);
  // A sender that named a port to hear on (oscsend beside oscdump) also
  // hears its replies and errors there.
  const Clock::time_point now = Clock::now();
  // Starts with `to`, so the direct recipient is not sent the message twice, and a peer in both
  // lists gets it once.
  std::vector<osc::Peer> told{to};
  for (const auto* list : {&subscribers_, &meterSubscribers_}) {
    for (const Subscriber& s : *list) {
      if (!s.namedPort || s.until <= now || !SameHost(s.peer, to)) continue;
      if (std::find(told.begin(), told.end(), s.peer) != told.end()) continue;
      told.push_back(s.peer);
      send_(s.peer, message);
    }
  }
}

std::optional<OscService::Clock::time_point> OscService::Tick() {
  const Clock::time_point now = Clock::now();
  const auto changes = TellChanges(now);
  const auto meters = TellMeters(now);
  // The sooner of the two wake times, or whichever one exists.
  if (changes && meters) return std::min(*changes, *meters);
  return changes ? changes : meters;
}

std::optional<OscService::Clock::time_point> OscService::TellChanges(Clock::time_point now) {
  std::erase_if(subscribers_, [now](const Subscriber& s) { return s.until <= now; });
  // Pruned before ChangeNews is told whether anyone still listens.
  return changes_.Tick(now, !subscribers_.empty(), [this](const auto& changed) {
    for (const auto& [address, value] : changed) {
      // One message per changed address, with the value's items as its arguments.
      const osc::Message told{address, {value.begin(), value.end()}};
      for (const Subscriber& s : subscribers_) send_(s.peer, told);
    }
  });
}

// Each point as "/vrx/meters/POINT" with its peak left and right, then its
// RMS left and right, in dBFS; nothing while the card is silent.
std::optional<OscService::Clock::time_point> OscService::TellMeters(Clock::time_point now) {
  std::erase_if(meterSubscribers_, [now](const Subscriber& s) { return s.until <= now; });
  // With no one listening or nothing measured, meters ask for no wake-up.
  if (meterSubscribers_.empty() || !meters_.Measured()) return std::nullopt;
  Clock::time_point next;
  const std::optional<card::MeterReading> reading = meters_.Take(now, next);
  // Take fills `next` even when no window is due, so Tick comes back at that time.
  if (!reading) return next;
  for (const drv::MeterLevels& point : card::MeterReport(card_, *reading).points) {
    const osc::Message told{std::string(kOscRoot) + "meters/" + drv::kMeterPointNames[point.point],
                            {point.peakDb[0], point.peakDb[1], point.rmsDb[0], point.rmsDb[1]}};
    for (const Subscriber& s : meterSubscribers_) send_(s.peer, told);
  }
  return next;
}

}  // namespace vrxcardd
