// What the browsers say to the card and hear from it, apart from how the
// bytes travel: JSON text messages over the same addresses as OSC, read and
// written through CardAddresses. A browser that subscribes first hears the
// card's description (its strips, each field's range and the laws that turn
// values into dB, ms or Hz, made here from the card's own laws) and every
// value, then each change (as ChangeNews has it); a meter listener hears
// each window of the card's meters while the card sounds.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "card/CardService.h"
#include "card/SimCard.h"
#include "service/CardAddresses.h"
#include "service/CardNews.h"

namespace vrxcardd {

class WebHub {
 public:
  using Clock = std::chrono::steady_clock;
  // A longer message is no request of the page's: the browser is closed.
  static constexpr std::size_t kMaxMessage = 4096;
  using ClientId = int;
  // Sends one text message to a browser.
  using Send = std::function<void(ClientId, const std::string&)>;

  WebHub(card::SimCard& card, card::CardCaps caps, Send send, card::MeterSource meters = {});

  void Open(ClientId client);
  void Close(ClientId client);
  // Serves one message of a browser. Nullopt when served (a refused value
  // is answered with an error message); else why the browser is to be
  // closed (the message was no request at all).
  std::optional<std::string> Receive(ClientId client, std::string_view text);
  // Tells the listeners what is due; answers when it wants to be called
  // again (nullopt: only when something happens).
  std::optional<Clock::time_point> Tick();
  std::size_t Clients() const { return clients_.size(); }

  // The card's description as the page gets it.
  std::string Description() const;

 private:
  struct Client {
    bool changes = false;
    bool meters = false;
  };
  bool AnyListener(bool Client::*what) const;
  std::optional<Clock::time_point> TellChanges(Clock::time_point now);
  std::optional<Clock::time_point> TellMeters(Clock::time_point now);

  card::SimCard& card_;
  card::CardCaps caps_;
  CardAddresses addresses_;
  Send send_;
  std::map<ClientId, Client> clients_;
  ChangeNews changes_;
  MeterNews meters_;
};

}  // namespace vrxcardd
