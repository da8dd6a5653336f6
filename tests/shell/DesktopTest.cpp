/*
 * Tests the desktop shell layer against a running Qt event loop: single-instance claims under a
 * per-user, per-display name, the check for a missing display, the console binary's output when
 * started without one, the screen capability queries, and a tray icon that turns activations into
 * posted mouse messages. The single-instance tests install an activate handler and claim a name
 * first, so this process becomes the holder. They then claim the same name again as a later start
 * and spin the loop so the holder's side can receive the request. Tests that change a global (the
 * handler, the message queue, environment variables) put it back at their end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QSystemTrayIcon>
#include <string>
#include <vector>

#include "platform/shell/Desktop.h"
#include "platform/shell/ShellApi.h"
#include "platform/shell/SingleInstance.h"

namespace {

// Runs the event loop until `done` is true or `ms` have passed.
template <typename Done>
bool SpinUntil(Done done, int ms = 2000) {
  // The timer starts counting at construction, and each processEvents call is capped at 20 ms, so
  // `done` is rechecked at least that often until the deadline.
  QDeadlineTimer deadline(ms);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Returns a fresh `done()` rather than a flag from the loop, so a condition met on the last pass
  // still counts as success.
  return done();
}

// Appending the process id keeps names from two test processes running at once on one machine from
// meeting.
std::string UniqueName(const char* what) {
  return std::string("faderon-test-") + what + "-" +
         std::to_string(QCoreApplication::applicationPid());
}

TEST(SingleInstance, ALaterClaimFindsTheHolderAndBringsItForward) {
  const std::string name = UniqueName("instance");
  std::vector<std::string> handed;
  desktop::SetActivateHandler(
      [&](const std::string& file, const desktop::AnswerStart&) { handed.push_back(file); });
  // False means no holder was found, so this process now holds the name; every later claim of
  // `name` below is answered by this same process.
  ASSERT_FALSE(desktop::ClaimSingleInstance(name, true)) << "first claim holds the name";
  // The request reaches the handler only through the event loop, so the count is checked by
  // spinning rather than right after the claim.
  EXPECT_TRUE(desktop::ClaimSingleInstance(name, true));
  EXPECT_TRUE(SpinUntil([&] { return handed.size() == 1; }));
  // A later start that is not asked to come forward still finds the holder, and the check at the
  // end shows that its file is not handed over either.
  EXPECT_TRUE(desktop::ClaimSingleInstance(name, false, "/tmp/x.fdn"))
      << "found, not asked to come forward";
  // The condition is never true, so this just runs the loop for the full 200 ms to let any stray
  // delivery arrive before the vector is compared.
  SpinUntil([] { return false; }, 200);
  // Only the first later claim reached the handler, and it carried no file, so the handler got an
  // empty string.
  EXPECT_EQ(handed, std::vector<std::string>{""});
  EXPECT_FALSE(desktop::ClaimSingleInstance(UniqueName("other"), true)) << "names are apart";
  // Clearing the handler keeps deliveries in later tests from reaching this lambda, whose captured
  // vector goes out of scope here.
  desktop::SetActivateHandler(nullptr);
}

// A later start hands its file over; a name the one-line request cannot
// carry only brings the holder forward.
TEST(SingleInstance, ALaterStartHandsItsFileToTheHolder) {
  const std::string name = UniqueName("handover");
  std::vector<std::string> handed;
  desktop::SetActivateHandler(
      [&](const std::string& file, const desktop::AnswerStart&) { handed.push_back(file); });
  ASSERT_FALSE(desktop::ClaimSingleInstance(name, true));
  // 3000 characters still arrive intact, as the final comparison shows; only the embedded newline
  // in the third file turns the hand-over into an empty file.
  const std::string longName = "/tmp/" + std::string(3000, 'n') + ".fdn";
  const std::vector<std::string> files = {"/home/u/My Mixes/live set.fdn", longName,
                                          "/tmp/two\nlines.fdn"};
  for (const std::string& file : files) {
    EXPECT_TRUE(desktop::ClaimSingleInstance(name, true, file));
    // The count is read after the claim, so the wait below is for exactly one new delivery per
    // file.
    const std::size_t before = handed.size();
    EXPECT_TRUE(SpinUntil([&] { return handed.size() == before + 1; })) << file.substr(0, 40);
  }
  EXPECT_EQ(handed, (std::vector<std::string>{files[0], longName, ""}));
  desktop::SetActivateHandler(nullptr);
}

// A later start handing over a file waits for the holder's word on it: a
// refusal comes back with its reason, a file taken with none.
TEST(SingleInstance, ALaterStartHearsWhetherTheHolderTookItsFile) {
  const std::string name = UniqueName("answer");
  // Only a file ending in "bad.fdn" gets an answer; the good file's handler returns without
  // answering, and the later start then reports an empty refusal. The newline inside the reason is
  // expected to come back as a space.
  desktop::SetActivateHandler([](const std::string& file, const desktop::AnswerStart& answer) {
    if (file.ends_with("bad.fdn")) answer(file + ": This is not a valid\nmixer file");
  });
  ASSERT_FALSE(desktop::ClaimSingleInstance(name, true));
  for (const auto& [file, expected] : std::vector<std::pair<std::string, std::string>>{
           {"/tmp/bad.fdn", "/tmp/bad.fdn: This is not a valid mixer file"},
           {"/tmp/good.fdn", ""}}) {
    // The placeholder shows that the claim overwrote the refusal, even when the expected value is
    // empty.
    std::string refusal = "unset";
    bool found = false;
    // Atomic because the thread writes it while the main thread's predicate reads it.
    std::atomic<bool> ended = false;
    // The later start waits; the holder's loop runs here meanwhile.
    std::thread later([&] {
      // Runs on its own thread because the claim waits for the holder's answer, and the holder's
      // side runs only while the main thread spins the loop below.
      found = desktop::ClaimSingleInstance(name, true, file, &refusal);
      ended = true;
    });
    SpinUntil([&] { return ended.load(); }, 10000);
    // Joining before the checks makes sure the thread's writes to `found` and `refusal` are
    // complete before they are read.
    later.join();
    EXPECT_TRUE(found);
    EXPECT_EQ(refusal, expected) << file;
  }
  desktop::SetActivateHandler(nullptr);
}

TEST(SingleInstance, TheSocketNameIsPerUserAndDisplay) {
  // The expected name is the base text, a dash and the user id; a set DISPLAY adds another dash
  // and its value.
  const std::string user = "VRX Faderon v1.20-" + std::to_string(::getuid());
  const QByteArray display = qgetenv("DISPLAY");
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
  // WAYLAND_DISPLAY is cleared so that DISPLAY alone decides the suffix in both checks.
  qunsetenv("WAYLAND_DISPLAY");
  qputenv("DISPLAY", ":71");
  EXPECT_EQ(desktop::InstanceSocketName("VRX Faderon v1.20"), user + "-:71");
  qunsetenv("DISPLAY");
  EXPECT_EQ(desktop::InstanceSocketName("VRX Faderon v1.20"), user) << "no display, no session";
  // isNull tells an unset variable from an empty one, so only variables that were set before are
  // put back; the others are already unset at this point.
  if (!display.isNull()) qputenv("DISPLAY", display);
  if (!wayland.isNull()) qputenv("WAYLAND_DISPLAY", wayland);
}

// Which variables the toolkit's platform needs before it can open a window.
TEST(MissingDisplay, NamesTheVariableThePlatformNeeds) {
  // Without a platform, either DISPLAY or WAYLAND_DISPLAY is enough. A named platform needs its
  // own variable even when the other one is set, offscreen needs neither, and for the list
  // "xcb;offscreen" the cases expect the first entry to decide.
  const struct {
    const char* platform;  // nullptr: unset
    const char* display;
    const char* wayland;
    std::string missing;
  } cases[] = {
      {nullptr, nullptr, nullptr, "DISPLAY is not set"},
      {nullptr, ":0", nullptr, ""},
      {nullptr, nullptr, "wayland-0", ""},
      {"xcb", nullptr, "wayland-0", "DISPLAY is not set"},
      {"xcb", ":5", nullptr, ""},
      {"wayland", ":5", nullptr, "WAYLAND_DISPLAY is not set"},
      {"offscreen", nullptr, nullptr, ""},
      {"xcb;offscreen", nullptr, nullptr, "DISPLAY is not set"},
  };
  // Saved before the loop and restored after it, with a null value meaning the variable was unset.
  const QByteArray saved[] = {qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"),
                              qgetenv("WAYLAND_DISPLAY")};
  const char* names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
  for (const auto& c : cases) {
    const char* values[] = {c.platform, c.display, c.wayland};
    for (int i = 0; i < 3; ++i) {
      if (values[i]) {
        qputenv(names[i], values[i]);
      } else {
        qunsetenv(names[i]);
      }
    }
    EXPECT_EQ(desktop::MissingDisplay(), c.missing)
        << (c.platform ? c.platform : "-") << " " << (c.display ? c.display : "-") << " "
        << (c.wayland ? c.wayland : "-");
  }
  for (int i = 0; i < 3; ++i) {
    if (saved[i].isNull()) {
      qunsetenv(names[i]);
    } else {
      qputenv(names[i], saved[i]);
    }
  }
}

// The console started without a display: what it writes, and its exit status.
struct Ended {
  std::string out;
  // Stays -1 when popen fails or the child did not exit normally, so either case fails the status
  // checks.
  int status = -1;
};
Ended RunConsoleWithoutDisplay(const std::string& args) {
  // `env -u` removes the three variables from the child's environment only; `2>&1` folds stderr
  // into the captured text. FADERON_BUILD_DIR must be defined when the test is built.
  const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " +
                              std::string(FADERON_BUILD_DIR) + "/faderon " + args + " 2>&1";
  Ended ended;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return ended;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) ended.out.append(buffer, n);
  // pclose waits for the child and returns its wait status, which is decoded only when the child
  // exited normally.
  const int status = ::pclose(pipe);
  if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
  return ended;
}

// Started without a display the console says so in one line and ends.
TEST(MissingDisplay, TheConsoleSaysSoAndEndsWithStatusOne) {
  const Ended ended = RunConsoleWithoutDisplay("");
  EXPECT_EQ(ended.out, "faderon: no display to open the window on (DISPLAY is not set)\n");
  EXPECT_EQ(ended.status, 1);
}

// A wrong scale is refused before anything looks for a display.
TEST(ConsoleOptions, AScaleOutOfRangeIsRefusedWithStatusTwo) {
  // Exit status 2 rather than the missing display's 1 shows that the option check runs first.
  const Ended ended = RunConsoleWithoutDisplay("--scale 5");
  EXPECT_EQ(ended.out,
            "faderon: --scale takes a whole number from 1 to 4, not \"5\"\n"
            "Try 'faderon --help'.\n");
  EXPECT_EQ(ended.status, 2);
}

TEST(DisplayCaps, AnswerTheScreenDepthAndDpiAndNothingElse) {
  EXPECT_GE(desktop::GetDeviceCaps(desktop::BITSPIXEL), 16);
  EXPECT_EQ(desktop::GetDeviceCaps(desktop::LOGPIXELSX), 96);
  // An index the function does not know answers 0.
  EXPECT_EQ(desktop::GetDeviceCaps(-1), 0);
  EXPECT_FALSE(desktop::DesktopWorkArea().IsEmpty());
}

// Stands in for the program's message queue: every posted message is kept in order and each post
// reports success.
class RecordingQueue : public win::IMessageQueue {
 public:
  bool PostMessage(win::HWND window, win::UINT msg, win::WPARAM w, win::LPARAM l) override {
    posted.push_back({window, msg, w, l});
    return true;
  }
  struct Posted {
    win::HWND window;
    win::UINT msg;
    win::WPARAM wparam;
    win::LPARAM lparam;
    // The defaulted comparison lets EXPECT_EQ compare whole vectors of posted messages.
    bool operator==(const Posted&) const = default;
  };
  std::vector<Posted> posted;
};

QSystemTrayIcon* OnlyTrayIcon() {
  // Looks for tray icons among the application object's children; null unless there is exactly
  // one, so an add that left a second icon behind fails the test.
  const auto icons = QCoreApplication::instance()->findChildren<QSystemTrayIcon*>();
  return icons.size() == 1 ? icons.front() : nullptr;
}

TEST(TrayIcon, ReportsClicksAsMouseMessagesToItsWindowUntilDeleted) {
  RecordingQueue queue;
  win::SetMessageQueue(&queue);
  gdi::TBitmap picture(16, 16);
  picture.Canvas().Brush.Color = gdi::RGB(200, 40, 40);
  picture.Canvas().FillRect(gdi::Rect(2, 2, 14, 14));
  desktop::NOTIFYICONDATA data;
  // The window handle 7 and id 1 come back as the window and wparam of each posted message.
  data.hWnd = 7;
  data.uID = 1;
  data.uFlags = desktop::NIF_MESSAGE | desktop::NIF_ICON | desktop::NIF_TIP;
  data.uCallbackMessage = win::WM_TRAY_CALLBACK;
  data.hIcon = &picture;
  // snprintf cuts the tip to the buffer's size and always ends it with a terminator.
  std::snprintf(data.szTip, sizeof data.szTip, "%s", "VRX Faderon");

  ASSERT_TRUE(desktop::Shell_NotifyIcon(desktop::NIM_ADD, data));
  // Adding with the same data again succeeds, and the single-icon lookup below confirms that it
  // replaced the icon instead of adding a second one.
  ASSERT_TRUE(desktop::Shell_NotifyIcon(desktop::NIM_ADD, data)) << "adding again replaces";
  QSystemTrayIcon* icon = OnlyTrayIcon();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->toolTip(), "VRX Faderon");
  // What a double click on a docked icon delivers: a press, then the double click.
  emit icon->activated(QSystemTrayIcon::Trigger);
  emit icon->activated(QSystemTrayIcon::DoubleClick);
  emit icon->activated(QSystemTrayIcon::Context);
  using P = RecordingQueue::Posted;
  EXPECT_EQ(queue.posted, (std::vector<P>{{7, win::WM_TRAY_CALLBACK, 1, desktop::WM_LBUTTONDOWN},
                                          {7, win::WM_TRAY_CALLBACK, 1, desktop::WM_LBUTTONDBLCLK},
                                          {7, win::WM_TRAY_CALLBACK, 1, desktop::WM_RBUTTONDOWN}}));

  EXPECT_TRUE(desktop::Shell_NotifyIcon(desktop::NIM_DELETE, data));
  EXPECT_EQ(OnlyTrayIcon(), nullptr);
  // A second delete of the same icon reports failure.
  EXPECT_FALSE(desktop::Shell_NotifyIcon(desktop::NIM_DELETE, data)) << "already gone";
  data.hIcon = nullptr;
  // An add with no icon picture is refused.
  EXPECT_FALSE(desktop::Shell_NotifyIcon(desktop::NIM_ADD, data)) << "no icon to show";
  win::SetMessageQueue(nullptr);
}

}  // namespace
