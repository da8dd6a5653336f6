/*
 * Converts snapshot requests and answers to the byte layouts in the header and back. Each decoder
 * returns nullopt for trailing bytes, text that fails to read, or a field out of range.
 */
#include "cardmodel/SnapshotControl.h"

#include "cardmodel/CardControl.h"
#include "platform/driver/ServiceProtocol.h"

namespace drv {

std::vector<std::uint8_t> EncodeSnapshotRequest(const SnapshotRequest& request) {
  wire::Writer w;
  // The kind byte leads an encoded request, but DecodeSnapshotRequest is handed only what follows
  // it.
  w.U8(kControlSnapshot);
  w.U8(request.op);
  w.U8(request.slot);
  PutControlText(w, request.text, kMaxSnapshotText);
  return w.Data();
}

std::optional<SnapshotRequest> DecodeSnapshotRequest(std::span<const std::uint8_t> bytes) {
  wire::Reader r(bytes);
  SnapshotRequest request;
  const std::uint8_t op = r.U8();
  request.slot = r.U8();
  auto text = GetControlText(r, kMaxSnapshotText);
  // The slot is read before anything is checked. An op outside kSnapshotStore..kSnapshotRead, such
  // as 0 or 6, is refused, and kSnapshotList ignores the slot.
  if (!text || !r.Done() || op < kSnapshotStore || op > kSnapshotRead) return std::nullopt;
  request.op = static_cast<SnapshotOp>(op);
  const bool needsSlot = request.op != kSnapshotList;
  if (needsSlot && (request.slot < 1 || request.slot > kSnapshotSlots)) return std::nullopt;
  request.text = std::move(*text);
  return request;
}

std::vector<std::uint8_t> EncodeSnapshotAnswer(const SnapshotAnswer& answer) {
  wire::Writer w;
  w.U8(answer.ok ? 1 : 0);
  PutControlText(w, answer.text, kMaxSnapshotText);
  return w.Data();
}

std::optional<SnapshotAnswer> DecodeSnapshotAnswer(std::span<const std::uint8_t> bytes) {
  wire::Reader r(bytes);
  const std::uint8_t ok = r.U8();
  auto text = GetControlText(r, kMaxSnapshotText);
  if (!text || !r.Done() || ok > 1) return std::nullopt;
  return SnapshotAnswer{ok == 1, std::move(*text)};
}

}  // namespace drv
