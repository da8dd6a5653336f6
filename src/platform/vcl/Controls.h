// Controls and forms, shaped after the VCL: windowless graphic controls that
// draw onto their window's surface picture, windowed controls above them, and
// top-level windows (forms, popup windows) that own such a surface. Each
// control is backed by a widget kept out of sight here; that widget brings
// the mouse (capture while a button is held, double click, enter and leave,
// context menus) and shows the surface.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/vcl/Types.h"
#include "platform/win/WinMsg.h"

namespace vcl {

class TWinControl;
class TPopupMenu;
namespace detail {
struct ControlAccess;
}

// What a control is called and what its value says now, in words: its
// tooltip and what assistive technology reads.
struct TControlText {
  std::string Name;
  std::string Value;  // empty for a control without one (a title-bar button)
};
using TDescribeEvent = std::function<TControlText()>;

// What assistive technology is told a control is and holds.
enum class TAccessRole { arNone, arSlider, arButton, arToggleButton, arList };
struct TAccessState {
  TAccessRole Role = TAccessRole::arNone;
  int Value = 0;  // a slider's position; a list's selected entry
  int Min = 0;
  int Max = 0;
  bool Pressed = false;              // toggle buttons
  std::vector<std::string> Entries;  // lists

  static TAccessState Slider(int value, int min, int max) {
    TAccessState s;
    s.Role = TAccessRole::arSlider;
    s.Value = value;
    s.Min = min;
    s.Max = max;
    return s;
  }
  static TAccessState Button() {
    TAccessState s;
    s.Role = TAccessRole::arButton;
    return s;
  }
  static TAccessState Toggle(bool pressed) {
    TAccessState s;
    s.Role = TAccessRole::arToggleButton;
    s.Pressed = pressed;
    return s;
  }
  static TAccessState List(int selected, std::vector<std::string> entries) {
    TAccessState s;
    s.Role = TAccessRole::arList;
    s.Value = selected;
    s.Max = static_cast<int>(entries.size()) - 1;
    s.Entries = std::move(entries);
    return s;
  }
};

class TControl : public TObject {
 public:
  // The owner frees the control and is its parent until SetParent says otherwise.
  explicit TControl(TWinControl* AOwner);
  ~TControl() override;

  int Left() const { return bounds_.Left; }
  int Top() const { return bounds_.Top; }
  int Width() const { return bounds_.Width(); }
  int Height() const { return bounds_.Height(); }
  void SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
  void SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
  void SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
  void SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }
  virtual void SetBounds(int left, int top, int width, int height);
  TRect BoundsRect() const { return bounds_; }
  TRect ClientRect() const { return TRect{0, 0, Width(), Height()}; }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor value);

  int Tag = 0;
  TPopupMenu* PopupMenu = nullptr;
  std::string Name;

  TWinControl* Owner() const { return owner_; }
  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);
  // The top-level window this control draws into (itself for a top-level window).
  TWinControl* TopLevel();

  // Draws straight into the control's area of its window's surface.
  gdi::TCanvas& Canvas();

  // Asks for a paint of the control's area (the window repaints that region).
  void Invalidate();
  // Paints the control's area now.
  void Repaint();
  void BringToFront();
  void SendToBack();

  TPoint ClientToScreen(TPoint p) const;
  TPoint ScreenToClient(TPoint p) const;
  // Where the pointer was at the last mouse event this control received.
  TPoint MousePos() const { return mouse_pos_; }
  bool MouseCapture() const;
  void SetMouseCapture(bool value);

  // Never true here: there is no form designer.
  bool Designing() const { return false; }

  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseWheelEvent OnMouseWheel;
  // Asked when the pointer rests on the control, after every press and move
  // while a button is held on it (the tooltip follows a drag), and by
  // assistive technology. Unset: no tooltip.
  TDescribeEvent OnDescribe;
  // "Name Value", as the tooltip shows it; empty when OnDescribe is unset.
  std::string Hint() const;

  // Input as the VCL dispatches it: MouseDown on a press (after DblClick, with
  // ssDouble, for the second press of a double click), Click before MouseUp
  // when the left button comes up over the control it went down on.
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void Click();
  virtual void DblClick();
  virtual void MouseEnter();
  virtual void MouseLeave();
  // A wheel turn over an enabled, visible control: OnMouseWheel first; unless
  // it handled the turn, the deltas add up and every whole notch runs
  // DoMouseWheelUp or DoMouseWheelDown once. True when the turn was used.
  virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
  virtual bool DoMouseWheelUp(TShiftState, TPoint) { return false; }
  virtual bool DoMouseWheelDown(TShiftState, TPoint) { return false; }

  // Takes the keyboard focus in its window's tab order while shown and enabled.
  bool TabStop = false;
  // A key pressed while this control has the window's focus (a top-level
  // window: while it is active); true when the key was used.
  virtual bool KeyPressed(TKey, TShiftState) { return false; }
  bool Focused();

  // Answers a paint request through Canvas().
  virtual void Paint() {}

  // Assistive technology (Qt's accessibility, AT-SPI on Linux) reads the
  // control's kind and value here, sets a slider's or list's value and
  // presses a button; each change goes through the control's own handler,
  // as the mouse's would.
  virtual TAccessState AccessState() const { return {}; }
  virtual void AccessSetValue(int) {}
  virtual void AccessPress() {}

  virtual bool IsWindowed() const { return false; }

 protected:
  // The desktop showed or hid this window by itself, as it closes a popup
  // on the Escape key.
  virtual void VisibleChangedByDesktop(bool) {}

  // The widget that brings this control's input and, for top-level windows,
  // shows its surface. Made by the constructors of the classes below.
  struct Impl;
  std::unique_ptr<Impl> impl_;

 private:
  friend struct detail::ControlAccess;
  friend class TWinControl;
  void UpdateCanvasPlace();
  void InvalidateParentArea(const TRect& rect);

  TWinControl* owner_ = nullptr;
  TWinControl* parent_ = nullptr;
  TRect bounds_;
  bool visible_ = true;
  bool enabled_ = true;
  TCursor cursor_ = TCursor::crDefault;
  TPoint mouse_pos_;
  int wheel_parts_ = 0;  // turned but not yet a whole notch
  gdi::TCanvas canvas_;
};

// A windowless control: it draws onto its parent window's surface.
class TGraphicControl : public TControl {
 public:
  explicit TGraphicControl(TWinControl* AOwner);
};

// A control with a window handle that can hold other controls and receive
// window messages. A top-level one (form, popup) owns the surface picture that
// every control inside it draws onto.
class TWinControl : public TControl {
 public:
  explicit TWinControl(TWinControl* AOwner);
  ~TWinControl() override;

  bool IsWindowed() const override { return true; }
  void SetBounds(int left, int top, int width, int height) override;
  win::HWND Handle() const { return handle_; }

  TColor Color() const { return color_; }
  void SetColor(TColor value);
  // An opaque window's own Paint covers all of it: the paint cycle does not
  // fill it with its colour first (the VCL's csOpaque).
  bool Opaque() const { return opaque_; }
  void SetOpaque(bool value) { opaque_ = value; }

  // The child controls in painting order: graphic controls first, then
  // windowed ones, each group back to front.
  const std::vector<TControl*>& Controls() const { return children_; }

  // Window messages posted to Handle() arrive here, on the UI thread.
  virtual void WndProc(win::TMessage& Message);
  // Handlers for single messages, run by WndProc.
  void SetMessageHandler(win::UINT msg, std::function<void(win::TMessage&)> handler);

  bool IsTopLevel() const { return surface_ != nullptr; }
  // The picture this window and its controls draw onto, of the window's
  // size; null unless top-level.
  gdi::TBitmap* Surface();

  // Runs the paint cycle over rect (window coordinates) into the surface: the
  // window's colour (unless opaque), its own Paint, then every visible control
  // meeting rect in painting order. Top-level windows only.
  void PaintRegion(const TRect& rect);
  // Paints the whole window into its surface and answers it, without showing
  // anything (headless rendering).
  const gdi::TBitmap& RenderSurface();

  // Top-level windows only: the control the keys go to, marked on the screen
  // by a one-pixel frame over its edge in FocusColor; null when none, or
  // when it is hidden or disabled.
  TControl* ActiveControl();
  void SetActiveControl(TControl* control);
  TColor FocusColor() const { return focus_colour_; }
  void SetFocusColor(TColor value);
  // The shown, enabled tab stops in the order Tab visits them: in columns
  // from the left (controls that overlap horizontally share a column), each
  // column from the top.
  std::vector<TControl*> TabOrder();
  // Moves the focus to the next (or previous) tab stop, round the ends.
  void SelectNext(bool forward);

  // Stops (false) and restarts (true) showing drawing on screen; restarting
  // repaints the whole window.
  void SetRedraw(bool enabled);
  bool RedrawEnabled() const { return redraw_; }

 protected:
  // Makes this control a top-level window with its own surface; a popup has
  // a thin frame, no taskbar entry and takes the mouse while shown.
  void MakeTopLevel(bool popup);

 private:
  friend class TControl;
  friend struct detail::ControlAccess;
  void InsertChild(TControl* child);
  void RemoveChild(TControl* child);
  void Restack();
  void PaintChildren(const TRect& rect, TPoint offset);
  void CollectTabStops(std::vector<TControl*>& stops);
  void ShowFocusMarkOf(TControl* control);

  win::HWND handle_ = 0;
  TControl* focused_ = nullptr;  // top-level only: the control the keys go to
  TColor focus_colour_ = gdi::clBlack;
  TColor color_ = gdi::RGB(0xF0, 0xF0, 0xF0);
  std::vector<TControl*> children_;
  std::vector<TControl*> owned_;
  std::map<win::UINT, std::function<void(win::TMessage&)>> handlers_;
  std::unique_ptr<gdi::TBitmap> surface_;
  bool redraw_ = true;
  bool opaque_ = false;
};

// A windowed control that paints itself (the VCL's TCustomControl).
class TCustomControl : public TWinControl {
 public:
  explicit TCustomControl(TWinControl* AOwner);
};

enum class TBorderStyle { bsNone, bsSingle, bsSizeable };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject* Sender, TCloseAction& Action)>;

// A top-level window. Its bounds are the client area on the screen; a
// borderless form's client is the whole window.
class TForm : public TWinControl {
 public:
  explicit TForm(TWinControl* AOwner = nullptr);
  ~TForm() override;

  std::string Caption() const { return caption_; }
  void SetCaption(const std::string& value);
  TBorderStyle BorderStyle() const { return border_style_; }
  void SetBorderStyle(TBorderStyle value);
  // The window's icon for the desktop (window manager, task switcher); black
  // pixels are see-through.
  void SetIcon(const gdi::TBitmap& picture);
  int ClientWidth() const { return Width(); }
  int ClientHeight() const { return Height(); }
  void SetClientWidth(int value) { SetWidth(value); }
  void SetClientHeight(int value) { SetHeight(value); }

  void SetVisible(bool value) override;
  TWindowState WindowState() const;
  void SetWindowState(TWindowState value);
  // Raises the window above the others and gives it the focus.
  void BringToFront();
  // Runs OnClose and hides the window unless the handler says caNone.
  void Close();

  void Paint() override;
  // OnKeyDown first; then Tab and Shift+Tab move the focus, and every
  // other key goes to the focused control.
  bool KeyPressed(TKey Key, TShiftState Shift) override;

  TNotifyEvent OnPaint;
  TKeyEvent OnKeyDown;
  TCloseEvent OnClose;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;

 private:
  friend struct detail::ControlAccess;
  std::string caption_;
  TBorderStyle border_style_ = TBorderStyle::bsSizeable;
};

}  // namespace vcl
