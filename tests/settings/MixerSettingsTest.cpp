// Settings files and the card: the exact writes of a load and its progress
// steps through the recording transport, what a broken file leaves on the
// card, and a setting taken from one card coming back on a fresh one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "card/EmbeddedCard.h"
#include "device/CardPort.h"
#include "device/VRXCodecMixer.h"
#include "device/vrx64.h"
#include "platform/driver/RecordingDriver.h"
#include "platform/mixer/Mixer.h"
#include "settings/FdnBuilder.h"
#include "settings/MixerSettings.h"
#include "support/RecordingQueue.h"

namespace {

namespace fs = std::filesystem;
using Write = std::pair<std::uint32_t, std::uint32_t>;  // parameter, value

// Four bytes are read in host order through memcpy, which avoids an unaligned read.
std::uint32_t Dword(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  std::uint32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Counts what a load shows; at each progress step it notes how many
// parameter writes had gone out.
struct StepLog : settings::ILoadObserver {
  // StepLog keeps a reference to the driver, so it must not outlive it.
  explicit StepLog(const drv::RecordingDriver& driver) : driver(driver) {}
  void LoadStarted(int max) override { maximum = max; }
  void AddProgress(int amount) override {
    progress += amount;
    // Each step records the running count of parameter writes, which lets a test see which writes
    // a step followed.
    writesAtStep.push_back(Writes(driver).size());
  }
  void ProcessMessages() override { ++pumps; }
  void StripTableLoaded(const settings::TSettingsRecord&) override { stripsLoaded = true; }

  static std::vector<Write> Writes(const drv::RecordingDriver& driver) {
    std::vector<Write> writes;
    for (const auto& m : driver.Messages()) {
      if (m.msg == drv::kDrvSetParam) {
        // The first buffer as it was before the call holds the parameter in bytes 0..3 and the
        // value in bytes 4..7.
        writes.push_back({Dword(m.before[0].bytes, 0), Dword(m.before[0].bytes, 4)});
      }
    }
    return writes;
  }

  const drv::RecordingDriver& driver;
  // A value of -1 means LoadStarted never ran, which the tests use as proof that no gauge was
  // shown.
  int maximum = -1;
  int progress = 0;
  int pumps = 0;
  bool stripsLoaded = false;
  std::vector<std::size_t> writesAtStep;
};

// A card (embedded) behind a recorder, with the driver link, the codec and
// the port the console would use.
class MixerSettingsTest : public ::testing::Test {
 protected:
  // The port, codec and link are released before the card is reinstalled, because they use the old
  // session.
  void Open(card::CardOptions options = {}) {
    port_.reset();
    codec_.reset();
    link_.reset();
    card::ReinstallEmbeddedCard(options);
    recorder_ = std::make_unique<drv::RecordingDriver>(card::EmbeddedSession());
    // Driver calls go through the recorder, while the mixer override points at the session
    // directly, so codec traffic is not recorded as driver messages.
    drv::SetDriverOverride(recorder_.get());
    mix::SetMixerOverride(card::EmbeddedSession());
    link_ = std::make_unique<device::TVrx64>();
    ASSERT_TRUE(link_->Open());
    codec_ = std::make_unique<device::TVRXCodecMixer>();
    // Controls are mapped only if the mixer opened, and the port also accepts a null codec.
    if (codec_->OpenMixer(1)) codec_->MapControls();
    port_ = std::make_unique<device::TCardPort>(*link_, codec_.get());
    // Traffic from opening the link and mapping the codec is dropped, so a test sees only its own
    // writes.
    recorder_->Clear();
  }
  // The objects that use the overrides are released before the overrides are cleared, and then the
  // temporary folder is removed.
  void TearDown() override {
    port_.reset();
    codec_.reset();
    link_.reset();
    drv::SetDriverOverride(nullptr);
    mix::SetMixerOverride(nullptr);
    fs::remove_all(dir_);
  }
  std::string File(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  std::size_t VcWrites() const {
    std::size_t n = 0;
    // The comparison adds 1 for each VC write and 0 for anything else.
    for (const auto& m : recorder_->Messages()) n += m.msg == drv::kDrvSetVc;
    return n;
  }

  testing_support::RecordingQueue queue_;
  std::unique_ptr<drv::RecordingDriver> recorder_;
  std::unique_ptr<device::TVrx64> link_;
  std::unique_ptr<device::TVRXCodecMixer> codec_;
  std::unique_ptr<device::TCardPort> port_;
  std::string dir_ = [] {
    char pattern[] = "/tmp/faderon-fdn-XXXXXX";
    // mkdtemp fills the XXXXXX in the array in place, giving each test its own folder.
    return std::string(::mkdtemp(pattern));
  }();
};

TEST_F(MixerSettingsTest, MixValuesGoOutInTheirOrderWithSixtyTwoSteps) {
  Open();
  device::CardInfoRecord r{};
  // Each byte holds its own offset, so every expected value shows which offsets it was packed
  // from.
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i);
  r[73] = r[74] = 0;  // clock source word 0
  r[75] = 1;
  r[77] = 0xAA;  // never sent: locked mode goes out as 2
  const auto B = [](std::uint32_t o) { return o; };
  // W packs two bytes low first, D packs four bytes low first, HL packs two bytes high first, and
  // M packs three bytes highest first; for example W(67) packs offsets 67 and 68 as 67 | 68<<8.
  const auto W = [](std::uint32_t o) { return o | (o + 1) << 8; };
  const auto D = [](std::uint32_t o) { return o | (o + 1) << 8 | (o + 2) << 16 | (o + 3) << 24; };
  const auto HL = [](std::uint32_t o) { return o << 8 | (o + 1); };
  const auto M = [](std::uint32_t o) { return o << 16 | (o + 1) << 8 | (o + 2); };
  // The writes are not in parameter order: the clock group 45..56 goes first. Parameters 48 and 49
  // are 0 and 1 because the clock source word is 0 and byte 75 is 1, and parameter 51 is always
  // sent as 2.
  const std::vector<Write> expected{
      {45, W(67)},  {46, B(66)}, {47, W(69)},  {48, 0},      {49, 1},      {50, B(76)},
      {51, 2},      {52, B(78)}, {53, HL(79)}, {54, B(85)},  {55, HL(83)}, {56, B(86)},
      {2, W(13)},   {3, W(15)},  {4, W(17)},   {5, W(19)},   {6, B(21)},   {7, B(22)},
      {8, B(23)},   {9, B(24)},  {10, W(25)},  {11, W(27)},  {12, B(29)},  {13, B(30)},
      {0, B(10)},   {1, HL(11)}, {16, M(33)},  {14, B(31)},  {15, B(32)},  {17, M(36)},
      {18, B(39)},  {19, B(40)}, {22, B(43)},  {23, B(44)},  {24, B(45)},  {25, B(46)},
      {26, B(47)},  {27, B(48)}, {29, B(50)},  {58, M(88)},  {59, B(92)},  {60, B(93)},
      {61, B(91)},  {62, D(94)}, {63, M(98)},  {64, B(102)}, {65, B(103)}, {66, B(101)},
      {67, D(104)}, {44, B(65)}, {40, B(61)},  {41, B(62)},  {42, B(63)},  {43, B(64)},
      {30, B(51)},  {31, B(52)}, {32, B(53)},  {33, B(54)},  {34, B(55)},  {35, B(56)},
      {36, B(57)},  {37, B(58)}, {38, B(59)},  {39, B(60)}};
  StepLog log(*recorder_);
  settings::SetLoadedMixValues(*port_, r, log);
  EXPECT_EQ(StepLog::Writes(*recorder_), expected);
  // A step after each write, one for the whole clock group, none after P39.
  std::vector<std::size_t> steps{1, 2, 3, 5};
  for (std::size_t w = 6; w < expected.size(); ++w) steps.push_back(w);
  EXPECT_EQ(log.writesAtStep, steps);
  // Messages are pumped once per step.
  EXPECT_EQ(log.pumps, 62);
}

TEST_F(MixerSettingsTest, ClockGroupFollowsTheAutoSyncByte) {
  const struct {
    std::uint8_t autoSync;
    std::uint16_t clockSource;
    std::vector<Write> clockWrites;
  } cases[] = {
      {0, 0, {}}, {1, 0, {{48, 0}, {49, 1}}}, {1, 1, {{49, 1}}}, {2, 0, {{49, 2}}}, {3, 0, {}},
  };
  Open();
  // The same card serves every case, and the recorder is cleared so each case sees only its own
  // writes.
  for (const auto& c : cases) {
    recorder_->Clear();
    device::CardInfoRecord r{};
    r[75] = c.autoSync;
    r[73] = static_cast<std::uint8_t>(c.clockSource);
    r[77] = 7;
    StepLog log(*recorder_);
    settings::SetLoadedMixValues(*port_, r, log);
    std::vector<Write> clock;
    for (const Write& w : StepLog::Writes(*recorder_)) {
      if (w.first == 48 || w.first == 49) clock.push_back(w);
      if (w.first == 51) {
        // Whatever byte 77 holds (7 here), parameter 51 goes out as 2.
        EXPECT_EQ(w.second, 2u);
      }
    }
    EXPECT_EQ(clock, c.clockWrites) << int(c.autoSync) << "/" << c.clockSource;
    // The gauge moves 62 in every case, however many clock writes went out.
    EXPECT_EQ(log.progress, 62);
  }
}

TEST_F(MixerSettingsTest, VoiceChannelBlockIsFiveItemWrites) {
  Open();
  // The two leading 0xEE bytes appear in none of the writes; item 0 packs bytes 2..4 high first,
  // and item 4 reads bytes 8..11 low first, giving 0x00018000.
  device::VcStateBlock block{0xEE, 0xEE, 100, 30, 90, 1, 20, 40, 0x00, 0x80, 0x01, 0x00};
  settings::SetLoadedVCValues(*port_, 3, block);
  std::vector<std::array<std::uint32_t, 3>> writes;
  for (const auto& m : recorder_->Messages()) {
    // A voice load sends nothing but VC writes.
    ASSERT_EQ(m.msg, drv::kDrvSetVc);
    const auto& b = m.before[0].bytes;
    // Each VC message holds a 2-byte channel, then a 4-byte item, then a 4-byte value, all low
    // byte first.
    writes.push_back({std::uint32_t(b[0] | b[1] << 8), Dword(b, 2), Dword(b, 6)});
  }
  const std::vector<std::array<std::uint32_t, 3>> expected{
      {3, 0, 100u << 16 | 30 << 8 | 90}, {3, 1, 1}, {3, 2, 20}, {3, 3, 40}, {3, 4, 0x18000}};
  EXPECT_EQ(writes, expected);
}

TEST_F(MixerSettingsTest, WholeLoadsStepTheGaugeAndSkipMissingChannels) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::uint32_t cardVoices;
    int maximum;
    int progress;
    std::size_t vcWrites;
  } cases[] = {
      {"7 channels on a card with 5",
       settings::WriteSettings(testing_support::SampleRecord(7, true)), 5, 82, 82, 5 * 5},
      {"no codec settings", settings::WriteSettings(testing_support::SampleRecord(7, false)), 7, 82,
       62, 7 * 5},
      {"old file", testing_support::OldFile().Bytes(), 7, 62, 62, 7 * 5},
  };
  for (const auto& c : cases) {
    Open({.voices = c.cardVoices});
    StepLog log(*recorder_);
    const auto outcome = settings::LoadMixerSetting(File("f.fdn", c.bytes), *port_, log);
    EXPECT_TRUE(outcome.ok) << c.name << ": " << outcome.error;
    EXPECT_EQ(log.maximum, c.maximum) << c.name;
    EXPECT_EQ(log.progress, c.progress) << c.name;
    EXPECT_EQ(VcWrites(), c.vcWrites) << c.name;
    EXPECT_TRUE(log.stripsLoaded) << c.name;
  }
}

// A file is read whole before anything is sent: a fault anywhere, even in
// the last block, leaves the card as it was and shows no gauge.
TEST_F(MixerSettingsTest, BrokenFilesChangeNothingOnTheCard) {
  // Cutting the good file at 210 or 300 bytes ends it inside the STAB or CMTB chunk respectively,
  // and the expected errors name the chunk.
  const auto good = settings::WriteSettings(testing_support::SampleRecord(7, true));
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string error;
  } cases[] = {
      {"a bitmap", {'B', 'M', 0, 0, 0, 0}, "This is not a valid mixer file"},
      {"cut inside STAB",
       {good.begin(), good.begin() + 210},
       "fdn file corrupted - file ends inside the STAB chunk"},
      {"cut inside the codec block",
       {good.begin(), good.begin() + 300},
       "fdn file corrupted - file ends inside the CMTB chunk"},
      {"cut one byte short",
       {good.begin(), good.end() - 1},
       "fdn file corrupted - file ends inside the CMTB chunk"},
      {"old file with 33 channels", testing_support::OldFile().Voices(33).Bytes(),
       "fdn file corrupted - wrong nr. of vc"},
      {"old file with a long mix block", testing_support::OldFile().MixLength(200).Bytes(),
       "fdn file corrupted - mix block too long"},
  };
  for (const auto& c : cases) {
    Open();
    // The card is snapshotted before the load, so the test can show that a failed load changed
    // neither mix nor codec values.
    const auto before = settings::TakeMixerSettings(*port_, skin::DefaultStripWidths, 0);
    StepLog log(*recorder_);
    const auto outcome = settings::LoadMixerSetting(File("f.fdn", c.bytes), *port_, log);
    EXPECT_FALSE(outcome.ok) << c.name;
    EXPECT_EQ(outcome.error, c.error) << c.name;
    // Not a single write went out, because the file is rejected before anything is sent.
    EXPECT_TRUE(StepLog::Writes(*recorder_).empty()) << c.name;
    EXPECT_EQ(VcWrites(), 0u) << c.name;
    const auto after = settings::TakeMixerSettings(*port_, skin::DefaultStripWidths, 0);
    EXPECT_EQ(after.mix, before.mix) << c.name;
    EXPECT_EQ(after.codec, before.codec) << c.name;
    EXPECT_EQ(log.maximum, -1) << c.name;
    EXPECT_FALSE(log.stripsLoaded) << c.name;
  }
}

// A FIFO opened for reading blocks until a writer appears, so the loader must refuse it without
// reading, or this test would hang.
TEST_F(MixerSettingsTest, FilesThatCannotBeReadAreNotOpened) {
  Open();
  const std::string fifo = dir_ + "/pipe.fdn";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {dir_ + "/missing.fdn", dir_, fifo}) {
    StepLog log(*recorder_);
    const auto outcome = settings::LoadMixerSetting(path, *port_, log);
    EXPECT_EQ(outcome.error, "Could not open file") << path;
    EXPECT_EQ(log.maximum, -1) << path;
  }
  // None of the three paths caused any driver traffic.
  EXPECT_TRUE(recorder_->Messages().empty());
}

// A file dropped while a load lets messages through is refused, and the
// running load goes on.
TEST_F(MixerSettingsTest, SecondLoadDuringALoadIsRefused) {
  Open();
  const std::string path =
      File("f.fdn", settings::WriteSettings(testing_support::SampleRecord(7, true)));
  struct Nesting : StepLog {
    using StepLog::StepLog;
    // On the tenth pump, while the outer load is still running, this starts a second load of the
    // same file from inside it.
    void ProcessMessages() override {
      StepLog::ProcessMessages();
      if (pumps != 10) return;
      EXPECT_TRUE(settings::LoadRunning());
      StepLog other(driver);
      nested = settings::LoadMixerSetting(path, *port, other);
      EXPECT_EQ(other.maximum, -1);
    }
    std::string path;
    device::TCardPort* port = nullptr;
    settings::TLoadOutcome nested;
  } log(*recorder_);
  log.path = path;
  log.port = port_.get();
  EXPECT_TRUE(settings::LoadMixerSetting(path, *port_, log).ok);
  // busy tells this refusal apart from a failure to read the file.
  EXPECT_TRUE(log.nested.busy);
  EXPECT_FALSE(log.nested.ok);
  // The outer load still completed all 82 of its steps despite the nested attempt.
  EXPECT_EQ(log.progress, 82);
  EXPECT_FALSE(settings::LoadRunning());
}

TEST_F(MixerSettingsTest, SavedSettingComesBackOnAFreshCard) {
  Open({.voices = 5});
  // Distinct values are set across the mix, voice and codec areas, so the round trip compares data
  // that differs from the defaults.
  port_->SetParam(device::dpOut1Level, device::LevelPair(10, 20));
  port_->SetParam(device::dpMidiMix, device::PackMix(100, 30, 90));
  port_->SetParam(device::dpConfig, device::kConfigReverb | device::kConfigEqOn);
  port_->SetVcParam(2, device::vcPitch, device::SwitchValueToPitch(25));
  port_->SetVcParam(4, device::vcMute, 1);
  port_->SetCodecItem(0, {1000, 2000, 0, 0});
  port_->SetCodecItem(14, {0, 0, 1, 0});
  skin::TStripTable strips = skin::DefaultStripWidths;
  strips[skin::kStripMidi] = 0;
  const auto saved = settings::TakeMixerSettings(*port_, strips, 3);
  ASSERT_EQ(saved.voices.size(), 5u);
  ASSERT_TRUE(saved.codec);
  const std::string path = dir_ + "/mixer.fdn";
  ASSERT_EQ(settings::SaveMixerSetting(path, saved), "");

  // A fresh card with the same five voices receives the file.
  Open({.voices = 5});
  StepLog log(*recorder_);
  skin::TStripTable loadedStrips{};
  ASSERT_TRUE(settings::LoadMixerSetting(path, *port_, log).ok);
  const auto now = settings::TakeMixerSettings(*port_, strips, 0);
  EXPECT_EQ(now.mix, saved.mix);
  EXPECT_EQ(now.voices, saved.voices);
  EXPECT_EQ(now.codec, saved.codec);
  // The strip table and the solo come back from the file itself, since TakeMixerSettings took them
  // from its arguments rather than from the card.
  const auto back = settings::ReadMixerFile(path, true);
  settings::TakeStripTable(back.record, loadedStrips);
  EXPECT_EQ(loadedStrips, strips);
  EXPECT_EQ(back.record.solo, 3);
}

TEST_F(MixerSettingsTest, SavingReplacesTheFileWholeOrReportsIt) {
  const auto record = testing_support::SampleRecord(7, true);
  const std::string path = dir_ + "/mixer.fdn";
  std::ofstream(path) << "old content";
  // A umask of 022 makes the expected mode 0644 whatever the runner's umask is; the previous umask
  // is restored afterwards.
  const mode_t previous = ::umask(022);
  EXPECT_EQ(settings::SaveMixerSetting(path, record), "");
  ::umask(previous);
  // The result is 346 bytes whatever the old content was, so the file was replaced whole.
  EXPECT_EQ(fs::file_size(path), 346u);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  std::string reason;
  // The returned text is the message for the user, while reason receives the underlying detail.
  EXPECT_EQ(settings::SaveMixerSetting(dir_ + "/no/such/folder.fdn", record, &reason),
            "Could not create file");
  EXPECT_FALSE(reason.empty());
  // A folder in the way of the new name: the save fails and the folder stays.
  fs::create_directory(dir_ + "/taken.fdn");
  EXPECT_EQ(settings::SaveMixerSetting(dir_ + "/taken.fdn", record), "Could not create file");
  EXPECT_TRUE(fs::is_directory(dir_ + "/taken.fdn"));
  // Only mixer.fdn and the taken.fdn folder remain after both failed saves.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2)
      << "a temporary file was left behind";
}

}  // namespace
