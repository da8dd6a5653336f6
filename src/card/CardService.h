// The card as the card service runs it: a session per client, and the card's
// own controls (clip reports, the external clock) carried on the same socket.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "card/CardSession.h"
#include "platform/driver/ServiceClient.h"
#include "platform/driver/ServiceServer.h"

namespace card {

// Makes the session of one new client of the service.
std::unique_ptr<drv::IServiceSession> MakeServiceSession(SimCard& card, drv::Poster poster);

// Card controls through a connection to the service. Nullopt when the service
// is gone; false when the card refused.
std::optional<bool> SendClip(drv::ServiceClient& client, std::uint32_t param, std::uint16_t high,
                             std::uint16_t low);
std::optional<bool> SendClock(drv::ServiceClient& client, std::uint16_t hz);

// Runs one card control on the card; false when the request is malformed.
bool ServeCardControl(SimCard& card, std::span<const std::uint8_t> in,
                      std::vector<std::uint8_t>& out);

}  // namespace card
