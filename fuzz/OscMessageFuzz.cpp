// The OSC service's handler: the bytes as one datagram from a subscribed
// peer, decoded and served against a card as vrxcardd serves it, every reply
// and change told encoded as it would be sent.
#include <cstdint>

#include "card/SimCard.h"
#include "platform/osc/OscSocket.h"
#include "service/OscService.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  card::SimCard card;
  vrxcardd::OscService service(
      card, card::CardCaps{},
      [](const osc::Peer&, const osc::Message& message) { (void)osc::Encode(message); });
  static const osc::Peer kFrom = *osc::PeerAt("127.0.0.1", 9000);
  service.Answer({kFrom, osc::Message{"/vrx/subscribe", {}}});
  service.Answer({kFrom, osc::Decode({data, size})});
  service.Tick();
  return 0;
}
