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

// Empty when the header is sound and the file holds all the pixel data it
// announces; otherwise the reason, as a sentence for the user.
std::string CheckBmpHeader(std::span<const std::uint8_t> file);

}  // namespace gdi
