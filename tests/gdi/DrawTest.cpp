// Lines, fills, flood fill and transparent drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace gdi {
namespace {

// Red ink on white paper, so any pixel that is not paper after a call was drawn.
constexpr TColor kInk = RGB(255, 0, 0);
constexpr TColor kPaper = clWhite;

// Fills the whole bitmap with the paper colour before each test, so untouched pixels read back as
// kPaper.
TBitmap Paper(int w, int h) {
  TBitmap bmp(w, h);
  bmp.Canvas().Brush.Color = kPaper;
  bmp.Canvas().FillRect(Rect(0, 0, w, h));
  return bmp;
}

using Points = std::set<std::pair<int, int>>;

// Collects every pixel equal to c into an ordered set, so comparisons do not depend on the order
// pixels were drawn.
Points Lit(const TBitmap& bmp, TColor c) {
  Points lit;
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x)
      if (bmp.Pixel(x, y) == c) lit.insert({x, y});
  return lit;
}

// Draws one pen line on fresh paper and also checks that LineTo leaves the pen at the end point b;
// the default size of 12 covers every coordinate in the LineCase table.
Points DrawLine(TPoint a, TPoint b, int size = 12) {
  TBitmap bmp = Paper(size, size);
  TCanvas& canvas = bmp.Canvas();
  canvas.Pen.Color = kInk;
  canvas.MoveTo(a.X, a.Y);
  canvas.LineTo(b.X, b.Y);
  EXPECT_EQ(canvas.PenPos(), b);
  return Lit(bmp, kInk);
}

// The expected set lists the pixels the line lights, which never includes the end point `to`.
struct LineCase {
  const char* name;
  TPoint from, to;
  Points expected;
};

class PenLine : public ::testing::TestWithParam<LineCase> {};

// Each case draws from `from` to `to` and compares the lit set exactly, so a missing pixel and an
// extra pixel both fail.
TEST_P(PenLine, SetsTheSamePixelsAsGdi) {
  const LineCase& c = GetParam();
  EXPECT_EQ(DrawLine(c.from, c.to), c.expected);
}

// Lines with exact halves show the tie rule: a line covers the same pixels in
// both directions, x-major lines taking the upper pixel, y-major the left one.
INSTANTIATE_TEST_SUITE_P(
    Gdi, PenLine,
    ::testing::Values(LineCase{"horizontal", {1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
                      LineCase{"horizontal_back", {5, 1}, {1, 1}, {{5, 1}, {4, 1}, {3, 1}, {2, 1}}},
                      LineCase{"vertical", {2, 0}, {2, 3}, {{2, 0}, {2, 1}, {2, 2}}},
                      LineCase{"vertical_up", {2, 3}, {2, 0}, {{2, 3}, {2, 2}, {2, 1}}},
                      LineCase{"diagonal", {0, 0}, {4, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
                      LineCase{
                          "diagonal_up_left", {6, 6}, {2, 2}, {{6, 6}, {5, 5}, {4, 4}, {3, 3}}},
                      LineCase{"antidiagonal", {0, 3}, {3, 0}, {{0, 3}, {1, 2}, {2, 1}}},
                      LineCase{"octant1", {0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
                      LineCase{"octant2", {0, 0}, {2, 4}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
                      LineCase{"octant3", {4, 0}, {2, 4}, {{4, 0}, {3, 1}, {3, 2}, {2, 3}}},
                      LineCase{"octant4", {4, 0}, {0, 2}, {{4, 0}, {3, 0}, {2, 1}, {1, 1}}},
                      LineCase{"octant5", {4, 2}, {0, 0}, {{4, 2}, {3, 1}, {2, 1}, {1, 0}}},
                      LineCase{"octant6", {2, 4}, {0, 0}, {{2, 4}, {1, 3}, {1, 2}, {0, 1}}},
                      LineCase{"octant7", {0, 4}, {2, 0}, {{0, 4}, {0, 3}, {1, 2}, {1, 1}}},
                      LineCase{"octant8", {0, 2}, {4, 0}, {{0, 2}, {1, 1}, {2, 1}, {3, 0}}},
                      LineCase{"shallow", {0, 0}, {3, 1}, {{0, 0}, {1, 0}, {2, 1}}},
                      LineCase{"one_step", {3, 3}, {4, 3}, {{3, 3}}},
                      LineCase{"no_length", {3, 3}, {3, 3}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Over every line between points of a small grid: the end pixel is left out,
// the line is unbroken, and both directions cover the same pixels.
TEST(PenLineProperties, HoldForEveryDirection) {
  // Draws all 7^4 = 2401 ordered point pairs, each in both directions, on a grid the size of the
  // bitmap.
  constexpr int kGrid = 7;
  for (int ax = 0; ax < kGrid; ++ax)
    for (int ay = 0; ay < kGrid; ++ay)
      for (int bx = 0; bx < kGrid; ++bx)
        for (int by = 0; by < kGrid; ++by) {
          const TPoint a{ax, ay};
          const TPoint b{bx, by};
          Points forward = DrawLine(a, b, kGrid);
          Points backward = DrawLine(b, a, kGrid);
          const auto where = ::testing::Message()
                             << "(" << ax << "," << ay << ")-(" << bx << "," << by << ")";
          // One pixel per step along the longer axis, with the end left out: (0,0) to (4,2) lights
          // max(4, 2) = 4 pixels, and a == b lights none.
          ASSERT_EQ(forward.size(),
                    static_cast<std::size_t>(std::max(std::abs(bx - ax), std::abs(by - ay))))
              << where;
          // Equal points give two empty sets, so the end-point checks below do not apply.
          if (a == b) continue;
          ASSERT_FALSE(forward.count({bx, by})) << where;
          // Adding each direction's left-out end pixel makes both sets the full segment, so they
          // must match if both directions choose the same pixels.
          forward.insert({bx, by});
          backward.insert({ax, ay});
          ASSERT_EQ(forward, backward) << where;
        }
}

// The control canvas has its origin at surface (3,3) and clips to columns and rows 3 to 5, so
// control y=1 lands on surface row 4 and the long line keeps only three pixels.
TEST(PenLineClipping, LineThroughAControlCanvasStaysInItsArea) {
  TBitmap surface = Paper(10, 10);
  TCanvas control(&surface, {3, 3}, Rect(3, 3, 6, 6));
  control.Pen.Color = kInk;
  control.MoveTo(-5, 1);
  control.LineTo(20, 1);
  EXPECT_EQ(Lit(surface, kInk), (Points{{3, 4}, {4, 4}, {5, 4}}));
}

// Rectangle(1,1,5,5) outlines a 4 by 4 box with the pen: 16 pixels minus the 2 by 2 brush interior
// leaves 12 in ink.
TEST(Fill, RectangleAndClearBrush) {
  TBitmap bmp = Paper(6, 5);
  TCanvas& canvas = bmp.Canvas();
  canvas.Pen.Color = kInk;
  canvas.Brush.Color = clBlue;
  canvas.Rectangle(1, 1, 5, 5);
  EXPECT_EQ(Lit(bmp, clBlue), (Points{{2, 2}, {3, 2}, {2, 3}, {3, 3}}));
  EXPECT_EQ(Lit(bmp, kInk).size(), 12u);
  EXPECT_EQ(bmp.Pixel(5, 1), kPaper);  // right and bottom are exclusive
  // With the clear brush style, FillRect paints nothing, so even the corner keeps the paper
  // colour.
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.FillRect(Rect(0, 0, 6, 5));
  EXPECT_EQ(bmp.Pixel(0, 0), kPaper);
}

// ---------------------------------------------------------------- flood fill

// Pictures drawn as text: 'B' border colour, 'o' other colour, '.' paper.
TBitmap Picture(const std::vector<std::string>& rows) {
  // The first row's length sets the width, so all rows must be that long.
  TBitmap bmp = Paper(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x)
      if (rows[y][x] != '.') bmp.SetPixel(x, y, rows[y][x] == 'B' ? kInk : clBlack);
  return bmp;
}

// Turns a bitmap back into text, mapping ink to 'B', black to 'o', the blue fill to '*' and
// anything else to '.'.
std::vector<std::string> Rows(const TBitmap& bmp) {
  std::vector<std::string> rows;
  for (int y = 0; y < bmp.Height(); ++y) {
    std::string row;
    for (int x = 0; x < bmp.Width(); ++x) {
      const TColor c = bmp.Pixel(x, y);
      row += c == kInk ? 'B' : c == clBlack ? 'o' : c == clBlue ? '*' : '.';
    }
    rows.push_back(row);
  }
  return rows;
}

// colour is the border colour for fsBorder and the colour to replace for fsSurface; the fill
// itself always uses the blue brush.
struct FloodCase {
  const char* name;
  std::vector<std::string> before;
  TPoint seed;
  TFillStyle style;
  TColor colour;
  std::vector<std::string> after;
};

class FloodFill : public ::testing::TestWithParam<FloodCase> {};

// The whole picture is compared, so the cases check both what is filled and that nothing outside
// the region changes.
TEST_P(FloodFill, FillsTheRegionAndNothingElse) {
  const FloodCase& c = GetParam();
  TBitmap bmp = Picture(c.before);
  bmp.Canvas().Brush.Color = clBlue;
  bmp.Canvas().FloodFill(c.seed.X, c.seed.Y, c.colour, c.style);
  EXPECT_EQ(Rows(bmp), c.after);
}

// The cases cover a border fill that paints over other colours, a diagonal gap that a fill through
// side neighbours cannot cross, a cup open at the bottom edge, and seeds that lie on the border or
// outside the picture.
INSTANTIATE_TEST_SUITE_P(
    Gdi, FloodFill,
    ::testing::Values(FloodCase{"inside_border_over_other_colours",
                                {".......", ".BBBBB.", ".B.o.B.", ".B...B.", ".BBBBB.", "......."},
                                {2, 2},
                                TFillStyle::fsBorder,
                                kInk,
                                {".......", ".BBBBB.", ".B***B.", ".B***B.", ".BBBBB.", "......."}},
                      FloodCase{"diagonal_gap_does_not_leak",
                                {"...B.", "..B..", ".B...", "B...."},
                                {0, 0},
                                TFillStyle::fsBorder,
                                kInk,
                                {"***B.", "**B..", "*B...", "B...."}},
                      FloodCase{"open_cup_runs_out_and_around",
                                {".....", ".B.B.", ".B.B.", ".BBB.", "....."},
                                {2, 1},
                                TFillStyle::fsBorder,
                                kInk,
                                {"*****", "*B*B*", "*B*B*", "*BBB*", "*****"}},
                      FloodCase{"corner_pocket_at_the_picture_edge",
                                {"..B..", "..B..", "BBB.."},
                                {0, 0},
                                TFillStyle::fsBorder,
                                kInk,
                                {"**B..", "**B..", "BBB.."}},
                      FloodCase{"seed_on_border_does_nothing",
                                {".B.", ".B."},
                                {1, 0},
                                TFillStyle::fsBorder,
                                kInk,
                                {".B.", ".B."}},
                      FloodCase{"seed_outside_does_nothing",
                                {"...", "..."},
                                {5, -1},
                                TFillStyle::fsBorder,
                                kInk,
                                {"...", "..."}},
                      FloodCase{"surface_fills_only_its_colour",
                                {"oo.o", "o.oo", "oooB"},
                                {0, 0},
                                TFillStyle::fsSurface,
                                clBlack,
                                {"**.*", "*.**", "***B"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A long winding corridor needs seeds pushed again and again in both directions.
TEST(FloodFillCases, SpiralIsFilledAllTheWayIn) {
  // The corridor runs from the left column inward, turning back and forth, so the fill must spread
  // both up and down repeatedly to reach the centre.
  TBitmap bmp =
      Picture({"BBBBBBB", "......B", ".BBBB.B", ".B..B.B", ".B.BB.B", ".B....B", ".BBBBBB"});
  bmp.Canvas().Brush.Color = clBlue;
  bmp.Canvas().FloodFill(0, 1, kInk, TFillStyle::fsBorder);
  EXPECT_EQ(Rows(bmp), (std::vector<std::string>{"BBBBBBB", "******B", "*BBBB*B", "*B**B*B",
                                                 "*B*BB*B", "*B****B", "*BBBBBB"}));
}

TEST(FloodFillCases, StaysInsideAControlCanvasClip) {
  TBitmap surface = Paper(8, 3);
  // Control (0,0) is surface (2,0); with no border anywhere, the fill reaches exactly the three
  // clipped columns 2 to 4.
  TCanvas control(&surface, {2, 0}, Rect(2, 0, 5, 3));
  control.Brush.Color = clBlue;
  control.FloodFill(0, 0, kInk, TFillStyle::fsBorder);
  EXPECT_EQ(Rows(surface), (std::vector<std::string>{"..***...", "..***...", "..***..."}));
}

// ---------------------------------------------------------------- transparent draw

TEST(TransparentDraw, KeyColourLeavesTheBackgroundAndEdgesClip) {
  // The sprite is 3 by 2: pixel (2,0) and the bottom-left two pixels are blue, the key colour, and
  // the rest are black or ink.
  TBitmap sprite = Picture({"oB.", "..o"});
  sprite.Canvas().Brush.Color = clBlue;
  sprite.Canvas().FillRect(Rect(2, 0, 3, 1));  // the key colour
  sprite.Canvas().FillRect(Rect(0, 1, 2, 2));
  // One placement lies fully inside and two hang off the top-left and bottom-right edges of the 4
  // by 3 background.
  for (const TPoint at : {TPoint{1, 1}, TPoint{-1, -1}, TPoint{3, 2}}) {
    TBitmap back = Paper(4, 3);
    back.Canvas().DrawTransparent(at.X, at.Y, sprite, clBlue);
    for (int y = 0; y < back.Height(); ++y)
      for (int x = 0; x < back.Width(); ++x) {
        // Reading outside the sprite gives CLR_INVALID, which the expectation treats like the key
        // colour: the paper stays.
        const TColor s = sprite.Pixel(x - at.X, y - at.Y);
        const TColor expected = (s == CLR_INVALID || s == clBlue) ? kPaper : s;
        ASSERT_EQ(back.Pixel(x, y), expected) << "sprite at " << at.X << "," << at.Y;
      }
  }
}

// NOTSRCCOPY inverts each source channel: (0x0F, 0, 0xF0) becomes (0xF0, 0xFF, 0x0F), and white
// paper becomes black.
TEST(TransparentDraw, DrawCopiesWithTheCopyMode) {
  TBitmap back = Paper(2, 1);
  TBitmap src = Paper(2, 1);
  src.SetPixel(0, 0, RGB(0x0F, 0, 0xF0));
  back.Canvas().CopyMode = NOTSRCCOPY;
  back.Canvas().Draw(0, 0, src);
  EXPECT_EQ(back.Pixel(0, 0), RGB(0xF0, 0xFF, 0x0F));
  EXPECT_EQ(back.Pixel(1, 0), clBlack);
}

// Coordinates anywhere in the int range: work stays bounded by the picture,
// nothing outside it is touched and no sum overflows.
TEST(ExtremeCoordinates, OnlyWhatFallsInsideIsDrawn) {
  // Lines between the int extremes still light exactly the clipped pixels: the diagonal gives
  // (0,0) to (4,4) and row 2 gives the four other columns, with (2,2) shared.
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  TBitmap bmp = Paper(5, 5);
  TCanvas& canvas = bmp.Canvas();
  canvas.Pen.Color = kInk;
  canvas.MoveTo(kMin, 2);
  canvas.LineTo(kMax, 2);
  canvas.MoveTo(kMin, kMin);
  canvas.LineTo(kMax, kMax);
  EXPECT_EQ(Lit(bmp, kInk),
            (Points{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {0, 2}, {1, 2}, {3, 2}, {4, 2}}));

  TBitmap surface = Paper(5, 5);
  // The control's area is surface columns and rows 1 to 3, nine pixels, which the unbounded
  // FillRect turns blue.
  TCanvas control(&surface, {1, 1}, Rect(1, 1, 4, 4));
  control.Brush.Color = clBlue;
  control.FillRect(Rect(kMin, kMin, kMax, kMax));
  TBitmap sprite = Paper(3, 3);
  // Each point is off the picture; kMax - 1 with the origin of 1 reaches exactly kMax, and the
  // calls include BitBlt sizes of kMax.
  for (const TPoint p : {TPoint{kMax, kMax}, TPoint{kMin, kMin}, TPoint{kMax - 1, 0}}) {
    control.SetPixel(p.X, p.Y, kInk);
    // An out-of-range read gives CLR_INVALID, so the SetPixel above must have done nothing.
    EXPECT_EQ(control.Pixel(p.X, p.Y), CLR_INVALID);
    control.FloodFill(p.X, p.Y, kInk, TFillStyle::fsBorder);
    control.DrawTransparent(p.X, p.Y, sprite, clBlue);
    BitBlt(control, p.X, p.Y, kMax, kMax, sprite.Canvas(), 0, 0, SRCCOPY);
    BitBlt(control, 0, 0, kMax, kMax, sprite.Canvas(), p.X, p.Y, SRCCOPY);
  }
  // Nine blue pixels plus sixteen paper pixels make all 25, so no call in the loop changed any
  // pixel.
  EXPECT_EQ(Lit(surface, clBlue).size(), 9u);
  EXPECT_EQ(Lit(surface, kPaper).size(), 16u);
}

}  // namespace
}  // namespace gdi
