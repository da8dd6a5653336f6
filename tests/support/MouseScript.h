// Drives controls with the mouse through Qt's real event path (the window's
// QWindow on the offscreen platform), as a user would.
#pragma once

#include <QApplication>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include "platform/vcl/Controls.h"
#include "platform/vcl/VclQt.h"

namespace testing_vcl {

class MouseScript {
 public:
  // form must be shown; points are in form client coordinates.
  explicit MouseScript(vcl::TForm& form) : window_(vcl::WidgetOf(form)->windowHandle()) {}

  void Press(int x, int y, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mousePress(window_, b, {}, QPoint(x, y));
  }
  void Release(int x, int y, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseRelease(window_, b, {}, QPoint(x, y));
  }
  void Move(int x, int y) { QTest::mouseMove(window_, QPoint(x, y)); }
  void Click(int x, int y, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseClick(window_, b, {}, QPoint(x, y));
  }
  void DoubleClick(int x, int y) { QTest::mouseDClick(window_, Qt::LeftButton, {}, QPoint(x, y)); }
  void Drag(int x0, int y0, int x1, int y1) {
    Press(x0, y0);
    Move(x1, y1);
    Release(x1, y1);
  }

 private:
  QWindow* window_;
};

// Turns the wheel over a control by delta (120 a notch, positive away from
// the user): the event goes to the control's widget. True when it took it.
inline bool Wheel(vcl::TControl& control, int delta, Qt::KeyboardModifiers modifiers = {}) {
  QWidget* widget = vcl::WidgetOf(control);
  const QPointF at(1, 1);
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    modifiers, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
  return event.isAccepted();
}

// Shows the form on the offscreen screen and waits until it can take input.
inline void ShowForm(vcl::TForm& form) {
  form.Show();
  QWidget* w = vcl::WidgetOf(form);
  w->activateWindow();
  (void)QTest::qWaitForWindowExposed(w);
}

}  // namespace testing_vcl
