/*
 * Connects a VCL-style control tree to Qt widgets. Each TControl holds a ControlWidget in its
 * Impl, and that widget turns Qt input, window and tooltip events into VCL-style calls such as
 * MouseDown, Click, KeyPressed and OnClose. Drawing is done off screen. Controls draw through
 * canvases placed on their top-level window's gdi surface, repaint requests collect in that
 * window's invalid region, and a Qt paint event re-renders only the exposed invalid part before
 * copying the surface to the screen. Each window keeps its children in stacking order, with
 * graphic controls below windowed ones. Keyboard focus is one focused_ pointer per top level, and
 * the tab order is worked out from geometry.
 */
#include "platform/vcl/Controls.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>
#include <QWheelEvent>
#include <QtMath>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "platform/gdi/GdiQt.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/VclPrivate.h"
#include "platform/vcl/VclQt.h"

namespace vcl {
namespace {

QRect ToQRect(const TRect& r) {
  return QRect(r.Left, r.Top, r.Width(), r.Height());
}
// Uses left + width instead of QRect::right(), which is the last pixel inside. The right and
// bottom edges come out exclusive: QRect(10,20,30,40) gives {10,20,40,60}.
TRect ToTRect(const QRect& r) {
  return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
TRect Offset(TRect r, TPoint by) {
  return TRect{r.Left + by.X, r.Top + by.Y, r.Right + by.X, r.Bottom + by.Y};
}

// Where drawing of a control that sits in no window goes: nowhere.
gdi::TBitmap& DetachedPicture() {
  // One 1x1 bitmap is shared by every detached control. Canvases on it get an empty clip (see
  // UpdateCanvasPlace), so nothing lands on it.
  static gdi::TBitmap picture(1, 1);
  return picture;
}

// Any cursor not listed, crDefault included, becomes the arrow.
Qt::CursorShape ShapeOf(TCursor cursor) {
  switch (cursor) {
    case TCursor::crCross:
      return Qt::CrossCursor;
    case TCursor::crHourGlass:
      return Qt::WaitCursor;
    case TCursor::crDefault:
      break;
  }
  return Qt::ArrowCursor;
}

// Keyboard and button state are merged into one set. keyPressEvent passes Qt::NoButton, so key
// presses carry no button bits.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ssShift;
  if (modifiers & Qt::AltModifier) shift |= ssAlt;
  if (modifiers & Qt::ControlModifier) shift |= ssCtrl;
  if (buttons & Qt::LeftButton) shift |= ssLeft;
  if (buttons & Qt::RightButton) shift |= ssRight;
  if (buttons & Qt::MiddleButton) shift |= ssMiddle;
  return shift;
}

// Buttons other than left, right and middle (back, forward and so on) give false and leave out
// untouched. Every caller then drops the event.
bool ButtonOf(Qt::MouseButton button, TMouseButton& out) {
  switch (button) {
    case Qt::LeftButton:
      out = TMouseButton::mbLeft;
      return true;
    case Qt::RightButton:
      out = TMouseButton::mbRight;
      return true;
    case Qt::MiddleButton:
      out = TMouseButton::mbMiddle;
      return true;
    default:
      return false;
  }
}

// The keys the controls take, by Qt's names.
bool KeyOf(int qtKey, TKey& out) {
  static const std::pair<int, TKey> kKeys[] = {
      {Qt::Key_Tab, VK_TAB},      {Qt::Key_Backtab, VK_TAB},   {Qt::Key_Return, VK_RETURN},
      {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Space, VK_SPACE},
      {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_End, VK_END},
      {Qt::Key_Home, VK_HOME},    {Qt::Key_Left, VK_LEFT},     {Qt::Key_Up, VK_UP},
      {Qt::Key_Right, VK_RIGHT},  {Qt::Key_Down, VK_DOWN},
  };
  // Qt::Key_A to Key_Z run in order, so a letter maps by its distance from Key_A: Key_C gives 'A'
  // + 2 = 'C'. The case is always upper; Shift travels only in the shift state.
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
    out = static_cast<TKey>('A' + (qtKey - Qt::Key_A));
    return true;
  }
  // A linear search of the table. Tab and Backtab both give VK_TAB, and only the shift state tells
  // forward from backward.
  for (const auto& [qt, key] : kKeys) {
    if (qt != qtKey) continue;
    out = key;
    return true;
  }
  return false;
}

// The window pixel under a pointer position: at a screen scale of N, each of
// the N x N screen pixels showing a window pixel lands on that pixel.
QPoint PixelAt(const QPointF& position) {
  // Floors rather than truncates: x = 12.7 gives 12 and x = -0.5 gives -1. A point just left of a
  // control is therefore not counted as its column 0.
  return QPoint(qFloor(position.x()), qFloor(position.y()));
}

// A control's place in its top-level window's coordinates.
TPoint OffsetInTopLevel(const TControl& control) {
  // The loop stops at the top level, so the window's own screen position is left out. Passing the
  // top level itself would give its own Left/Top. Repaint, UpdateCanvasPlace and
  // InvalidateParentArea handle the top level themselves.
  TPoint offset{control.Left(), control.Top()};
  for (TWinControl* p = control.Parent(); p && !p->IsTopLevel(); p = p->Parent()) {
    offset.X += p->Left();
    offset.Y += p->Top();
  }
  return offset;
}

// For start-up measurements: with FADERON_QUIT_AT_FIRST_FRAME set, the first
// frame a window shows ends the program. The report ("first frame WxH" on
// standard output, the window's size) waits for the event loop, so the frame
// is on screen first.
void ReportFirstFrame(const TWinControl& window) {
  // The variable is read once per process. Through reported, only the first window painted
  // triggers the report. The size is captured at paint time, not when the queued call runs.
  static const bool wanted = qEnvironmentVariableIsSet("FADERON_QUIT_AT_FIRST_FRAME");
  static bool reported = false;
  if (!wanted || reported) return;
  reported = true;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [width = window.Width(), height = window.Height()] {
        std::printf("first frame %dx%d\n", width, height);
        std::fflush(stdout);
        Application().Terminate();
      },
      Qt::QueuedConnection);
}

// A one-pixel frame just inside `area`, filled rather than stroked so that
// it stays one window pixel wide, whole screen pixels, at any screen scale.
void DrawFrame(QPainter& painter, const QRect& area, const QColor& colour) {
  // QRect::bottom() and right() are the last pixels inside, so all four strips lie within area.
  // For 100x50 at 0,0 the bottom row is y = 49 and the right column is x = 99.
  const int w = area.width();
  const int h = area.height();
  painter.fillRect(QRect(area.left(), area.top(), w, 1), colour);
  painter.fillRect(QRect(area.left(), area.bottom(), w, 1), colour);
  painter.fillRect(QRect(area.left(), area.top(), 1, h), colour);
  painter.fillRect(QRect(area.right(), area.top(), 1, h), colour);
}

void EraseRect(gdi::TBitmap& surface, const TRect& rect, TColor color) {
  // The canvas covers the whole surface with no offset, so rect is taken in surface (top-level)
  // coordinates.
  gdi::TCanvas canvas(&surface, TPoint{0, 0}, TRect{0, 0, surface.Width(), surface.Height()});
  canvas.Brush.Color = color;
  canvas.Brush.Style = gdi::TBrushStyle::bsSolid;
  canvas.FillRect(rect);
}

}  // namespace

// ---------------------------------------------------------------- widget

namespace detail {

// Mouse tracking makes mouseMoveEvent fire with no button held. WA_NoSystemBackground stops Qt
// clearing the widget; PaintExposed copies every exposed rect from the surface.
ControlWidget::ControlWidget(TControl* control, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), control_(control) {
  InstallAccessibility();
  setMouseTracking(true);
  setAttribute(Qt::WA_NoSystemBackground);
  // A mixer is read while another program has the keyboard: its tooltips
  // show whether or not its window is the active one.
  setAttribute(Qt::WA_AlwaysShowToolTips);
}

// Used on left press and on moves with the left button held, so a tooltip built from the control's
// value keeps up with a drag. An empty hint leaves any tooltip as it is.
void ControlWidget::FollowWithHint(const QPoint& global) {
  const std::string hint = control_->Hint();
  if (!hint.empty()) QToolTip::showText(global, QString::fromStdString(hint), this);
}

// Only a top-level window paints. Child controls are drawn into their top level's surface by
// PaintChildren.
void ControlWidget::paintEvent(QPaintEvent* event) {
  if (!control_->IsWindowed()) return;
  auto& window = static_cast<TWinControl&>(*control_);
  if (window.IsTopLevel()) ControlAccess::PaintExposed(window, event->region());
}

void ControlWidget::mousePressEvent(QMouseEvent* event) {
  // The position goes to Pointer before the button check, so even a press of an unmapped button
  // updates it.
  const QPoint p = PixelAt(event->position());
  ControlAccess::Pointer(*control_, p);
  TMouseButton button;
  if (!ButtonOf(event->button(), button)) return;
  // Armed only by a real left press and cleared on the left release. mouseDoubleClickEvent never
  // arms it.
  if (button == TMouseButton::mbLeft) left_clicked_ = true;
  ControlAccess::FocusOnPress(*control_);
  // A handler may delete the control and with it this widget. The QPointer then reads null, and
  // members are no longer touched.
  QPointer<ControlWidget> alive(this);
  control_->MouseDown(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
  if (alive && button == TMouseButton::mbLeft) FollowWithHint(event->globalPosition().toPoint());
}

// The VCL order: Click (left button, released over the control) before MouseUp.
void ControlWidget::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint p = PixelAt(event->position());
  ControlAccess::Pointer(*control_, p);
  TMouseButton button;
  if (!ButtonOf(event->button(), button)) return;
  QPointer<ControlWidget> alive(this);
  if (button == TMouseButton::mbLeft && left_clicked_) {
    left_clicked_ = false;
    // A release outside the widget cancels the click, but left_clicked_ is cleared either way.
    if (rect().contains(p)) control_->Click();
    if (!alive) return;
  }
  control_->MouseUp(button, ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
}

// The VCL order: the double-click event, then the second press with ssDouble.
// That press is no click: its release fires no Click.
void ControlWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPoint p = PixelAt(event->position());
  ControlAccess::Pointer(*control_, p);
  TMouseButton button;
  if (!ButtonOf(event->button(), button)) return;
  QPointer<ControlWidget> alive(this);
  // Only the left button fires DblClick. Other buttons go straight to MouseDown with ssDouble.
  if (button == TMouseButton::mbLeft) control_->DblClick();
  if (!alive) return;
  control_->MouseDown(button, ShiftOf(event->modifiers(), event->buttons()) | ssDouble, p.x(),
                      p.y());
}

void ControlWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = PixelAt(event->position());
  ControlAccess::Pointer(*control_, p);
  QPointer<ControlWidget> alive(this);
  control_->MouseMove(ShiftOf(event->modifiers(), event->buttons()), p.x(), p.y());
  if (alive && (event->buttons() & Qt::LeftButton)) {
    FollowWithHint(event->globalPosition().toPoint());
  }
}

// Disabled and hidden controls take no turns: the wheel passes to what lies
// under them. A wheel set to scroll the other way ("natural" scrolling) is
// turned back, so a control follows the wheel's or fingers' direction.
void ControlWidget::wheelEvent(QWheelEvent* event) {
  if (!control_->Enabled() || !control_->Visible()) return event->ignore();
  // With natural scrolling Qt reports +120 and inverted() true, which turns into -120. Only the
  // vertical delta is used. Unlike the other mouse events, the position passed on is in screen
  // coordinates.
  const int delta = event->inverted() ? -event->angleDelta().y() : event->angleDelta().y();
  const QPoint at = PixelAt(event->globalPosition());
  // An unhandled wheel stays unaccepted, so Qt hands it on to the parent widget.
  event->setAccepted(control_->DoMouseWheel(ShiftOf(event->modifiers(), event->buttons()), delta,
                                            TPoint{at.x(), at.y()}));
}

void ControlWidget::enterEvent(QEnterEvent*) {
  control_->MouseEnter();
}
void ControlWidget::leaveEvent(QEvent*) {
  control_->MouseLeave();
}

void ControlWidget::contextMenuEvent(QContextMenuEvent* event) {
  // With no popup menu, the event is ignored so that a parent widget can handle it.
  if (!control_->PopupMenu) {
    event->ignore();
    return;
  }
  PopupAt(*control_->PopupMenu, control_, event->globalPos().x(), event->globalPos().y());
  event->accept();
}

bool ControlWidget::event(QEvent* event) {
  // A window's key presses go straight to keyPressEvent. This bypasses QWidget::event, whose own
  // Tab focus moving would otherwise take Tab before TForm::KeyPressed sees it.
  if (event->type() == QEvent::KeyPress && isWindow()) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  if (event->type() == QEvent::ToolTip) return ShowHint(static_cast<QHelpEvent*>(event));
  return QWidget::event(event);
}

// Answers every tooltip event itself. An empty hint hides whatever tooltip is showing.
bool ControlWidget::ShowHint(QHelpEvent* event) {
  const std::string hint = control_->Hint();
  if (hint.empty()) {
    QToolTip::hideText();
    event->ignore();
    return true;
  }
  QToolTip::showText(event->globalPos(), QString::fromStdString(hint), this);
  return true;
}

void ControlWidget::keyPressEvent(QKeyEvent* event) {
  TKey key = 0;
  const TShiftState shift = ShiftOf(event->modifiers(), Qt::NoButton);
  // Keys KeyOf does not know, and keys KeyPressed leaves unhandled, go to Qt's default handling.
  if (KeyOf(event->key(), key) && control_->KeyPressed(key, shift)) return event->accept();
  QWidget::keyPressEvent(event);  // a popup closes on Escape
}

void ControlWidget::moveEvent(QMoveEvent*) {
  // Only windows take geometry from Qt. A child widget's geometry is set from bounds_ by SetBounds
  // and SetParent.
  if (isWindow()) ControlAccess::SyncGeometry(*control_, geometry());
}
void ControlWidget::resizeEvent(QResizeEvent*) {
  if (isWindow()) ControlAccess::SyncGeometry(*control_, geometry());
}

void ControlWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && isWindow()) {
    auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Application hears only the edges into and out of minimized. Other state changes, such as
    // maximizing, notify nothing.
    const bool was = change->oldState() & Qt::WindowMinimized;
    const bool now = windowState() & Qt::WindowMinimized;
    if (now && !was) Application().Minimized();
    if (was && !now) Application().Restored();
  }
  QWidget::changeEvent(event);
}

void ControlWidget::closeEvent(QCloseEvent* event) {
  auto* form = dynamic_cast<TForm*>(control_);
  // A control that is not a form closes as Qt would. A form lets Closing decide.
  if (!form) return QWidget::closeEvent(event);
  bool accept = true;
  ControlAccess::Closing(*form, accept);
  event->setAccepted(accept);
}

void ControlWidget::showEvent(QShowEvent*) {
  if (isWindow()) ControlAccess::ShownOrHidden(*control_, true);
}
void ControlWidget::hideEvent(QHideEvent*) {
  if (isWindow()) ControlAccess::ShownOrHidden(*control_, false);
}

void ControlAccess::SyncGeometry(TControl& control, const QRect& geometry) {
  const TRect bounds = ToTRect(geometry);
  // Repeated move or resize events with unchanged geometry do nothing. A move alone only updates
  // bounds_, because the surface holds window-relative pixels; a resize of a top level invalidates
  // all of it.
  if (bounds == control.bounds_) return;
  const bool resized = bounds.Width() != control.Width() || bounds.Height() != control.Height();
  control.bounds_ = bounds;
  auto& window = static_cast<TWinControl&>(control);
  if (resized && window.IsTopLevel()) window.Invalidate();
}

void ControlAccess::PaintExposed(TWinControl& window, const QRegion& region) {
  TControl::Impl& impl = *window.impl_;
  // Only the exposed part that is also invalid is re-rendered; the rest is copied from the surface
  // as it stands. With the whole of 0,0,100x100 invalid and 50,50,100x100 exposed, only
  // 50,50,50x50 is painted. The other invalid parts wait for a later exposure. It is removed from
  // invalid before painting, so invalidations raised during the paint survive.
  const QRegion due = region & impl.invalid;
  impl.invalid -= due;
  for (const QRect& r : due) window.PaintRegion(ToTRect(r));
  QPainter painter(impl.widget);
  const QImage& image = gdi::ImageOf(*window.Surface());
  // The frame and focus mark are drawn on the widget after the copy, never into the surface.
  // Moving or removing them needs only a widget update.
  for (const QRect& r : region) painter.drawImage(r.topLeft(), image, r);
  if (impl.framed) DrawFrame(painter, QRect(0, 0, window.Width(), window.Height()), Qt::black);
  // Goes through ActiveControl, so a focused control that is hidden or disabled, or inside such a
  // container, shows no mark.
  if (TControl* focused = window.ActiveControl()) {
    const TPoint at = OffsetInTopLevel(*focused);
    const TColor c = window.FocusColor();
    DrawFrame(painter, QRect(at.X, at.Y, focused->Width(), focused->Height()),
              QColor(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c)));
  }
  ReportFirstFrame(window);
}

// A press on a tab stop gives it the keys, as Tab would: the keys then act on
// what the user just touched.
void ControlAccess::FocusOnPress(TControl& control) {
  // A press on a control that is not a tab stop, or is disabled or hidden, leaves the focus where
  // it was.
  if (!control.TabStop || !control.Enabled() || !control.Visible()) return;
  if (TWinControl* top = control.TopLevel()) top->SetActiveControl(&control);
}

void ControlAccess::Closing(TForm& form, bool& accept) {
  TCloseAction action = TCloseAction::caHide;
  if (form.OnClose) form.OnClose(&form, action);
  // Any action other than caHide or caFree refuses Qt's close. caMinimize minimizes the form
  // instead.
  accept = action == TCloseAction::caHide || action == TCloseAction::caFree;
  if (action == TCloseAction::caMinimize) form.SetWindowState(TWindowState::wsMinimized);
}

void ControlAccess::ShownOrHidden(TControl& control, bool shown) {
  // The guard makes OnShow and OnHide fire once per change. This holds when TForm::SetVisible and
  // Qt's show or hide event both report the same change.
  if (control.visible_ == shown) return;
  control.visible_ = shown;
  control.VisibleChangedByDesktop(shown);
  auto* form = dynamic_cast<TForm*>(&control);
  if (!form) return;
  if (shown && form->OnShow) form->OnShow(form);
  if (!shown && form->OnHide) form->OnHide(form);
}

}  // namespace detail

// ---------------------------------------------------------------- TControl

TControl::TControl(TWinControl* AOwner) : impl_(std::make_unique<Impl>()), owner_(AOwner) {
  // Ownerless controls get a parentless widget, which is hidden so it does not appear as a window
  // of its own. Owned controls join the owner's owned_ list, which the owner's destructor deletes,
  // and also become its children.
  QWidget* parent_widget = AOwner ? AOwner->impl_->widget.data() : nullptr;
  impl_->widget = new detail::ControlWidget(this, parent_widget);
  if (!parent_widget) impl_->widget->hide();
  if (owner_) {
    owner_->owned_.push_back(this);
    SetParent(owner_);
  }
}

TControl::~TControl() {
  TWinControl* top = TopLevel();
  // Clears the top level's focus pointer so it cannot point at a destroyed control. The control is
  // also taken off its parent's and owner's lists.
  if (top && top->focused_ == this) top->focused_ = nullptr;
  if (parent_) parent_->RemoveChild(this);
  if (owner_) std::erase(owner_->owned_, this);
}

std::string TControl::Hint() const {
  // No OnDescribe gives an empty hint, which ShowHint treats as no tooltip. Otherwise the hint is
  // "Name Value", or just Name when Value is empty.
  if (!OnDescribe) return {};
  const TControlText text = OnDescribe();
  return text.Value.empty() ? text.Name : text.Name + " " + text.Value;
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // Negative sizes clamp to zero: SetBounds(10,10,-5,20) gives {10,10,10,30}.
  const TRect bounds{left, top, left + std::max(0, width), top + std::max(0, height)};
  if (bounds == bounds_) return;
  const TRect old = bounds_;
  bounds_ = bounds;
  if (impl_->widget) impl_->widget->setGeometry(ToQRect(bounds_));
  // Both the vacated and the newly covered parent areas repaint. A hidden control changes nothing
  // on screen.
  if (visible_) {
    InvalidateParentArea(old);
    InvalidateParentArea(bounds_);
  }
}

void TControl::SetVisible(bool value) {
  if (value == visible_) return;
  visible_ = value;
  const bool top_level = IsWindowed() && static_cast<TWinControl*>(this)->IsTopLevel();
  // A control with no parent that is not a top level keeps its widget hidden. SetParent applies
  // visible_ once it has a parent.
  if (impl_->widget && (parent_ || top_level)) impl_->widget->setVisible(value);
  if (top_level && value) {
    impl_->widget->raise();  // a popup shows above the window that opened it
    Invalidate();
  }
  // Showing paints the control, and hiding uncovers what lies below, so the parent area repaints
  // either way.
  InvalidateParentArea(bounds_);
}

// A disabled control takes no mouse input: presses on it reach what lies under it.
void TControl::SetEnabled(bool value) {
  // Has no early return, so every call resets the attribute and refreshes the focus mark.
  enabled_ = value;
  if (impl_->widget) impl_->widget->setAttribute(Qt::WA_TransparentForMouseEvents, !value);
  // A disabled control shows no focus mark; enabled again, it has it back.
  if (TWinControl* top = TopLevel(); top && top->focused_ == this) top->ShowFocusMarkOf(this);
}

void TControl::SetCursor(TCursor value) {
  if (value == cursor_) return;
  cursor_ = value;
  if (impl_->widget) impl_->widget->setCursor(ShapeOf(value));
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  if (parent_) {
    // The old parent repaints the spot the control leaves before it is unlinked.
    InvalidateParentArea(bounds_);
    parent_->RemoveChild(this);
  }
  parent_ = parent;
  if (!impl_->widget) return;
  // Qt hides a widget whose parent changes, so it is shown again only once there is a new parent.
  // With no parent it stays hidden.
  impl_->widget->setParent(parent_ ? parent_->impl_->widget.data() : nullptr);
  impl_->widget->setGeometry(ToQRect(bounds_));
  if (parent_) {
    parent_->InsertChild(this);
    impl_->widget->setVisible(visible_);
    InvalidateParentArea(bounds_);
  }
}

TWinControl* TControl::TopLevel() {
  // Follows parent_ links to the first windowed top level. A tree that is not yet, or no longer,
  // under a top level gives nullptr.
  TControl* c = this;
  while (c) {
    if (c->IsWindowed() && static_cast<TWinControl*>(c)->IsTopLevel())
      return static_cast<TWinControl*>(c);
    c = c->parent_;
  }
  return nullptr;
}

void TControl::UpdateCanvasPlace() {
  TWinControl* top = TopLevel();
  // The surface as it stands: a canvas set up before the first paint must
  // not give it pixels yet, and drawing is clipped to the pixels there are.
  gdi::TBitmap* target = top ? top->surface_.get() : &DetachedPicture();
  TPoint origin{0, 0};
  TRect clip{0, 0, 0, 0};
  if (top && top != this) {
    origin = OffsetInTopLevel(*this);
    clip = Offset(ClientRect(), origin);
  } else if (top) {
    clip = top->ClientRect();
  }
  // A paint cycle draws only the part it repaints.
  if (top && top->impl_->painting) clip = gdi::IntersectRect(clip, top->impl_->paintRect);
  // The clip is worked out in top-level coordinates, but the canvas reports it relative to its
  // origin, hence the shift back. A control at 20,30 with ClientRect {0,0,40,10} gets clip
  // {20,30,60,40} and reports {0,0,40,10}. The canvas is rebuilt only when something moved, and
  // its Brush, Pen, Font and CopyMode carry over.
  if (canvas_.Target() == target && canvas_.Origin() == origin &&
      canvas_.ClipRect() == Offset(clip, TPoint{-origin.X, -origin.Y}))
    return;
  gdi::TCanvas placed(target, origin, clip);
  placed.Brush = canvas_.Brush;
  placed.Pen = canvas_.Pen;
  placed.Font = canvas_.Font;
  placed.CopyMode = canvas_.CopyMode;
  // Outside a paint cycle, drawing schedules a Qt update of the changed rect so it reaches the
  // screen. During a cycle, PaintExposed copies the result anyway. The top level is looked up at
  // call time because the control may have been reparented since.
  placed.OnChanged = [this](const TRect& changed) {
    TWinControl* window = TopLevel();
    if (!window) return;
    Impl& impl = *window->impl_;
    if (impl.painting || !window->RedrawEnabled() || !impl.widget) return;
    impl.widget->update(ToQRect(changed));
  };
  canvas_ = std::move(placed);
}

// Re-placed on every call. A reference kept without calling again keeps the clip of the moment it
// was taken, such as a paint cycle's paintRect.
gdi::TCanvas& TControl::Canvas() {
  UpdateCanvasPlace();
  return canvas_;
}

// rect is in the parent's coordinates and is shifted into the top level's. It always joins the
// invalid region. The Qt update is skipped while redraw is off, and SetRedraw(true) invalidates
// everything later.
void TControl::InvalidateParentArea(const TRect& rect) {
  if (!parent_) return;
  TWinControl* top = parent_->TopLevel();
  if (!top) return;
  const TPoint origin = parent_ == top ? TPoint{0, 0} : OffsetInTopLevel(*parent_);
  Impl& impl = *top->impl_;
  const QRect area = ToQRect(Offset(rect, origin));
  impl.invalid += area;
  if (impl.widget && top->RedrawEnabled()) impl.widget->update(area);
}

// A top level invalidates its whole area. Any other control invalidates its bounds in its parent.
void TControl::Invalidate() {
  if (IsWindowed() && static_cast<TWinControl*>(this)->IsTopLevel()) {
    Impl& impl = *impl_;
    impl.invalid += QRect(0, 0, Width(), Height());
    if (impl.widget && static_cast<TWinControl*>(this)->RedrawEnabled()) impl.widget->update();
    return;
  }
  InvalidateParentArea(bounds_);
}

// Paints into the surface at once, rather than waiting for the next paint event.
void TControl::Repaint() {
  TWinControl* top = TopLevel();
  if (!top) return;
  const TRect area = top == this ? ClientRect() : Offset(ClientRect(), OffsetInTopLevel(*this));
  top->PaintRegion(area);
  // Painted now: the coming paint event only shows it.
  top->impl_->invalid -= ToQRect(area);
  if (top->impl_->widget && top->RedrawEnabled()) top->impl_->widget->update(ToQRect(area));
}

// InsertChild puts the control last in its group. A graphic control thus rises above the other
// graphic controls but stays below every windowed one.
void TControl::BringToFront() {
  if (!parent_) return;
  auto& list = parent_->children_;
  std::erase(list, this);
  parent_->InsertChild(this);
  Invalidate();
}

// Goes in front of the first control of the same kind, so it becomes the bottom of its own group.
// Restack then raises the widgets in list order so Qt's stacking matches.
void TControl::SendToBack() {
  if (!parent_) return;
  auto& list = parent_->children_;
  std::erase(list, this);
  const auto first_of_group = std::find_if(
      list.begin(), list.end(), [this](TControl* c) { return c->IsWindowed() == IsWindowed(); });
  list.insert(first_of_group, this);
  parent_->Restack();
  Invalidate();
}

TPoint TControl::ClientToScreen(TPoint p) const {
  // A control with no widget returns the point unchanged. ScreenToClient does the same.
  if (!impl_->widget) return p;
  const QPoint g = impl_->widget->mapToGlobal(QPoint(p.X, p.Y));
  return TPoint{g.x(), g.y()};
}

TPoint TControl::ScreenToClient(TPoint p) const {
  if (!impl_->widget) return p;
  const QPoint c = impl_->widget->mapFromGlobal(QPoint(p.X, p.Y));
  return TPoint{c.x(), c.y()};
}

bool TControl::MouseCapture() const {
  return impl_->widget && QWidget::mouseGrabber() == impl_->widget;
}

// Releases only a grab this widget holds, so a release never ends another widget's grab.
void TControl::SetMouseCapture(bool value) {
  if (!impl_->widget) return;
  if (value)
    impl_->widget->grabMouse();
  else if (MouseCapture())
    impl_->widget->releaseMouse();
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}
void TControl::MouseMove(TShiftState Shift, int X, int Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}
void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}
void TControl::Click() {
  if (OnClick) OnClick(this);
}
void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}
void TControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}
void TControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

// An OnMouseWheel that sets handled bypasses the count and leaves the remainder as it is.
// Otherwise partial deltas pile up in wheel_parts_ and fire one step per WHEEL_DELTA. A delta of
// 2.5 WHEEL_DELTA gives two up steps and keeps half of one; three events of a third each give one
// step on the third. The result is true if any step was handled.
bool TControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, handled);
  if (handled) return true;
  wheel_parts_ += WheelDelta;
  while (wheel_parts_ >= WHEEL_DELTA || wheel_parts_ <= -WHEEL_DELTA) {
    const bool up = wheel_parts_ > 0;
    wheel_parts_ += up ? -WHEEL_DELTA : WHEEL_DELTA;
    handled |= up ? DoMouseWheelUp(Shift, MousePos) : DoMouseWheelDown(Shift, MousePos);
  }
  return handled;
}

// Uses ActiveControl, so a focused control that is hidden or disabled does not count as focused.
bool TControl::Focused() {
  TWinControl* top = TopLevel();
  return top && top->ActiveControl() == this;
}

TGraphicControl::TGraphicControl(TWinControl* AOwner) : TControl(AOwner) {}

// ---------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TWinControl* AOwner) : TControl(AOwner) {
  handle_ = detail::RegisterWindow(this);
  // Now that this is known to be windowed, take its place above the graphic controls.
  if (Parent()) {
    TWinControl* parent = Parent();
    std::erase(parent->children_, this);
    parent->InsertChild(this);
  }
}

// Each owned control's destructor erases it from owned_, which is what ends the loop. The
// remaining children are then detached from a copy of the list, since SetParent(nullptr) removes
// them from children_.
TWinControl::~TWinControl() {
  detail::UnregisterWindow(handle_);
  // Owned controls go first, while this window (their parent) still exists.
  while (!owned_.empty()) delete owned_.back();
  for (TControl* child : std::vector<TControl*>(children_)) child->SetParent(nullptr);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
  // Compared before the base call, which overwrites bounds_.
  const bool resized = width != Width() || height != Height();
  TControl::SetBounds(left, top, width, height);
  if (resized && IsTopLevel()) Invalidate();
}

// The surface takes the window's size when it is next drawn on, so a window
// resized several times before it shows allocates its pixels once.
gdi::TBitmap* TWinControl::Surface() {
  // surface_ is made only by MakeTopLevel, so other windowed controls have no surface and
  // PaintRegion does nothing for them. The 1x1 minimum keeps a zero-sized window's surface valid.
  if (!surface_) return nullptr;
  const int w = std::max(1, Width());
  const int h = std::max(1, Height());
  // Every pixel is painted anew after a resize.
  surface_->Resize(w, h);
  return surface_.get();
}

void TWinControl::SetColor(TColor value) {
  if (value == color_) return;
  color_ = value;
  // The colour is what the background is erased with, so the whole control repaints.
  Invalidate();
}

void TWinControl::WndProc(win::TMessage& Message) {
  // Messages with no handler are dropped.
  const auto handler = handlers_.find(Message.Msg);
  if (handler != handlers_.end()) handler->second(Message);
}

void TWinControl::SetMessageHandler(win::UINT msg, std::function<void(win::TMessage&)> handler) {
  // An empty function removes the handler instead of storing it.
  if (handler)
    handlers_[msg] = std::move(handler);
  else
    handlers_.erase(msg);
}

void TWinControl::InsertChild(TControl* child) {
  // Graphic controls stay below every windowed control.
  auto pos = children_.end();
  // Windowed controls go last. Graphic controls go in front of the first windowed one.
  if (!child->IsWindowed())
    pos = std::find_if(children_.begin(), children_.end(),
                       [](TControl* c) { return c->IsWindowed(); });
  // Raise the newcomer and every control that must stay above it.
  for (auto it = children_.insert(pos, child); it != children_.end(); ++it)
    if ((*it)->impl_->widget) (*it)->impl_->widget->raise();
}

void TWinControl::RemoveChild(TControl* child) {
  std::erase(children_, child);
}

void TWinControl::Restack() {
  for (TControl* child : children_)
    if (child->impl_->widget) child->impl_->widget->raise();
}

void TWinControl::PaintRegion(const TRect& rect) {
  gdi::TBitmap* surface = Surface();
  if (!surface) return;
  Impl& impl = *impl_;
  // The outer cycle's state is saved and restored, so a nested call, such as Repaint from inside a
  // Paint handler, leaves the outer clip intact. Opaque controls are not erased and must paint
  // every pixel. Children paint after this control, in list order, so later ones draw on top.
  const bool was_painting = impl.painting;
  const TRect was_painted = impl.paintRect;
  impl.painting = true;
  impl.paintRect = rect;
  if (!opaque_) EraseRect(*surface, rect, color_);
  Paint();
  PaintChildren(rect, TPoint{0, 0});
  impl.painting = was_painting;
  impl.paintRect = was_painted;
}

void TWinControl::PaintChildren(const TRect& rect, TPoint offset) {
  // offset is this control's place in top-level coordinates, and it builds up through nested
  // windows. A copy of the list is walked, because a Paint may change children. A hidden child
  // skips its whole subtree.
  for (TControl* child : std::vector<TControl*>(children_)) {
    if (!child->Visible()) continue;
    const TRect place = Offset(child->BoundsRect(), offset);
    if (gdi::IntersectRect(place, rect).IsEmpty()) continue;
    child->Paint();
    if (child->IsWindowed())
      static_cast<TWinControl*>(child)->PaintChildren(rect, TPoint{place.Left, place.Top});
  }
}

const gdi::TBitmap& TWinControl::RenderSurface() {
  // Meant for a top level: paints all of the surface at once and leaves nothing invalid.
  PaintRegion(TRect{0, 0, Surface()->Width(), Surface()->Height()});
  impl_->invalid = QRegion();
  return *surface_;
}

TControl* TWinControl::ActiveControl() {
  // Any hidden or disabled control between focused_ and this window hides the focus. focused_
  // itself is kept, so it comes back once all of them are shown and enabled again.
  for (TControl* c = focused_; c && c != this; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return nullptr;
  return focused_;
}

void TWinControl::SetActiveControl(TControl* control) {
  if (control == focused_) return;
  // Both the old and the new mark's places are refreshed.
  ShowFocusMarkOf(focused_);
  focused_ = control;
  ShowFocusMarkOf(focused_);
}

// Only the mark's place needs showing again: the surface is unchanged.
void TWinControl::ShowFocusMarkOf(TControl* control) {
  if (!control || !impl_->widget) return;
  const TPoint at = OffsetInTopLevel(*control);
  impl_->widget->update(at.X, at.Y, control->Width(), control->Height());
}

void TWinControl::SetFocusColor(TColor value) {
  focus_colour_ = value;
  ShowFocusMarkOf(focused_);
}

void TWinControl::CollectTabStops(std::vector<TControl*>& stops) {
  // Depth-first in list order. A hidden or disabled container hides its whole subtree. A container
  // that is a tab stop is listed before its own children.
  for (TControl* child : children_) {
    if (!child->Visible() || !child->Enabled()) continue;
    if (child->TabStop) stops.push_back(child);
    if (child->IsWindowed()) static_cast<TWinControl*>(child)->CollectTabStops(stops);
  }
}

std::vector<TControl*> TWinControl::TabOrder() {
  struct Placed {
    TControl* control;
    TRect place;
  };
  std::vector<TControl*> stops;
  CollectTabStops(stops);
  std::vector<Placed> placed;
  for (TControl* c : stops) placed.push_back({c, Offset(c->ClientRect(), OffsetInTopLevel(*c))});
  // Groups the stops into columns: sorted by Left, a column grows while the next Left is below the
  // widest Right so far. Each column is then ordered by Top, then Left. A at x 0-50 y 100, B at x
  // 40-90 y 0 and C at x 100-150 y 0 give the column {A, B}, sorted to B, A, and then C.
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.place.Left < b.place.Left; });
  std::vector<TControl*> order;
  auto column = placed.begin();
  while (column != placed.end()) {
    int right = column->place.Right;
    auto end = std::next(column);
    for (; end != placed.end() && end->place.Left < right; ++end)
      right = std::max(right, end->place.Right);
    std::stable_sort(column, end, [](const Placed& a, const Placed& b) {
      return std::pair(a.place.Top, a.place.Left) < std::pair(b.place.Top, b.place.Left);
    });
    for (auto it = column; it != end; ++it) order.push_back(it->control);
    column = end;
  }
  return order;
}

void TWinControl::SelectNext(bool forward) {
  const std::vector<TControl*> order = TabOrder();
  if (order.empty()) return;
  const auto n = static_cast<std::ptrdiff_t>(order.size());
  // An active control missing from the order, or no active control at all, makes forward start at
  // the first stop and backward at the last. Otherwise the steps wrap: with n = 3 and at = 0,
  // backward gives (0 + 2) % 3 = 2.
  const auto at = std::find(order.begin(), order.end(), ActiveControl()) - order.begin();
  std::ptrdiff_t next = forward ? 0 : n - 1;
  if (at < n) next = (at + (forward ? 1 : n - 1)) % n;
  SetActiveControl(order[static_cast<std::size_t>(next)]);
}

void TWinControl::SetRedraw(bool enabled) {
  if (enabled == redraw_) return;
  redraw_ = enabled;
  if (!impl_->widget) return;
  // While redraw is off, Qt updates are suppressed but invalidations still collect. Turning it
  // back on invalidates the whole top level, not just this control.
  impl_->widget->setUpdatesEnabled(enabled);
  if (enabled) {
    TWinControl* top = TopLevel();
    if (top == this)
      Invalidate();
    else if (top)
      top->Invalidate();
  }
}

void TWinControl::MakeTopLevel(bool popup) {
  if (Parent()) SetParent(nullptr);
  // Replaces the widget. A popup is frameless and gets the drawn black frame. A normal window
  // takes keyboard focus. The surface starts empty and is sized by Surface() on first use. The
  // whole area starts invalid, so the first paint renders every pixel.
  delete impl_->widget.data();
  const Qt::WindowFlags flags = popup ? Qt::Popup | Qt::FramelessWindowHint : Qt::Window;
  impl_->widget = new detail::ControlWidget(this, nullptr, flags);
  impl_->framed = popup;
  if (!popup) impl_->widget->setFocusPolicy(Qt::StrongFocus);
  impl_->widget->setGeometry(ToQRect(BoundsRect()));
  impl_->widget->hide();
  surface_ = std::make_unique<gdi::TBitmap>();
  impl_->invalid = QRegion(0, 0, Width(), Height());
  // Controls made before this point were parented to the old widget.
  for (TControl* child : children_) {
    child->impl_->widget->setParent(impl_->widget);
    child->impl_->widget->setGeometry(ToQRect(child->BoundsRect()));
    child->impl_->widget->setVisible(child->Visible());
  }
}

TCustomControl::TCustomControl(TWinControl* AOwner) : TWinControl(AOwner) {}

// ---------------------------------------------------------------- TForm

TForm::TForm(TWinControl* AOwner) : TWinControl(AOwner) {
  // Records the form as hidden. Its window appears only through SetVisible.
  detail::ControlAccess::ShownOrHidden(*this, false);
  MakeTopLevel(false);
}

TForm::~TForm() = default;

void TForm::SetCaption(const std::string& value) {
  caption_ = value;
  impl_->widget->setWindowTitle(QString::fromStdString(value));
}

void TForm::SetBorderStyle(TBorderStyle value) {
  if (value == border_style_) return;
  border_style_ = value;
  QWidget& w = *impl_->widget;
  // Qt hides a widget whose window flags change, so a form that was showing is shown again.
  const bool shown = w.isVisible();
  w.setWindowFlag(Qt::FramelessWindowHint, value == TBorderStyle::bsNone);
  if (shown) w.show();
}

void TForm::SetIcon(const gdi::TBitmap& picture) {
  impl_->widget->setWindowIcon(QIcon(QPixmap::fromImage(gdi::IconImage(picture))));
}

void TForm::SetVisible(bool value) {
  // Bypasses TControl::SetVisible: the Qt window is shown or hidden directly, and visible_ and
  // OnShow/OnHide are updated through ShownOrHidden.
  impl_->widget->setVisible(value);
  // What was not painted since it was last shown is still marked invalid:
  // nothing more needs painting now.
  detail::ControlAccess::ShownOrHidden(*this, value);
}

TWindowState TForm::WindowState() const {
  const Qt::WindowStates state = impl_->widget->windowState();
  if (state & Qt::WindowMinimized) return TWindowState::wsMinimized;
  if (state & Qt::WindowMaximized) return TWindowState::wsMaximized;
  return TWindowState::wsNormal;
}

// Each state clears the other of minimized and maximized but keeps any other Qt state flags.
void TForm::SetWindowState(TWindowState value) {
  QWidget& w = *impl_->widget;
  switch (value) {
    case TWindowState::wsMinimized:
      w.setWindowState((w.windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
      break;
    case TWindowState::wsMaximized:
      w.setWindowState((w.windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
      break;
    case TWindowState::wsNormal:
      w.setWindowState(w.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
      break;
  }
}

void TForm::BringToFront() {
  QWidget& w = *impl_->widget;
  // A hidden form stays hidden; nothing is raised or activated.
  if (!w.isVisible()) return;
  w.raise();
  w.activateWindow();
}

void TForm::Close() {
  // Goes through Qt's close, so closeEvent and Closing run and OnClose may refuse.
  impl_->widget->close();
}

void TForm::Paint() {
  if (OnPaint) OnPaint(this);
}

bool TForm::KeyPressed(TKey Key, TShiftState Shift) {
  // A handler that sets Key to 0 consumes the key, and one that changes Key passes the new key on.
  // Tab without Ctrl or Alt moves the focus, backward with Shift. Everything else goes to the
  // active control.
  if (OnKeyDown) {
    OnKeyDown(this, Key, Shift);
    if (Key == 0) return true;
  }
  if (Key == VK_TAB && !(Shift & (ssCtrl | ssAlt))) {
    SelectNext(!(Shift & ssShift));
    return true;
  }
  TControl* focused = ActiveControl();
  return focused && focused->KeyPressed(Key, Shift);
}

}  // namespace vcl

namespace vcl {
// MakeTopLevel deletes and replaces a control's widget, so a pointer taken before it is stale.
QWidget* WidgetOf(TControl& control) {
  return detail::ControlAccess::Widget(control);
}
}  // namespace vcl
