// Snapshots on a card in this process: the slots' files and names, a recall
// that changes the card as a loaded file does (and nothing from a damaged
// slot), and a recall heard while a sine plays, without a click.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>

#include "card/EmbeddedCard.h"
#include "cardsound/CardSound.h"
#include "device/CardPort.h"
#include "platform/driver/Driver.h"
#include "platform/mixer/Mixer.h"
#include "settings/Snapshots.h"
#include "support/EngineRig.h"
#include "support/RecordingQueue.h"

namespace {

namespace fs = std::filesystem;
using namespace device;

class Snapshots : public ::testing::Test {
 protected:
  void SetUp() override {
    card::ReinstallEmbeddedCard({});
    drv::SetDriverOverride(card::EmbeddedSession());
    mix::SetMixerOverride(card::EmbeddedSession());
    ASSERT_TRUE(link_.Open());
    if (codec_.OpenMixer(1)) codec_.MapControls();
    port_ = std::make_unique<TCardPort>(link_, &codec_);
  }
  void TearDown() override {
    port_.reset();
    drv::SetDriverOverride(nullptr);
    mix::SetMixerOverride(nullptr);
    fs::remove_all(dir_);
  }
  drv::SnapshotAnswer Ask(drv::SnapshotOp op, int slot, std::string text = {}) {
    return settings::AnswerSnapshot(store_, *port_, {op, std::uint8_t(slot), std::move(text)});
  }
  card::SimCard& Card() { return card::EmbeddedSession()->Card(); }

  testing_support::RecordingQueue queue_;
  TVrx64 link_;
  TVRXCodecMixer codec_;
  std::unique_ptr<TCardPort> port_;
  std::string dir_ = [] {
    char pattern[] = "/tmp/faderon-snapshots-XXXXXX";
    return std::string(::mkdtemp(pattern)) + "/Snapshots/";
  }();
  settings::TSnapshotStore store_{dir_};
};

// Store, name, list and recall: the card comes back whole (parameters,
// voice channels, codec), and the slots say what they hold.
TEST_F(Snapshots, ARecalledSlotBringsBackTheCardAsStored) {
  port_->SetParam(dpWaveMix, 0x503020);
  port_->SetVcParam(2, vcReverbSend, 77);
  port_->SetCodecItem(0, {1000, 2000, 0, 0});
  ASSERT_TRUE(Ask(drv::kSnapshotStore, 3).ok);
  ASSERT_TRUE(Ask(drv::kSnapshotName, 3, "Verse").ok);
  ASSERT_TRUE(Ask(drv::kSnapshotName, 5, "Chorus").ok) << "a slot may be named before it holds one";
  EXPECT_TRUE(fs::is_regular_file(dir_ + "3.fdn"));

  port_->SetParam(dpWaveMix, 0x104040);
  port_->SetVcParam(2, vcReverbSend, 0);
  port_->SetCodecItem(0, {5, 5, 0, 0});
  const drv::SnapshotAnswer recalled = Ask(drv::kSnapshotRecall, 3);
  ASSERT_TRUE(recalled.ok) << recalled.text;
  EXPECT_EQ(port_->GetParam(dpWaveMix), 0x503020u);
  EXPECT_EQ(DecodeVcState(port_->GetVcState(2)).reverb, 77);
  EXPECT_EQ(port_->GetCodecItem(0), (MixerValues{1000, 2000, 0, 0}));

  const auto list = settings::ParseSnapshotList(Ask(drv::kSnapshotList, 0).text);
  ASSERT_TRUE(list);
  settings::TSnapshotList expected{};
  expected[2] = {true, "Verse"};
  expected[4] = {false, "Chorus"};
  EXPECT_EQ(*list, expected);
  EXPECT_EQ(settings::FormatSnapshotList(*list).substr(0, 22), "1 empty \n2 empty \n3 st");
}

// Refusals say why and change nothing.
TEST_F(Snapshots, RefusalsSayWhyAndChangeNothing) {
  port_->SetParam(dpWaveMix, 0x104040);
  fs::create_directories(dir_);
  std::ofstream(dir_ + "4.fdn") << "MXT2 cut short";
  const struct {
    drv::SnapshotOp op;
    int slot;
    std::string text;
    std::string why;
  } cases[] = {
      {drv::kSnapshotRecall, 1, "", "snapshot 1 is empty (store one first)"},
      {drv::kSnapshotRead, 8, "", "snapshot 8 is empty (store one first)"},
      {drv::kSnapshotRecall, 4, "", "snapshot 4: "},
      {drv::kSnapshotName, 2, std::string(41, 'x'), "at most 40 characters"},
      {drv::kSnapshotName, 2, "two\nlines", "one line of printable characters"},
  };
  for (const auto& c : cases) {
    const drv::SnapshotAnswer answer = Ask(c.op, c.slot, c.text);
    EXPECT_FALSE(answer.ok) << c.why;
    EXPECT_NE(answer.text.find(c.why), std::string::npos) << answer.text;
  }
  EXPECT_EQ(port_->GetParam(dpWaveMix), 0x104040u);
  EXPECT_FALSE(fs::exists(dir_ + "names"));
}

// A recall while a sine plays glides like any other change: no step between
// two samples is larger than the sine's own steepest plus the ramp's share
// of the gain change (a click would be a jump of the whole difference).
TEST_F(Snapshots, ARecallWhileASinePlaysHasNoClick) {
  constexpr int kRate = 48000, kBlock = 64, kFrames = 200 * kBlock;
  // Two thirds into a cycle of the sine: a jump there would be most of it.
  constexpr int kRecallAt = 100 * kBlock;
  constexpr double kHz = 200, kAmplitude = 0.5;
  const struct {
    std::uint32_t storedWave, playingWave;
  } cases[] = {{0x804040, 0x104040}, {0x104040, 0x804040}, {0x800040, 0x808040}};
  for (const auto& c : cases) {
    port_->SetParam(dpWaveMix, c.storedWave);
    port_->SetParam(dpOut1Mute, 0);
    ASSERT_TRUE(Ask(drv::kSnapshotStore, 1).ok);
    port_->SetParam(dpWaveMix, c.playingWave);

    card::CardSound sound(Card(), kRate, kBlock);
    sound.Update();
    engine_test::SoundRig<card::CardSound> rig(sound);
    rig.Feed("wave", engine_test::Sine(kHz, kAmplitude, kFrames, kRate));
    rig.Size(kFrames);
    rig.RunRange(0, kRecallAt, kBlock);
    ASSERT_TRUE(Ask(drv::kSnapshotRecall, 1).ok);
    sound.Update();
    rig.RunRange(kRecallAt, kFrames, kBlock);
    const std::vector<float>& y = rig.Out("out1_l");
    float peak = 0, largest = 0;
    for (int i = 1; i < kFrames; ++i) {
      peak = std::max(peak, std::fabs(y[i]));
      largest = std::max(largest, std::fabs(y[i] - y[i - 1]));
    }
    ASSERT_GT(peak, 0.01f) << "the sine is heard";
    // The recall was heard: the level before it and after its glide differ.
    const auto peakOf = [&y](int from, int to) {
      float p = 0;
      for (int i = from; i < to; ++i) p = std::max(p, std::fabs(y[i]));
      return p;
    };
    const float before = peakOf(kBlock, kRecallAt),
                after = peakOf(kRecallAt + 2 * kBlock * 4, kFrames);
    EXPECT_GT(std::max(before, after), 4 * std::min(before, after)) << before << " then " << after;
    constexpr int kRampFrames = 240;
    const float allowed = float(2 * std::numbers::pi * kHz / kRate) * peak + peak / kRampFrames;
    EXPECT_LE(largest, allowed * 1.05f) << std::hex << c.storedWave << " over " << c.playingWave;
  }
}

}  // namespace
