/*
 * Converts the strip table to and from its bit mask and its old file layout, and sums it into a
 * window width.
 */
#include "skin/StripTable.h"

#include <numeric>

namespace skin {

std::uint32_t EncodeStripBits(const TStripTable& table) {
  std::uint32_t mask = 0;
  // Any nonzero width counts as shown; the width itself is not kept, and decoding gives the
  // default width back.
  for (int i = 1; i < kStripCount; ++i) mask = (mask << 1) | (table[i] != 0 ? 1u : 0u);
  return mask;
}

void DecodeStripBits(std::uint32_t mask, TStripTable& table) {
  for (int i = kStripCount - 1; i >= 1; --i) {
    const bool shown = (mask >> (kStripCount - 1 - i)) & 1u;
    table[i] = shown ? DefaultStripWidths[i] : 0;
  }
}

void ConvertOldStripTable(const TOldStripTable& old, TStripTable& table) {
  table[kStripCodec] = 0;
  for (int i = 0; i < 12; ++i) table[kStripRec + i] = static_cast<std::uint8_t>(old[i] & 0xFF);
  const std::uint16_t fx = old[13];
  // A zero word stays hidden; otherwise FX takes the low byte less 2, so a stored 119 gives 117.
  table[kStripFX] = fx == 0 ? 0 : static_cast<std::uint8_t>((fx & 0xFF) - 2);
}

int ConsoleWidthOf(const TStripTable& table) {
  return std::accumulate(table.begin(), table.end(), 0) + 2;
}

}  // namespace skin
