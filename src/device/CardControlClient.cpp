/*
 * Each call builds a request, sends it on the card-control channel through ServiceClient::Call,
 * and turns a missing reply into nullopt.
 */
#include "device/CardControlClient.h"

#include "platform/driver/ServiceProtocol.h"

namespace drv {

namespace {

// Used by the yes/no requests. The reply must be exactly one byte, and trailing bytes make it
// nullopt; a nonzero byte means the card took the request.
std::optional<bool> Send(ServiceClient& client, wire::Writer& w) {
  auto reply = client.Call(wire::kCardControl, w.Data());
  if (!reply) return std::nullopt;
  wire::Reader r(*reply);
  std::uint8_t ok = r.U8();
  if (!r.Done()) return std::nullopt;
  return ok != 0;
}

}  // namespace

std::optional<MidiAnswer> AskMidi(ServiceClient& client, const MidiRequest& request) {
  auto reply = client.Call(wire::kCardControl, EncodeMidiRequest(request));
  if (!reply) return std::nullopt;
  return DecodeMidiAnswer(*reply);
}

std::optional<bool> SendClip(ServiceClient& client, std::uint32_t param, std::uint16_t high,
                             std::uint16_t low) {
  wire::Writer w;
  // Request layout: a kind byte, then the parameter, then the high and low values, in that order.
  w.U8(kControlClip);
  w.U32(param);
  w.U16(high);
  w.U16(low);
  return Send(client, w);
}

std::optional<MeterReport> AskMeters(ServiceClient& client) {
  wire::Writer w;
  w.U8(kControlMeters);
  auto reply = client.Call(wire::kCardControl, w.Data());
  if (!reply) return std::nullopt;
  // Checking the reply is left to DecodeMeterReport, which can also yield nullopt.
  return DecodeMeterReport(*reply);
}

std::optional<bool> SendClock(ServiceClient& client, std::uint16_t hz) {
  wire::Writer w;
  w.U8(kControlClock);
  w.U16(hz);
  return Send(client, w);
}

std::optional<SnapshotAnswer> AskSnapshot(ServiceClient& client, const SnapshotRequest& request) {
  auto reply = client.Call(wire::kCardControl, EncodeSnapshotRequest(request));
  if (!reply) return std::nullopt;
  return DecodeSnapshotAnswer(*reply);
}

}  // namespace drv
