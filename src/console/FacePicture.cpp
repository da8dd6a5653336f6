/*
 * Composes the console face from copies of skin rectangles and paints it. Clear sets the size and
 * drops every block. AddBlock trims each block to the face, merges it into the previous block when
 * it continues that block in both the face and the skin, and then works out again whether
 * full-height blocks cover every column. Draw paints the face black first when they do not, or
 * when a block now falls outside the skin, and then copies only the blocks that meet the canvas
 * clip.
 */
#include "console/FacePicture.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace console {

void TFacePicture::Clear(int width, int height) {
  width_ = width;
  height_ = height;
  blocks_.clear();
  tiled_ = Tiled();
}

void TFacePicture::AddBlock(const gdi::TRect& place, gdi::TPoint source) {
  const gdi::TRect inFace = gdi::IntersectRect(place, gdi::TRect{0, 0, width_, height_});
  if (inFace.IsEmpty()) return;
  // The source moves by as much as the place was trimmed: a place whose left edge is -5, trimmed
  // to 0, shifts source.X by +5.
  const gdi::TPoint from{source.X + inFace.Left - place.Left, source.Y + inFace.Top - place.Top};
  if (!ExtendLast(inFace, from)) blocks_.push_back({inFace, from});
  tiled_ = Tiled();
}

// Strips that lie side by side in the skin as on the face make one copy.
bool TFacePicture::ExtendLast(const gdi::TRect& place, gdi::TPoint source) {
  if (blocks_.empty()) return false;
  Block& last = blocks_.back();
  // A merge needs the same rows in the face, the same skin row, and a skin start that lies exactly
  // one block width past the start of the last block.
  if (last.place.Right != place.Left || last.place.Top != place.Top ||
      last.place.Bottom != place.Bottom || last.source.Y != source.Y ||
      last.source.X + last.place.Width() != source.X)
    return false;
  last.place.Right = place.Right;
  return true;
}

bool TFacePicture::Tiled() const {
  std::vector<std::pair<int, int>> columns;
  for (const Block& b : blocks_) {
    if (b.place.Top == 0 && b.place.Bottom == height_)
      columns.emplace_back(b.place.Left, b.place.Right);
  }
  std::sort(columns.begin(), columns.end());
  int reached = 0;
  for (const auto& [left, right] : columns) {
    // A gap before this column's left edge ends the sweep and leaves reached short of the width.
    // Example: with width 100, columns (0,40) and (30,100) reach 100, but (0,40) and (50,100) stop
    // at 40.
    if (left > reached) break;
    reached = std::max(reached, right);
  }
  return reached >= width_;
}

// The skin may be replaced by one of another size after the face was composed.
bool TFacePicture::InSkin() const {
  return std::all_of(blocks_.begin(), blocks_.end(), [this](const Block& b) {
    return b.source.X >= 0 && b.source.Y >= 0 && b.source.X + b.place.Width() <= skin_->Width() &&
           b.source.Y + b.place.Height() <= skin_->Height();
  });
}

void TFacePicture::Draw(gdi::TCanvas& canvas) const {
  // The black fill runs only when some pixel may be left uncovered; a fully tiled face that lies
  // within the skin is painted by the copies alone.
  if (!tiled_ || !InSkin()) {
    const gdi::TBrush brush = canvas.Brush;
    canvas.Brush = {gdi::clBlack, gdi::TBrushStyle::bsSolid};
    canvas.FillRect(gdi::TRect{0, 0, width_, height_});
    canvas.Brush = brush;
  }
  const gdi::TCanvas& skin = skin_->Canvas();
  const gdi::TRect clip = canvas.ClipRect();
  for (const Block& b : blocks_) {
    if (gdi::IntersectRect(b.place, clip).IsEmpty()) continue;
    gdi::BitBlt(canvas, b.place.Left, b.place.Top, b.place.Width(), b.place.Height(), skin,
                b.source.X, b.source.Y, gdi::SRCCOPY);
  }
}

}  // namespace console
