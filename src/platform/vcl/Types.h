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

// One notch of a wheel; high-resolution wheels report parts of it.
constexpr int WHEEL_DELTA = 120;

}  // namespace vcl
