// The card as the card service runs it: a session per client, and the card's
// own controls (clip reports, the external clock) carried on the same socket.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "card/CardSession.h"
#include "card/MeterReading.h"
#include "cardmodel/CardControl.h"
#include "cardmodel/SnapshotControl.h"
#include "platform/driver/ServiceServer.h"

namespace card {

// The sound's newest meters, nullopt while the card is silent; a card without
// sound has none.
using MeterSource = std::function<std::optional<MeterReading>()>;

// Answers a request about the MIDI controllers; a card without them has none.
using MidiHandler = std::function<drv::MidiAnswer(const drv::MidiRequest&)>;

// Answers a request about the snapshots; a card without a keeper has none.
using SnapshotHandler = std::function<drv::SnapshotAnswer(const drv::SnapshotRequest&)>;

// The points this card has (its voice channels only), in the protocol's form.
drv::MeterReport MeterReport(const SimCard& card, const MeterReading& reading);

// Makes the session of one new client of the service.
std::unique_ptr<drv::IServiceSession> MakeServiceSession(SimCard& card, drv::Poster poster,
                                                         MeterSource meters = {},
                                                         MidiHandler midi = {},
                                                         SnapshotHandler snapshots = {});

// Runs one card control (cardmodel/CardControl.h) on the card; false
// when the request is malformed.
bool ServeCardControl(SimCard& card, std::span<const std::uint8_t> in,
                      std::vector<std::uint8_t>& out, const MeterSource& meters = {},
                      const MidiHandler& midi = {}, const SnapshotHandler& snapshots = {});

}  // namespace card
