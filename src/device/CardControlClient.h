// The card's own controls asked of the card service over its socket.
#pragma once

#include <cstdint>
#include <optional>

#include "cardmodel/CardControl.h"
#include "cardmodel/SnapshotControl.h"
#include "platform/driver/ServiceClient.h"

namespace drv {

// Nullopt when the service is gone or answers nonsense.
std::optional<MidiAnswer> AskMidi(ServiceClient& client, const MidiRequest& request);

// Nullopt when the service is gone; false when the card refused.
std::optional<bool> SendClip(ServiceClient& client, std::uint32_t param, std::uint16_t high,
                             std::uint16_t low);
std::optional<bool> SendClock(ServiceClient& client, std::uint16_t hz);
// Nullopt when the service is gone or answers nonsense.
std::optional<MeterReport> AskMeters(ServiceClient& client);
// Nullopt when the service is gone or answers nonsense.
std::optional<SnapshotAnswer> AskSnapshot(ServiceClient& client, const SnapshotRequest& request);

}  // namespace drv
