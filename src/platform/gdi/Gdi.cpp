/*
 * Implements bitmaps as 32-bit RGB QImages, together with the canvas that draws on them. Each
 * TCanvas holds a target bitmap, an origin added to every coordinate and a clip rectangle in
 * target coordinates. Drawing calls translate with saturation, clip, write pixels directly and
 * report the touched rectangle through OnChanged. Loading checks the BMP header first and then
 * lets Qt decode, optionally into a buffer with spare rows below, so that a later SetSize can grow
 * the picture without copying. The copy and move members of TBitmap keep each canvas's target
 * pointing at its own bitmap.
 */
#include "platform/gdi/Gdi.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "platform/gdi/BmpHeader.h"
#include "platform/gdi/GdiFont.h"
#include "platform/gdi/GdiQt.h"

namespace gdi {

// The owned state behind a TBitmap. Its canvas points back at the bitmap, so copies and moves must
// reset that pointer.
struct TBitmap::Impl {
  QImage image;
  TCanvas canvas;
  // Pixels loaded with room below them (ReserveRows), and how many rows fit.
  std::shared_ptr<uchar[]> room;
  int roomRows = 0;
  int reserveRows = 0;  // room the next load makes
};

namespace {

constexpr QRgb kOpaque = 0xFF000000u;
// Files larger than this are not pictures a console would use.
constexpr qint64 kMaxBitmapFileSize = qint64{1} << 28;

// Coordinates from callers may lie anywhere in the int range; sums saturate.
int Saturate(long long v) {
  // Example: INT_MAX + 10 from Offset becomes INT_MAX rather than wrapping to a negative value.
  return static_cast<int>(
      std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

TRect Offset(const TRect& r, long long dx, long long dy) {
  return {Saturate(r.Left + dx), Saturate(r.Top + dy), Saturate(r.Right + dx),
          Saturate(r.Bottom + dy)};
}

TRect Bounds(const QImage& image) {
  return {0, 0, image.width(), image.height()};
}

// A picture whose pixels are not set yet: the caller sets every one.
QImage UnsetImage(int width, int height) {
  // A non-positive size gives an empty picture rather than an error; exceeding the limits or
  // failing to allocate throws EGdiError.
  if (width <= 0 || height <= 0) return {};
  const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
  if (width > kMaxBitmapSide || height > kMaxBitmapSide ||
      static_cast<std::int64_t>(width) * height > kMaxBitmapPixels)
    throw EGdiError("A picture of " + size + " is too large.");
  QImage image(width, height, QImage::Format_RGB32);
  if (image.isNull()) throw EGdiError("There is not enough memory for a picture of " + size + ".");
  return image;
}

// A picture over the first `height` rows of `pixels`; the pixels live as long
// as some picture shows them.
QImage ImageOver(const std::shared_ptr<uchar[]>& pixels, int width, int height) {
  // The QImage does not own the buffer. A heap copy of the shared pointer rides along as cleanup
  // data, and the cleanup function deletes it when the last copy of the picture goes, which keeps
  // the pixels alive until then.
  auto* keep = new std::shared_ptr<uchar[]>(pixels);
  QImage image(
      pixels.get(), width, height, static_cast<qsizetype>(width) * sizeof(QRgb),
      QImage::Format_RGB32, [](void* p) { delete static_cast<std::shared_ptr<uchar[]>*>(p); },
      keep);
  if (image.isNull()) delete keep;  // a picture that was never made cleans up nothing
  return image;
}

bool FitsLimits(long long width, long long height) {
  return width > 0 && height > 0 && width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
         width * height <= kMaxBitmapPixels;
}

// Decodes with Qt's own BMP reader, the format named rather than guessed. A
// true-colour picture goes straight into new pixels with `spare` rows of
// room below it (`room`, else left empty).
QImage DecodeBmp(QIODevice& file, int spare, std::shared_ptr<uchar[]>& room) {
  QImageReader reader(&file, "bmp");
  reader.setAutoDetectImageFormat(false);
  const QSize size = reader.size();  // a top-down file tells a negative height
  QImage image;
  // Preallocation needs spare rows, a bottom-up file whose native format is already RGB32, and an
  // enlarged size within the limits; otherwise Qt allocates as usual.
  if (spare > 0 && size.height() > 0 && reader.imageFormat() == QImage::Format_RGB32 &&
      FitsLimits(size.width(), static_cast<long long>(size.height()) + spare)) {
    const auto bytesPerRow = static_cast<std::size_t>(size.width()) * sizeof(QRgb);
    // If the allocation fails, room stays null and decoding falls back to Qt's own buffer.
    room.reset(new (std::nothrow)
                   uchar[bytesPerRow * static_cast<std::size_t>(size.height() + spare)]);
    if (room) image = ImageOver(room, size.width(), size.height());
  }
  // QImageReader::read reuses the given image when its size and format match what is read, so the
  // pixels land in room. LoadFromFile finds out whether that happened by comparing the bits
  // pointer.
  if (!reader.read(&image)) return {};
  return image;
}

void FillBlack(QImage& image, const TRect& area) {
  for (int y = area.Top; y < area.Bottom; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill(row + area.Left, row + area.Right, kOpaque);
  }
}

// Copies w pixels of s over d except those equal to key: four at a time as
// masks (no branch per pixel), the rest one by one.
void KeyedRow(QRgb* d, const QRgb* s, int w, QRgb key) {
  using Pixels4 = QRgb __attribute__((vector_size(16)));
  // Example: w = 6 takes one vector step for pixels 0 to 3 and the scalar loop for pixels 4 and 5.
  int i = 0;
  for (; i + 4 <= w; i += 4) {
    Pixels4 back;
    Pixels4 sprite;
    std::memcpy(&back, d + i, sizeof back);
    std::memcpy(&sprite, s + i, sizeof sprite);
    // Lanes equal to the key become all ones and the others zero, so the mask selects the
    // background there and the sprite everywhere else.
    const auto keep = reinterpret_cast<Pixels4>(sprite == key);  // all ones on the key colour
    back = (back & keep) | (sprite & ~keep);
    std::memcpy(d + i, &back, sizeof back);
  }
  for (; i < w; ++i)
    if (s[i] != key) d[i] = s[i];
}

// A block of rows: w pixels each, strides in pixels (negative walks upward).
struct Rows {
  QRgb* d;
  const QRgb* s;
  qsizetype dStride;
  qsizetype sStride;
  int w;
  int h;
};

template <typename Op>
void CombineRows(const Rows& r, Op op) {
  for (int y = 0; y < r.h; ++y) {
    QRgb* d = r.d + y * r.dStride;
    const QRgb* s = r.s + y * r.sStride;
    for (int i = 0; i < r.w; ++i) d[i] = op(d[i], s[i]);
  }
}

void CombineRows(const Rows& r, TRop rop) {
  switch (rop) {
    case SRCCOPY:
      // memmove rather than memcpy, because a row may overlap itself when a picture is shifted
      // sideways onto itself.
      for (int y = 0; y < r.h; ++y)
        std::memmove(r.d + y * r.dStride, r.s + y * r.sStride,
                     static_cast<std::size_t>(r.w) * sizeof(QRgb));
      break;
    case SRCAND:
      CombineRows(r, [](QRgb d, QRgb s) { return d & s; });
      break;
    case SRCINVERT:
      // Alpha is forced back to opaque, since the xor of two opaque pixels clears it.
      CombineRows(r, [](QRgb d, QRgb s) { return (d ^ s) | kOpaque; });
      break;
    case NOTSRCCOPY:
      CombineRows(r, [](QRgb, QRgb s) { return ~s | kOpaque; });
      break;
  }
}

// Combines the pixels of src at (sx, sy) into dstRect of dst; both rectangles
// lie inside their pictures.
void Blit(QImage& dst, const TRect& dstRect, const QImage& src, int sx, int sy, TRop rop) {
  const int w = dstRect.Width();
  const int h = dstRect.Height();
  QRgb* dBits = reinterpret_cast<QRgb*>(dst.bits());  // first: detaching may move the pixels
  const qsizetype dStride = dst.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  const bool same = &dst == &src;
  // When src is another QImage sharing data with dst, bits() above has already detached dst, so
  // src still reads the original pixels. When src is the very same object, its pointer is dst's.
  const QRgb* sBits = same ? dBits : reinterpret_cast<const QRgb*>(src.constBits());
  const qsizetype sStride = src.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  Rows rows{dBits + dstRect.Top * dStride + dstRect.Left,
            sBits + sy * sStride + sx,
            dStride,
            sStride,
            w,
            h};
  const bool overlap = same && !IntersectRect(dstRect, {sx, sy, sx + w, sy + h}).IsEmpty();
  if (overlap && rop != SRCCOPY) {
    // Pixel-wise operations read the source from a copy taken beforehand.
    std::vector<QRgb> copy(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      std::memcpy(copy.data() + static_cast<std::size_t>(y) * w, rows.s + y * sStride,
                  static_cast<std::size_t>(w) * sizeof(QRgb));
    rows.s = copy.data();
    rows.sStride = w;
    CombineRows(rows, rop);
    return;
  }
  // Moving up or sideways works top-down: each row is read before any later row overwrites it, and
  // memmove handles a row that overlaps itself.
  if (overlap && sy < dstRect.Top) {
    // Moving down within one picture: the lowest row goes first.
    rows.d += (h - 1) * dStride;
    rows.s += (h - 1) * sStride;
    rows.dStride = -dStride;
    rows.sStride = -sStride;
  }
  CombineRows(rows, rop);
}

}  // namespace

TRect IntersectRect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
          std::min(a.Bottom, b.Bottom)};
  // Disjoint or merely touching rectangles give a default-constructed TRect rather than one with
  // inverted edges.
  return r.IsEmpty() ? TRect{} : r;
}

QImage& ImageOf(TBitmap& bitmap) {
  return bitmap.impl().image;
}
const QImage& ImageOf(const TBitmap& bitmap) {
  return bitmap.impl().image;
}

QImage IconImage(const TBitmap& picture) {
  // Only exactly opaque black becomes fully transparent; every other pixel keeps full alpha.
  QImage image = ImageOf(picture).convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      if (row[x] == kOpaque) row[x] = 0;
  }
  return image;
}

// ---------------------------------------------------------------- TCanvas

TCanvas::TCanvas(TBitmap* target, TPoint origin, TRect clip)
    : target_(target), origin_(origin), clip_(clip) {}

TRect TCanvas::TargetClip() const {
  // Without a target nothing can be drawn, and the empty clip makes every drawing call return
  // early.
  if (!target_) return {};
  return IntersectRect(clip_, Bounds(ImageOf(*target_)));
}

TPoint TCanvas::ToTarget(int x, int y) const {
  return {Saturate(static_cast<long long>(x) + origin_.X),
          Saturate(static_cast<long long>(y) + origin_.Y)};
}

bool TCanvas::InClip(TPoint p) const {
  const TRect clip = TargetClip();
  return p.X >= clip.Left && p.X < clip.Right && p.Y >= clip.Top && p.Y < clip.Bottom;
}

TRect TCanvas::ClipRect() const {
  // The clip is stored in target coordinates and returned in the caller's canvas coordinates.
  return Offset(clip_, -origin_.X, -origin_.Y);
}

void TCanvas::Changed(const TRect& targetRect) {
  // Empty rectangles, such as those from a fully clipped call, are not reported.
  if (OnChanged && !targetRect.IsEmpty()) OnChanged(targetRect);
}

TColor TCanvas::Pixel(int x, int y) const {
  const TPoint at = ToTarget(x, y);
  // Reads go through the clip just as writes do, so a point outside the clip gives CLR_INVALID
  // even when it lies inside the bitmap.
  return InClip(at) ? target_->Pixel(at.X, at.Y) : CLR_INVALID;
}

void TCanvas::SetPixel(int x, int y, TColor c) {
  const TPoint at = ToTarget(x, y);
  if (!InClip(at)) return;
  target_->SetPixel(at.X, at.Y, c);
  Changed(Rect(at.X, at.Y, at.X + 1, at.Y + 1));
}

void TCanvas::MoveTo(int x, int y) {
  pen_pos_ = {x, y};
}

namespace {

// The offset along the minor axis at step i of a line with the given major
// and minor lengths: the nearest pixel, and on an exact half the one with the
// smaller coordinate (so a line covers the same pixels in either direction).
long long MinorOffset(long long i, long long major, long long minor) {
  // Ends may lie anywhere in the int range, so the product needs 128 bits.
  const __int128 num = static_cast<__int128>(i) * std::llabs(minor);
  // Example: major 4, minor 2 and i 1 give num 2, off 0 and twice 4. That is an exact half, so the
  // offset stays 0. With minor -2 it rounds up to 1 and becomes -1, again the smaller coordinate.
  auto off = static_cast<long long>(num / major);
  const auto twice = static_cast<long long>(2 * (num % major));
  if (twice > major || (twice == major && minor < 0)) ++off;
  return minor < 0 ? -off : off;
}

}  // namespace

void TCanvas::LineTo(int x, int y) {
  const TPoint from = pen_pos_;
  // The pen moves even when nothing is drawn.
  pen_pos_ = {x, y};
  const TRect clip = TargetClip();
  const long long dx = static_cast<long long>(x) - from.X;
  const long long dy = static_cast<long long>(y) - from.Y;
  // Pixels are drawn for i from 0 to steps - 1, so the end point itself is left out, and a
  // zero-length line draws nothing.
  const long long steps = std::max(std::llabs(dx), std::llabs(dy));
  if (clip.IsEmpty() || steps == 0) return;
  // Walk the major axis only across the clip, so far-off ends cost nothing.
  const bool xMajor = std::llabs(dx) > std::llabs(dy);
  const long long major0 =
      static_cast<long long>(xMajor ? from.X : from.Y) + (xMajor ? origin_.X : origin_.Y);
  const long long minor0 =
      static_cast<long long>(xMajor ? from.Y : from.X) + (xMajor ? origin_.Y : origin_.X);
  const long long majorDelta = xMajor ? dx : dy;
  const long long minorDelta = xMajor ? dy : dx;
  const long long lo = xMajor ? clip.Left : clip.Top;
  const long long hi = (xMajor ? clip.Right : clip.Bottom) - 1;
  // Example: major0 -100, a clip from 0 to 639 and 1000 steps rightward give first 100 and last
  // min(999, 739) = 739. When first passes last, the loop is skipped and the empty change is not
  // reported.
  const long long first = std::max(0LL, majorDelta > 0 ? lo - major0 : major0 - hi);
  const long long last = std::min(steps - 1, majorDelta > 0 ? hi - major0 : major0 - lo);
  QImage& image = ImageOf(*target_);
  const QRgb pixel = PixelOf(Pen.Color);
  TRect changed{};
  for (long long i = first; i <= last; ++i) {
    const long long major = major0 + (majorDelta > 0 ? i : -i);
    const long long minor = minor0 + MinorOffset(i, steps, minorDelta);
    // The minor coordinate can still fall outside the clip; such steps are skipped, and the walk
    // goes on.
    if (minor < (xMajor ? clip.Top : clip.Left) || minor >= (xMajor ? clip.Bottom : clip.Right))
      continue;
    const int px = static_cast<int>(xMajor ? major : minor);
    const int py = static_cast<int>(xMajor ? minor : major);
    reinterpret_cast<QRgb*>(image.scanLine(py))[px] = pixel;
    changed = changed.IsEmpty()
                  ? Rect(px, py, px + 1, py + 1)
                  : TRect{std::min(changed.Left, px), std::min(changed.Top, py),
                          std::max(changed.Right, px + 1), std::max(changed.Bottom, py + 1)};
  }
  Changed(changed);
}

void TCanvas::FillRect(const TRect& r) {
  // A clear brush draws nothing. r is in canvas coordinates and is moved by the origin before
  // clipping.
  if (Brush.Style == TBrushStyle::bsClear) return;
  const TRect area = IntersectRect(Offset(r, origin_.X, origin_.Y), TargetClip());
  if (area.IsEmpty()) return;
  QImage& image = ImageOf(*target_);
  const QRgb pixel = PixelOf(Brush.Color);
  for (int y = area.Top; y < area.Bottom; ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill(row + area.Left, row + area.Right, pixel);
  }
  Changed(area);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  // Corners may come in either order. The right and bottom edges are exclusive, so (0,0,2,2) is a
  // 2 by 2 square made only of border.
  const TRect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
  if (r.IsEmpty()) return;
  FillRect({r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1});
  const TBrush brush = Brush;
  // The border is drawn with FillRect in the pen colour by swapping in a solid brush, which is
  // restored afterwards. The border is drawn even when the brush is clear.
  Brush = {Pen.Color, TBrushStyle::bsSolid};
  for (const TRect& edge :
       {TRect{r.Left, r.Top, r.Right, r.Top + 1}, TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom},
        TRect{r.Left, r.Top, r.Left + 1, r.Bottom}, TRect{r.Right - 1, r.Top, r.Right, r.Bottom}})
    FillRect(edge);
  Brush = brush;
}

void TCanvas::FloodFill(int x, int y, TColor c, TFillStyle style) {
  const TRect clip = TargetClip();
  const TPoint seed = ToTarget(x, y);
  const int sx = seed.X;
  const int sy = seed.Y;
  if (Brush.Style == TBrushStyle::bsClear || !InClip(seed)) return;
  QImage& image = ImageOf(*target_);
  const QRgb key = PixelOf(c);
  const QRgb fill = PixelOf(Brush.Color);
  QRgb* const bits = reinterpret_cast<QRgb*>(image.bits());
  const qsizetype stride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  auto at = [&](int px, int py) -> QRgb& { return bits[py * stride + px]; };
  const bool toBorder = style == TFillStyle::fsBorder;
  // fsBorder fills everything up to pixels of colour c; otherwise it fills only the connected
  // pixels that are exactly c.
  auto inside = [&](int px, int py) { return toBorder ? at(px, py) != key : at(px, py) == key; };
  if (!inside(sx, sy)) return;
  const int w = clip.Width();
  // The seen marks, one per clip pixel, stop the fill from revisiting a pixel. This matters when
  // the fill colour equals the key, because painting a pixel would not change whether it counts as
  // inside.
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(w) * clip.Height(), 0);
  auto mark = [&](int px, int py) -> std::uint8_t& {
    return seen[static_cast<std::size_t>(py - clip.Top) * w + (px - clip.Left)];
  };
  // Span fill: each stacked seed is widened to its whole run, and the rows
  // above and below get one seed per run of fillable pixels.
  std::vector<TPoint> seeds{{sx, sy}};
  TRect changed{sx, sy, sx + 1, sy + 1};
  while (!seeds.empty()) {
    const TPoint p = seeds.back();
    seeds.pop_back();
    // A seed may already lie in a span that was filled after it was stacked.
    if (mark(p.X, p.Y)) continue;
    int left = p.X;
    int right = p.X;
    while (left > clip.Left && !mark(left - 1, p.Y) && inside(left - 1, p.Y)) --left;
    while (right + 1 < clip.Right && !mark(right + 1, p.Y) && inside(right + 1, p.Y)) ++right;
    for (int px = left; px <= right; ++px) {
      mark(px, p.Y) = 1;
      at(px, p.Y) = fill;
    }
    changed = {std::min(changed.Left, left), std::min(changed.Top, p.Y),
               std::max(changed.Right, right + 1), std::max(changed.Bottom, p.Y + 1)};
    // Only columns left to right are scanned in the neighbouring rows; runs that reach beyond them
    // are widened when their seed is popped.
    for (const int ny : {p.Y - 1, p.Y + 1}) {
      if (ny < clip.Top || ny >= clip.Bottom) continue;
      bool inRun = false;
      for (int px = left; px <= right; ++px) {
        const bool open = !mark(px, ny) && inside(px, ny);
        if (open && !inRun) seeds.push_back({px, ny});
        inRun = open;
      }
    }
  }
  Changed(changed);
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
  const font::Face* face = font::FindFace(Font.Name);
  if (!target_ || !face) return;
  // Each Latin-1 byte indexes the face's glyph table directly.
  const std::string codes = font::ToLatin1(text);
  const long long width = TextWidth(text);
  // A solid brush first paints the background cell, TextWidth wide and one cell high.
  if (Brush.Style == TBrushStyle::bsSolid)
    FillRect(
        Rect(x, y, Saturate(x + width), Saturate(static_cast<long long>(y) + face->cellHeight)));
  const TRect clip = TargetClip();
  QImage& image = ImageOf(*target_);
  const QRgb pixel = PixelOf(Font.Color);
  const long long left = static_cast<long long>(x) + origin_.X;
  // top is the baseline, y plus the ascent; each glyph row is placed relative to it by the glyph's
  // own top.
  const long long top = static_cast<long long>(y) + origin_.Y + face->ascent;
  long long penX = left;
  for (const char ch : codes) {
    const font::Glyph& g = face->glyphs[static_cast<unsigned char>(ch)];
    for (int row = 0; row < g.height; ++row) {
      const long long py = top - g.top + row;
      if (py < clip.Top || py >= clip.Bottom) continue;
      QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(py)));
      for (int col = 0; col < g.width; ++col) {
        const long long px = penX + g.left + col;
        if (px >= clip.Left && px < clip.Right &&
            g.ink[static_cast<std::size_t>(row) * g.width + col])
          line[px] = pixel;
      }
    }
    penX += g.advance;
  }
  // The reported change is the whole text cell, clipped, not just the inked pixels. The pen
  // position is not advanced.
  Changed(IntersectRect(clip, Rect(Saturate(left), Saturate(top - face->ascent), Saturate(penX),
                                   Saturate(top - face->ascent + face->cellHeight))));
}

// The width is the sum of the glyph advances, and 0 when the font name finds no face.
int TCanvas::TextWidth(const std::string& text) const {
  const font::Face* face = font::FindFace(Font.Name);
  if (!face) return 0;
  int width = 0;
  for (const char ch : font::ToLatin1(text))
    width += face->glyphs[static_cast<unsigned char>(ch)].advance;
  return width;
}

// Gives the cell height without looking at the text.
int TCanvas::TextHeight(const std::string&) const {
  const font::Face* face = font::FindFace(Font.Name);
  return face ? face->cellHeight : 0;
}

void TCanvas::CopyFrom(const TBitmap& src, const TRect& srcRect, int x, int y, TRop rop) {
  if (!target_) return;
  // A temporary canvas over the whole source, with no origin, lets BitBlt do the clipping; BitBlt
  // only reads through it.
  TCanvas source(const_cast<TBitmap*>(&src), {}, Bounds(ImageOf(src)));
  BitBlt(*this, x, y, srcRect.Width(), srcRect.Height(), source, srcRect.Left, srcRect.Top, rop);
}

void TCanvas::Draw(int x, int y, const TBitmap& src) {
  CopyFrom(src, Bounds(ImageOf(src)), x, y, CopyMode);
}

void TCanvas::DrawTransparent(int x, int y, const TBitmap& src, TColor key) {
  const QImage& from = ImageOf(src);
  const TRect area = IntersectRect(Offset(Bounds(from), static_cast<long long>(x) + origin_.X,
                                          static_cast<long long>(y) + origin_.Y),
                                   TargetClip());
  if (area.IsEmpty()) return;
  QImage& image = ImageOf(*target_);
  const QImage source = from;  // a shared copy keeps the pixels if src is the target
  const QRgb keyPixel = PixelOf(key);
  // Row pointers once per picture.
  QRgb* const dBits = reinterpret_cast<QRgb*>(image.bits());
  const auto* const sBits = reinterpret_cast<const QRgb*>(source.constBits());
  const qsizetype dStride = image.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  const qsizetype sStride = source.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb));
  const int w = area.Width();
  for (int ty = area.Top; ty < area.Bottom; ++ty) {
    QRgb* d = dBits + ty * dStride + area.Left;
    // Target row ty maps back to source row ty - y - origin.Y. Because area lies inside the
    // source's shifted bounds, the index stays in range.
    const QRgb* s = sBits + (ty - y - origin_.Y) * sStride + (area.Left - x - origin_.X);
    KeyedRow(d, s, w, keyPixel);
  }
  Changed(area);
}

void TCanvas::CopyRect(const TRect& dstRect, const TCanvas& src, const TRect& srcRect) {
  // Width and height take the smaller of the two rectangles, so the copy is never stretched; a
  // non-positive extent makes BitBlt return.
  auto extent = [](int from, int to) { return Saturate(static_cast<long long>(to) - from); };
  const int w = std::min(extent(dstRect.Left, dstRect.Right), extent(srcRect.Left, srcRect.Right));
  const int h = std::min(extent(dstRect.Top, dstRect.Bottom), extent(srcRect.Top, srcRect.Bottom));
  BitBlt(*this, dstRect.Left, dstRect.Top, w, h, src, srcRect.Left, srcRect.Top, CopyMode);
}

void BitBlt(TCanvas& dst, int x, int y, int w, int h, const TCanvas& src, int sx, int sy,
            TRop rop) {
  if (!dst.target_ || !src.target_ || w <= 0 || h <= 0) return;
  const TRect dstRect = Offset(
      Rect(x, y, Saturate(static_cast<long long>(x) + w), Saturate(static_cast<long long>(y) + h)),
      dst.origin_.X, dst.origin_.Y);
  // The shift maps a source target coordinate to a destination target coordinate. Example: x 10,
  // destination origin 5, sx 0 and source origin 0 give a shift of 15, so area.Left 15 reads
  // source column 0.
  const long long shiftX = static_cast<long long>(x) + dst.origin_.X - sx - src.origin_.X;
  const long long shiftY = static_cast<long long>(y) + dst.origin_.Y - sy - src.origin_.Y;
  // Only the part that has a source pixel and a destination pixel is touched.
  const TRect area = IntersectRect(IntersectRect(dstRect, dst.TargetClip()),
                                   Offset(src.TargetClip(), shiftX, shiftY));
  if (area.IsEmpty()) return;
  Blit(ImageOf(*dst.target_), area, ImageOf(*src.target_), static_cast<int>(area.Left - shiftX),
       static_cast<int>(area.Top - shiftY), rop);
  dst.Changed(area);
}

void PrepareLoadingOnOtherThreads() {
  // Asking about an empty BMP makes the index as loading does, from the
  // plugins' descriptions, without loading any plugin.
  QBuffer nothing;
  nothing.open(QIODevice::ReadOnly);
  QImageReader reader(&nothing, "bmp");
  reader.setAutoDetectImageFormat(false);
  (void)reader.canRead();
}

// ---------------------------------------------------------------- TBitmap

TBitmap::TBitmap() : impl_(std::make_unique<Impl>()) {
  // The canvas draws on the bitmap that owns it; every copy and move below repoints it.
  impl_->canvas.target_ = this;
}

TBitmap::TBitmap(int width, int height) : TBitmap() {
  SetSize(width, height);
}

TBitmap::~TBitmap() = default;

// Copies the whole state: the picture shares its pixels with the original, and the room buffer is
// shared too, but isDetached then keeps either bitmap from growing in place. The change handler is
// cleared, so the original's listener hears nothing from the copy.
TBitmap::TBitmap(const TBitmap& other) : impl_(std::make_unique<Impl>(*other.impl_)) {
  impl_->canvas.target_ = this;
  impl_->canvas.OnChanged = nullptr;
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this != &other) {
    // Only the picture is taken; origin, font, pen and handler stay this bitmap's. Room is dropped
    // so that the shared pixels are never grown in place.
    impl_->image = other.impl_->image;
    impl_->room.reset();
  }
  // The clip is reset to the new bounds, even on self-assignment.
  impl_->canvas.clip_ = Bounds(impl_->image);
  return *this;
}

TBitmap::TBitmap(TBitmap&& other) noexcept : impl_(std::make_unique<Impl>()) {
  // other is left with a fresh, empty state whose canvas points at other.
  std::swap(impl_, other.impl_);
  impl_->canvas.target_ = this;
  other.impl_->canvas.target_ = &other;
}

TBitmap& TBitmap::operator=(TBitmap&& other) noexcept {
  std::swap(impl_, other.impl_);
  impl_->canvas.target_ = this;
  other.impl_->canvas.target_ = &other;
  return *this;
}

int TBitmap::Width() const {
  return impl_->image.width();
}
int TBitmap::Height() const {
  return impl_->image.height();
}

void TBitmap::ReserveRows(int rows) {
  // Negative counts become 0. The value stays set and is read by each later LoadFromFile.
  impl_->reserveRows = std::max(0, rows);
}

// Taller by rows that were reserved at loading: the same pixels, shown by a
// taller picture, with the new rows made black.
bool TBitmap::GrowInPlace(int width, int height) {
  QImage& image = impl_->image;
  // Example: 100 rows loaded with 20 reserved give roomRows 120, so SetSize to 110 rows at the
  // same width reuses the buffer. The image must still show room and share it with no other
  // picture, since the new rows are written into that same memory.
  if (!impl_->room || width != Width() || height < Height() || height > impl_->roomRows ||
      image.constBits() != impl_->room.get() || !image.isDetached())
    return false;
  const int oldHeight = Height();
  image = ImageOver(impl_->room, width, height);
  FillBlack(image, {0, oldHeight, width, height});
  impl_->canvas.clip_ = Bounds(image);
  return true;
}

// Each pixel is written once: kept ones copied, new ones made black.
void TBitmap::SetSize(int width, int height) {
  if (width == Width() && height == Height()) return;
  if (GrowInPlace(width, height)) return;
  // UnsetImage throws before anything changes, leaving the bitmap as it was. After a reallocation
  // the image no longer shows room, which stops later in-place growth.
  QImage grown = UnsetImage(width, height);
  // An empty result keeps nothing (and has no rows to copy into).
  if (!grown.isNull()) {
    const int keepW = std::min(width, Width());
    const int keepH = std::min(height, Height());
    for (int y = 0; y < keepH; ++y)
      std::memcpy(grown.scanLine(y), impl_->image.constScanLine(y),
                  static_cast<std::size_t>(keepW) * sizeof(QRgb));
    // Example: going from 10 x 10 to 20 x 5 copies the top-left 10 x 5 and blackens columns 10 to
    // 19 of those rows; the second strip is empty.
    FillBlack(grown, {keepW, 0, width, keepH});
    FillBlack(grown, {0, keepH, width, height});
  }
  impl_->image = std::move(grown);
  impl_->canvas.clip_ = Bounds(impl_->image);
}

void TBitmap::Resize(int width, int height) {
  if (width == Width() && height == Height()) return;
  // Dropping the picture first makes SetSize keep nothing, so every pixel comes out black.
  impl_->image = QImage();
  impl_->room.reset();
  SetSize(width, height);
}

void TBitmap::LoadFromFile(const std::string& path) {
  const QString name = QString::fromStdString(path);
  auto fail = [&](const std::string& reason) {
    return EGdiError("Could not load the picture \"" + path + "\": " + reason + ".");
  };
  // Devices and pipes are refused: reading one could block or never end.
  const QFileInfo info(name);
  if (!info.exists()) throw fail("the file does not exist");
  if (!info.isFile()) throw fail("it is not a file");
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) throw fail("the file cannot be opened");
  if (file.size() > kMaxBitmapFileSize) throw fail("the file is too large for a picture");
  // The pixels are decoded straight from the file: a copy of the whole file
  // would cost as much memory as the picture again.
  const QByteArray start = file.peek(static_cast<qint64>(kBmpHeadersSize));
  // peek does not move the read position, so the decoder still starts at the file's first byte.
  const std::string fault =
      CheckBmpHeader(std::span(reinterpret_cast<const std::uint8_t*>(start.constData()),
                               static_cast<std::size_t>(start.size())),
                     static_cast<std::uint64_t>(file.size()));
  if (!fault.empty()) throw fail(fault);
  std::shared_ptr<uchar[]> room;
  // reserveRows stays set after the load, so later loads reserve the same room.
  const int spare = impl_->reserveRows;
  QImage image = DecodeBmp(file, spare, room);
  if (image.isNull()) throw fail("its pixel data cannot be decoded");
  image = image.convertToFormat(QImage::Format_RGB32);  // true colour: the same pixels
  if (image.isNull()) throw fail("there is not enough memory for it");
  // room is kept only if Qt decoded into it; otherwise it is released and roomRows becomes 0.
  if (image.constBits() != room.get()) room.reset();
  impl_->room = std::move(room);
  impl_->roomRows = impl_->room ? image.height() + spare : 0;
  // The bitmap changes only here, after every check, so a failed load leaves it as it was.
  impl_->image = std::move(image);
  impl_->canvas.clip_ = Bounds(impl_->image);
}

void TBitmap::SaveToFile(const std::string& path) const {
  const QString name = QString::fromStdString(path);
  // The format follows the extension in any letter case; other names are refused.
  const char* format = name.endsWith(".png", Qt::CaseInsensitive)   ? "PNG"
                       : name.endsWith(".bmp", Qt::CaseInsensitive) ? "BMP"
                                                                    : nullptr;
  auto fail = [&](const std::string& reason) {
    return EGdiError("Could not save the picture \"" + path + "\": " + reason + ".");
  };
  if (!format) throw fail("only .png and .bmp files can be written");
  if (impl_->image.isNull()) throw fail("the picture is empty");
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
  // leaves any existing file untouched.
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly)) throw fail("the file cannot be created");
  // RGB888 drops the unused alpha byte, so 24-bit pixels are written.
  const QImage out = impl_->image.convertToFormat(QImage::Format_RGB888);
  if (!out.save(&file, format) || !file.commit()) throw fail("the file cannot be written");
}

TColor TBitmap::Pixel(int x, int y) const {
  // Works in bitmap coordinates, with no origin, no clip and no change notice, unlike the canvas
  // calls.
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return CLR_INVALID;
  return ColorOf(reinterpret_cast<const QRgb*>(impl_->image.constScanLine(y))[x]);
}

void TBitmap::SetPixel(int x, int y, TColor c) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return;
  reinterpret_cast<QRgb*>(impl_->image.scanLine(y))[x] = PixelOf(c);
}

TCanvas& TBitmap::Canvas() {
  // Returns the bitmap's own canvas, whose target the constructors and assignments keep pointing
  // here.
  return impl_->canvas;
}

}  // namespace gdi
