// Basic shapes of the window toolkit: objects, mouse buttons and shift
// states, cursors and the event signatures the controls publish.
#pragma once

#include <functional>
#include <string>

#include "platform/gdi/Gdi.h"

namespace vcl {

using gdi::TColor;
using gdi::TPoint;
using gdi::TRect;

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;
};

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// A set of shift flags, as the VCL's TShiftState.
enum TShiftFlag : unsigned {
  ssShift = 1u << 0,
  ssAlt = 1u << 1,
  ssCtrl = 1u << 2,
  ssLeft = 1u << 3,
  ssRight = 1u << 4,
  ssMiddle = 1u << 5,
  ssDouble = 1u << 6,
};
using TShiftState = unsigned;

enum class TCursor { crDefault, crCross, crHourGlass };

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TMouseEvent =
    std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;
using TMouseMoveEvent = std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)>;
// A wheel turn: WheelDelta in the wheel's units (WHEEL_DELTA a notch, positive
// away from the user), MousePos on the screen. Setting Handled keeps the
// control's own notch steps from running.
using TMouseWheelEvent = std::function<void(TObject* Sender, TShiftState Shift, int WheelDelta,
                                            TPoint MousePos, bool& Handled)>;

// A key as the VCL names it: a virtual-key code. Letters are their capitals
// ('A' to 'Z').
using TKey = unsigned short;
constexpr TKey VK_TAB = 0x09;
constexpr TKey VK_RETURN = 0x0D;
constexpr TKey VK_ESCAPE = 0x1B;
constexpr TKey VK_SPACE = 0x20;
constexpr TKey VK_PRIOR = 0x21;  // Page Up
constexpr TKey VK_NEXT = 0x22;   // Page Down
constexpr TKey VK_END = 0x23;
constexpr TKey VK_HOME = 0x24;
constexpr TKey VK_LEFT = 0x25;
constexpr TKey VK_UP = 0x26;
constexpr TKey VK_RIGHT = 0x27;
constexpr TKey VK_DOWN = 0x28;

// A key pressed; setting Key to 0 ends it there.
using TKeyEvent = std::function<void(TObject* Sender, TKey& Key, TShiftState Shift)>;

// One notch of a wheel; high-resolution wheels report parts of it.
constexpr int WHEEL_DELTA = 120;

}  // namespace vcl
