/*
 * Tracks one drag of the window. MouseDown stores the work area and cursor, and each MouseMove
 * turns the cursor's step into a new top-left through one Axis per direction.
 */
#include "console/WindowDrag.h"

#include <cstdlib>

namespace faderon {

void TWindowDrag::MouseDown(gdi::TPoint cursor, const gdi::TRect& workArea) {
  workArea_ = workArea;
  dragging_ = true;
  last_ = cursor;
  // An axis still snapped from an earlier drag re-anchors at the press, so the release distance
  // counts from here.
  if (x_.snapped) x_.anchor = cursor.X;
  if (y_.snapped) y_.anchor = cursor.Y;
}

gdi::TPoint TWindowDrag::MouseMove(gdi::TPoint cursor, const gdi::TRect& window) {
  if (!dragging_) return {window.Left, window.Top};
  const int dx = cursor.X - last_.X;
  const int dy = cursor.Y - last_.Y;
  last_ = cursor;
  return {x_.Move(cursor.X, dx, window.Left, window.Width(), workArea_.Left, workArea_.Right),
          y_.Move(cursor.Y, dy, window.Top, window.Height(), workArea_.Top, workArea_.Bottom)};
}

int TWindowDrag::Axis::Move(int cursor, int delta, int start, int size, int nearEdge, int farEdge) {
  if (snapped) {
    // Example: with anchor 100, a cursor at 115 keeps the window where it is; a cursor at 121
    // unsnaps and moves it the whole 21 pixels at once.
    if (std::abs(anchor - cursor) <= kReleaseDistance) return start;
    snapped = false;
    return start + cursor - anchor;
  }
  const int wanted = start + delta;
  if (std::abs(nearEdge - wanted) <= kSnapDistance) {
    snapped = true;
    anchor = cursor;
    return 0;
  }
  if (std::abs(farEdge - (wanted + size)) <= kSnapDistance) {
    snapped = true;
    anchor = cursor;
    return farEdge - size;
  }
  return wanted;
}

}  // namespace faderon
