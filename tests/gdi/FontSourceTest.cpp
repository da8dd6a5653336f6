// The glyph source reader of the font builder: good sources parse, damaged
// ones are refused with the line at fault.
#include <gtest/gtest.h>

#include "FonWriter.h"
#include "FontSource.h"

namespace fontbuild {
namespace {

const std::string kHead = "family Test Face\nheight 3\nascent 2\n";
const std::string kSpace = "char 0x20\n..\n..\n..\n";
const std::string kQuestion = "char 0x3F ?\n##.\n.#.\n#..\n";

TEST(FontSource, ReadsHeaderAndGlyphs) {
  const auto font = ParseFontSource("; a comment\n" + kHead + "\n" + kSpace + kQuestion);
  EXPECT_EQ(font.family, "Test Face");
  EXPECT_EQ(font.height, 3);
  EXPECT_EQ(font.ascent, 2);
  ASSERT_EQ(font.glyphs.size(), 2u);
  EXPECT_EQ(font.glyphs.at('?').width, 3);
  EXPECT_EQ(font.glyphs.at('?').rows[2], "#..");
}

struct BadSource {
  const char* name;
  std::string text;
  const char* line;  // "line N" expected in the message
};

class BrokenFontSource : public ::testing::TestWithParam<BadSource> {};

TEST_P(BrokenFontSource, IsRefusedAtTheFaultyLine) {
  try {
    ParseFontSource(GetParam().text);
    FAIL() << "accepted";
  } catch (const SourceError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().line), std::string::npos) << e.what();
  }
}

INSTANTIATE_TEST_SUITE_P(
    FontBuild, BrokenFontSource,
    ::testing::Values(
        BadSource{"ragged_rows", kHead + "char 0x41\n##\n#\n##\n" + kSpace + kQuestion, "line 6"},
        BadSource{"too_few_rows", kHead + "char 0x41\n##\n##\n" + kSpace + kQuestion, "line 4"},
        BadSource{"too_many_rows", kHead + "char 0x41\n#\n#\n#\n#\n" + kSpace + kQuestion,
                  "line 8"},
        BadSource{"glyph_before_height", "family F\nchar 0x41\n", "line 2"},
        BadSource{"twice", kHead + kSpace + kSpace + kQuestion, "line 8"},
        BadSource{"control_code", kHead + "char 0x19\n", "line 4"},
        BadSource{"past_the_code_page", kHead + "char 256\n", "line 4"},
        BadSource{"not_a_number", kHead + "char A\n", "line 4"},
        BadSource{"absurd_height", "height 900\n", "line 1"},
        BadSource{"row_outside_glyph", kHead + "##\n", "line 4"},
        BadSource{"unknown_line", kHead + "weight bold\n", "line 4"},
        BadSource{"no_question_mark", kHead + kSpace, "line 7"},
        BadSource{"no_family", "height 3\nascent 2\n" + kSpace + kQuestion, "line 10"},
        BadSource{"ascent_above_cell", "family F\nheight 3\nascent 4\n" + kSpace + kQuestion,
                  "line 11"}),
    [](const auto& info) { return std::string(info.param.name); });

// The FNT header fields the font loaders rely on.
TEST(FonWriter, FntHeaderDescribesTheFace) {
  const auto fnt = BuildFnt(ParseFontSource(kHead + kSpace + kQuestion));
  auto u16 = [&](std::size_t at) { return fnt[at] | (fnt[at + 1] << 8); };
  auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
  EXPECT_EQ(u16(0), 0x0200);       // version 2
  EXPECT_EQ(u32(2), fnt.size());   // file size
  EXPECT_EQ(u16(74), 2);           // ascent
  EXPECT_EQ(u16(88), 3);           // pixel height
  EXPECT_EQ(fnt[85], 0);           // ANSI character set
  EXPECT_EQ(fnt[90] & 1, 1);       // variable pitch
  EXPECT_EQ(fnt[95], 0x20);        // first character
  EXPECT_EQ(fnt[96], 0xFF);        // last character
  EXPECT_EQ(fnt[97], '?' - 0x20);  // default character
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&fnt[u32(105)])), "Test Face");
  // 'A' has no glyph of its own: it shows the '?' bitmap.
  const std::size_t table = 118;
  EXPECT_EQ(u16(table + 4 * ('A' - 0x20) + 2), u16(table + 4 * ('?' - 0x20) + 2));
}

}  // namespace
}  // namespace fontbuild
