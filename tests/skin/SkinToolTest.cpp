/*
 * Checks the shipped skin bitmaps and the skin tool from end to end. Built skins must have the
 * layout's size and pass CheckSkin. Painting with a palette must give the same pixels on every run
 * and put each probe colour in place. The checker must report a picture that is too small or has
 * one spoiled sprite pixel, and only note a taller picture. A template must pass the check, and
 * the built command-line program must exit with the expected status for each kind of call.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdlib>
#include <string>

#include "faderon-skin/SkinTemplate.h"
#include "platform/gdi/Gdi.h"
#include "skin/SkinCheck.h"
#include "skin/SkinGeometry.h"
#include "skingen/SkinArt.h"

namespace {

using skin::CheckSkin;
using skin::HasDefect;

// Bitmaps of different sizes compare unequal before any pixel is read.
bool SamePixels(const gdi::TBitmap& a, const gdi::TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) return false;
  for (int y = 0; y < a.Height(); ++y)
    for (int x = 0; x < a.Width(); ++x)
      if (a.Pixel(x, y) != b.Pixel(x, y)) return false;
  return true;
}

// Puts each finding on its own line, so a failing expectation prints the whole report.
std::string AllFindings(const std::vector<skin::Finding>& findings) {
  std::string text;
  for (const auto& f : findings) text += f.text + "\n";
  return text;
}

class ShippedSkin : public testing::TestWithParam<const char*> {};

TEST_P(ShippedSkin, BuiltFilePassesTheCheck) {
  gdi::TBitmap picture;
  // Each test parameter is a file name in the build's Skins folder.
  picture.LoadFromFile(std::string(FADERON_BUILD_DIR) + "/Skins/" + GetParam());
  EXPECT_EQ(picture.Width(), skin::kSkinWidth);
  EXPECT_EQ(picture.Height(), skin::kSkinHeight);
  const auto findings = CheckSkin(picture);
  EXPECT_FALSE(HasDefect(findings)) << AllFindings(findings);
}

INSTANTIATE_TEST_SUITE_P(Skins, ShippedSkin, testing::Values("Default.bmp", "Light.bmp"));

TEST(SkinArt, SameSkinOnEveryRunWithEveryProbeInPlace) {
  for (const auto* palette : {&skinart::DefaultPalette(), &skinart::LightPalette()}) {
    SCOPED_TRACE(palette->fileName);
    gdi::TBitmap first, second;
    // Painting twice into fresh bitmaps and comparing them catches output that changes from run to
    // run.
    skinart::PaintSkin(first, *palette, false);
    skinart::PaintSkin(second, *palette, false);
    EXPECT_TRUE(SamePixels(first, second));
    for (const auto& probe : skin::ColourProbes())
      EXPECT_EQ(first.Pixel(probe.pixel.X, probe.pixel.Y),
                skinart::ProbeColour(*palette, probe.target))
          << probe.what;
  }
}

TEST(SkinArt, TheTwoSkinsLookDifferent) {
  gdi::TBitmap dark, light;
  skinart::PaintSkin(dark, skinart::DefaultPalette(), false);
  skinart::PaintSkin(light, skinart::LightPalette(), false);
  int differing = 0, total = 0;
  // Samples every seventh pixel in both directions. More than nine tenths of the samples must
  // differ, using total * 9 / 10 rounded down.
  for (int y = 0; y < skin::kSkinHeight; y += 7)
    for (int x = 0; x < skin::kSkinWidth; x += 7, ++total)
      differing += dark.Pixel(x, y) != light.Pixel(x, y);
  EXPECT_GT(differing, total * 9 / 10);
}

TEST(SkinCheck, TooSmallPictureIsADefect) {
  const gdi::TBitmap picture(1200, 400);
  const auto findings = CheckSkin(picture);
  EXPECT_TRUE(HasDefect(findings));
  // The findings must mention both the picture's size and a colour probe.
  EXPECT_NE(AllFindings(findings).find("1200 x 400"), std::string::npos);
  EXPECT_NE(AllFindings(findings).find("colour probe"), std::string::npos);
}

TEST(SkinCheck, TallerPictureIsFineWithANote) {
  gdi::TBitmap picture;
  skinart::PaintSkin(picture, skinart::DefaultPalette(), false);
  // Rows added below the layout may only raise a note, and that note must be the first finding.
  picture.SetHeight(skin::kSkinHeight + 20);
  const auto findings = CheckSkin(picture);
  EXPECT_FALSE(HasDefect(findings)) << AllFindings(findings);
  ASSERT_FALSE(findings.empty());
  EXPECT_EQ(findings.front().severity, skin::Severity::Note);
}

// A single bad pixel in a sprite the kit composes with masks or a fill.
struct SpoiledPixel {
  const char* where;
  int x, y;
  gdi::TColor colour;
  // Text the checker must print for this pixel. Coordinates are written as block origin plus
  // offset: 1219 + 19 + 9 and 419 + 9 give (1247, 428) in the knob mask, and 167 + 143 + 23 + 11 =
  // 344 falls in the fader mask rows 333 to 356.
  const char* reported;
};

const SpoiledPixel kSpoiled[] = {
    {"knob mask", 1219 + 19 + 9, 419 + 9, gdi::RGB(128, 128, 128), "(1247, 428)"},
    {"fader knob mask", 1131 + 15, 167 + 143 + 23 + 11, gdi::RGB(1, 0, 0), "(1146, 344)"},
    {"pitch switch mask", 1131 + 51 + 12, 420, gdi::RGB(250, 250, 250), "(1194, 420)"},
    {"selector knob mask", 1223 + 4, 168 + 49 + 12 + 5, gdi::RGB(0, 0, 90), "(1227, 234)"},
    {"fader knob outside its mask", 1131, 167 + 143, gdi::RGB(40, 40, 40), "(1131, 310)"},
    {"curve colour in the active equalizer", 1130 + 60, 80 + 30, skinart::DefaultPalette().curve,
     "(1190, 110)"},
};

TEST(SkinCheck, SpoiledSpritePixelIsADefect) {
  for (const SpoiledPixel& s : kSpoiled) {
    SCOPED_TRACE(s.where);
    gdi::TBitmap picture;
    skinart::PaintSkin(picture, skinart::DefaultPalette(), false);
    // The unspoiled skin must pass first, so that any defect found afterwards comes from the one
    // changed pixel.
    ASSERT_FALSE(HasDefect(CheckSkin(picture)));
    picture.SetPixel(s.x, s.y, s.colour);
    const auto findings = CheckSkin(picture);
    EXPECT_TRUE(HasDefect(findings));
    EXPECT_NE(AllFindings(findings).find(s.reported), std::string::npos) << AllFindings(findings);
  }
}

TEST(SkinTemplate, SkinSizedAndTheSameEveryTime) {
  gdi::TBitmap first, second;
  skintool::PaintTemplate(first, false);
  skintool::PaintTemplate(second, false);
  EXPECT_EQ(first.Width(), skin::kSkinWidth);
  EXPECT_EQ(first.Height(), skin::kSkinHeight);
  EXPECT_TRUE(SamePixels(first, second));
  for (const auto& probe : skin::ColourProbes())
    EXPECT_EQ(first.Pixel(probe.pixel.X, probe.pixel.Y), gdi::RGB(255, 0, 255)) << probe.what;
  const auto findings = CheckSkin(first);
  EXPECT_FALSE(HasDefect(findings)) << "a template is a usable skin\n" << AllFindings(findings);
}

// The program's exit status for each kind of call.
struct ToolCall {
  std::string args;
  int status;
};

TEST(SkinTool, ExitStatus) {
  const std::string tool = std::string(FADERON_BUILD_DIR) + "/faderon-skin";
  const std::string skins = std::string(FADERON_BUILD_DIR) + "/Skins/";
  const std::string out = std::string(FADERON_BUILD_DIR) + "/test-runtime/skin-template.bmp";
  const std::string small = std::string(FADERON_BUILD_DIR) + "/test-runtime/skin-small.bmp";
  const std::string png = std::string(FADERON_BUILD_DIR) + "/test-runtime/skin-render.png";
  // A 100 by 100 picture is written first, so the check and render calls below get a file too
  // small to be a skin.
  gdi::TBitmap(100, 100).SaveToFile(small);
  // Order matters: the template call writes out before the next call checks it. Status 0 means
  // success, 1 a failed or unreadable skin, and 2 a malformed command line.
  const ToolCall calls[] = {
      {"check " + skins + "Default.bmp", 0},
      {"check " + skins + "no-such-skin.bmp", 1},
      {"check " + std::string(FADERON_SOURCE_DIR) + "/CMakeLists.txt", 1},
      {"template " + out, 0},
      {"check " + out, 0},
      {"check " + small, 1},
      {"render " + small + " " + png, 1},
      {"render " + skins + "Light.bmp " + png, 0},
      {"", 2},
      {"check", 2},
      {"check a.bmp b.bmp", 2},
      {"paint " + out, 2},
  };
  for (const ToolCall& call : calls) {
    // Output is discarded. A run ended by a signal fails the assertion instead of giving a status.
    const int raw = std::system((tool + " " + call.args + " >/dev/null 2>&1").c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << call.args;
    EXPECT_EQ(WEXITSTATUS(raw), call.status) << call.args;
  }
  // The file written by the template call must load with the skin's width.
  gdi::TBitmap written;
  written.LoadFromFile(out);
  EXPECT_EQ(written.Width(), skin::kSkinWidth);
}

}  // namespace
