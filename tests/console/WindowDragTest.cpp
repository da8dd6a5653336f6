/*
 * Checks TWindowDrag, which turns the cursor's path during a press into window top-left positions.
 * The window follows the cursor's travel. When it comes within 10 pixels of a work-area edge it
 * snaps flush to that edge, or to screen row 0 at the top, and it holds there until the cursor is
 * more than 20 pixels from where it snapped. After that it follows from the snapped place.
 */
#include <gtest/gtest.h>

#include <vector>

#include "console/WindowDrag.h"

namespace {

using gdi::TPoint;
using gdi::TRect;

// A 1128 x 460 window on a 1600 x 1000 screen whose panel takes the top 30 rows.
constexpr TRect kWorkArea{0, 30, 1600, 970};
// Replay builds each window rectangle from these, so the right edge tested is left + 1128 and the
// bottom edge is top + 460.
constexpr int kWidth = 1128;
constexpr int kHeight = 460;

struct Step {
  TPoint cursor;
  TPoint expected;  // the window's top-left after the move
};

struct DragCase {
  const char* what;
  TPoint start;  // window top-left when the button goes down
  TPoint press;
  std::vector<Step> moves;
};

// Each returned position becomes the next move's window rectangle, so a case's later steps build
// on earlier ones; the last position is returned so a new press can start from it.
TPoint Replay(faderon::TWindowDrag& drag, TPoint window, TPoint press,
              const std::vector<Step>& moves) {
  drag.MouseDown(press, kWorkArea);
  for (const Step& s : moves) {
    SCOPED_TRACE(testing::Message() << "cursor " << s.cursor.X << "," << s.cursor.Y);
    window =
        drag.MouseMove(s.cursor, TRect{window.X, window.Y, window.X + kWidth, window.Y + kHeight});
    EXPECT_EQ(window, s.expected);
  }
  drag.MouseUp();
  return window;
}

// In the right-edge case the wanted left is cursor x - 200. At 662 the right side, 1590, is within
// 10 of 1600, so the window jumps to 472. At 683, 21 past 662, it follows from there: 472 + 21 =
// 493.
const DragCase kCases[] = {
    {"free move follows the cursor",
     {200, 200},
     {500, 300},
     {{{510, 305}, {210, 205}}, {{490, 300}, {190, 200}}}},
    // The work area ends at 1600: a wanted left of 462..482 is within 10 of it.
    {"near the right edge snaps flush and holds until 20 pixels away",
     {400, 200},
     {600, 300},
     {{{661, 300}, {461, 200}},
      {{662, 300}, {472, 200}},
      {{682, 300}, {472, 200}},
      {{683, 300}, {493, 200}},
      {{690, 300}, {500, 200}}}},
    {"leaving the right edge backwards by more than 20",
     {400, 200},
     {600, 300},
     {{{662, 300}, {472, 200}}, {{642, 300}, {472, 200}}, {{641, 300}, {451, 200}}}},
    {"near the left edge snaps to 0",
     {20, 200},
     {100, 300},
     {{{91, 300}, {11, 200}},
      {{90, 300}, {0, 200}},
      {{75, 300}, {0, 200}},
      {{69, 300}, {-21, 200}}}},
    {"top snap goes to screen 0, under the panel", {300, 60}, {500, 300}, {{{500, 276}, {300, 0}}}},
    {"bottom snap sits on the work area's bottom",
     {300, 500},
     {500, 300},
     {{{500, 305}, {300, 510}}}},
    {"both axes snap and release apart",
     {400, 500},
     {600, 300},
     {{{662, 305}, {472, 510}}, {{700, 305}, {510, 510}}}},
};

TEST(WindowDrag, SnapsAndReleasesAsTheCursorMoves) {
  for (const DragCase& c : kCases) {
    SCOPED_TRACE(c.what);
    faderon::TWindowDrag drag;
    Replay(drag, c.start, c.press, c.moves);
  }
}

// The snap happens with the cursor at 662; the second press at 760 becomes the new reference, so
// 780 is 20 away and holds, and 781 releases to 472 + 21.
TEST(WindowDrag, ANewPressWhileSnappedAnchorsWhereItWent) {
  faderon::TWindowDrag drag;
  TPoint window = Replay(drag, {400, 200}, {600, 300}, {{{662, 300}, {472, 200}}});
  EXPECT_TRUE(drag.SnappedHorizontally()) << "the snap outlives the release";
  // Pressed again 100 pixels further right: release counts from here.
  window = Replay(drag, window, {760, 300}, {{{780, 300}, {472, 200}}, {{781, 300}, {493, 200}}});
  EXPECT_FALSE(drag.SnappedHorizontally());
}

TEST(WindowDrag, MovesOutsideADragLeaveTheWindowAlone) {
  faderon::TWindowDrag drag;
  // Without a press, and again after a release, a move returns the given rectangle's top-left.
  EXPECT_EQ(drag.MouseMove({5, 5}, TRect{100, 100, 200, 200}), (TPoint{100, 100}));
  drag.MouseDown({0, 0}, kWorkArea);
  drag.MouseUp();
  EXPECT_EQ(drag.MouseMove({50, 50}, TRect{100, 100, 200, 200}), (TPoint{100, 100}));
}

}  // namespace
