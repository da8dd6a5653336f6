// Writes a font as a Windows bitmap font file: a small executable of the
// "NE" kind whose resources are a font directory and one raster font (FNT,
// version 2), as the font loaders of Windows and FreeType expect.
#pragma once

#include <cstdint>
#include <vector>

#include "FontSource.h"

namespace fontbuild {

// The FNT resource alone (code page windows-1252, characters 0x20 to 0xFF;
// codes without a glyph show the '?' glyph).
std::vector<std::uint8_t> BuildFnt(const FontSource& font);

// The whole ".fon" file.
std::vector<std::uint8_t> BuildFon(const FontSource& font);

}  // namespace fontbuild
