// The card service's request decoder: the bytes as a client's stream of
// frames, every whole frame served by one session of one card, as the
// service does until a frame is malformed.
#include <cstdint>
#include <vector>

#include "card/CardService.h"
#include "card/SimCard.h"
#include "platform/driver/ServiceProtocol.h"
#include "platform/driver/ServiceServer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  card::SimCard card;
  auto session =
      card::MakeServiceSession(card, [](win::HWND, win::UINT, win::WPARAM, win::LPARAM) {});
  drv::wire::FrameSplitter splitter;
  splitter.Append({data, size});
  std::vector<std::uint8_t> frame, reply;
  while (splitter.Next(frame) == drv::wire::FrameSplitter::Result::kFrame) {
    if (!drv::ServeRequest(*session, frame, reply)) break;
  }
  return 0;
}
