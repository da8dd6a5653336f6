// The Qt side of controls, for other platform code and for tests that drive
// controls through Qt's real event path.
#pragma once

#include <QWidget>

#include "platform/vcl/Controls.h"

namespace vcl {

// The widget behind the control (a top-level window's is its window).
QWidget* WidgetOf(TControl& control);

}  // namespace vcl
