// Pictures and drawing, shaped after the GDI and VCL canvas services the
// control kit and the console are written against. Pixels are 24-bit RGB.
// No Qt or FreeType type appears here: the layers above see only these classes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/gdi/Rect.h"

namespace gdi {

// A colour as GDI holds it: 0x00BBGGRR.
using TColor = std::uint32_t;

constexpr TColor RGB(int r, int g, int b) {
  return static_cast<TColor>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int GetRValue(TColor c) {
  return static_cast<int>(c & 0xFF);
}
constexpr int GetGValue(TColor c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int GetBValue(TColor c) {
  return static_cast<int>((c >> 16) & 0xFF);
}

// What a pixel read outside a picture yields.
constexpr TColor CLR_INVALID = 0xFFFFFFFF;
constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clWhite = RGB(255, 255, 255);
constexpr TColor clBlue = RGB(0, 0, 255);

TRect IntersectRect(const TRect& a, const TRect& b);

// Raster operations, with GDI's codes.
enum TRop : std::uint32_t {
  SRCCOPY = 0x00CC0020,     // dst = src
  SRCAND = 0x008800C6,      // dst = dst AND src
  SRCINVERT = 0x00660046,   // dst = dst XOR src
  NOTSRCCOPY = 0x00330008,  // dst = NOT src
};

// Raised when a picture cannot be read or written; what() is a text for the user.
class EGdiError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TBitmap;

enum class TBrushStyle { bsSolid, bsClear };
enum class TFillStyle { fsBorder, fsSurface };

struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

struct TPen {
  TColor Color = clBlack;
};

// Only the console's LCD face is ever asked for; Height < 0 is a character
// height in pixels, as in a Windows LOGFONT.
struct TFont {
  std::string Name = "Lumetra LCD 1";
  int Height = -11;
  TColor Color = clBlack;
};

// A drawing surface: a picture seen through an origin and a clip rectangle.
// A bitmap's own canvas has origin (0, 0) and clips to the picture; a
// control's canvas (made by the window layer) draws into the window's
// surface at the control's place and clips to the control's area.
// Coordinates given to a canvas are relative to its origin.
class TCanvas {
 public:
  TCanvas() = default;
  TCanvas(TBitmap* target, TPoint origin, TRect clip);

  TBrush Brush;
  TPen Pen;
  TFont Font;
  TRop CopyMode = SRCCOPY;

  // Called with the changed rectangle, in target coordinates, after each
  // drawing operation (the window layer uses it to show the change).
  std::function<void(const TRect&)> OnChanged;

  TBitmap* Target() const { return target_; }
  TPoint Origin() const { return origin_; }
  // Clip rectangle in canvas coordinates.
  TRect ClipRect() const;

  TColor Pixel(int x, int y) const;  // CLR_INVALID outside the clip or picture
  void SetPixel(int x, int y, TColor c);

  TPoint PenPos() const { return pen_pos_; }
  void MoveTo(int x, int y);
  // Draws from the pen position to (x, y), leaving out (x, y) itself, with the
  // same pixels as GDI's line drawing; the pen moves to (x, y).
  void LineTo(int x, int y);

  // Solid fill with the brush colour (does nothing with a clear brush).
  void FillRect(const TRect& r);
  // Pen outline and brush inside, as GDI's Rectangle.
  void Rectangle(int x1, int y1, int x2, int y2);
  // fsBorder: fills with the brush colour from (x, y) outwards (4-connected)
  // up to pixels of colour c. fsSurface: fills the area of colour c.
  void FloodFill(int x, int y, TColor c, TFillStyle style);

  // Text is UTF-8; characters outside Latin-1 draw as '?'. The cell's
  // top-left is (x, y); a clear brush leaves the background, a solid brush
  // fills the cell first. The face named by Font.Name must have been added
  // with AddFontResource; without it nothing is drawn and sizes are 0.
  void TextOut(int x, int y, const std::string& text);
  int TextWidth(const std::string& text) const;
  int TextHeight(const std::string& text) const;

  // Copies src (all of it) to (x, y) with CopyMode.
  void Draw(int x, int y, const TBitmap& src);
  // Copies src to (x, y) except its pixels of colour key.
  void DrawTransparent(int x, int y, const TBitmap& src, TColor key);
  // Copies srcRect of src into dstRect (same size; no stretching) with CopyMode.
  void CopyRect(const TRect& dstRect, const TCanvas& src, const TRect& srcRect);

 private:
  friend class TBitmap;
  friend void BitBlt(TCanvas& dst, int x, int y, int w, int h, const TCanvas& src, int sx, int sy,
                     TRop rop);

  // The clip in target coordinates, cut to the picture; empty without a target.
  TRect TargetClip() const;
  TPoint ToTarget(int x, int y) const;
  bool InClip(TPoint targetPoint) const;
  // Tells OnChanged about a rectangle given in target coordinates.
  void Changed(const TRect& targetRect);
  void CopyFrom(const TBitmap& src, const TRect& srcRect, int x, int y, TRop rop);

  TBitmap* target_ = nullptr;
  TPoint origin_;
  TRect clip_;  // in target coordinates
  TPoint pen_pos_;
};

// GDI's BitBlt between canvases: copies w x h pixels from (sx, sy) of src to
// (x, y) of dst with rop. Only pixels inside both the source picture (and its
// clip) and the destination clip are touched. Source and destination may be
// the same picture, overlapping.
void BitBlt(TCanvas& dst, int x, int y, int w, int h, const TCanvas& src, int sx, int sy, TRop rop);

// Qt keeps its index of image formats as an object of the thread that first
// loads a picture. Called on the main thread before a picture is loaded on
// another, this keeps the index on the main thread, where it outlives the
// other thread.
void PrepareLoadingOnOtherThreads();

// A 24-bit picture (the VCL TBitmap with pf24bit).
class TBitmap {
 public:
  TBitmap();
  TBitmap(int width, int height);  // black
  ~TBitmap();
  TBitmap(const TBitmap& other);
  TBitmap& operator=(const TBitmap& other);
  TBitmap(TBitmap&&) noexcept;
  TBitmap& operator=(TBitmap&&) noexcept;

  int Width() const;
  int Height() const;
  // Keeps the pixels that stay inside; new pixels are black. A size of 0 (or
  // less) empties the picture; one beyond 32768 a side or 2^26 pixels, or one
  // there is no memory for, throws EGdiError and leaves the picture as it was.
  void SetSize(int width, int height);
  // A new size for a picture that is drawn over whole afterwards: the old
  // pixels are let go before the new ones are made (so the two never take
  // memory together) and every pixel is black. Throws as SetSize, leaving
  // the picture empty.
  void Resize(int width, int height);
  void SetWidth(int width) { SetSize(width, Height()); }
  void SetHeight(int height) { SetSize(Width(), height); }
  // Room for this many rows below the pictures the next loads bring: making
  // such a picture taller by up to that many rows then moves no pixel.
  void ReserveRows(int rows);

  // Reads a ".bmp" of any depth. Throws EGdiError with a clear text when the
  // file is missing or not a readable bitmap; the picture is then unchanged.
  void LoadFromFile(const std::string& path);
  // Writes ".png" or ".bmp" (24-bit) by the file's extension, through a
  // temporary file renamed into place. Throws EGdiError on failure.
  void SaveToFile(const std::string& path) const;

  TColor Pixel(int x, int y) const;  // CLR_INVALID outside the picture
  void SetPixel(int x, int y, TColor c);

  // The picture's own canvas: origin (0, 0), clipped to the picture.
  TCanvas& Canvas();

  // Raised by the platform layers that hold the pixels (window surface).
  struct Impl;
  Impl& impl() { return *impl_; }
  const Impl& impl() const { return *impl_; }

 private:
  bool GrowInPlace(int width, int height);

  std::unique_ptr<Impl> impl_;
};

// Adds a font file for this run (the stand-in for AddFontResource): answers
// the number of faces it added, 0 when the file is missing or unreadable.
int AddFontResource(const std::string& path);
// Removes a font file added before; true when it was added.
bool RemoveFontResource(const std::string& path);

}  // namespace gdi
