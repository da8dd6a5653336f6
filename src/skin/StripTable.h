// The strip table: the shown width of each of the console's strips (0 for
// hidden), and its encodings in the last-state store and in settings files.
#pragma once

#include <array>
#include <cstdint>

#include "skin/SkinGeometry.h"

namespace skin {

using TStripTable = std::array<std::uint8_t, kStripCount>;

// Rec, IN2, MIDI, MOD, Wave, VC1 and FX shown.
constexpr std::uint32_t kDefaultStripMask = 8065;

// Strips 1..14 as a mask: strip 1 in bit 13, strip 14 in bit 0.
std::uint32_t EncodeStripBits(const TStripTable& table);
// Sets entries 1..14 from the mask; entry 0 is left as it is.
void DecodeStripBits(std::uint32_t mask, TStripTable& table);

// Old settings files: 14 little-endian words, Rec..VC7 widths in words
// 0..11, word 12 unused, FX width plus 2 in word 13.
using TOldStripTable = std::array<std::uint16_t, 14>;
// Replaces entries 1..14 (the codec strip is hidden); entry 0 is kept.
void ConvertOldStripTable(const TOldStripTable& old, TStripTable& table);

// The window's width for the table.
int ConsoleWidthOf(const TStripTable& table);

}  // namespace skin
