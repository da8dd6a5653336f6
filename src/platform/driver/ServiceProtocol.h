// The card service's wire format. Every frame is a 32-bit little-endian length
// followed by that many bytes: one type byte and its body. Requests get exactly
// one reply; posted window messages may come before it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/driver/LittleEndian.h"
#include "platform/driver/ThunkHeap.h"

namespace drv::wire {

constexpr std::uint32_t kMaxFrame = 64 * 1024;
constexpr std::size_t kMaxBlocks = 8;
constexpr std::size_t kMaxBlockBytes = 4096;

enum FrameType : std::uint8_t {
  kDriverOpen = 0x01,     // -> u32 instance
  kDriverClose = 0x02,    // u32 instance -> empty
  kDriverMessage = 0x03,  // u32 instance, msg, p1, p2, blocks -> i32 result, blocks
  kMixerCall = 0x04,      // mixer call bytes -> mixer reply bytes
  kCardControl = 0x05,    // card control bytes -> reply bytes
  kReply = 0x80,          // server: the answer to the last request
  kPost = 0x81,           // server: u32 window, msg, wparam, i32 lparam
};

class Writer {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) { Number(v, 2); }
  void U32(std::uint32_t v) { Number(v, 4); }
  void Bytes(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void Raw(const void* p, std::size_t n) {
    auto* b = static_cast<const std::uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
  }
  std::vector<std::uint8_t>& Data() { return bytes_; }

 private:
  void Number(std::uint32_t v, std::size_t width) {
    bytes_.resize(bytes_.size() + width);
    le::Put(std::span(bytes_).last(width), v);
  }
  std::vector<std::uint8_t> bytes_;
};

// Reads fields off a body; any read past the end marks it failed and gives 0.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  std::uint8_t U8() { return static_cast<std::uint8_t>(Number(1)); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Number(2)); }
  std::uint32_t U32() { return Number(4); }
  std::span<const std::uint8_t> Bytes(std::size_t n) {
    if (!ok_ || bytes_.size() - pos_ < n) return Fail(), std::span<const std::uint8_t>{};
    auto out = bytes_.subspan(pos_, n);
    pos_ += n;
    return out;
  }
  bool Ok() const { return ok_; }
  // True when everything was read and nothing is left over.
  bool Done() const { return ok_ && pos_ == bytes_.size(); }

 private:
  std::uint32_t Number(std::size_t width) { return le::Get(Bytes(width)); }
  void Fail() { ok_ = false; }
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// Prefixes a frame with its length.
std::vector<std::uint8_t> Frame(std::uint8_t type, std::span<const std::uint8_t> body);

void WriteBlocks(Writer& w, const std::vector<VdmBlock>& blocks);
// Nullopt when the count or a size is beyond the limits or the body is short.
std::optional<std::vector<VdmBlock>> ReadBlocks(Reader& r);

// Collects incoming bytes and cuts them into frames.
class FrameSplitter {
 public:
  void Append(std::span<const std::uint8_t> bytes) {
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  }
  enum class Result { kFrame, kNeedMore, kBad };
  // On kFrame, `frame` holds the type byte and body.
  Result Next(std::vector<std::uint8_t>& frame);
  bool Empty() const { return buffer_.empty(); }

 private:
  std::vector<std::uint8_t> buffer_;
};

}  // namespace drv::wire
