// The application object, the screen and the mouse, shaped after the VCL's
// globals. One UI thread runs everything; window messages posted to a
// window's handle are delivered to its WndProc later, in order, on that thread.
#pragma once

#include <functional>
#include <string>

#include "platform/vcl/Types.h"
#include "platform/win/WinMsg.h"

namespace vcl {

class TForm;

// Answers the whole screen scale (1 or more) for the desktop's logical dpi.
using TScaleChoice = std::function<int(int logicalDpi)>;

class TApplication {
 public:
  // Makes the Qt application if the program has none yet (with Qt's own
  // high-dpi scaling switched off, so pixels stay pixels) and installs the
  // window-message queue. Safe to call more than once. With scaleFor, the
  // application is made again at the scale it answers when that is not 1:
  // every window, menu and dialog is then drawn that many screen pixels per
  // pixel, nearest neighbour, while windows keep counting in their own pixels.
  static void Initialize(int& argc, char** argv, const TScaleChoice& scaleFor = {});
  // Ends what Initialize made.
  static void Finalize();

  void Run();
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return terminated_; }

  // Iconifies every shown form / brings them back / raises the main form.
  void Minimize();
  void Restore();
  void BringToFront();

  // Calls handler on the UI thread whenever fd has data to read; answers an
  // id for Unwatch.
  int WatchReadable(int fd, std::function<void()> handler);
  void Unwatch(int id);

  std::string Title;
  TForm* MainForm = nullptr;
  TNotifyEvent OnActivate;
  TNotifyEvent OnDeactivate;
  TNotifyEvent OnMinimize;
  TNotifyEvent OnRestore;
  // Runs before each press of the user's (a mouse button or a key other than
  // a modifier) is handled, and before a change from assistive technology.
  TNotifyEvent OnUserInput;

  // Reported by the forms' windows.
  void Minimized();
  void Restored();

 private:
  bool terminated_ = false;
};

TApplication& Application();

class TScreen {
 public:
  // The application-wide cursor; crDefault lets each control's own show.
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor value);
  // The desktop less its panels.
  TRect WorkAreaRect() const;
  int Width() const;
  int Height() const;
  // Screen pixels per window pixel; positions, sizes and the work area above
  // all count in window pixels.
  int Scale() const;

 private:
  TCursor cursor_ = TCursor::crDefault;
};

TScreen& Screen();

// The mouse cursor's position in screen pixels.
TPoint CursorPos();

}  // namespace vcl
