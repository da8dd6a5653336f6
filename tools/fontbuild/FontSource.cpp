/*
 * Parses the text font source line by line into a FontSource, throwing SourceError with a line
 * number at the first problem. Parser holds the font being built and the code of the open
 * character. Each line of only '#' and '.' is a row of that character; any other line is a
 * directive, which first closes the character. Closing counts its rows against the height, so
 * height must come before the first char line. After the last line the open character is closed
 * and the whole-font rules are checked.
 */
#include "FontSource.h"

#include <optional>
#include <sstream>

namespace fontbuild {
namespace {

// Codes below 0x20 are rejected, matching the FNT writer's first character.
constexpr int kFirstCode = 0x20;
constexpr int kMaxHeight = 64;
constexpr int kMaxWidth = 32;

[[noreturn]] void Fail(int line, const std::string& what) {
  throw SourceError("line " + std::to_string(line) + ": " + what);
}

int ParseNumber(const std::string& text, int line, int low, int high) {
  try {
    std::size_t used = 0;
    // Base 0 makes "0x41", "65" and "0101" all give 65. The used == size test rejects trailing
    // text such as "12px". stoi throws on non-numeric or overflowing text, and that ends in the
    // same message.
    const int value = std::stoi(text, &used, 0);
    if (used == text.size() && value >= low && value <= high) return value;
  } catch (const std::exception&) {
  }
  Fail(line, "\"" + text + "\" is not a number from " + std::to_string(low) + " to " +
                 std::to_string(high));
}

bool IsRow(const std::string& line) {
  // A line with any other character, such as a space, is not a row and goes to Directive, which
  // rejects it as unknown.
  return !line.empty() && line.find_first_not_of("#.") == std::string::npos;
}

class Parser {
 public:
  FontSource Run(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      ++lineNo_;
      // Dropping the CR lets CRLF files parse.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == ';') continue;
      if (IsRow(line))
        AddRow(line);
      else
        Directive(line);
    }
    FinishGlyph();
    Check();
    return std::move(font_);
  }

 private:
  void Directive(const std::string& line) {
    // Any directive closes the open character, so a header line between characters also checks its
    // row count.
    FinishGlyph();
    const auto space = line.find(' ');
    const std::string key = line.substr(0, space);
    // A key with no value gets an empty value, which ParseNumber rejects and Check rejects as a
    // family.
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (key == "family")
      font_.family = value;
    else if (key == "copyright")
      font_.copyright = value;
    else if (key == "height")
      font_.height = ParseNumber(value, lineNo_, 1, kMaxHeight);
    else if (key == "ascent")
      font_.ascent = ParseNumber(value, lineNo_, 1, kMaxHeight);
    else if (key == "points")
      font_.points = ParseNumber(value, lineNo_, 1, kMaxHeight);
    else if (key == "char")
      StartGlyph(value.substr(0, value.find(' ')));
    else
      Fail(lineNo_, "unknown line \"" + line + "\"");
  }

  void StartGlyph(const std::string& codeText) {
    if (font_.height == 0) Fail(lineNo_, "the height must come before the first character");
    const int code = ParseNumber(codeText, lineNo_, kFirstCode, 0xFF);
    current_ = static_cast<std::uint8_t>(code);
    if (font_.glyphs.count(*current_)) Fail(lineNo_, "character " + codeText + " appears twice");
    glyphStart_ = lineNo_;
    // The character is stored empty at once, so one with no rows still fails in FinishGlyph.
    font_.glyphs[*current_] = {};
  }

  void AddRow(const std::string& row) {
    if (!current_) Fail(lineNo_, "a row outside a character");
    Glyph& g = font_.glyphs[*current_];
    // The first row fixes the width. Rows are never empty, because IsRow requires at least one
    // character.
    if (g.rows.empty()) g.width = static_cast<int>(row.size());
    if (static_cast<int>(row.size()) != g.width || g.width > kMaxWidth)
      Fail(lineNo_,
           "rows of a character must all be as wide, at most " + std::to_string(kMaxWidth));
    // An extra row fails at once. Too few rows are caught in FinishGlyph, reported at glyphStart_,
    // the char line.
    if (static_cast<int>(g.rows.size()) == font_.height)
      Fail(lineNo_, "a character has more than " + std::to_string(font_.height) + " rows");
    g.rows.push_back(row);
  }

  void FinishGlyph() {
    if (current_ && static_cast<int>(font_.glyphs[*current_].rows.size()) != font_.height)
      Fail(glyphStart_, "the character has " + std::to_string(font_.glyphs[*current_].rows.size()) +
                            " rows instead of " + std::to_string(font_.height));
    current_.reset();
  }

  void Check() const {
    if (font_.family.empty() || font_.family.size() > 31)
      Fail(lineNo_, "a family name of 1 to 31 characters is needed");
    // A source without a height keeps height 0, so every ascent fails here.
    if (font_.ascent == 0 || font_.ascent > font_.height)
      Fail(lineNo_, "the ascent must lie within the height");
    // The FNT writer shows '?' for missing codes and names ' ' and '?' as its break and default
    // characters.
    for (const std::uint8_t needed : {' ', '?'})
      if (!font_.glyphs.count(needed))
        Fail(lineNo_, std::string("the character '") + static_cast<char>(needed) + "' is missing");
  }

  FontSource font_;
  int lineNo_ = 0;
  int glyphStart_ = 0;
  std::optional<std::uint8_t> current_;
};

}  // namespace

FontSource ParseFontSource(const std::string& text) {
  return Parser().Run(text);
}

}  // namespace fontbuild
