// The card served over OSC: one address table maps each address to a value of
// the card, read or written as the console does. Bad messages get an error
// reply on /vrx/error and change nothing. Subscribers hear every change of
// the card (as ChangeNews has it), a message per value; meter subscribers
// hear each window of the card's levels while it sounds.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "card/CardParams.h"
#include "card/CardService.h"
#include "card/SimCard.h"
#include "cardmodel/MixFields.h"
#include "platform/osc/OscSocket.h"
#include "service/CardAddresses.h"
#include "service/CardNews.h"

namespace vrxcardd {

class OscService {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kSubscriptionLife{10};
  static constexpr std::size_t kMaxSubscribers = 8;

  // Where replies and news go.
  using Sender = std::function<void(const osc::Peer&, const osc::Message&)>;

  OscService(card::SimCard& card, card::CardCaps caps, std::unique_ptr<osc::OscSocket> socket,
             card::MeterSource meters = {});
  // Without a socket: datagrams come through Answer, all it says goes to `send`.
  OscService(card::SimCard& card, card::CardCaps caps, Sender send, card::MeterSource meters = {});

  // The socket's; only with a socket.
  int Fd() const { return socket_->Fd(); }
  // Answers the datagrams waiting; a bounded number per call, so that a flood
  // leaves the loop free for its other clients (the rest wait for the next round).
  void Serve();
  // Answers one datagram as if it had come in on the socket.
  void Answer(const osc::Datagram& datagram);
  // /vrx/snapshot/recall i N recalls snapshot N through `recall`, which
  // answers why not (empty when recalled).
  void OnSnapshotRecall(std::function<std::string(int slot)> recall) {
    recall_ = std::move(recall);
  }
  // Tells the subscribers what changed when it is due; answers when it wants
  // to be called again (nullopt: only when something happens).
  std::optional<Clock::time_point> Tick();

 private:
  struct Subscriber {
    osc::Peer peer;
    Clock::time_point until;
    bool namedPort = false;  // the subscription named the port that hears
  };
  // Sends a reply or an error to the sender of a message.
  void Reply(const osc::Peer& to, const osc::Message& message);
  // Adds or renews `from` in `list`; `onFirst` runs when the list was empty.
  std::string Subscribe(std::vector<Subscriber>& list, const osc::Message& message,
                        const osc::Peer& from, const std::function<void()>& onFirst = {});
  std::optional<Clock::time_point> TellChanges(Clock::time_point now);
  std::optional<Clock::time_point> TellMeters(Clock::time_point now);
  // Empty when the message was served; else why it was refused.
  std::string Handle(const osc::Message& message, const osc::Peer& from);

  card::SimCard& card_;
  CardAddresses addresses_;
  std::unique_ptr<osc::OscSocket> socket_;
  MeterNews meters_;
  Sender send_;
  std::vector<Subscriber> subscribers_;
  std::vector<Subscriber> meterSubscribers_;
  std::function<std::string(int slot)> recall_;
  ChangeNews changes_;
};

}  // namespace vrxcardd
