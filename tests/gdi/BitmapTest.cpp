// Pictures: raster operations, clipping, sizes and reading/writing files.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

#include "gdi/BmpBuilder.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiQt.h"

namespace gdi {
namespace {

// A new w × h picture painted wholly in c through its canvas brush, giving a known starting state.
TBitmap Filled(int w, int h, TColor c) {
  TBitmap bmp(w, h);
  bmp.Canvas().Brush.Color = c;
  bmp.Canvas().FillRect(Rect(0, 0, w, h));
  return bmp;
}

// Every pixel of bmp: expected(x, y) gives its colour.
void ExpectPixels(const TBitmap& bmp, const std::function<TColor(int, int)>& expected) {
  // ASSERT stops ExpectPixels at the first wrong pixel rather than reporting every one.
  for (int y = 0; y < bmp.Height(); ++y)
    for (int x = 0; x < bmp.Width(); ++x)
      ASSERT_EQ(bmp.Pixel(x, y), expected(x, y)) << "at (" << x << ", " << y << ")";
}

// Half-open: Right and Bottom lie outside the rectangle.
bool Inside(const TRect& r, int x, int y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

struct RopCase {
  TRop rop;
  TColor expected;
};

class RopTruthTable : public ::testing::TestWithParam<RopCase> {};

// Bits chosen so that every combination of a destination and a source bit
// occurs in each channel.
constexpr TColor kDst = RGB(0x0F, 0x33, 0x00);
constexpr TColor kSrc = RGB(0x55, 0x0F, 0xFF);

TEST_P(RopTruthTable, CombinesEveryBitAndKeepsThePictureOpaque) {
  TBitmap dst = Filled(3, 3, kDst);
  const TBitmap src = Filled(3, 3, kSrc);
  // The source is only read, so the const_cast merely gives access to its canvas.
  TCanvas srcCanvas = const_cast<TBitmap&>(src).Canvas();
  BitBlt(dst.Canvas(), 0, 0, 3, 3, srcCanvas, 0, 0, GetParam().rop);
  ExpectPixels(dst, [](int, int) { return GetParam().expected; });
  // The alpha must stay 255 even after NOTSRCCOPY and SRCINVERT, which flip all colour bits.
  EXPECT_EQ(qAlpha(ImageOf(dst).pixel(1, 1)), 255);
}

// In red, 0x0F & 0x55 = 0x05, 0x0F ^ 0x55 = 0x5A and ~0x55 = 0xAA (low byte); green and blue
// follow the same way.
INSTANTIATE_TEST_SUITE_P(Gdi, RopTruthTable,
                         ::testing::Values(RopCase{SRCCOPY, kSrc},
                                           RopCase{SRCAND, RGB(0x05, 0x03, 0x00)},
                                           RopCase{SRCINVERT, RGB(0x5A, 0x3C, 0xFF)},
                                           RopCase{NOTSRCCOPY, RGB(0xAA, 0xF0, 0x00)}));

TEST(GdiBitmap, MaskAndImagePairDrawsASpriteOverTheBackground) {
  constexpr TColor kBack = RGB(10, 20, 30);
  constexpr TColor kInk = RGB(200, 150, 100);
  TBitmap back = Filled(4, 1, kBack);
  TBitmap mask = Filled(4, 1, clWhite);
  TBitmap image = Filled(4, 1, clBlack);
  mask.SetPixel(1, 0, clBlack);
  image.SetPixel(1, 0, kInk);
  // AND with the mask keeps the background where the mask is white and clears the sprite pixel
  // where it is black.
  BitBlt(back.Canvas(), 0, 0, 4, 1, mask.Canvas(), 0, 0, SRCAND);
  // XOR with the image leaves the background under black (0) and writes the ink into the cleared
  // pixel.
  BitBlt(back.Canvas(), 0, 0, 4, 1, image.Canvas(), 0, 0, SRCINVERT);
  ExpectPixels(back, [](int x, int) { return x == 1 ? kInk : kBack; });
}

struct ClipCase {
  int x, y;    // destination of the 4 x 4 source in the 10 x 10 picture
  int sx, sy;  // source corner (may lie outside the source)
};

class BlockCopyClipping : public ::testing::TestWithParam<ClipCase> {};

TEST_P(BlockCopyClipping, TouchesOnlyPixelsInsideSourceAndDestination) {
  const ClipCase c = GetParam();
  TBitmap dst = Filled(10, 10, clWhite);
  TBitmap src = Filled(4, 4, clBlue);
  BitBlt(dst.Canvas(), c.x, c.y, 4, 4, src.Canvas(), c.sx, c.sy, SRCCOPY);
  // A destination pixel changes exactly when its source pixel exists.
  ExpectPixels(dst, [&](int x, int y) {
    // The source pixel of destination (x, y) is (x - c.x + c.sx, y - c.y + c.sy). For {3, 3, -2,
    // 0}, columns 3 and 4 map to source columns -2 and -1 and stay white, while columns 5 and 6
    // turn blue.
    const bool copied = Inside(Rect(c.x, c.y, c.x + 4, c.y + 4), x, y) &&
                        Inside(Rect(0, 0, 4, 4), x - c.x + c.sx, y - c.y + c.sy);
    return copied ? clBlue : clWhite;
  });
}

// The cases are copies hanging past each edge and corner, copies wholly outside ((10, 0) and (0,
// -4)), and source corners off each side of the source.
INSTANTIATE_TEST_SUITE_P(EdgesAndCorners, BlockCopyClipping,
                         ::testing::Values(ClipCase{-2, 3, 0, 0}, ClipCase{8, 3, 0, 0},
                                           ClipCase{3, -2, 0, 0}, ClipCase{3, 8, 0, 0},
                                           ClipCase{-2, -2, 0, 0}, ClipCase{8, -2, 0, 0},
                                           ClipCase{-2, 8, 0, 0}, ClipCase{8, 8, 0, 0},
                                           ClipCase{10, 0, 0, 0}, ClipCase{0, -4, 0, 0},
                                           ClipCase{3, 3, -2, 0}, ClipCase{3, 3, 0, 3},
                                           ClipCase{3, 3, 2, -3}, ClipCase{3, 3, 4, 0}));

TEST(GdiBitmap, CanvasWithOriginDrawsOnlyInsideItsClip) {
  TBitmap surface = Filled(10, 10, clWhite);
  TBitmap src = Filled(8, 8, clBlue);
  // A control at (2, 3), 4 x 2 pixels, on a window surface.
  TCanvas control(&surface, {2, 3}, Rect(2, 3, 6, 5));
  // The clip is reported in the canvas's own coordinates.
  EXPECT_EQ(control.ClipRect(), Rect(0, 0, 4, 2));
  TRect changed;
  // OnChanged reports the changed area in surface coordinates.
  control.OnChanged = [&](const TRect& r) { changed = r; };
  // The 8 × 8 copy at (-1, -1) covers the whole control and more; only its clip may change.
  BitBlt(control, -1, -1, 8, 8, src.Canvas(), 0, 0, SRCCOPY);
  ExpectPixels(surface,
               [](int x, int y) { return Inside(Rect(2, 3, 6, 5), x, y) ? clBlue : clWhite; });
  EXPECT_EQ(changed, Rect(2, 3, 6, 5));
  EXPECT_EQ(control.Pixel(0, 0), clBlue);
  // (4, 0) lies on the excluded right edge of the clip, so reading it gives CLR_INVALID.
  EXPECT_EQ(control.Pixel(4, 0), CLR_INVALID);
}

struct ShiftCase {
  int dx, dy;
  TRop rop;
};

class OverlappingCopy : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(OverlappingCopy, ReadsEverySourcePixelBeforeItIsOverwritten) {
  const auto [dx, dy, rop] = GetParam();
  TBitmap bmp(6, 6);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) bmp.SetPixel(x, y, RGB(x * 40, y * 40, x * y));
  TBitmap expected = bmp;
  TBitmap before = bmp;
  // `expected` takes its source from a separate bitmap, so its reads cannot see its own writes.
  BitBlt(expected.Canvas(), 1 + dx, 1 + dy, 4, 4, before.Canvas(), 1, 1, rop);
  // Source and destination are the same bitmap with regions overlapping by one pixel. The result
  // must match whichever direction the shift runs and whatever the operation, including ones that
  // read the destination.
  BitBlt(bmp.Canvas(), 1 + dx, 1 + dy, 4, 4, bmp.Canvas(), 1, 1, rop);
  ExpectPixels(bmp, [&](int x, int y) { return expected.Pixel(x, y); });
}

INSTANTIATE_TEST_SUITE_P(Gdi, OverlappingCopy,
                         ::testing::Values(ShiftCase{1, 0, SRCCOPY}, ShiftCase{-1, 0, SRCCOPY},
                                           ShiftCase{0, 1, SRCCOPY}, ShiftCase{0, -1, SRCCOPY},
                                           ShiftCase{1, 1, SRCCOPY}, ShiftCase{1, 0, SRCINVERT},
                                           ShiftCase{-1, 0, SRCAND}, ShiftCase{0, 1, NOTSRCCOPY},
                                           ShiftCase{-1, -1, SRCINVERT}));

TEST(GdiBitmap, SetSizeKeepsPixelsAndTheCanvasFollows) {
  TBitmap bmp = Filled(4, 3, clBlue);
  bmp.SetHeight(5);  // the skin grows by work rows
  ExpectPixels(bmp, [](int, int y) { return y < 3 ? clBlue : clBlack; });
  bmp.Canvas().Brush.Color = clWhite;
  // Drawing into the new row proves the canvas covers the grown height.
  bmp.Canvas().FillRect(Rect(0, 4, 4, 5));
  EXPECT_EQ(bmp.Pixel(3, 4), clWhite);
  // Shrinking keeps the top-left pixels, and the canvas clip shrinks with them.
  bmp.SetSize(2, 2);
  EXPECT_EQ(bmp.Canvas().ClipRect(), Rect(0, 0, 2, 2));
  EXPECT_EQ(bmp.Pixel(1, 1), clBlue);
  // One step outside each edge reads as CLR_INVALID from both the bitmap and its canvas.
  for (const TPoint p : {TPoint{-1, 0}, TPoint{0, -1}, TPoint{2, 0}, TPoint{0, 2}}) {
    EXPECT_EQ(bmp.Pixel(p.X, p.Y), CLR_INVALID);
    EXPECT_EQ(bmp.Canvas().Pixel(p.X, p.Y), CLR_INVALID);
  }
}

TEST(GdiBitmap, ResizeStartsAllBlackAndTheCanvasFollows) {
  TBitmap bmp = Filled(4, 3, clBlue);
  // Unlike SetSize, Resize drops the old pixels.
  bmp.Resize(6, 2);
  EXPECT_EQ(bmp.Canvas().ClipRect(), Rect(0, 0, 6, 2));
  ExpectPixels(bmp, [](int, int) { return clBlack; });
}

TEST(GdiBitmap, AbsurdSizesThrowAndKeepThePicture) {
  TBitmap bmp = Filled(2, 2, clBlue);
  for (const auto& [w, h] :
       {std::pair{100000, 10}, std::pair{10, 40000}, std::pair{20000, 20000}}) {
    // A refused size leaves both the dimensions and the pixels as they were.
    EXPECT_THROW(bmp.SetSize(w, h), EGdiError);
    EXPECT_EQ(bmp.Width(), 2);
    EXPECT_EQ(bmp.Pixel(1, 1), clBlue);
  }
  // A negative width does not throw; it yields an empty picture.
  bmp.SetSize(-1, 5);
  EXPECT_EQ(bmp.Width(), 0);
  EXPECT_EQ(bmp.Pixel(0, 0), CLR_INVALID);
}

TEST(GdiBitmap, MovedAndCopiedPicturesDrawIntoThemselves) {
  TBitmap a = Filled(2, 2, clBlue);
  TBitmap copy = a;
  copy.Canvas().Brush.Color = clWhite;
  copy.Canvas().FillRect(Rect(0, 0, 1, 1));
  // Drawing on the copy leaves the original untouched.
  EXPECT_EQ(a.Pixel(0, 0), clBlue);
  TBitmap moved = std::move(copy);
  moved.Canvas().FillRect(Rect(1, 1, 2, 2));
  EXPECT_EQ(moved.Pixel(0, 0), clWhite);
  EXPECT_EQ(moved.Pixel(1, 1), clWhite);
  // The moved picture's canvas points at the new object, not at the moved-from copy.
  EXPECT_EQ(moved.Canvas().Target(), &moved);
}

// ---------------------------------------------------------------- files

class BitmapFiles : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const {
    // Each test gets its own QTemporaryDir, removed together with the fixture.
    return dir_.filePath(name.c_str()).toStdString();
  }
  QTemporaryDir dir_;
};

class BitmapDepths : public BitmapFiles, public ::testing::WithParamInterface<testing::BmpKind> {};

TEST_P(BitmapDepths, LoadsThePattern) {
  const testing::BmpKind kind = GetParam();
  const std::string path = Path(std::string(kind.name) + ".bmp");
  testing::WriteFile(path, testing::BuildBmp(kind));
  TBitmap bmp;
  bmp.LoadFromFile(path);
  // ASSERT skips the pixel walk when the size is already wrong.
  ASSERT_EQ(bmp.Width(), testing::kPatternWidth);
  ASSERT_EQ(bmp.Height(), testing::kPatternHeight);
  ExpectPixels(bmp, [&](int x, int y) { return testing::PatternColor(kind, x, y); });
  EXPECT_EQ(bmp.Canvas().ClipRect(), Rect(0, 0, testing::kPatternWidth, testing::kPatternHeight));
}

// The skin is loaded with room for its work rows: growing into them keeps
// every pixel and, for bottom-up true-colour files (the skins), does not
// move the picture.
TEST_P(BitmapDepths, GrowsIntoReservedRowsKeepingThePattern) {
  const testing::BmpKind kind = GetParam();
  const std::string path = Path(std::string(kind.name) + ".bmp");
  testing::WriteFile(path, testing::BuildBmp(kind));
  TBitmap bmp;
  // Room for four more rows is asked for before the load.
  bmp.ReserveRows(4);
  bmp.LoadFromFile(path);
  // The pixel buffer's address before growing, used to tell whether it moved.
  const uchar* pixels = ImageOf(bmp).constBits();
  bmp.SetHeight(testing::kPatternHeight + 4);
  ExpectPixels(bmp, [&](int x, int y) {
    return y < testing::kPatternHeight ? testing::PatternColor(kind, x, y) : clBlack;
  });
  EXPECT_EQ(bmp.Canvas().ClipRect(),
            Rect(0, 0, testing::kPatternWidth, testing::kPatternHeight + 4));
  // Only bottom-up 24- and 32-bit files with a full info header must grow without moving.
  if ((kind.bits == 24 || kind.bits == 32) && !kind.topDown && !kind.coreHeader) {
    EXPECT_EQ(ImageOf(bmp).constBits(), pixels) << "moved";
  }
}

// Kind fields: name, bits per pixel, the BMP compression code (0 none, 1 RLE8, 2 RLE4, 3 bit
// fields), top-down, core header. The last argument names each case after its kind.
INSTANTIATE_TEST_SUITE_P(Gdi, BitmapDepths,
                         ::testing::Values(testing::BmpKind{"bits1", 1, 0, false, false},
                                           testing::BmpKind{"bits4", 4, 0, false, false},
                                           testing::BmpKind{"bits8", 8, 0, false, false},
                                           testing::BmpKind{"bits16", 16, 0, false, false},
                                           testing::BmpKind{"bits16_565", 16, 3, false, false},
                                           testing::BmpKind{"bits24", 24, 0, false, false},
                                           testing::BmpKind{"bits32", 32, 0, false, false},
                                           testing::BmpKind{"rle4", 4, 2, false, false},
                                           testing::BmpKind{"rle8", 8, 1, false, false},
                                           testing::BmpKind{"topdown24", 24, 0, true, false},
                                           testing::BmpKind{"topdown8", 8, 0, true, false},
                                           testing::BmpKind{"core8", 8, 0, false, true},
                                           testing::BmpKind{"core24", 24, 0, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A named edit to the bytes of a valid file built from `base`, a bottom-up 24-bit file unless
// stated.
struct Damage {
  const char* name;
  std::function<void(std::vector<std::uint8_t>&)> apply;
  testing::BmpKind base = {"base", 24, 0, false, false};
};

constexpr testing::BmpKind kRle8 = {"rle8", 8, 1, false, false};

// BMP fields are little-endian, so the low byte is written first.
void Set32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Set16(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  b[at] = v & 0xFF;
  b[at + 1] = (v >> 8) & 0xFF;
}

class MalformedBitmaps : public BitmapFiles, public ::testing::WithParamInterface<Damage> {};

TEST_P(MalformedBitmaps, FailWithAReasonAndLeaveThePictureAlone) {
  auto bytes = testing::BuildBmp(GetParam().base);
  GetParam().apply(bytes);
  const std::string path = Path("bad.bmp");
  testing::WriteFile(path, bytes);
  // A 2 × 2 blue picture, so any partial load shows in the pixel check.
  TBitmap bmp = Filled(2, 2, clBlue);
  try {
    bmp.LoadFromFile(path);
    FAIL() << "loaded a damaged file";
  } catch (const EGdiError& e) {
    EXPECT_NE(std::string(e.what()).find("bad.bmp"), std::string::npos) << e.what();
  }
  ExpectPixels(bmp, [](int, int) { return clBlue; });
}

// Offsets follow the BMP layout: 10 pixel-data offset, 14 header size, 18 width, 22 height, 26
// planes, 28 bits per pixel, 30 compression, 34 image size, 46 colours used.
INSTANTIATE_TEST_SUITE_P(
    Gdi, MalformedBitmaps,
    ::testing::Values(Damage{"empty", [](auto& b) { b.clear(); }},
                      Damage{"header_only", [](auto& b) { b.resize(20); }},
                      Damage{"pixels_cut_short", [](auto& b) { b.resize(b.size() - 4); }},
                      Damage{"not_bm", [](auto& b) { b[0] = 'P'; }},
                      Damage{"zero_width", [](auto& b) { Set32(b, 18, 0); }},
                      Damage{"zero_height", [](auto& b) { Set32(b, 22, 0); }},
                      Damage{"negative_width", [](auto& b) { Set32(b, 18, 0xFFFFFFF0u); }},
                      Damage{"absurd_width", [](auto& b) { Set32(b, 18, 0x7FFFFFFF); }},
                      Damage{"absurd_topdown_height", [](auto& b) { Set32(b, 22, 0x80000000u); }},
                      Damage{"absurd_area",
                             [](auto& b) { Set32(b, 18, 30000), Set32(b, 22, 30000); }},
                      Damage{"offset_past_end", [](auto& b) { Set32(b, 10, 0x10000); }},
                      Damage{"offset_inside_header", [](auto& b) { Set32(b, 10, 20); }},
                      Damage{"unknown_header_size", [](auto& b) { Set32(b, 14, 20); }},
                      Damage{"huge_header_size", [](auto& b) { Set32(b, 14, 0xFFFFFFF0u); }},
                      Damage{"two_planes", [](auto& b) { Set16(b, 26, 2); }},
                      Damage{"seven_bits", [](auto& b) { Set16(b, 28, 7); }},
                      Damage{"rle_on_24_bits", [](auto& b) { Set32(b, 30, 1); }},
                      Damage{"unknown_compression", [](auto& b) { Set32(b, 30, 4); }},
                      Damage{"long_palette", [](auto& b) { Set16(b, 28, 8), Set32(b, 46, 300); }},
                      Damage{"rle_size_missing", [](auto& b) { Set32(b, 34, 0); }, kRle8},
                      Damage{"rle_cut_short", [](auto& b) { b.resize(b.size() - 6); }, kRle8},
                      Damage{"rle_on_top_down_rows",
                             [](auto& b) { Set32(b, 22, static_cast<std::uint32_t>(-3)); }, kRle8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BitmapFiles, DirectoriesAndDevicesAreRefusedWithoutReading) {
  // A directory cannot be read as a file, and /dev/zero never ends, so both must fail with the
  // picture kept at 1 × 1.
  for (const std::string& path : {dir_.path().toStdString(), std::string("/dev/zero")}) {
    TBitmap bmp(1, 1);
    EXPECT_THROW(bmp.LoadFromFile(path), EGdiError) << path;
    EXPECT_EQ(bmp.Width(), 1);
  }
}

// Growing in place must not reach a copy that still shares the pixels, nor
// grow past the room that was made.
TEST_F(BitmapFiles, GrowingInPlaceLeavesCopiesAndGrowsBeyondTheRoomByCopying) {
  const testing::BmpKind kind{"bits24", 24, 0, false, false};
  testing::WriteFile(Path("skin.bmp"), testing::BuildBmp(kind));
  TBitmap bmp;
  bmp.ReserveRows(2);
  // Two rows are reserved, so the first growth below stays within the room.
  bmp.LoadFromFile(Path("skin.bmp"));
  // The copy is taken before growing, so it begins by sharing the loaded picture.
  const TBitmap copy = bmp;
  bmp.SetHeight(testing::kPatternHeight + 2);
  bmp.SetPixel(0, 0, RGB(9, 9, 9));
  // The copy keeps its height and its pixel after the original grows and is drawn on.
  EXPECT_EQ(copy.Height(), testing::kPatternHeight);
  EXPECT_EQ(copy.Pixel(0, 0), testing::PatternColor(kind, 0, 0));
  bmp.SetHeight(testing::kPatternHeight + 9);  // past the room
  // Growing past the room keeps the old pixels, the edited one included, and fills the new rows
  // with black.
  EXPECT_EQ(bmp.Pixel(0, 0), RGB(9, 9, 9));
  EXPECT_EQ(bmp.Pixel(4, testing::kPatternHeight + 8), clBlack);
  EXPECT_EQ(bmp.Pixel(4, 2), testing::PatternColor(kind, 4, 2));
}

TEST_F(BitmapFiles, MissingFileFailsWithItsName) {
  TBitmap bmp;
  try {
    bmp.LoadFromFile(Path("absent.bmp"));
    FAIL();
  } catch (const EGdiError& e) {
    EXPECT_NE(std::string(e.what()).find("absent.bmp"), std::string::npos);
  }
}

TEST_F(BitmapFiles, SavedPicturesReadBackPixelForPixel) {
  TBitmap bmp(3, 2);
  bmp.SetPixel(0, 0, RGB(1, 2, 3));
  bmp.SetPixel(2, 1, RGB(250, 128, 7));
  for (const char* name : {"out.png", "out.bmp"}) {
    bmp.SaveToFile(Path(name));
    // Qt reads the file back independently of the loader under test.
    QImage back(QString::fromStdString(Path(name)));
    ASSERT_FALSE(back.isNull()) << name;
    EXPECT_EQ(back.size(), QSize(3, 2));
    EXPECT_EQ(ColorOf(back.pixel(0, 0)), RGB(1, 2, 3)) << name;
    EXPECT_EQ(ColorOf(back.pixel(2, 1)), RGB(250, 128, 7)) << name;
  }
  TBitmap loaded;
  // The saved BMP must also load through the loader under test.
  loaded.LoadFromFile(Path("out.bmp"));
  EXPECT_EQ(loaded.Pixel(2, 1), RGB(250, 128, 7));
  // An unknown extension is refused.
  EXPECT_THROW(bmp.SaveToFile(Path("out.txt")), EGdiError);
  // So is a directory that does not exist.
  EXPECT_THROW(bmp.SaveToFile(Path("no/such/dir/out.png")), EGdiError);
}

}  // namespace
}  // namespace gdi
