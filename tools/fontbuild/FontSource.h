// The text source of a bitmap font: a few header lines, then one block of
// '#'/'.' rows per character.
//
//   family Lumetra LCD 1
//   height 11
//   ascent 9
//   char 0x41 A
//   .##..
//   ...        (height rows, all as wide as the character's advance)
//
// Lines starting with ';' and blank lines are skipped.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fontbuild {

struct Glyph {
  int width = 0;
  std::vector<std::string> rows;  // '#' set, '.' clear
};

struct FontSource {
  std::string family;
  std::string copyright;
  int height = 0;
  int ascent = 0;
  int points = 0;
  std::map<std::uint8_t, Glyph> glyphs;  // by code-page byte
};

// Raised with "line N: what is wrong".
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

FontSource ParseFontSource(const std::string& text);

}  // namespace fontbuild
