// The faces added with AddFontResource, held as ready glyph bitmaps so that
// drawing text needs no font engine call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gdi::font {

struct Glyph {
  int advance = 0;
  int left = 0;  // ink offset from the pen position
  int top = 0;   // ink rows above the baseline
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> ink;  // width x height, row by row, 1 = set
};

struct Face {
  std::string family;
  int cellHeight = 0;
  int ascent = 0;
  std::array<Glyph, 256> glyphs;  // by code-page byte
};

// The added face of that family name, or nullptr.
const Face* FindFace(const std::string& family);

// UTF-8 to code-page bytes: Latin-1 characters keep their code, anything
// else (and malformed UTF-8) becomes '?'.
std::string ToLatin1(const std::string& utf8);

}  // namespace gdi::font
