// Writes small ".bmp" files of each depth and compression for the tests, with
// a known pattern of colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace gdi::testing {

struct BmpKind {
  const char* name;
  int bits;
  std::uint32_t compression;  // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
  bool topDown;
  bool coreHeader;  // the old 12-byte header with 3-byte palette entries
};

constexpr int kPatternWidth = 5;
constexpr int kPatternHeight = 3;

// The colour a file of that kind holds at (x, y): 1-bit files use two
// colours, 16-bit files keep the top 5 (or 6) bits of a channel.
TColor PatternColor(const BmpKind& kind, int x, int y);

std::vector<std::uint8_t> BuildBmp(const BmpKind& kind);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace gdi::testing
