// The console font: the shipped file read back through the font loader, its
// metrics, and text drawn pixel for pixel as its source draws it.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fstream>
#include <limits>
#include <sstream>

#include "FontSource.h"
#include "platform/gdi/Gdi.h"

namespace gdi {
namespace {

const std::string kFontFile = std::string(FADERON_BUILD_DIR) + "/Resources/ttfonts.fon";
const std::string kFontSource = std::string(FADERON_SOURCE_DIR) + "/resources/font/LumetraLCD1.txt";

class ConsoleFont : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(AddFontResource(kFontFile), 1); }
  static void TearDownTestSuite() { RemoveFontResource(kFontFile); }

  static fontbuild::FontSource Source() {
    std::ifstream in(kFontSource, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return fontbuild::ParseFontSource(text.str());
  }
};

TEST_F(ConsoleFont, MetricsOfTheConsoleTexts) {
  TBitmap bmp(10, 10);
  const TCanvas& canvas = bmp.Canvas();
  EXPECT_EQ(canvas.TextHeight("\u00C1qui"), 11);
  EXPECT_EQ(canvas.TextHeight("s"), 11);
  EXPECT_EQ(canvas.TextWidth(""), 0);
  // Figures are as wide as each other, so values line up on the labels.
  EXPECT_EQ(canvas.TextWidth("127"), canvas.TextWidth("888"));
  EXPECT_LE(canvas.TextWidth("-86.0"), 24);  // the value label's width
  EXPECT_EQ(canvas.TextWidth("AB"), canvas.TextWidth("A") + canvas.TextWidth("B"));
}

// Every character of the source, drawn with a clear brush at an odd place,
// lights exactly its '#' pixels (this reads the shipped file back).
TEST_F(ConsoleFont, EveryCharacterDrawsAsItsSource) {
  const auto source = Source();
  for (const auto& [code, glyph] : source.glyphs) {
    TBitmap bmp(glyph.width + 4, source.height + 3);
    TCanvas& canvas = bmp.Canvas();
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.Font.Color = clWhite;
    const std::string text = code < 0x80 ? std::string(1, static_cast<char>(code))
                                         : std::string{static_cast<char>(0xC0 | (code >> 6)),
                                                       static_cast<char>(0x80 | (code & 0x3F))};
    canvas.TextOut(1, 2, text);
    ASSERT_EQ(canvas.TextWidth(text), glyph.width) << "code " << int{code};
    for (int y = 0; y < bmp.Height(); ++y)
      for (int x = 0; x < bmp.Width(); ++x) {
        const int gx = x - 1;
        const int gy = y - 2;
        const bool lit = gx >= 0 && gy >= 0 && gx < glyph.width && gy < source.height &&
                         glyph.rows[gy][gx] == '#';
        ASSERT_EQ(bmp.Pixel(x, y), lit ? clWhite : clBlack)
            << "code " << int{code} << " at (" << gx << ", " << gy << ")";
      }
  }
}

TEST_F(ConsoleFont, SolidBrushFillsTheCellAndClipKeepsTheRest) {
  TBitmap bmp(40, 14);
  TCanvas& canvas = bmp.Canvas();
  canvas.Brush.Color = clBlue;
  canvas.Font.Color = clWhite;
  const int w = canvas.TextWidth("CLIP");
  canvas.TextOut(2, 1, "CLIP");
  EXPECT_EQ(bmp.Pixel(2 + w - 1, 1), clBlue);  // the gap column of the last letter
  EXPECT_EQ(bmp.Pixel(2 + w, 1), clBlack);
  EXPECT_EQ(bmp.Pixel(2, 12), clBlack);
  // Text running off the picture on every side is cut, not a fault.
  const TBitmap before = bmp;
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  for (const TPoint p : {TPoint{-40, -5}, TPoint{45, 0}, TPoint{0, 20}, TPoint{kMax - 2, 0},
                         TPoint{kMin, kMin}, TPoint{0, kMax}})
    canvas.TextOut(p.X, p.Y, "Hall 1");
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x) ASSERT_EQ(bmp.Pixel(x, y), before.Pixel(x, y));
  canvas.TextOut(-3, -5, "Hall 1");     // partly inside
  EXPECT_EQ(bmp.Pixel(0, 5), clBlue);   // cell row 10: background only
  EXPECT_EQ(bmp.Pixel(0, 0), clWhite);  // the bar of the H
}

TEST_F(ConsoleFont, CharactersOutsideTheCodePageDrawAsQuestionMarks) {
  TBitmap a(30, 11), b(30, 11);
  a.Canvas().TextOut(0, 0, "\u20AC\xFF\xC3");  // euro sign, stray byte, cut sequence
  b.Canvas().TextOut(0, 0, "???");
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(a.Pixel(x, y), b.Pixel(x, y));
}

TEST(FontResource, MissingOrForeignFilesAddNothing) {
  QTemporaryDir dir;
  const std::string junk = dir.filePath("junk.fon").toStdString();
  std::ofstream(junk) << "MZ not really a font";
  EXPECT_EQ(AddFontResource(junk), 0);
  EXPECT_EQ(AddFontResource(dir.filePath("absent.fon").toStdString()), 0);
  EXPECT_FALSE(RemoveFontResource(junk));
  // Without the face, text neither draws nor measures.
  TBitmap bmp(5, 5);
  bmp.Canvas().Font.Name = "No Such Face";
  EXPECT_EQ(bmp.Canvas().TextWidth("abc"), 0);
}

std::string Latin1Run(int first, int last) {
  std::string utf8;
  for (int code = first; code <= last; ++code) {
    utf8 += static_cast<char>(0xC0 | (code >> 6));
    utf8 += static_cast<char>(0x80 | (code & 0x3F));
  }
  return utf8;
}

// Renders the console's sample texts and every character, for a person to
// look at (build folder, font-samples.png).
TEST_F(ConsoleFont, WritesASampleSheet) {
  const std::vector<std::string> samples = {"44.1kHz -86.0 127 0.7  CLIP  Hall 1  DIG.-COAX.",
                                            "32.0 kHz 48.0 kHz ROUTING  INT  EXT  \u00C1qui",
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz",
                                            "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
                                            Latin1Run(0xA0, 0xBF),
                                            Latin1Run(0xC0, 0xDF),
                                            Latin1Run(0xE0, 0xFF)};
  TBitmap sheet(330, 14 * static_cast<int>(samples.size()) + 4);
  TCanvas& canvas = sheet.Canvas();
  canvas.Brush.Color = RGB(57, 108, 113);
  canvas.FillRect(Rect(0, 0, sheet.Width(), sheet.Height()));
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.Font.Color = RGB(136, 254, 255);
  int y = 2;
  for (const std::string& text : samples) {
    canvas.TextOut(3, y, text);
    y += 14;
  }
  sheet.SaveToFile(std::string(FADERON_BUILD_DIR) + "/font-samples.png");
}

}  // namespace
}  // namespace gdi
