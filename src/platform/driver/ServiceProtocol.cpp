/*
 * Encodes and decodes the card service's frames. Frame puts a length in front of a type byte and a
 * body. WriteBlocks and ReadBlocks carry a list of memory blocks inside a body, and FrameSplitter
 * cuts a byte stream back into frames.
 */
#include "platform/driver/ServiceProtocol.h"

namespace drv::wire {

std::vector<std::uint8_t> Frame(std::uint8_t type, std::span<const std::uint8_t> body) {
  Writer w;
  // The length counts the type byte as well: a 4-byte body gives length 5 and a 9-byte frame.
  w.U32(static_cast<std::uint32_t>(body.size() + 1));
  w.U8(type);
  w.Bytes(body);
  return std::move(w.Data());
}

void WriteBlocks(Writer& w, const std::vector<VdmBlock>& blocks) {
  w.U8(static_cast<std::uint8_t>(blocks.size()));
  for (const VdmBlock& block : blocks) {
    w.U32(block.address);
    w.U16(static_cast<std::uint16_t>(block.bytes.size()));
    w.Bytes(block.bytes);
  }
}

std::optional<std::vector<VdmBlock>> ReadBlocks(Reader& r) {
  std::size_t count = r.U8();
  // The count is checked before the vector is sized, so at most kMaxBlocks entries are ever
  // allocated.
  if (!r.Ok() || count > kMaxBlocks) return std::nullopt;
  std::vector<VdmBlock> blocks(count);
  for (VdmBlock& block : blocks) {
    block.address = r.U32();
    std::size_t size = r.U16();
    if (size > kMaxBlockBytes) return std::nullopt;
    auto bytes = r.Bytes(size);
    if (!r.Ok()) return std::nullopt;
    block.bytes.assign(bytes.begin(), bytes.end());
  }
  return blocks;
}

FrameSplitter::Result FrameSplitter::Next(std::vector<std::uint8_t>& frame) {
  if (buffer_.size() < 4) return Result::kNeedMore;
  const std::uint32_t length = le::Get32(buffer_.data());
  // Zero is refused because every frame carries at least its type byte; on kBad the buffer is left
  // untouched and the caller drops the client.
  if (length == 0 || length > kMaxFrame) return Result::kBad;
  if (buffer_.size() - 4 < length) return Result::kNeedMore;
  frame.assign(buffer_.begin() + 4, buffer_.begin() + 4 + length);
  buffer_.erase(buffer_.begin(), buffer_.begin() + 4 + length);
  return Result::kFrame;
}

}  // namespace drv::wire
