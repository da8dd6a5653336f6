// The browser remote's handler: the bytes as one message of a subscribed
// browser, served against a card as vrxcardd serves it, every change then told.
#include <cstdint>
#include <string_view>

#include "card/SimCard.h"
#include "service/WebHub.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  card::SimCard card;
  vrxcardd::WebHub hub(card, card::CardCaps{}, [](int, const std::string& text) { (void)text; });
  hub.Open(1);
  (void)hub.Receive(1, R"({"op":"subscribe"})");
  (void)hub.Receive(1, std::string_view(reinterpret_cast<const char*>(data), size));
  hub.Tick();
  return 0;
}
