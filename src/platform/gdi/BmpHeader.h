// Checks the header of a ".bmp" file before its pixels are decoded, so that a
// damaged or hostile file is refused with a reason instead of being trusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace gdi {

// Largest picture side and area accepted from a file.
constexpr int kMaxBitmapSide = 32768;
constexpr std::int64_t kMaxBitmapPixels = std::int64_t{1} << 26;

// The most of a file's start that its headers can take: the file header and
// the largest bitmap header.
constexpr std::size_t kBmpHeadersSize = 14 + 124;

// Empty when the header is sound and the file holds all the pixel data it
// announces; otherwise the reason, as a sentence for the user. `start` is the
// file's first kBmpHeadersSize bytes (all of it when shorter), `fileSize`
// its whole size.
std::string CheckBmpHeader(std::span<const std::uint8_t> start, std::uint64_t fileSize);
// The same for a file held whole.
std::string CheckBmpHeader(std::span<const std::uint8_t> file);

}  // namespace gdi
