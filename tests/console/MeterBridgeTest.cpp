// The meter bridge: the pixels a level lights, the ballistics of peak hold
// and clip, the meters that follow the shown strips, asking the card only
// while it sounds, drawing only what changed, and the state kept between
// runs; then the bridge in the console's window.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>
#include <cmath>

#include "WindowFixture.h"
#include "console/MeterBridge.h"
#include "console/MeterBridgeWindow.h"
#include "platform/registry/Registry.h"
#include "platform/vcl/Forms.h"

namespace {

using console::TMeterBallistics;
using console::TMeterBridge;
namespace L = console::meter_layout;

TEST(MeterBar, LightsPixelsLinearInDbBetweenTheFloorAndFullScale) {
  // Between -60 and 0 dB the bar lights (db + 60) × 120 / 60 pixels, with the fraction dropped. So
  // -6 gives 108, -0.4 gives 119.2, which lights 119, and -59.9 gives 0.2, which lights 0. Above 0
  // dB the bar stays at 120, and NaN lights nothing.
  struct Case {
    float db;
    int pixels;
  } cases[] = {{drv::kMeterFloorDb, 0},
               {-60.0f, 0},
               {-59.9f, 0},
               {-30.0f, 60},
               {-6.0f, 108},
               {-0.4f, 119},
               {0.0f, 120},
               {3.0f, 120},
               {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(console::BarPixels(c.db, 120), c.pixels) << c.db;
  // One decimal place. The floor reads as "-inf".
  EXPECT_EQ(console::LevelText(-3.04f), "-3.0");
  EXPECT_EQ(console::LevelText(drv::kMeterFloorDb), "-inf");
}

TEST(MeterBallistics, PeakHoldRisesAtOnceAndFallsBackAfterOneAndAHalfSeconds) {
  TMeterBallistics m;
  // The arguments are peak, RMS and the time in seconds. A hold of -6 set at 10.0 lasts until
  // 11.5, so it is still there at 11.49 and falls back at 11.5.
  m.Take(-6, -9, 10.0);
  m.Take(-20, -23, 10.5);
  EXPECT_FLOAT_EQ(m.PeakDb(), -20);
  EXPECT_FLOAT_EQ(m.HoldDb(), -6) << "held";
  m.Take(-20, -23, 11.49);
  EXPECT_FLOAT_EQ(m.HoldDb(), -6) << "still held just before 1.5 s";
  m.Take(-21, -24, 11.5);
  EXPECT_FLOAT_EQ(m.HoldDb(), -21) << "fell back to the peak of the moment";
  m.Take(-3, -6, 11.6);
  EXPECT_FLOAT_EQ(m.HoldDb(), -3) << "a higher peak moves it up at once";
  const console::TMeterFace face = m.Face();
  EXPECT_EQ(face.hold, console::BarPixels(-3, L::kBarHeight));
  EXPECT_EQ(face.peakText, "-3.0");
}

TEST(MeterBallistics, AClipStaysThroughQuietAndSilenceUntilCleared) {
  TMeterBallistics m;
  m.Take(-0.1f, -3, 0);
  EXPECT_FALSE(m.Clip());
  // A peak of exactly 0 dB clips, where -0.1 did not. The later quiet reading and Fall drop the
  // peak bar to 0 pixels, but the clip stays until ClearClip.
  m.Take(0.0f, -3, 0.1);
  m.Take(-40, -43, 5);
  m.Fall();
  EXPECT_TRUE(m.Clip());
  EXPECT_EQ(m.Face().peak, 0);
  m.ClearClip();
  EXPECT_FALSE(m.Face().clip);
}

// A card whose answers the test sets; it counts the questions.
struct FakeCard {
  // A default report has no points and doesn't sound, until Sound is called.
  std::optional<drv::MeterReport> report = drv::MeterReport{};
  int asked = 0;
  // The closure holds `this`, so the fake card must outlive every bridge that asks it.
  console::TMeterAsk Ask() {
    return [this] {
      ++asked;
      return report;
    };
  }
  void Sound(std::uint8_t point, float peakDb, float rmsDb) {
    report->sounding = true;
    // Each point carries a pair of peak values and a pair of RMS values, the second of each one dB
    // below the first.
    report->points.push_back({point, {peakDb, peakDb - 1}, {rmsDb, rmsDb - 1}});
  }
};

std::vector<std::uint8_t> PointsOf(const TMeterBridge& bridge) {
  std::vector<std::uint8_t> points;
  for (const console::TMeter& m : bridge.Meters()) points.push_back(m.point);
  return points;
}

TEST(MeterBridge, MetersFollowTheShownStripsAndKeepTheirState) {
  // `none` keeps only the master strip. `someVoices` drops the voice strips from the third on, and
  // the Mod strip.
  skin::TStripTable all = skin::DefaultStripWidths;
  skin::TStripTable none{};
  none[skin::kStripMaster] = skin::DefaultStripWidths[skin::kStripMaster];
  skin::TStripTable someVoices = all;
  for (int vc = 2; vc < skin::kVcCount; ++vc) someVoices[skin::kStripVC1 + vc] = 0;
  someVoices[skin::kStripMod] = 0;

  FakeCard card;
  TMeterBridge bridge(card.Ask());
  // FollowStrips returns true when the set of meters changed. The same table a second time returns
  // false.
  EXPECT_TRUE(bridge.FollowStrips(all));
  EXPECT_EQ(bridge.Meters().size(), std::size_t{drv::kMeterPointIds});
  EXPECT_EQ(bridge.Meters().front().label, "OUT1");
  // A peak of 0.5 dB clips Out1. The clip has to survive the change of strips.
  card.Sound(drv::kMeterOut1, 0.5f, -3);
  bridge.Frame(0);
  ASSERT_TRUE(bridge.Meters().front().ballistics.Clip());

  EXPECT_TRUE(bridge.FollowStrips(someVoices));
  using V = std::vector<std::uint8_t>;
  // With two voice strips left and Mod gone, the two outputs and the recording meter stay,
  // followed by one meter per shown strip.
  EXPECT_EQ(PointsOf(bridge),
            (V{drv::kMeterOut1, drv::kMeterOut2, drv::kMeterRec, drv::kMeterIn2, drv::kMeterMidi,
               drv::kMeterWave, drv::kMeterVc1, drv::kMeterVc1 + 1}));
  EXPECT_TRUE(bridge.Meters().front().ballistics.Clip()) << "Out1 kept its clip";
  EXPECT_FALSE(bridge.FollowStrips(someVoices));

  bridge.FollowStrips(none);
  // The two output meters stay even with every strip hidden.
  EXPECT_EQ(PointsOf(bridge), (V{drv::kMeterOut1, drv::kMeterOut2}));
}

TEST(MeterBridge, ReportsOnlyChangedMetersAndAsksRarelyWhileTheCardIsSilent) {
  FakeCard card;
  card.Sound(drv::kMeterWave, -12, -15);
  TMeterBridge bridge(card.Ask());
  bridge.FollowStrips(skin::DefaultStripWidths);
  const std::vector<int> first = bridge.Frame(0);
  // Every meter counts as changed until MarkDrawn records the face it was drawn with.
  EXPECT_EQ(first.size(), bridge.Meters().size()) << "nothing drawn yet";
  for (int i : first) bridge.MarkDrawn(i, bridge.Face(i));
  EXPECT_TRUE(bridge.Frame(0.03).empty()) << "the same levels draw nothing";
  // While the card sounds, frames come every kMeterFrameMs.
  EXPECT_EQ(bridge.NextFrameMs(), console::kMeterFrameMs);
  // TakeStatusChanged reports a change once, then clears it.
  EXPECT_TRUE(bridge.TakeStatusChanged());
  EXPECT_FALSE(bridge.TakeStatusChanged());

  card.report->points.front().peakDb = {-6, -6};
  // With the default strips the Wave meter sits at index 6; the assertion checks that before the
  // index is used.
  const int wave = 6;
  ASSERT_EQ(bridge.Meters()[wave].point, drv::kMeterWave);
  EXPECT_EQ(bridge.Frame(0.06), std::vector<int>{wave});
  EXPECT_NE(bridge.ValueText(wave).find("peak -6.0 dB"), std::string::npos)
      << bridge.ValueText(wave);

  // An empty report and no report at all both count as silence. Either way the bridge waits
  // kSilentCheckMs between questions and shows a peak bar of 0.
  for (const std::optional<drv::MeterReport>& silent :
       {std::optional<drv::MeterReport>(drv::MeterReport{}), std::optional<drv::MeterReport>()}) {
    card.report = silent;
    bridge.Frame(0.1);
    EXPECT_TRUE(bridge.Silent());
    EXPECT_EQ(bridge.NextFrameMs(), console::kSilentCheckMs);
    EXPECT_EQ(bridge.StatusText(), console::kCardSilentText);
    EXPECT_EQ(bridge.Face(wave).peak, 0);
  }
  // The status changed to silent once over both frames, so it is reported once.
  EXPECT_TRUE(bridge.TakeStatusChanged()) << "said once";
  EXPECT_FALSE(bridge.TakeStatusChanged());
}

TEST(MeterBridgeState, SurvivesARestartAndAMalformedValueReadsAsTheDefaults) {
  QTemporaryDir dir;
  // The registry is kept in a file inside a temporary directory, so the test starts from an empty
  // store and leaves nothing behind.
  const std::string store = dir.filePath("registry.ini").toStdString();
  EXPECT_EQ(console::ReadMeterBridgeState(store), console::TMeterBridgeState{});
  // The saved states include an empty position and a closed bridge with a position; each must read
  // back equal.
  for (const console::TMeterBridgeState& state :
       {console::TMeterBridgeState{true, std::pair{-20, 700}}, console::TMeterBridgeState{true, {}},
        console::TMeterBridgeState{false, std::pair{5, 6}}}) {
    console::SaveMeterBridgeState(store, state);
    EXPECT_EQ(console::ReadMeterBridgeState(store), state);
  }
  reg::TRegistry registry(store);
  registry.RootKey = reg::HKEY_LOCAL_MACHINE;
  ASSERT_TRUE(registry.OpenKey(faderon::kLastStateKey, true));
  // A string under "Meters" that can't be read as the state makes the whole state read as the
  // defaults.
  registry.WriteString("Meters", "open");
  registry.CloseKey();
  EXPECT_EQ(console::ReadMeterBridgeState(store), console::TMeterBridgeState{});
}

// ---- The bridge in the window ----

class MeterWindow : public console_test::WindowTest {
 protected:
  // Runs the event loop for `ms`.
  static void Run(int ms) {
    QElapsedTimer t;
    t.start();
    // Messages are handled every 5 ms, so the window's timers fire while the loop runs.
    while (t.elapsed() < ms) {
      vcl::Application().ProcessMessages();
      QThread::msleep(5);
    }
  }
  // The clock given to the bridge windows. It is never moved here, so the ballistics see one fixed
  // time.
  double now_ = 100;
};

TEST_F(MeterWindow, AsksThirtyTimesASecondWhileSoundingAndDrawsOnlyWhatChanged) {
  FakeCard card;
  card.Sound(drv::kMeterOut1, -12, -15);
  console::TMeterBridgeWindow bridge(card.Ask(), [this] { return now_; });
  bridge.FollowStrips(skin::DefaultStripWidths);
  bridge.Open();
  Run(400);
  // At thirty frames a second, 0.4 s holds about 12 frames. At least 6 leaves slack for a slow
  // machine.
  EXPECT_GE(card.asked, 6) << "about 12 frames in 0.4 s";
  const int paints = bridge.MeterPaints();
  // The first frames draw every meter at least once.
  EXPECT_GE(paints, static_cast<int>(bridge.Bridge().Meters().size()));
  Run(150);
  EXPECT_EQ(bridge.MeterPaints(), paints) << "nothing changed, nothing drawn";
  // Only Out1's peak changes, so exactly one more meter paint follows.
  card.report->points.front().peakDb = {-3, -3};
  Run(150);
  EXPECT_EQ(bridge.MeterPaints(), paints + 1) << "only Out1 drawn again";

  card.report = drv::MeterReport{};
  // The first 150 ms let the bridge notice the silence. After that, 400 ms pass without a single
  // question.
  Run(150);
  const int asked = card.asked;
  Run(400);
  EXPECT_EQ(card.asked, asked) << "no questions while the card is silent";
  bridge.Shut();
}

TEST_F(MeterWindow, OpensFromTheMenuFollowsTheStripsAndIsKeptOpenAcrossARestart) {
  faderon::TfrmMain& form = Make();
  ASSERT_NE(form.MeterBridge(), nullptr);
  EXPECT_FALSE(form.MeterBridge()->IsOpen());
  form.miMeters->Click();
  EXPECT_TRUE(form.MeterBridge()->IsOpen());
  EXPECT_TRUE(form.miMeters->Checked);
  // The bridge opens with its left edge at the console's and its top at the console's bottom.
  EXPECT_EQ(form.MeterBridge()->Left(), form.Left()) << "docked under the console";
  EXPECT_EQ(form.MeterBridge()->Top(), form.Top() + form.Height());
  EXPECT_EQ(form.MeterBridge()->Caption(), console::kMeterBridgeTitle);

  // With all strips off only the two output meters stay, and turning them back on brings the rest
  // back. The width follows the meter count.
  form.Console().Layout.miAllStripsOffClick();
  EXPECT_EQ(form.MeterBridge()->Bridge().Meters().size(), 2u) << "Out1 and Out2 only";
  form.Console().Layout.miAllStripsOnClick();
  EXPECT_GT(form.MeterBridge()->Bridge().Meters().size(), 2u);
  EXPECT_EQ(form.MeterBridge()->Width(),
            L::BridgeWidth(static_cast<int>(form.MeterBridge()->Bridge().Meters().size())));

  // The embedded card makes no sound: the bridge says so and asks no more.
  Run(100);
  EXPECT_TRUE(form.MeterBridge()->Bridge().Silent());

  form.SaveMeterBridgeState();
  // Make builds the window again, so from here on the window is read through form_.
  Make();
  EXPECT_TRUE(form_->MeterBridge()->IsOpen()) << "open again after a restart";
  // Closing the bridge from the menu and saving makes the next window start with it shut.
  form_->miMeters->Click();
  form_->SaveMeterBridgeState();
  Make();
  EXPECT_FALSE(form_->MeterBridge()->IsOpen());
}

TEST_F(MeterWindow, AScreenReaderReadsEachMetersNameAndValue) {
  FakeCard card;
  card.Sound(drv::kMeterOut2, -9.5f, -12.25f);
  console::TMeterBridgeWindow bridge(card.Ask(), [this] { return now_; });
  bridge.FollowStrips(skin::DefaultStripWidths);
  bridge.Frame();
  std::vector<std::string> hints;
  for (vcl::TControl* c : bridge.Controls()) hints.push_back(c->Hint());
  ASSERT_GE(hints.size(), 2u);
  // -12.25 is shown with one decimal as -12.2.
  EXPECT_EQ(hints[1], "Out2 meter peak -9.5 dB, RMS -12.2 dB");
  // Out1 has no point in the report, so it reads at the floor, as -inf.
  EXPECT_EQ(hints[0], "Out1 meter peak -inf dB, RMS -inf dB");
}

TEST_F(MeterWindow, AClickOnTheClipMarkClearsItAndAClickElsewhereDoesNot) {
  FakeCard card;
  card.Sound(drv::kMeterOut1, 1.0f, -2);
  console::TMeterBridgeWindow bridge(card.Ask(), [this] { return now_; });
  bridge.FollowStrips(skin::DefaultStripWidths);
  bridge.Frame();
  // The card goes silent after the clip. The next Frame drops the peak, but the clip mark stays.
  card.report = drv::MeterReport{};
  bridge.Frame();
  vcl::TControl& out1 = *bridge.Controls().front();
  const auto click = [&](int x, int y) {
    out1.MouseDown(vcl::TMouseButton::mbLeft, {}, x, y);
    out1.MouseUp(vcl::TMouseButton::mbLeft, {}, x, y);
  };
  // A press on the bars, 50 pixels below their top, leaves the clip as it was.
  click(L::kPeakBarLeft + 2, L::kBarTop + 50);
  EXPECT_TRUE(bridge.Bridge().Face(0).clip) << "a press on the bars drags instead";
  // Only a press within the clip mark clears the clip.
  click(L::kPeakBarLeft + 2, L::kClipTop + 2);
  EXPECT_FALSE(bridge.Bridge().Face(0).clip);
}

}  // namespace
