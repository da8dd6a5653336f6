// The main window made headless against the embedded card seen through the
// recording driver, with its settings store in a temporary folder.
#include <gtest/gtest.h>

#include <QByteArray>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTest>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/ConsoleNames.h"
#include "console/WindowFixture.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Desktop.h"
#include "platform/vcl/VclQt.h"
#include "skin/SkinGeometry.h"

namespace {

using faderon::TfrmMain;

const std::string kBuild = FADERON_BUILD_DIR;

class ConsoleWindow : public console_test::WindowTest {
 protected:
  std::unique_ptr<reg::TRegistry> Store() {
    auto r = std::make_unique<reg::TRegistry>(StorePath());
    r->RootKey = reg::HKEY_LOCAL_MACHINE;
    return r;
  }

  // What the close routine stores for the window of the close test.
  void ExpectSavedState();
};

int TrayIconCount() {
  return static_cast<int>(QCoreApplication::instance()->findChildren<QSystemTrayIcon*>().size());
}

// The driver traffic of the window's creation: the lasting link opens, reads
// the card's capabilities, registers the five kinds for the window and holds
// the locked mode; destruction cancels the five and closes.
TEST_F(ConsoleWindow, CreationAndDestructionTalkToTheDriverInTheirOrder) {
  TfrmMain& form = Make();
  const win::HWND window = form.Handle();
  struct Expected {
    drv::DriverCall::Kind kind;
    drv::UINT msg;
  };
  using K = drv::DriverCall::Kind;
  std::vector<Expected> expected = {
      {K::kOpen, 0}, {K::kMessage, 0x42BF}, {K::kMessage, 0x42C5}, {K::kMessage, 0x42F2}};
  for (int i = 0; i < 5; ++i) expected.push_back({K::kMessage, 0x42EE});
  expected.push_back({K::kMessage, 0x42F0});
  const auto& calls = recorder_->Calls();
  // Then the full refresh reads the card, beginning with its record.
  ASSERT_GT(calls.size(), expected.size());
  EXPECT_EQ(calls[expected.size()].msg, 0x42F2u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(calls[i].kind, expected[i].kind) << i;
    EXPECT_EQ(calls[i].msg, expected[i].msg) << i;
  }
  const std::uint32_t kinds[] = {1, 4, 32, 2, 8};
  for (int i = 0; i < 5; ++i) {
    const auto& block = calls[4 + i].before.at(0).bytes;
    ASSERT_EQ(block.size(), 12u);
    EXPECT_EQ(block[0] | block[1] << 8, static_cast<int>(window));
    EXPECT_EQ(block[8] | block[9] << 8 | block[10] << 16, static_cast<int>(kinds[i] | 0x10000));
  }
  const auto& locked = calls[9].before.at(0).bytes;
  EXPECT_EQ(locked, (std::vector<std::uint8_t>{51, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(TrayIconCount(), 1);

  recorder_->Clear();
  form_.reset();
  const auto& closing = recorder_->Calls();
  ASSERT_EQ(closing.size(), 6u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(closing[i].msg, 0x42EFu);
  EXPECT_EQ(closing[5].kind, K::kClose);
  EXPECT_EQ(TrayIconCount(), 0);
}

TEST_F(ConsoleWindow, AFirstStartShowsTheDefaultStripsAtFiftyFifty) {
  TfrmMain& form = Make();
  EXPECT_EQ(form.Caption(), "VRX Faderon v1.20");
  EXPECT_EQ(form.BorderStyle(), vcl::TBorderStyle::bsNone);
  // Rec, IN2, MIDI, MOD, Wave, VC1 and FX.
  EXPECT_EQ(form.Console().Layout.StripTable,
            (skin::TStripTable{195, 0, 58, 116, 58, 58, 58, 58, 0, 0, 0, 0, 0, 0, 117}));
  EXPECT_EQ(form.Console().Layout.ConsoleWidth, 720);
  EXPECT_EQ(form.BoundsRect(), gdi::Rect(50, 50, 50 + 720, 50 + 460));
  EXPECT_EQ(form.btClose->Left(), 699);
  EXPECT_EQ(form.btMinimize->Left(), 684);
  EXPECT_EQ(form.btOptions->Left(), 634);
  EXPECT_EQ(form.mtrLoadMeter->Left(), 620);
  EXPECT_FALSE(form.mtrLoadMeter->Visible());
  // The user's own presets, with the shipped ones beside them for loading.
  EXPECT_EQ(form.dlgOpenDialog.InitialDir, UserDir() + "Presets/");
  EXPECT_EQ(form.dlgSaveDialog.InitialDir, UserDir() + "Presets/");
  EXPECT_EQ(form.dlgOpenDialog.Places,
            (std::vector<vcl::TPlace>{{"Shipped presets", kBuild + "/Presets/"}}));
  EXPECT_EQ(form.dlgOpenDialog.InitialDirName, "My presets");
  EXPECT_EQ(form.dlgSkinLoad.InitialDir, kBuild + "/Skins/");
  EXPECT_EQ(form.dlgOpenDialog.Filter, "VRX Faderon Settings (*.fdn)|*.fdn");
  EXPECT_EQ(form.dlgSaveDialog.DefaultExt, "fdn");
  EXPECT_EQ(form.dlgSkinLoad.Filter, "Skins (*.bmp)|*.bmp");
  std::vector<std::string> menu;
  for (const auto& item : form.mOptionsMenu.Items()) menu.push_back(item->Caption);
  EXPECT_EQ(menu, (std::vector<std::string>{"Undo", "Redo", "-", "Meters", "-", "Load Mixer",
                                            "Save Mixer", "Snapshots", "-", "Load Skin"}));
}

// The painted window is the face picture, which starts as the skin's face.
TEST_F(ConsoleWindow, PaintCopiesTheFaceOfTheSkin) {
  auto skin = Skin();
  const gdi::TBitmap original = *skin;
  TfrmMain& form = Make(std::move(skin));
  form.Console().Layout.miAllStripsOnClick();
  const gdi::TBitmap& shown = form.RenderSurface();
  ASSERT_EQ(shown.Width(), 1128);
  ASSERT_EQ(shown.Height(), 460);
  // A spot of bare face in the master section and the title band's start.
  for (const gdi::TPoint p : {gdi::TPoint{2, 2}, gdi::TPoint{5, 150}, gdi::TPoint{1126, 300}}) {
    EXPECT_EQ(shown.Pixel(p.X, p.Y), original.Pixel(p.X, p.Y)) << p.X << "," << p.Y;
  }
}

// Hidden strips leave no gap: each shown strip's bare edge column comes from
// its own place in the skin, and the right edge closes the face.
TEST_F(ConsoleWindow, TheFaceShowsTheShownStripsSideBySide) {
  auto skin = Skin();
  const gdi::TBitmap original = *skin;
  TfrmMain& form = Make(std::move(skin));
  form.Console().Layout.SetStripShown(skin::kStripIN2, false);
  const skin::TStripTable& table = form.Console().Layout.StripTable;
  const gdi::TBitmap& shown = form.RenderSurface();
  int dest = 0;
  int src = 0;
  for (int i = 0; i < skin::kStripCount; ++i) {
    if (table[i] != 0) {
      EXPECT_EQ(shown.Pixel(dest + 1, 150), original.Pixel(src + 1, 150)) << "strip " << i;
    }
    dest += table[i];
    src += skin::DefaultStripWidths[i];
  }
  const int edge = form.Console().Layout.ConsoleWidth - 1;
  EXPECT_EQ(shown.Pixel(edge, 300), original.Pixel(skin::kFaceWidth - 1, 300));
}

// The close button, the system's close (Alt+F4) and Ctrl+Q run the same routine.
TEST_F(ConsoleWindow, CloseSavesTheStateRemovesTheTrayIconAndEndsTheLoop) {
  const std::pair<const char*, void (*)(TfrmMain&)> closers[] = {
      {"close button",
       [](TfrmMain& f) {
         f.btClose->MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, 7, 6);
         f.btClose->MouseUp(vcl::TMouseButton::mbLeft, 0, 7, 6);
       }},
      {"system close", [](TfrmMain& f) { f.Close(); }},
      {"Ctrl+Q",
       [](TfrmMain& f) { QTest::keyClick(vcl::WidgetOf(f), Qt::Key_Q, Qt::ControlModifier); }},
  };
  for (const auto& [how, close] : closers) {
    SCOPED_TRACE(how);
    QFile::remove(QString::fromStdString(StorePath()));
    TfrmMain& form = Make();
    form.SetBounds(-30, 700, form.Width(), form.Height());
    form.Console().SoloMute.SoloOwner = 4;
    form.Console().Layout.StripTable = {195, 0,  58, 116, 58, 58, 58, 58,
                                        58,  58, 58, 58,  58, 0,  117};
    form.Show();
    close(form);
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(TrayIconCount(), 0);
    EXPECT_TRUE(vcl::Application().Terminated());
    ExpectSavedState();
    form_.reset();
  }
}

void ConsoleWindow::ExpectSavedState() {
  const auto store = Store();
  ASSERT_TRUE(store->OpenKeyReadOnly(faderon::kLastStateKey));
  EXPECT_EQ(store->ReadBinaryData("Pos", 16),
            (std::vector<std::uint8_t>{0xE2, 0xFF, 0xFF, 0xFF, 0xBC, 2, 0, 0, 0xD0, 2, 0, 0, 0xCC,
                                       1, 0, 0}));
  // Codec (bit 13) and VC7 (bit 1) hidden.
  EXPECT_EQ(store->ReadBinaryData("Strips", 4), (std::vector<std::uint8_t>{0xFD, 0x1F, 0, 0}));
  EXPECT_EQ(store->ReadBinaryData("Solo", 1), std::vector<std::uint8_t>{4});
  EXPECT_EQ(store->ReadString("Skin"), "Default.bmp");
}

struct StoredPosCase {
  const char* what;
  std::vector<std::uint8_t> pos;  // empty: no value
  gdi::TPoint expected;
};

TEST_F(ConsoleWindow, TheStoredPositionIsUsedAsItStandsOrReadAsMissing) {
  const StoredPosCase cases[] = {
      {"stored", {0x3C, 0, 0, 0, 0x14, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {60, 20}},
      // A borderless window off every screen could never be reached again.
      {"off every screen",
       {0x10, 0x27, 0, 0, 0xF6, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 1, 0, 0, 0},
       {50, 50}},
      {"beyond X11's coordinates",
       {0xA0, 0x86, 1, 0, 0xA0, 0x86, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0},
       {50, 50}},
      {"INT_MAX", {0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, {50, 50}},
      {"too short", {1, 0, 0, 0, 2, 0, 0, 0}, {50, 50}},
      {"no Pos", {}, {50, 50}},
  };
  for (const StoredPosCase& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(QString::fromStdString(StorePath()));
    const auto store = Store();
    ASSERT_TRUE(store->OpenKey(faderon::kLastStateKey, true));
    store->WriteString("Skin", "Default.bmp");
    if (!c.pos.empty()) store->WriteBinaryData("Pos", c.pos.data(), c.pos.size());
    TfrmMain& form = Make();
    EXPECT_EQ(form.Left(), c.expected.X);
    EXPECT_EQ(form.Top(), c.expected.Y);
    form_.reset();
  }
}

// A window standing partly outside the work area is moved in as little as it
// can; one wider than the area keeps its title-bar buttons on it.
TEST(WorkArea, AWindowPartlyOutsideIsMovedInside) {
  const struct {
    const char* what;
    gdi::TRect window;
    gdi::TRect area;
    gdi::TPoint expected;
  } cases[] = {
      {"inside", gdi::Rect(100, 100, 820, 560), gdi::Rect(0, 0, 1600, 1000), {100, 100}},
      {"past the right edge", gdi::Rect(400, 50, 1120, 510), gdi::Rect(0, 0, 1024, 768), {304, 50}},
      {"above a top panel", gdi::Rect(100, 10, 820, 470), gdi::Rect(0, 30, 1600, 1000), {100, 30}},
      {"left of and below the screen",
       gdi::Rect(-30, 700, 690, 1160),
       gdi::Rect(0, 0, 1024, 768),
       {0, 308}},
      {"all strips on a small screen",
       gdi::Rect(199, 50, 199 + 1128, 510),
       gdi::Rect(0, 0, 1024, 768),
       {1024 - 1128, 50}},
      {"no screen", gdi::Rect(-500, -500, 220, -40), gdi::TRect{}, {-500, -500}},
  };
  for (const auto& c : cases) {
    const gdi::TPoint at = console::InsideWorkArea(c.window, c.area);
    EXPECT_EQ(at.X, c.expected.X) << c.what;
    EXPECT_EQ(at.Y, c.expected.Y) << c.what;
  }
}

TEST_F(ConsoleWindow, AStoredPositionPartlyOffTheScreenIsMovedInside) {
  const gdi::TRect area = desktop::DesktopWorkArea();
  ASSERT_GT(area.Width(), 720);
  const std::int32_t left = area.Right - 100;
  const std::int32_t top = area.Top - 10;
  std::vector<std::uint8_t> pos(16);
  std::memcpy(pos.data(), &left, 4);
  std::memcpy(pos.data() + 4, &top, 4);
  const auto store = Store();
  ASSERT_TRUE(store->OpenKey(faderon::kLastStateKey, true));
  store->WriteBinaryData("Pos", pos.data(), pos.size());
  TfrmMain& form = Make();
  EXPECT_EQ(form.BoundsRect(), gdi::Rect(area.Right - 720, area.Top, area.Right, area.Top + 460));

  // Widening the console at the right edge keeps its buttons on the screen.
  form.Console().Layout.miAllStripsOnClick();
  EXPECT_EQ(form.BoundsRect().Right, area.Right);
}

// While the card service is gone the face says so on every pan meter, the
// mixing controls take no moves and the tray tip says so; once a new one is
// joined everything comes back as it was. A clip shown just before the loss
// does not put its level figures back over the message.
TEST_F(ConsoleWindow, ALostCardServiceShowsOnTheFaceAndStopsTheControls) {
  options_.voices = 3;
  NewCard();
  TfrmMain& form = Make();
  ASSERT_FALSE(form.btStripVC4->Enabled());
  form.Console().Effects.OutClipping();
  form.Console().Effects.InClipping();
  win::TMessage lost{win::WM_VRX_SERVICE, 0, 0};
  form.WMCardService(lost);
  QTest::qWait(400);
  for (kit::TGraphicPanMeter_RQ* meter : {form.pmOut1, form.pmIN2, form.pmWave}) {
    EXPECT_EQ(meter->Text(), "NO CARD");
  }
  EXPECT_FALSE(form.sldVolOut1->Enabled());
  EXPECT_FALSE(form.btStripVC1->Enabled());
  EXPECT_TRUE(form.btClose->Enabled()) << "the console still closes";
  EXPECT_TRUE(form.btOptions->Enabled());
  auto tip = [] {
    const auto trays = QCoreApplication::instance()->findChildren<QSystemTrayIcon*>();
    return trays.size() == 1 ? trays.front()->toolTip().toStdString() : "not one tray icon";
  };
  EXPECT_NE(tip().find("no card"), std::string::npos) << tip();

  win::TMessage back{win::WM_VRX_SERVICE, 1, 0};
  form.WMCardService(back);
  EXPECT_NE(form.pmOut1->Text(), "NO CARD");
  EXPECT_TRUE(form.sldVolOut1->Enabled());
  EXPECT_TRUE(form.btStripVC1->Enabled());
  EXPECT_FALSE(form.btStripVC4->Enabled()) << "a channel the card lacks stays off";
  EXPECT_EQ(tip(), "VRX Faderon");
}

TEST_F(ConsoleWindow, TheTrayCallbackActsOnLeftPressesOnly) {
  TfrmMain& form = Make();
  form.Hide();
  const struct {
    win::LPARAM mouse;
    bool visibleAfter;
  } steps[] = {{0x0204, false}, {0x0202, false}, {0x0201, true}, {0x00010203, true}};
  for (const auto& s : steps) {
    win::TMessage m{win::WM_TRAY_CALLBACK, 1, s.mouse};
    form.WMTrayCallback(m);
    EXPECT_EQ(form.Visible(), s.visibleAfter) << std::hex << s.mouse;
  }
}

TEST_F(ConsoleWindow, OnlyTheLeftButtonDragsTheWindow) {
  TfrmMain& form = Make();
  form.FormMouseDown(&form, vcl::TMouseButton::mbRight, 0, 10, 10);
  EXPECT_FALSE(form.Drag().Dragging());
  form.FormMouseDown(&form, vcl::TMouseButton::mbLeft, 0, 10, 10);
  EXPECT_TRUE(form.Drag().Dragging());
  form.FormMouseUp(&form, vcl::TMouseButton::mbRight, 0, 10, 10);
  EXPECT_TRUE(form.Drag().Dragging());
  form.FormMouseUp(&form, vcl::TMouseButton::mbLeft, 0, 10, 10);
  EXPECT_FALSE(form.Drag().Dragging());
}

// A control the wiring asks for by name is there with its class, or the
// failure names it.
TEST_F(ConsoleWindow, AControlLookupNamesAMissingOrMisclassedControl) {
  TfrmMain& form = Make();
  EXPECT_EQ(form.Control<kit::TGraphicKnob_RQ>("knRevTime"), form.knRevTime);
  const auto failure = [&form](const auto& lookup) {
    try {
      lookup(form);
    } catch (const std::logic_error& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  EXPECT_EQ(failure([](TfrmMain& f) { f.Control<kit::TGraphicKnob_RQ>("knRevTme"); }),
            "the window has no control named knRevTme");
  EXPECT_EQ(failure([](TfrmMain& f) { f.Control<kit::TGraphicSlider_RQ>("knRevTime"); }),
            "the window's control knRevTime is not of the class wired to it");
}

struct CardCase {
  const char* what;
  card::CardOptions options;
  int enabledVcButtons;
  bool codecButton;
};

class ConsoleCards : public ConsoleWindow, public ::testing::WithParamInterface<CardCase> {
 protected:
  void SetUp() override {
    options_ = GetParam().options;
    ConsoleWindow::SetUp();
  }
};

TEST_P(ConsoleCards, StripButtonsFollowWhatTheCardOffers) {
  TfrmMain& form = Make();
  const std::array<vcl::TControl*, 7> vc = {form.btStripVC1, form.btStripVC2, form.btStripVC3,
                                            form.btStripVC4, form.btStripVC5, form.btStripVC6,
                                            form.btStripVC7};
  for (int n = 1; n <= 7; ++n) {
    EXPECT_EQ(vc[n - 1]->Enabled(), n <= GetParam().enabledVcButtons) << "VC" << n;
  }
  EXPECT_EQ(form.btStripCodec->Enabled(), GetParam().codecButton);
  const console::TClock& clock = form.Console().Clock;
  EXPECT_EQ(clock.DigitalLabelColour,
            GetParam().options.digitalIn ? clock.Colours.normal : clock.Colours.unavailable);
}

INSTANTIATE_TEST_SUITE_P(
    Cards, ConsoleCards,
    ::testing::Values(CardCase{"full", {}, 7, true},
                      CardCase{"three voices", {.voices = 3}, 3, true},
                      CardCase{"no voices, no codec", {.voices = 0, .codec = false}, 0, false},
                      CardCase{"no digital inputs", {.digitalIn = false}, 7, true}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

}  // namespace
