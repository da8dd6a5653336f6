// The console's face: the shown strips of the skin side by side, the title
// band across them and the right edge after them. It is kept as the block
// copies that compose it rather than as pixels of its own: drawing it copies
// from the skin only what the canvas lets through, and the window's pixels
// are not held a second time.
#pragma once

#include <vector>

#include "platform/gdi/Gdi.h"

namespace console {

class TFacePicture {
 public:
  explicit TFacePicture(gdi::TBitmap* skin) : skin_(skin) {}

  // Starts a face of this size with no blocks.
  void Clear(int width, int height);
  // A block of the skin at `source`, placed over `place` of the face; a
  // later block lies over an earlier one.
  void AddBlock(const gdi::TRect& place, gdi::TPoint source);

  // Draws the face at the canvas's origin. What no block covers, or the skin
  // does not reach (a smaller skin), is black.
  void Draw(gdi::TCanvas& canvas) const;

 private:
  struct Block {
    gdi::TRect place;
    gdi::TPoint source;
  };
  bool ExtendLast(const gdi::TRect& place, gdi::TPoint source);
  // Whether the blocks reach every column from top to bottom.
  bool Tiled() const;
  // Whether every block lies within the skin as it is now.
  bool InSkin() const;

  gdi::TBitmap* skin_;
  int width_ = 0;
  int height_ = 0;
  std::vector<Block> blocks_;
  bool tiled_ = false;
};

}  // namespace console
