#include "cardmodel/SnapshotControl.h"

#include <algorithm>

#include "cardmodel/CardControl.h"
#include "platform/driver/ServiceProtocol.h"

namespace drv {

namespace {

void PutText(wire::Writer& w, const std::string& text) {
  const std::size_t size = std::min(text.size(), kMaxSnapshotText);
  w.U16(static_cast<std::uint16_t>(size));
  w.Raw(text.data(), size);
}

std::optional<std::string> GetText(wire::Reader& r) {
  const std::uint16_t size = r.U16();
  const auto bytes = r.Bytes(size);
  if (!r.Ok() || size > kMaxSnapshotText) return std::nullopt;
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<std::uint8_t> EncodeSnapshotRequest(const SnapshotRequest& request) {
  wire::Writer w;
  w.U8(kControlSnapshot);
  w.U8(request.op);
  w.U8(request.slot);
  PutText(w, request.text);
  return w.Data();
}

std::optional<SnapshotRequest> DecodeSnapshotRequest(std::span<const std::uint8_t> bytes) {
  wire::Reader r(bytes);
  SnapshotRequest request;
  const std::uint8_t op = r.U8();
  request.slot = r.U8();
  auto text = GetText(r);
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
  PutText(w, answer.text);
  return w.Data();
}

std::optional<SnapshotAnswer> DecodeSnapshotAnswer(std::span<const std::uint8_t> bytes) {
  wire::Reader r(bytes);
  const std::uint8_t ok = r.U8();
  auto text = GetText(r);
  if (!text || !r.Done() || ok > 1) return std::nullopt;
  return SnapshotAnswer{ok == 1, std::move(*text)};
}

}  // namespace drv
