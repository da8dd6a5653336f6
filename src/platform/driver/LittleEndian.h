// Little-endian numbers in bytes, whatever the host's order: the driver's
// blocks, the card-information record, the service's frames and settings
// files all hold their numbers so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace le {

// The value of `bytes` (at most four), lowest byte first.
constexpr std::uint32_t Get(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
  return value;
}

// The low bytes of `value` into `bytes`, lowest first.
constexpr void Put(std::span<std::uint8_t> bytes, std::uint32_t value) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

constexpr std::uint16_t Get16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(Get({p, 2}));
}
constexpr std::uint32_t Get32(const std::uint8_t* p) {
  return Get({p, 4});
}
constexpr void Put16(std::uint8_t* p, std::uint16_t value) {
  Put({p, 2}, value);
}
constexpr void Put32(std::uint8_t* p, std::uint32_t value) {
  Put({p, 4}, value);
}

}  // namespace le
