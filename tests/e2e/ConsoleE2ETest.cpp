// The real faderon on its own X display: it shows the headless render pixel
// for pixel, comes forward on a second start, hides and shows from the tray,
// saves its state on close and refuses each unfit start with its message.
#include <gtest/gtest.h>

#include <functional>

#include <QByteArray>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QThread>

#include "card/EmbeddedCard.h"
#include "console/ConsoleNames.h"
#include "console/MeterBridgeWindow.h"
#include "e2e/XSession.h"
#include "platform/registry/Registry.h"
#include "settings/SettingsFile.h"
#include "shell/Faderon_main.h"
#include "shell/HeadlessRender.h"
#include "shell/Startup.h"
#include "skin/SkinCheck.h"
#include "skin/SkinGeometry.h"
#include "support/JackTestSupport.h"

namespace {

const QString kBuild = FADERON_BUILD_DIR;
const QString kFaderon = kBuild + "/faderon";
const QString kTitle = faderon::kApplicationTitle;

// Where the title-bar buttons sit with every strip shown (window coordinates).
// From the window's right edge, wherever the strips leave it.
constexpr QPoint kCloseButton{-21 + 7, 5 + 6};
constexpr QPoint kMinimizeButton{-36 + 7, 5 + 6};
constexpr QPoint kOptionsButton{-86 + 22, 5 + 6};
// The output-1 fader (sldVolOut1) in the window.
constexpr QRect kOut1Fader(100, 181, 30, 143);

QImage ToImage(const gdi::TBitmap& picture) {
  QImage image(picture.Width(), picture.Height(), QImage::Format_RGB32);
  for (int y = 0; y < picture.Height(); ++y) {
    for (int x = 0; x < picture.Width(); ++x) {
      const gdi::TColor c = picture.Pixel(x, y);
      image.setPixel(x, y, qRgb(gdi::GetRValue(c), gdi::GetGValue(c), gdi::GetBValue(c)));
    }
  }
  return image;
}

class ConsoleE2E : public ::testing::Test {
 protected:
  void StartDisplay(const e2e::TDisplayOptions& options = {}) {
    if (!x_.Start(options)) GTEST_SKIP() << x_.why().toStdString();
  }

  QProcessEnvironment Embedded() const {
    QProcessEnvironment env;
    env.insert("VRX_DRIVER", "embedded");
    return env;
  }

  QProcess* StartConsole(const QString& program = kFaderon) {
    return x_.Launch(program, {}, Embedded());
  }

  std::optional<e2e::TWindowGeometry> ConsoleWindow() { return x_.WaitForWindow(kTitle); }

  void StartTray() {
    if (QStandardPaths::findExecutable("trayer").isEmpty())
      GTEST_SKIP() << "trayer is not installed";
    x_.Launch("trayer", {"--edge", "bottom", "--align", "left", "--widthtype", "pixel", "--width",
                         "64", "--height", "32", "--SetDockType", "false", "--expand", "false"});
  }

  void StartCardService(const QString& model) {
    const QString socket = x_.RuntimeDir() + "/vrxaudio.sock";
    x_.Launch(kBuild + "/vrxcardd", {"--socket", socket, "--model", model});
    for (int i = 0; i < 100 && !QFile::exists(socket); ++i) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(socket)) << "the card service did not start";
  }

  // Starts the console and expects its output-1 fader to show a change after
  // `act` on the window.
  void ExpectOut1FaderMovesOn(const std::function<void(const e2e::TWindowGeometry&)>& act) {
    StartConsole();
    const auto window = ConsoleWindow();
    ASSERT_TRUE(window);
    const QImage before = x_.Grab(*window).copy(kOut1Fader);
    act(*window);
    const QImage after = x_.GrabUntilChanged(*window, kOut1Fader, before);
    ASSERT_FALSE(before.isNull());
    ASSERT_FALSE(after.isNull());
    EXPECT_NE(after, before);
  }

  e2e::TXSession x_;
};

TEST_F(ConsoleE2E, TheWindowShowsTheHeadlessRenderPixelForPixel) {
  StartDisplay();
  if (IsSkipped()) return;
  e2e::StoreAllStripsShown(x_);
  StartConsole();
  const auto window = ConsoleWindow();
  ASSERT_TRUE(window) << "no window titled " << kTitle.toStdString();
  EXPECT_EQ(window->width, 1128);
  EXPECT_EQ(window->height, 460);
  EXPECT_EQ(window->x, 50);
  EXPECT_EQ(window->y, 50);

  // The card in this process, whatever card service may answer nearby.
  qputenv("VRX_DRIVER", "embedded");
  card::ReinstallEmbeddedCard({});
  const QImage expected = ToImage(faderon::RenderConsole(
      kBuild.toStdString() + "/", kBuild.toStdString() + "/Skins/Default.bmp"));
  const std::optional<QPoint> diff = x_.WaitUntilShows(*window, expected);
  EXPECT_FALSE(diff) << "first difference at " << diff->x() << "," << diff->y();
}

TEST_F(ConsoleE2E, ASecondStartBringsTheFirstForwardAndEndsSilently) {
  StartDisplay();
  if (IsSkipped()) return;
  StartTray();
  if (IsSkipped()) return;
  QProcess* first = StartConsole();
  const auto window = ConsoleWindow();
  ASSERT_TRUE(window);

  QProcess* raised = StartConsole();
  ASSERT_TRUE(e2e::WaitForExit(*raised));
  EXPECT_EQ(raised->exitCode(), 0);
  EXPECT_EQ(raised->readAllStandardError().trimmed(), "");
  EXPECT_TRUE(x_.IsMapped(window->id));

  x_.Click(window->x + window->width + kMinimizeButton.x(), window->y + kMinimizeButton.y());
  ASSERT_TRUE(x_.WaitMapped(window->id, false)) << "minimized into the tray";
  QProcess* second = StartConsole();
  ASSERT_TRUE(e2e::WaitForExit(*second));
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_TRUE(x_.WaitMapped(window->id, true)) << "the first came back";
  EXPECT_EQ(first->state(), QProcess::Running);
}

TEST_F(ConsoleE2E, ClicksOnTheTrayIconHideAndShowTheWindow) {
  StartDisplay();
  if (IsSkipped()) return;
  StartTray();
  if (IsSkipped()) return;
  QProcess* console = StartConsole();
  const auto window = ConsoleWindow();
  ASSERT_TRUE(window);
  const auto tray = x_.WaitForWindow("panel", 5000);
  ASSERT_TRUE(tray) << "trayer did not show";
  const auto docked =
      x_.WaitForWindowIn(console->processId(), QRect(tray->x, tray->y, tray->width, tray->height));
  ASSERT_TRUE(docked) << "the icon did not dock";
  const QPoint icon(docked->x + docked->width / 2, docked->y + docked->height / 2);
  x_.Click(icon.x(), icon.y());
  EXPECT_TRUE(x_.WaitMapped(window->id, false));
  QThread::msleep(600);  // not a double click
  x_.Click(icon.x(), icon.y());
  EXPECT_TRUE(x_.WaitMapped(window->id, true));
}

TEST_F(ConsoleE2E, TheCloseButtonSavesTheStateAndEnds) {
  StartDisplay();
  if (IsSkipped()) return;
  QProcess* console = StartConsole();
  const auto window = ConsoleWindow();
  ASSERT_TRUE(window);
  x_.Click(window->x + window->width + kCloseButton.x(), window->y + kCloseButton.y());
  ASSERT_TRUE(e2e::WaitForExit(*console));
  EXPECT_EQ(console->exitCode(), 0);

  reg::TRegistry store(QDir(x_.ConfigHome()).filePath("faderon/registry.ini").toStdString());
  store.RootKey = reg::HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(store.OpenKeyReadOnly(faderon::kLastStateKey));
  EXPECT_EQ(store.ReadBinaryData("Pos", 16),
            (std::vector<std::uint8_t>{50, 0, 0, 0, 50, 0, 0, 0, 0xD0, 2, 0, 0, 0xCC, 1, 0, 0}));
  // A first start shows Rec, IN2, MIDI, MOD, Wave, VC1 and FX (720 wide).
  EXPECT_EQ(store.ReadBinaryData("Strips", 4), (std::vector<std::uint8_t>{0x81, 0x1F, 0, 0}));
  EXPECT_EQ(store.ReadBinaryData("Solo", 1), std::vector<std::uint8_t>{0});
  EXPECT_EQ(store.ReadString("Skin"), "Default.bmp");
}

// A skin chosen from a folder of the user's own through "Load Skin" is there
// again at the next start: it was kept in the user's skin folder.
TEST_F(ConsoleE2E, ASkinFromTheUsersOwnFolderSurvivesARestart) {
  StartDisplay();
  if (IsSkipped()) return;
  e2e::StoreAllStripsShown(x_);
  const QString chosen = x_.Scratch("myskins/Cool.bmp");
  ASSERT_TRUE(QDir().mkpath(x_.Scratch("myskins")));
  ASSERT_TRUE(QFile::copy(kBuild + "/Skins/Light.bmp", chosen));
  QProcess* console = StartConsole();
  auto window = ConsoleWindow();
  ASSERT_TRUE(window);

  const QRect face(0, 0, window->width, window->height);
  const QImage before = x_.Grab(*window);
  x_.Click(window->x + window->width + kOptionsButton.x(), window->y + kOptionsButton.y());
  QThread::msleep(500);
  x_.KeyToFocus("Up");  // the menu's last item, "Load Skin"
  x_.KeyToFocus("Return");
  const auto dialog = x_.WaitForWindow("Open");
  ASSERT_TRUE(dialog) << "no skin dialog";
  QThread::msleep(500);  // shown before its name field takes the keys
  x_.TypeToFocus(chosen);
  QThread::msleep(300);
  x_.KeyToFocus("Return");
  // The name field's completion list, when it opened, takes the first Return.
  if (!x_.WaitMapped(dialog->id, false, 2000)) x_.KeyToFocus("Return");
  ASSERT_TRUE(x_.WaitMapped(dialog->id, false));
  // The new skin is on the face before the console is closed.
  EXPECT_NE(x_.GrabUntilChanged(*window, face, before.copy(face)), before.copy(face));
  x_.Click(window->x + window->width + kCloseButton.x(), window->y + kCloseButton.y());
  ASSERT_TRUE(e2e::WaitForExit(*console)) << console->readAllStandardError().toStdString();
  EXPECT_TRUE(QFile::exists(x_.DataHome() + "/faderon/Skins/Cool.bmp"));

  console = StartConsole();
  window = ConsoleWindow();
  ASSERT_TRUE(window) << console->readAllStandardError().toStdString();
  qputenv("VRX_DRIVER", "embedded");
  card::ReinstallEmbeddedCard({});
  const QImage expected =
      ToImage(faderon::RenderConsole(kBuild.toStdString() + "/", chosen.toStdString()));
  const std::optional<QPoint> diff = x_.WaitUntilShows(*window, expected);
  EXPECT_FALSE(diff) << "first difference at " << diff->x() << "," << diff->y();
}

// A file opened while the console runs (a double click in a file manager
// starts the program with it) is loaded by the running console.
TEST_F(ConsoleE2E, AFileOpenedWhileTheConsoleRunsLoadsThere) {
  StartDisplay();
  if (IsSkipped()) return;
  StartConsole();
  const auto window = ConsoleWindow();
  ASSERT_TRUE(window);
  ASSERT_EQ(window->width, 720) << "a first start's strips";
  settings::TSettingsRecord all;
  all.strips = skin::DefaultStripWidths;
  const std::vector<std::uint8_t> bytes = settings::WriteSettings(all);
  QFile file(x_.Scratch("all strips.fdn"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
  file.close();

  QProcess* second = x_.Launch(kFaderon, {file.fileName()}, Embedded());
  ASSERT_TRUE(e2e::WaitForExit(*second));
  EXPECT_EQ(second->exitCode(), 0);
  int width = 0;
  for (int i = 0; i < 100 && width != 1128; ++i) {
    QThread::msleep(100);
    if (const auto now = ConsoleWindow()) width = now->width;
  }
  EXPECT_EQ(width, 1128) << "the file's strips are shown";

  // A file the running console refuses: the later start says why and fails.
  QFile bad(x_.Scratch("not a mix.fdn"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("no mixer here");
  bad.close();
  QProcess* refused = x_.Launch(kFaderon, {bad.fileName()}, Embedded());
  ASSERT_TRUE(e2e::WaitForExit(*refused));
  EXPECT_EQ(refused->exitCode(), 1);
  EXPECT_EQ(refused->readAllStandardError().trimmed().toStdString(),
            "faderon: the running console refused " + bad.fileName().toStdString() +
                ": This is not a valid mixer file");
}

// A build-tree console registers the ".fdn" type under a desktop entry of its
// own, never under the packaged entry's name.
TEST_F(ConsoleE2E, TheBuildTreeRegistersUnderAnEntryOfItsOwn) {
  StartDisplay();
  if (IsSkipped()) return;
  StartConsole();
  ASSERT_TRUE(ConsoleWindow());
  const QString applications = x_.DataHome() + "/applications/";
  EXPECT_TRUE(QFile::exists(applications + "faderon-build-tree.desktop"));
  EXPECT_FALSE(QFile::exists(applications + "faderon.desktop"));
}

// A stored skin that is gone gives way to the default, with a message.
TEST_F(ConsoleE2E, AStoredSkinThatIsGoneGivesWayToTheDefault) {
  StartDisplay();
  if (IsSkipped()) return;
  e2e::StoreAllStripsShown(x_);
  reg::TRegistry store(QDir(x_.ConfigHome()).filePath("faderon/registry.ini").toStdString());
  store.RootKey = reg::HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(store.OpenKey(faderon::kLastStateKey, true));
  ASSERT_TRUE(store.WriteString("Skin", "Gone.bmp"));
  store.CloseKey();
  QProcess* console = StartConsole();
  const auto notice = x_.WaitForWindowOf(console->processId());
  ASSERT_TRUE(notice);
  x_.Key(notice->id, "Return");
  ASSERT_TRUE(ConsoleWindow()) << "the console starts after the notice";
  console->waitForReadyRead(2000);
  const QString said = QString::fromUtf8(console->readAllStandardError());
  EXPECT_TRUE(said.contains(QString::fromStdString(faderon::SkinFallbackMessage("Gone.bmp"))))
      << said.toStdString();
}

// With a 30-pixel panel on top, a drag to within 10 pixels of the work area's
// top snaps the window to screen row 0 and holds it there while the cursor
// stays within 20 rows; sideways it follows freely.
TEST_F(ConsoleE2E, DraggingTheFaceSnapsToTheScreenTopUnderThePanel) {
  StartDisplay();
  if (IsSkipped()) return;
  x_.Run("xprop",
         {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", "0,30,1600,940"});
  StartConsole();
  const auto window = ConsoleWindow();
  ASSERT_TRUE(window);
  // A bare spot of the master section's face.
  const QPoint grip(window->x + 5, window->y + 150);
  // Top 40 is within 10 of the panel's edge at 30: snap to 0 while the
  // cursor stays within 20 rows of where it snapped.
  x_.Drag(grip, {grip + QPoint(0, -10), grip + QPoint(0, -25), grip + QPoint(100, -25)});
  QThread::msleep(200);
  const auto moved = x_.WaitForWindow(kTitle);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->y, 0);
  EXPECT_EQ(moved->x, 150);
}

// The kit's controls answer the real mouse in the real window: the output-1
// fader's knob follows a drag.
TEST_F(ConsoleE2E, AFaderFollowsTheMouse) {
  StartDisplay();
  if (IsSkipped()) return;
  ExpectOut1FaderMovesOn([this](const e2e::TWindowGeometry& window) {
    // At value 0 the knob sits at the bottom of the track.
    const QPoint knob(window.x + kOut1Fader.x() + 15, window.y + kOut1Fader.bottom() - 11);
    x_.Drag(knob, {knob + QPoint(0, -20), knob + QPoint(0, -60)});
  });
}

// The real wheel (X button 4) reaches the control under the pointer: one
// notch moves the output-1 fader's knob one step up.
TEST_F(ConsoleE2E, AWheelNotchMovesTheFaderUnderThePointer) {
  StartDisplay();
  if (IsSkipped()) return;
  ExpectOut1FaderMovesOn([this](const e2e::TWindowGeometry& window) {
    const QPoint over(window.x + kOut1Fader.x() + 15, window.y + kOut1Fader.y() + 40);
    x_.Run("xdotool",
           {"mousemove", QString::number(over.x()), QString::number(over.y()), "click", "4"});
  });
}

// The window manager gets the console's icon.
// Tab moves the focus mark from control to control until it frames the
// fader; Page Up then moves it.
TEST_F(ConsoleE2E, TheKeyboardAloneReachesAndMovesAFader) {
  StartDisplay();
  if (IsSkipped()) return;
  e2e::StoreAllStripsShown(x_);
  StartConsole();
  const auto window = ConsoleWindow();
  ASSERT_TRUE(window);
  const QImage plain = x_.Grab(*window).copy(kOut1Fader);
  QImage face = x_.Grab(*window);
  for (int i = 0; i < 40 && face.copy(kOut1Fader) == plain; ++i) {
    x_.Key(window->id, "Tab");
    face = x_.GrabUntilChanged(*window, {}, face);
  }
  const QImage marked = face.copy(kOut1Fader);
  ASSERT_NE(marked, plain) << "Tab never reached the fader";
  x_.Key(window->id, "Page_Up");
  EXPECT_NE(x_.GrabUntilChanged(*window, kOut1Fader, marked), marked);
}

TEST_F(ConsoleE2E, TheWindowCarriesAnIconForTheWindowManager) {
  StartDisplay();
  if (IsSkipped()) return;
  StartConsole();
  const auto window = ConsoleWindow();
  ASSERT_TRUE(window);
  const QString icon = x_.Run("xprop", {"-id", window->id, "_NET_WM_ICON"});
  EXPECT_TRUE(icon.contains("Icon (16 x 16)")) << icon.toStdString();
}

// Through the card service instead of the card in the program.
TEST_F(ConsoleE2E, RunsOnTheCardServiceAndClosesCleanly) {
  StartDisplay();
  if (IsSkipped()) return;
  StartCardService("full");
  if (HasFatalFailure()) return;
  QProcessEnvironment env;
  env.insert("VRX_DRIVER", "service");
  QProcess* console = x_.Launch(kFaderon, {}, env);
  const auto window = ConsoleWindow();
  ASSERT_TRUE(window) << console->readAllStandardError().toStdString();
  x_.Click(window->x + window->width + kCloseButton.x(), window->y + kCloseButton.y());
  ASSERT_TRUE(e2e::WaitForExit(*console));
  EXPECT_EQ(console->exitCode(), 0);
}

// The console and vrxctl on one card service: each follows the other.
class SharedCard : public ConsoleE2E {
 protected:
  QString Ctl(const QStringList& args) {
    return x_
        .Run(kBuild + "/vrxctl", QStringList{"--socket", x_.RuntimeDir() + "/vrxaudio.sock"} + args)
        .trimmed();
  }
  // Polls until the card answers `expected` for the parameter.
  bool CardReaches(const QString& param, const std::function<bool(const QString&)>& expected) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (expected(Ctl({"get", param}))) return true;
      QThread::msleep(100);
    }
    return false;
  }
  // The control's place in the window of a first start (codec strip hidden).
  static QPoint Centre(const char* name) {
    const skin::ControlGeometry* g = skin::FindControl(name);
    const gdi::TPoint at = g->DesignPosition();
    const int codecHidden = g->strip > 1 ? -skin::DefaultStripWidths[1] : 0;
    return {at.X + codecHidden + g->width / 2, at.Y + g->height / 2};
  }
  QProcess* StartOnService() {
    QProcessEnvironment env;
    env.insert("VRX_DRIVER", "service");
    return x_.Launch(kFaderon, {}, env);
  }
};

TEST_F(SharedCard, TheConsoleAndVrxctlFollowEachOther) {
  StartDisplay();
  if (IsSkipped()) return;
  StartCardService("full");
  if (HasFatalFailure()) return;
  QProcess* console = StartOnService();
  auto window = ConsoleWindow();
  ASSERT_TRUE(window) << console->readAllStandardError().toStdString();

  // A drag on the output fader reaches the card.
  const QPoint knob(window->x + kOut1Fader.x() + 15, window->y + kOut1Fader.bottom() - 11);
  x_.Drag(knob, {knob + QPoint(0, -20), knob + QPoint(0, -60)});
  EXPECT_TRUE(
      CardReaches("dpOut1Level", [](const QString& v) { return !v.isEmpty() && v != "0"; }));

  // A change by another program moves the console's IN2 fader.
  const QPoint in2 = Centre("sldVolIN2");
  const QRect in2Fader(in2.x() - 15, in2.y() - 71, 30, 143);
  const QImage before = x_.Grab(*window).copy(in2Fader);
  Ctl({"set", "dpIn2Mix", "0x104040"});
  const QImage after = x_.GrabUntilChanged(*window, in2Fader, before);
  EXPECT_NE(after, before) << "the fader did not follow vrxctl";

  // A wheel notch over that fader reaches the card as a drag would.
  x_.Run("xdotool", {"mousemove", QString::number(window->x + in2.x()),
                     QString::number(window->y + in2.y()), "click", "4"});
  EXPECT_TRUE(
      CardReaches("dpIn2Mix", [](const QString& v) { return v == QString::number(0x114040); }));

  // A solo click mutes the other strips on the card.
  const QPoint solo = Centre("btSoloIN2");
  x_.Click(window->x + solo.x(), window->y + solo.y());
  EXPECT_TRUE(CardReaches("dpWaveMute", [](const QString& v) { return v == "1"; }));

  // A strip button widens the window; the next start shows the same strips.
  const int width = window->width;
  const QPoint vc2 = Centre("btStripVC2");
  x_.Click(window->x + vc2.x(), window->y + vc2.y());
  for (int attempt = 0; attempt < 30 && window->width == width; ++attempt) {
    QThread::msleep(100);
    window = ConsoleWindow();
    ASSERT_TRUE(window);
  }
  EXPECT_EQ(window->width, width + 58);
  x_.Click(window->x + window->width + kCloseButton.x(), window->y + kCloseButton.y());
  ASSERT_TRUE(e2e::WaitForExit(*console));
  StartOnService();
  QThread::msleep(500);
  window = ConsoleWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->width, width + 58);
}

// The face every pan meter shows once the card service is gone, drawn here
// by a console of this process told the same: their places in the window
// with every strip shown, and the pictures there.
std::vector<std::pair<QRect, QImage>> PanMetersWithoutCard() {
  qputenv("VRX_DRIVER", "embedded");
  card::ReinstallEmbeddedCard({});
  const std::string programDir = kBuild.toStdString() + "/";
  auto skin = std::make_unique<gdi::TBitmap>();
  skin->LoadFromFile(programDir + "Skins/Default.bmp");
  skin->SetHeight(skin->Height() + skin::kWorkRows);
  const std::string font = programDir + faderon::kFontFile;
  gdi::AddFontResource(font);
  std::vector<std::pair<QRect, QImage>> meters;
  {
    faderon::TfrmMain form(std::move(skin), {programDir, "Default.bmp", {}, {}, {}});
    form.Console().Layout.miAllStripsOnClick();
    const QImage before = ToImage(form.RenderSurface());
    win::TMessage lost{win::WM_VRX_SERVICE, 0, 0};
    form.WndProc(lost);
    const QImage face = ToImage(form.RenderSurface());
    for (const skin::ControlGeometry& g : skin::Controls()) {
      auto* meter = dynamic_cast<kit::TGraphicPanMeter_RQ*>(form.FindComponent(g.name));
      if (!meter || !meter->Visible()) continue;
      const QRect place(meter->Left(), meter->Top(), meter->Width(), meter->Height());
      meters.emplace_back(place, face.copy(place));
      // The message's second line lies over the bar, which stays unlit with
      // the strips' pans centred: a message lost off the display leaves it.
      const QRect bar = place.adjusted(0, place.height() / 2, 0, 0);
      EXPECT_TRUE(e2e::FirstDifference(face.copy(bar), before.copy(bar))) << g.name;
    }
  }
  gdi::RemoveFontResource(font);
  return meters;
}

// A console started before the service runs on a silent card of its own and
// says so; it joins the service once that starts, and its moves reach the
// service's card. When the service is killed outright, every pan meter says
// "NO CARD".
TEST_F(SharedCard, AConsoleStartedFirstJoinsTheServiceAndSaysWhenItIsGone) {
  StartDisplay();
  if (IsSkipped()) return;
  e2e::StoreAllStripsShown(x_);
  QProcessEnvironment unforced;  // whatever this process was given
  unforced.insert("VRX_DRIVER", "");
  unforced.insert("VRX_SOCKET", "");
  QProcess* console = x_.Launch(kFaderon, {}, unforced);
  const QString privateTitle = kTitle + " - " + faderon::kPrivateCardText;
  auto window = x_.WaitForWindow(privateTitle);
  ASSERT_TRUE(window) << console->readAllStandardError().toStdString();

  const QString socket = x_.RuntimeDir() + "/vrxaudio.sock";
  QProcess* service = x_.Launch(kBuild + "/vrxcardd", {"--socket", socket});
  window = ConsoleWindow();
  ASSERT_TRUE(window) << "the console did not join the service";
  EXPECT_FALSE(x_.WaitForWindow(privateTitle, 500));

  const QPoint knob(window->x + kOut1Fader.x() + 15, window->y + kOut1Fader.bottom() - 11);
  x_.Drag(knob, {knob + QPoint(0, -20), knob + QPoint(0, -60)});
  EXPECT_TRUE(
      CardReaches("dpOut1Level", [](const QString& v) { return !v.isEmpty() && v != "0"; }));

  service->kill();  // SIGKILL: no word to its clients
  ASSERT_TRUE(e2e::WaitForExit(*service));
  ASSERT_TRUE(x_.WaitForWindow(kTitle + " - card service lost, reconnecting"));
  const auto meters = PanMetersWithoutCard();
  ASSERT_FALSE(meters.empty());
  const QImage shown = x_.GrabUntil(*window, [&](const QImage& face) {
    return std::ranges::all_of(meters,
                               [&](const auto& m) { return face.copy(m.first) == m.second; });
  });
  for (const auto& [place, expected] : meters) {
    const std::optional<QPoint> diff = e2e::FirstDifference(shown.copy(place), expected);
    EXPECT_FALSE(diff) << "the meter at " << place.x() << "," << place.y() << " differs at "
                       << diff->x() << "," << diff->y();
  }
}

// The service's snapshots from the console's keys: stored where vrxctl sees
// them, recalled onto the card, and the recall taken back as one move.
TEST_F(SharedCard, SnapshotsFromTheKeysAreTheServicesAndARecallIsUndone) {
  StartDisplay();
  if (IsSkipped()) return;
  StartCardService("full");
  if (HasFatalFailure()) return;
  QProcess* console = StartOnService();
  const auto window = ConsoleWindow();
  ASSERT_TRUE(window) << console->readAllStandardError().toStdString();
  const QString stored = QString::number(0x104040), changed = QString::number(0x404040);

  Ctl({"set", "dpIn2Mix", "0x104040"});
  ASSERT_TRUE(CardReaches("dpIn2Mix", [&](const QString& v) { return v == stored; }));
  x_.Key(window->id, "ctrl+shift+3");
  bool listed = false;
  for (int attempt = 0; attempt < 50 && !listed; ++attempt) {
    listed = Ctl({"snapshot", "list"}).contains("3 stored");
    if (!listed) QThread::msleep(100);
  }
  EXPECT_TRUE(listed) << Ctl({"snapshot", "list"}).toStdString();

  Ctl({"set", "dpIn2Mix", "0x404040"});
  ASSERT_TRUE(CardReaches("dpIn2Mix", [&](const QString& v) { return v == changed; }));
  x_.Key(window->id, "ctrl+3");
  EXPECT_TRUE(CardReaches("dpIn2Mix", [&](const QString& v) { return v == stored; }));
  x_.Key(window->id, "ctrl+z");
  EXPECT_TRUE(CardReaches("dpIn2Mix", [&](const QString& v) { return v == changed; }));
  x_.Click(window->x + window->width + kCloseButton.x(), window->y + kCloseButton.y());
  ASSERT_TRUE(e2e::WaitForExit(*console));
}

// The meter bridge on a card that sounds: a sine played into the Wave strip
// on a dummy JACK server.
class MeterBridgeE2E : public SharedCard {
 protected:
  void SetUp() override {
    StartDisplay();
    if (IsSkipped()) return;
    if (!jack_.Start()) GTEST_SKIP() << "jackd would not start";
    ::setenv("JACK_DEFAULT_SERVER", jack_.Name().c_str(), 1);
    e2e::StoreAllStripsShown(x_);
    const QString socket = x_.RuntimeDir() + "/vrxaudio.sock";
    x_.Launch(kBuild + "/vrxcardd", {"--socket", socket, "--audio", "jack"});
    for (int i = 0; i < 100 && !QFile::exists(socket); ++i) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(socket)) << "the card service did not start";
    listener_ = std::make_unique<testing_support::Listener>(jack_.Name());
    ASSERT_TRUE(listener_->Ok());
    bool connected = false;
    for (int i = 0; i < 50 && !connected; ++i) {
      connected = listener_->Connect("listener:play", "VRX64:wave_l") &&
                  listener_->Connect("listener:play", "VRX64:wave_r");
      if (!connected) QThread::msleep(100);
    }
    ASSERT_TRUE(connected) << "the card's ports never came";
  }
  void TearDown() override {
    listener_.reset();
    ::unsetenv("JACK_DEFAULT_SERVER");
  }

  // The Wave meter's level as vrxctl reads it: peak or rms, the louder side.
  std::optional<double> WaveDb(const char* what) {
    const QJsonObject report = QJsonDocument::fromJson(Ctl({"meters", "--json"}).toUtf8()).object();
    const QJsonArray sides = report["points"].toObject()["wave"].toObject()[what].toArray();
    if (sides.size() != 2 || sides[0].isNull()) return std::nullopt;
    return std::max(sides[0].toDouble(), sides[1].toDouble());
  }

  // Lit rows of a bar (column x of the bridge), counted up from its foot.
  static int LitRows(const QImage& bridge, int x) {
    namespace L = console::meter_layout;
    const int foot = L::kBarTop + L::kBarHeight - 1;
    const QRgb lit = bridge.pixel(x, foot);
    int rows = 0;
    while (rows < L::kBarHeight && bridge.pixel(x, foot - rows) == lit) ++rows;
    return rows;
  }

  testing_support::JackServer jack_{testing_support::JackServer::UniqueName("bridge")};
  std::unique_ptr<testing_support::Listener> listener_;
};

TEST_F(MeterBridgeE2E,
       OpensFromTheMenuFollowsASineHoldsPeaksKeepsClipsFollowsStripsAndSurvivesARestart) {
  namespace L = console::meter_layout;
  constexpr int kWave = 6;  // OUT1, OUT2, REC, IN2, MIDI, MOD, WAVE
  QProcess* console = StartOnService();
  auto window = ConsoleWindow();
  ASSERT_TRUE(window) << console->readAllStandardError().toStdString();

  // MENU, then "Meters": above "Load Mixer" from the menu's foot.
  x_.Click(window->x + window->width + kOptionsButton.x(), window->y + kOptionsButton.y());
  QThread::msleep(500);
  for (int up = 0; up < 5; ++up) x_.KeyToFocus("Up");
  x_.KeyToFocus("Return");
  auto bridge = x_.WaitForWindow(console::kMeterBridgeTitle);
  ASSERT_TRUE(bridge) << "no meter bridge";
  EXPECT_EQ(bridge->x, window->x) << "docked under the console";
  EXPECT_EQ(bridge->y, window->y + window->height);

  // The RMS bar stands where the card's level puts it, within 1 dB.
  const int rmsColumn = L::ColumnLeft(kWave) + L::kRmsBarLeft + L::kBarWidth / 2;
  std::optional<double> rms;
  int shown = -1;
  const QImage sounding = x_.GrabUntil(*bridge, [&](const QImage& face) {
    rms = WaveDb("rms");
    shown = LitRows(face, rmsColumn);
    return rms && std::abs(shown - console::BarPixels(float(*rms), L::kBarHeight)) <= 2;
  });
  ASSERT_TRUE(rms) << "the card measured no sound on Wave";
  EXPECT_NEAR(shown, console::BarPixels(float(*rms), L::kBarHeight), 2) << *rms << " dB";
  EXPECT_GT(shown, L::kBarHeight / 2) << "a sine at -6 dBFS lights most of the bar";

  // A moment above full scale lights the clip mark, which stays until clicked.
  const QPoint mark(L::ColumnLeft(kWave) + L::kPeakBarLeft + 2, L::kClipTop + 2);
  const QRgb unlit = sounding.pixel(mark);
  const std::optional<double> peak = WaveDb("peak");
  ASSERT_TRUE(peak);
  listener_->SetLevel(testing_support::Listener::kLevel * float(std::pow(10, (2 - *peak) / 20)));
  QThread::msleep(400);
  listener_->SetLevel(testing_support::Listener::kLevel);
  QImage face = x_.GrabUntil(*bridge, [&](const QImage& f) { return f.pixel(mark) != unlit; });
  ASSERT_NE(face.pixel(mark), unlit) << "no clip mark";
  QThread::msleep(2000);
  EXPECT_NE(x_.Grab(*bridge).pixel(mark), unlit) << "the clip mark went by itself";
  x_.Click(bridge->x + mark.x(), bridge->y + mark.y());
  face = x_.GrabUntil(*bridge, [&](const QImage& f) { return f.pixel(mark) == unlit; });
  EXPECT_EQ(face.pixel(mark), unlit) << "a click did not clear the clip mark";

  // After a fall in level the hold marker stays where the peak was, then
  // falls back to the peak of the moment.
  const int peakColumn = L::ColumnLeft(kWave) + L::kPeakBarLeft + L::kBarWidth / 2;
  const int markerRow =
      L::kBarTop + L::kBarHeight - console::BarPixels(float(*WaveDb("peak")), L::kBarHeight);
  const QImage loud = x_.Grab(*bridge);
  const QRgb marker = loud.pixel(peakColumn, markerRow);
  const QRgb bar = loud.pixel(peakColumn, L::kBarTop + L::kBarHeight - 1);
  ASSERT_NE(marker, bar) << "no hold marker on the bar's head";
  listener_->SetLevel(testing_support::Listener::kLevel / 10);
  face = x_.GrabUntil(*bridge,
                      [&](const QImage& f) { return f.pixel(peakColumn, markerRow + 8) != bar; });
  EXPECT_EQ(face.pixel(peakColumn, markerRow), marker) << "the hold marker fell at once";
  QThread::msleep(2000);
  EXPECT_NE(x_.Grab(*bridge).pixel(peakColumn, markerRow), marker) << "it never fell back";
  listener_->SetLevel(testing_support::Listener::kLevel);

  // A hidden strip hides its meter.
  const QPoint vc2 = Centre("btStripVC2");
  x_.Click(window->x + vc2.x(), window->y + vc2.y());
  std::optional<e2e::TWindowGeometry> narrower;
  for (int attempt = 0; attempt < 30; ++attempt) {
    narrower = x_.WaitForWindow(console::kMeterBridgeTitle);
    if (narrower && narrower->width == bridge->width - L::kColumnWidth) break;
    QThread::msleep(100);
  }
  ASSERT_TRUE(narrower);
  EXPECT_EQ(narrower->width, bridge->width - L::kColumnWidth);

  // Dragged away by its scale, it opens there at the next start.
  const QPoint grip(bridge->x + 5, bridge->y + L::kStatusTop + 5);
  x_.Drag(grip, {grip + QPoint(40, 30), grip + QPoint(120, 60)});
  window = ConsoleWindow();  // narrower by the hidden strip
  ASSERT_TRUE(window);
  x_.Click(window->x + window->width + kCloseButton.x(), window->y + kCloseButton.y());
  ASSERT_TRUE(e2e::WaitForExit(*console));
  StartOnService();
  const auto again = x_.WaitForWindow(console::kMeterBridgeTitle);
  ASSERT_TRUE(again) << "the bridge did not open again";
  EXPECT_EQ(again->x, bridge->x + 120);
  EXPECT_EQ(again->y, bridge->y + 60);
}

struct ScaleCase {
  const char* what;
  int dpi;  // 0: Xft.dpi unset
  QStringList args;
  int scale;
};

class ConsoleScale : public ConsoleE2E, public ::testing::WithParamInterface<ScaleCase> {};

// The place, the size and every pixel follow the scale; a dpi between two
// whole factors runs at the smaller one instead of being refused.
TEST_P(ConsoleScale, TheWindowShowsTheHeadlessRenderEveryPixelScaled) {
  const ScaleCase& c = GetParam();
  // Room for the widest face at twice the size.
  StartDisplay({24, c.dpi, 2400, 1100});
  if (IsSkipped()) return;
  e2e::StoreAllStripsShown(x_);
  x_.Launch(kFaderon, c.args, Embedded());
  const auto window = ConsoleWindow();
  ASSERT_TRUE(window) << "no window titled " << kTitle.toStdString();
  EXPECT_EQ(window->width, 1128 * c.scale);
  EXPECT_EQ(window->height, 460 * c.scale);
  EXPECT_EQ(window->x, 50 * c.scale);
  EXPECT_EQ(window->y, 50 * c.scale);

  qputenv("VRX_DRIVER", "embedded");
  card::ReinstallEmbeddedCard({});
  const QImage face = ToImage(faderon::RenderConsole(kBuild.toStdString() + "/",
                                                     kBuild.toStdString() + "/Skins/Default.bmp"));
  const QImage expected =
      face.scaled(face.size() * c.scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
  const std::optional<QPoint> diff = x_.WaitUntilShows(*window, expected);
  EXPECT_FALSE(diff) << "first difference at " << diff->x() << "," << diff->y();
}

INSTANTIATE_TEST_SUITE_P(Scales, ConsoleScale,
                         ::testing::Values(ScaleCase{"dpi120", 120, {}, 1},
                                           ScaleCase{"dpi192", 192, {}, 2},
                                           ScaleCase{"option", 0, {"--scale", "2"}, 2},
                                           ScaleCase{"optionOverDpi", 192, {"--scale=1"}, 1}),
                         [](const auto& info) { return std::string(info.param.what); });

// A program folder of its own: the console's file with some of its data.
QString ProgramCopy(const e2e::TXSession& x, bool withFont, const QByteArray& defaultSkin) {
  const QString dir = x.Scratch("program");
  QDir().mkpath(dir + "/Skins");
  QDir().mkpath(dir + "/Resources");
  QFile::copy(kFaderon, dir + "/faderon");
  if (withFont) QFile::copy(kBuild + "/Resources/ttfonts.fon", dir + "/Resources/ttfonts.fon");
  if (defaultSkin.isEmpty()) {
    QFile::copy(kBuild + "/Skins/Default.bmp", dir + "/Skins/Default.bmp");
  } else {
    QFile skin(dir + "/Skins/Default.bmp");
    skin.open(QIODevice::WriteOnly);
    skin.write(defaultSkin);
  }
  return dir + "/faderon";
}

struct RefusalCase {
  const char* what;
  e2e::TDisplayOptions display;
  const char* driver;  // "service": a card service of the S model answers
  bool withFont;
  QByteArray skin;  // empty: the shipped default
  const char* message;
};

class ConsoleRefusal : public ConsoleE2E, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ConsoleRefusal, ShowsItsMessageAndEnds) {
  const RefusalCase& c = GetParam();
  StartDisplay(c.display);
  if (IsSkipped()) return;
  const QString program = ProgramCopy(x_, c.withFont, c.skin);
  if (QString(c.driver) == "service") StartCardService("s");
  if (HasFatalFailure()) return;
  QProcessEnvironment env;
  env.insert("VRX_DRIVER", c.driver);
  QProcess* console = x_.Launch(program, {}, env);
  QString stderrText;
  const auto dialog = x_.WaitForWindowOf(console->processId());
  ASSERT_TRUE(dialog) << "no message box; the program "
                      << (console->state() == QProcess::Running ? "runs" : "ended")
                      << ", said: " << console->readAllStandardError().toStdString();
  x_.Key(dialog->id, "Return");
  ASSERT_TRUE(e2e::WaitForExit(*console));
  stderrText = QString::fromUtf8(console->readAllStandardError());
  EXPECT_TRUE(stderrText.contains(c.message)) << stderrText.toStdString();
  EXPECT_EQ(console->exitCode(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, ConsoleRefusal,
    ::testing::Values(
        RefusalCase{"depth15",
                    {15, 0},
                    "embedded",
                    true,
                    {},
                    "You have to set Windows to HighColor or TrueColor mode for VRX Faderon"},
        RefusalCase{"noDriver",
                    {},
                    "none",
                    true,
                    {},
                    "Could not connect to driver - check if your VRX is properly installed"},
        RefusalCase{"sModel",
                    {},
                    "service",
                    true,
                    {},
                    "Not possible to use VRX Faderon with VRX64 S - ask your card's maker for an "
                    "S-version"},
        RefusalCase{"noFont",
                    {},
                    "embedded",
                    false,
                    {},
                    "TT Fonts not found - the file ttfonts.fon have to be in in resource diretory"},
        RefusalCase{
            "brokenSkin", {}, "embedded", true, "BM not a picture", "Could not load default skin"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
