// Dragging the borderless window by its face, with snapping: within 10
// pixels of an edge of the desktop work area the window jumps flush to it and
// holds there until the cursor has moved more than 20 pixels from where it
// snapped. A snap to the left or top edge goes to screen 0, under any panel
// there. Positions are screen pixels.
#pragma once

#include "platform/gdi/Rect.h"

namespace faderon {

class TWindowDrag {
 public:
  static constexpr int kSnapDistance = 10;
  static constexpr int kReleaseDistance = 20;

  // Left button down on the face: workArea is read afresh on each press.
  void MouseDown(gdi::TPoint cursor, const gdi::TRect& workArea);
  // The window's new top-left for a cursor move, given its current bounds;
  // nullopt-free: outside a drag the bounds' own position comes back.
  gdi::TPoint MouseMove(gdi::TPoint cursor, const gdi::TRect& window);
  void MouseUp() { dragging_ = false; }
  // Stops a drag without a button release (new console state).
  void Cancel() { dragging_ = false; }

  bool Dragging() const { return dragging_; }
  bool SnappedHorizontally() const { return x_.snapped; }

 private:
  // One axis of the snapping rule; the same for x and y.
  struct Axis {
    bool snapped = false;
    int anchor = 0;
    // near/far: the work area's edges on this axis; start/size: the window's.
    int Move(int cursor, int delta, int start, int size, int nearEdge, int farEdge);
  };

  bool dragging_ = false;
  gdi::TPoint last_;
  gdi::TRect workArea_;
  Axis x_;
  Axis y_;
};

}  // namespace faderon
