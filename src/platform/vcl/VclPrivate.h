// The Qt side of the window toolkit, shared by its own sources only.
#pragma once

#include <QHelpEvent>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include "platform/vcl/Controls.h"

namespace vcl {

class TPopupMenu;

namespace detail {

// The widget behind a control: it turns Qt's input events into the VCL's
// mouse calls and, for a top-level window, shows the surface picture.
class ControlWidget : public QWidget {
 public:
  ControlWidget(TControl* control, QWidget* parent, Qt::WindowFlags flags = {});
  TControl* Control() const { return control_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Keys go to the window's own focus: Tab never moves Qt's between widgets.
  // Tooltips show the control's hint.
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  // Files dropped from the desktop (DropFiles.cpp).
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Shows the control's hint at `global` while a drag changes it.
  void FollowWithHint(const QPoint& global);
  bool ShowHint(QHelpEvent* event);
  bool left_clicked_ = false;
  TControl* control_;
};

// Reaches the private parts of controls from the widget code.
struct ControlAccess {
  static void SyncGeometry(TControl& control, const QRect& geometry);
  static void PaintExposed(TWinControl& window, const QRegion& region);
  static void FocusOnPress(TControl& control);
  static void Closing(TForm& form, bool& accept);
  static void ShownOrHidden(TControl& control, bool shown);
  static QWidget* Widget(TControl& control);
  static void Pointer(TControl& control, const QPoint& p) { control.mouse_pos_ = {p.x(), p.y()}; }
};

// Window handles: every windowed control gets one for its life.
win::HWND RegisterWindow(TWinControl* window);
void UnregisterWindow(win::HWND handle);

void PopupAt(TPopupMenu& menu, TControl* component, int x, int y);

// Gives every control's widget its accessible interface (once).
void InstallAccessibility();

}  // namespace detail

struct TControl::Impl {
  QPointer<detail::ControlWidget> widget;
  QRegion invalid;  // top-level only: the part whose paint cycle is due
  bool painting = false;
  TRect paintRect;      // top-level only, while painting: the part being painted
  bool framed = false;  // a popup window draws a thin frame over its edge
  ~Impl() { delete widget.data(); }
};

inline QWidget* detail::ControlAccess::Widget(TControl& control) {
  return control.impl_->widget.data();
}

}  // namespace vcl
