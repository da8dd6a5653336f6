// The card's own controls on the service's socket (frames of type
// kCardControl): a clip report and an external clock arriving or going. A
// client asks; the card behind the service runs them.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/driver/ServiceClient.h"

namespace drv {

// The first byte of a card control's body.
enum CardControlOp : std::uint8_t {
  kControlClip = 1,   // u32 peak register, u16 high word, u16 low word
  kControlClock = 2,  // u16 rate in Hz, 0 when the clock goes
};

// Nullopt when the service is gone; false when the card refused.
std::optional<bool> SendClip(ServiceClient& client, std::uint32_t param, std::uint16_t high,
                             std::uint16_t low);
std::optional<bool> SendClock(ServiceClient& client, std::uint16_t hz);

}  // namespace drv
