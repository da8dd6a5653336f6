/*
 * Runs the toolkit on Qt. Initialize makes the QApplication, and remakes it at a whole scale
 * factor when asked. EnsureQueue installs a MessagePump as the process's window-message queue, as
 * the application's event filter and as the listener for activation changes. Posted messages
 * travel as MessageEvents through Qt's queue to the pump, which looks the target handle up in the
 * registry of windowed controls and calls its WndProc only if the handle is still registered. One
 * static Runtime holds the saved arguments, the owned application, the pump and the descriptor
 * notifiers, and Finalize clears the watches and pump before the application.
 */
#include "platform/vcl/Forms.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/DropFiles.h"
#include "platform/vcl/VclPrivate.h"

namespace vcl {
namespace {

// A posted window message travelling through Qt's event queue.
class MessageEvent : public QEvent {
 public:
  // The type is registered with Qt once, on the first call, so every MessageEvent shares one type
  // that customEvent can test for.
  static QEvent::Type Kind() {
    static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
    return kind;
  }
  MessageEvent(win::HWND window, const win::TMessage& message)
      : QEvent(Kind()), window_(window), message_(message) {}
  win::HWND window_;
  win::TMessage message_;
};

// Live windows by handle: RegisterWindow adds, UnregisterWindow removes, and both posting and
// delivery consult this map.
std::unordered_map<win::HWND, TWinControl*>& Windows() {
  static std::unordered_map<win::HWND, TWinControl*> windows;
  return windows;
}

bool IsModifier(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
         key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

// A press that starts something new: a held key's repeats do not.
bool IsPress(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      return true;
    case QEvent::KeyPress:
    // A key that may be a shortcut arrives first as ShortcutOverride, so it is counted there as
    // well; a lone Shift, Ctrl, Alt or Meta press never counts.
    case QEvent::ShortcutOverride: {
      const auto* key = static_cast<const QKeyEvent*>(event);
      return !key->isAutoRepeat() && !IsModifier(key->key());
    }
    default:
      return false;
  }
}

// Receives posted messages and hands each to its window, if it still exists.
class MessagePump : public QObject, public win::IMessageQueue {
 public:
  bool PostMessage(win::HWND window, win::UINT msg, win::WPARAM wparam,
                   win::LPARAM lparam) override {
    // Unknown handles are refused at post time, so nothing is queued for them, as IMessageQueue
    // promises.
    if (!Windows().contains(window)) return false;
    // Qt takes ownership of the posted event and deletes it after customEvent has run.
    QCoreApplication::postEvent(this, new MessageEvent(window, win::TMessage{msg, wparam, lparam}));
    return true;
  }

 protected:
  // Sees every event of the application before its receiver does.
  bool eventFilter(QObject*, QEvent* event) override {
    // Returning false lets every event go on to its receiver; the filter only notices presses.
    if (IsPress(event) && Application().OnUserInput) Application().OnUserInput(nullptr);
    return false;
  }

  void customEvent(QEvent* event) override {
    if (event->type() != MessageEvent::Kind()) return;
    auto* posted = static_cast<MessageEvent*>(event);
    const auto found = Windows().find(posted->window_);
    // The handle is looked up again because the window may have been unregistered since the post;
    // the message is then dropped without a call.
    if (found != Windows().end()) found->second->WndProc(posted->message_);
    // A drop's names live until its message has been handled or dropped.
    if (posted->message_.Msg == win::WM_DROPFILES) DragFinish(posted->message_.WParam);
  }
};

// The program's arguments as they were before Qt took its own from them, to
// make the application again from.
struct Arguments {
  // Copies argv into owned strings so the pointers stay valid after QApplication has taken its own
  // options out of argc and argv. count keeps the original argc, and the trailing nullptr ends the
  // list as argv's own does.
  explicit Arguments(int argc, char** argv) : text(argv, argv + argc) {
    for (std::string& arg : text) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    count = argc;
  }
  std::vector<std::string> text;
  std::vector<char*> pointers;
  int count = 0;
};

struct Runtime {
  std::unique_ptr<Arguments> args;
  std::unique_ptr<QApplication> own_app;
  std::unique_ptr<MessagePump> pump;
  std::map<int, std::unique_ptr<QSocketNotifier>> watches;
  // Starts at 1 and only grows, so the first watch answers 1.
  int next_watch = 1;
  QMetaObject::Connection state_connection;
};

Runtime& TheRuntime() {
  static Runtime runtime;
  return runtime;
}

// The pump's existence marks the queue as installed, so later calls return at once. qApp must
// already exist.
void EnsureQueue() {
  Runtime& rt = TheRuntime();
  if (rt.pump) return;
  rt.pump = std::make_unique<MessagePump>();
  win::SetMessageQueue(rt.pump.get());
  qApp->installEventFilter(rt.pump.get());
  // ApplicationActive fires OnActivate; every other state fires OnDeactivate, so it can fire again
  // on each change between inactive states.
  rt.state_connection = QObject::connect(qApp, &QGuiApplication::applicationStateChanged,
                                         rt.pump.get(), [](Qt::ApplicationState state) {
                                           TApplication& app = Application();
                                           if (state == Qt::ApplicationActive && app.OnActivate)
                                             app.OnActivate(nullptr);
                                           if (state != Qt::ApplicationActive && app.OnDeactivate)
                                             app.OnDeactivate(nullptr);
                                         });
}

}  // namespace

namespace detail {

// Handles start at 0x100 and step by 4, so the first three windows get 0x100, 0x104 and 0x108, and
// none of them is 0, the no-window handle.
win::HWND RegisterWindow(TWinControl* window) {
  static win::HWND next = 0x100;
  const win::HWND handle = next;
  next += 4;
  Windows()[handle] = window;
  return handle;
}

void UnregisterWindow(win::HWND handle) {
  Windows().erase(handle);
}

}  // namespace detail

namespace {

// Falls back to 96 when there is no primary screen.
int LogicalDpi() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? qRound(screen->logicalDotsPerInchX()) : 96;
}

// Qt takes a whole global factor as it starts: the application is made again
// with it. Pictures drawn at a whole factor without smoothing stay sharp.
void MakeAgainAtScale(Runtime& rt, int scale) {
  // At factor 1 the application made in Initialize is kept as it is.
  if (scale == 1) return;
  // The first application must be gone before another is made, since Qt allows only one instance.
  rt.own_app.reset();
  qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
  // Made from the saved copy, because the first QApplication may have taken options out of the
  // live argv.
  rt.own_app = std::make_unique<QApplication>(rt.args->count, rt.args->pointers.data());
  // Programs started from here choose their own scale.
  qunsetenv("QT_SCALE_FACTOR");
}

}  // namespace

// Everything up to EnsureQueue runs only when no Qt application exists yet, so a second call, or a
// host that made its own application, only installs the queue.
void TApplication::Initialize(int& argc, char** argv, const TScaleChoice& scaleFor) {
  Runtime& rt = TheRuntime();
  if (!QCoreApplication::instance()) {
    // Set before the QApplication exists, since Qt reads these settings as it starts.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Floor);
    if (scaleFor) {
      // The scale is ours to choose: a factor from the environment would be
      // applied on top of it, or be a fraction that blurs.
      qunsetenv("QT_SCALE_FACTOR");
      qunsetenv("QT_SCREEN_SCALE_FACTORS");
      // The arguments are saved before QApplication can strip its options, and only when a remake
      // may follow.
      rt.args = std::make_unique<Arguments>(argc, argv);
    }
    rt.own_app = std::make_unique<QApplication>(argc, argv);
    // The answer is raised to at least 1. For example, a choice of 0 gives 1 and keeps the first
    // application, while 2 remakes it at factor 2.
    if (scaleFor) MakeAgainAtScale(rt, std::max(1, scaleFor(LogicalDpi())));
  }
  EnsureQueue();
}

void TApplication::Finalize() {
  Runtime& rt = TheRuntime();
  // Notifiers go first, while the application they work under still exists.
  rt.watches.clear();
  if (rt.pump) {
    QObject::disconnect(rt.state_connection);
    // The global queue is cleared only if it is still this pump, so a queue a test installed in
    // its place stays.
    if (win::MessageQueue() == rt.pump.get()) win::SetMessageQueue(nullptr);
    rt.pump.reset();
  }
  rt.own_app.reset();
}

void TApplication::Run() {
  EnsureQueue();
  // terminated_ lets a Terminate that came before Run end the program without entering the event
  // loop.
  if (!terminated_) QApplication::exec();
}

void TApplication::ProcessMessages() {
  EnsureQueue();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::Terminate() {
  terminated_ = true;
  QCoreApplication::quit();
}

void TApplication::Minimize() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && !(w->windowFlags() & Qt::Popup)) w->showMinimized();
}

void TApplication::Restore() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->windowState() & Qt::WindowMinimized) w->showNormal();
}

void TApplication::BringToFront() {
  if (MainForm) MainForm->BringToFront();
}

int TApplication::WatchReadable(int fd, std::function<void()> handler) {
  EnsureQueue();
  Runtime& rt = TheRuntime();
  auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  // The pump is the connection's context, so the handler runs on the UI thread and the connection
  // ends when the notifier or the pump is destroyed.
  QObject::connect(notifier.get(), &QSocketNotifier::activated, rt.pump.get(),
                   [handler = std::move(handler)] { handler(); });
  const int id = rt.next_watch++;
  rt.watches[id] = std::move(notifier);
  return id;
}

void TApplication::Unwatch(int id) {
  Runtime& rt = TheRuntime();
  const auto found = rt.watches.find(id);
  if (found == rt.watches.end()) return;
  // The notifier may be the one calling us: let Qt free it after this event.
  found->second->setEnabled(false);
  // release hands the notifier from the map to Qt before erase, so erase does not delete it;
  // disabling it first stops further activations before then.
  found->second.release()->deleteLater();
  rt.watches.erase(found);
}

void TApplication::Minimized() {
  if (OnMinimize) OnMinimize(nullptr);
}

void TApplication::Restored() {
  if (OnRestore) OnRestore(nullptr);
}

TApplication& Application() {
  static TApplication application;
  // Runs on every access, so reaching the application installs the queue once a QApplication
  // exists.
  EnsureQueue();
  return application;
}

void TScreen::SetCursor(TCursor value) {
  if (value == cursor_) return;
  // Each non-default cursor pushed exactly one override, which is popped before the next is set,
  // so Qt's stack holds at most one of ours; crDefault pushes nothing.
  if (cursor_ != TCursor::crDefault) QApplication::restoreOverrideCursor();
  cursor_ = value;
  if (value == TCursor::crCross) QApplication::setOverrideCursor(Qt::CrossCursor);
  if (value == TCursor::crHourGlass) QApplication::setOverrideCursor(Qt::WaitCursor);
}

TRect TScreen::WorkAreaRect() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return TRect{0, 0, 0, 0};
  const QRect r = screen->availableGeometry();
  // Right and bottom are left plus width and top plus height; for example, 0,0 with 1920 by 1040
  // gives {0, 0, 1920, 1040}.
  return TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

int TScreen::Width() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().width() : 0;
}

int TScreen::Height() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}

int TScreen::Scale() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The device pixel ratio is rounded to a whole number of at least 1; for example, 1.5 gives 2.
  return screen ? std::max(1, qRound(screen->devicePixelRatio())) : 1;
}

TScreen& Screen() {
  static TScreen screen;
  return screen;
}

TPoint CursorPos() {
  const QPoint p = QCursor::pos();
  return TPoint{p.x(), p.y()};
}

}  // namespace vcl
