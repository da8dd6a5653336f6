// Small drawing helpers over a picture's canvas for the skin artwork: fills,
// bevels, gradients, discs and text that is left out when no font is loaded.
#pragma once

#include <string>

#include "platform/gdi/Gdi.h"

namespace skinart {

using gdi::TColor;
using gdi::TRect;

// Linear blend of a and b, t in 0..1 (0 gives a).
TColor Mix(TColor a, TColor b, double t);
// Brighter (amount > 0) or darker (amount < 0), in 0..255 steps per channel.
TColor Shade(TColor c, int amount);

class Painter {
 public:
  Painter(gdi::TBitmap& picture, bool withText);

  gdi::TBitmap& Picture() { return picture_; }
  bool HasText() const { return withText_; }

  void Pixel(int x, int y, TColor c);
  void Fill(const TRect& r, TColor c);
  // One-pixel outline: top and left in topLeft, bottom and right in bottomRight.
  void Bevel(const TRect& r, TColor topLeft, TColor bottomRight);
  void Outline(const TRect& r, TColor c) { Bevel(r, c, c); }
  void Line(int x1, int y1, int x2, int y2, TColor c);  // end pixel drawn too
  void VGradient(const TRect& r, TColor top, TColor bottom);
  // Pixels whose centres lie within radius of (cx, cy), blended with the
  // existing pixel along the edge for a smooth rim.
  void Disc(double cx, double cy, double radius, TColor c);
  // Like Disc, but shaded from light at the top left to dark at the bottom right.
  void ShadedDisc(double cx, double cy, double radius, TColor light, TColor dark);

  int TextWidth(const std::string& text);
  void Text(int x, int y, const std::string& text, TColor c);
  void TextCentred(const TRect& r, const std::string& text, TColor c);
  // Text cut into the panel: a highlight one pixel below, the text above it.
  void Engraved(int x, int y, const std::string& text, TColor dark, TColor light);
  void EngravedCentred(const TRect& r, const std::string& text, TColor dark, TColor light);

 private:
  gdi::TBitmap& picture_;
  gdi::TCanvas& canvas_;
  bool withText_;
};

}  // namespace skinart
