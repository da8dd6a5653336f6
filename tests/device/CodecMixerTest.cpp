// The codec mixer: finding the device, binding controls by name, and the
// codec settings block, against a scripted mixer and against the card's codec.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "card/EmbeddedCard.h"
#include "device/VRXCodecMixer.h"
#include "support/RecordingQueue.h"

using device::MixerValues;
using device::TVRXCodecMixer;
using namespace mix;

namespace {

// One scripted control: id is what the codec binds, flags become fdwControl, and items becomes
// cMultipleItems.
struct FakeControl {
  std::string name;
  DWORD id;
  DWORD flags = 0;
  DWORD items = 0;
};

struct FakeLine {
  std::string name;
  DWORD channels;
  std::vector<FakeControl> controls;
};

struct FakeDestination {
  FakeLine line;
  std::vector<FakeLine> sources;
};

// opens set to false makes OpenMixer fail for this device. A device with no destinations reports
// zero of them.
struct FakeDevice {
  std::string name;
  bool opens = true;
  std::vector<FakeDestination> destinations = {};
};

struct SetCall {
  DWORD controlId;
  std::vector<DWORD> values;
};

// A mixer service scripted by the test; it keeps what it was asked.
class FakeMixer : public IMixerDevice {
 public:
  std::vector<FakeDevice> devices;
  std::vector<UINT> capsAsked, openAsked;
  std::vector<SetCall> sets;

  UINT NumDevs() override { return static_cast<UINT>(devices.size()); }
  // Records every device asked about, so tests can see where the codec's scan stopped.
  MMRESULT DevCaps(UINT id, MIXERCAPSA& caps) override {
    capsAsked.push_back(id);
    if (id >= devices.size()) return MMSYSERR_BADDEVICEID;
    caps = MIXERCAPSA{};
    const std::string& name = devices[id].name;  // may fill all 32 chars
    std::memcpy(caps.szPname, name.data(), std::min(name.size(), sizeof(caps.szPname)));
    caps.cDestinations = static_cast<DWORD>(devices[id].destinations.size());
    return MMSYSERR_NOERROR;
  }
  // The device index is not range-checked here. The handle is 0x500 plus the index, and open_
  // decides which device the later line queries read.
  MMRESULT OpenMixer(UINT id, win::HWND, HMIXER& mixer) override {
    openAsked.push_back(id);
    if (!devices[id].opens) return MMSYSERR_ERROR;
    open_ = id;
    mixer = 0x500 + id;
    return MMSYSERR_NOERROR;
  }
  // The destination and source indexes come from the caller's own struct, and .at throws on a bad
  // index. The line id is built so FindLine can later undo it.
  MMRESULT LineInfo(HMIXER, DWORD query, MIXERLINEA& line) override {
    auto& dest = devices[open_].destinations.at(line.dwDestination);
    const FakeLine& f =
        query == MIXER_GETLINEINFOF_SOURCE ? dest.sources.at(line.dwSource) : dest.line;
    line.dwLineID = LineId(line.dwDestination, query == MIXER_GETLINEINFOF_SOURCE, line.dwSource);
    line.cChannels = f.channels;
    line.cControls = static_cast<DWORD>(f.controls.size());
    line.cConnections = static_cast<DWORD>(dest.sources.size());
    std::strncpy(line.szShortName, f.name.c_str(), sizeof(line.szShortName) - 1);
    return MMSYSERR_NOERROR;
  }
  MMRESULT LineControls(HMIXER, DWORD lineId, std::vector<MIXERCONTROLA>& controls) override {
    controls.clear();
    for (const FakeControl& c : FindLine(lineId).controls) {
      MIXERCONTROLA record;
      record.dwControlID = c.id;
      record.fdwControl = c.flags;
      record.cMultipleItems = c.items;
      std::strncpy(record.szShortName, c.name.c_str(), sizeof(record.szShortName) - 1);
      controls.push_back(record);
    }
    return MMSYSERR_NOERROR;
  }
  // Reading values always fails, so nothing the codec does here can depend on values read back
  // from this mixer.
  MMRESULT GetDetails(HMIXER, DWORD, DWORD, DWORD, std::vector<DWORD>&) override {
    return MIXERR_INVALCONTROL;
  }
  MMRESULT SetDetails(HMIXER, DWORD controlId, DWORD, DWORD,
                      const std::vector<DWORD>& values) override {
    sets.push_back({controlId, values});
    return MMSYSERR_NOERROR;
  }
  MMRESULT CloseMixer(HMIXER) override { return MMSYSERR_NOERROR; }

 private:
  // The destination sits in the low 8 bits, and a source's index plus one in the bits above, so a
  // destination line has zero there. Destination 2's first source is (1 << 8) | 2 = 0x102.
  // FindLine splits 0x102 back into destination 2 and source 0.
  static DWORD LineId(DWORD d, bool source, DWORD s) { return source ? (s + 1) << 8 | d : d; }
  const FakeLine& FindLine(DWORD lineId) {
    auto& dest = devices[open_].destinations.at(lineId & 0xFF);
    return lineId >> 8 == 0 ? dest.line : dest.sources.at((lineId >> 8) - 1);
  }
  UINT open_ = 0;
};

const DWORD kUniform = MIXERCONTROL_CONTROLF_UNIFORM;
const DWORD kMultiple = MIXERCONTROL_CONTROLF_MULTIPLE;

// There are three destinations: LowPriIn, Output and Record. "Mic Boost" appears under each with
// ids 901, 31 and 32, and "Master" appears twice, as 900 and 10. The binding tests use these
// repeats to see which one the codec keeps.
FakeDevice CodecLikeDevice() {
  return {"Windows Sound System Mixer",
          true,
          {{{"LowPriIn", 2, {{"Master", 900}}}, {{"Mic", 2, {{"Mic Boost", 901, kUniform}}}}},
           {{"Output", 2, {{"Master", 10}, {"MasterMute", 11, kUniform}}},
            {{"Mic", 2, {{"Mic Boost", 31, kUniform}, {"Treble", 77}}}}},
           {{"Record", 2, {{"WaveInMux", 14, kUniform | kMultiple, 4}}},
            {{"Mic", 2, {{"MicInGain", 18}, {"Mic Boost", 32, kUniform}}}}}}};
}

class CodecMixerTest : public ::testing::Test {
 protected:
  // The mixer override is global, so each test installs the fake and TearDown removes it.
  void SetUp() override { mix::SetMixerOverride(&fake); }
  void TearDown() override { mix::SetMixerOverride(nullptr); }
  FakeMixer fake;
};

struct CountingGauge : device::ILoadGauge {
  int progress = 0;
  void AddProgress(int amount) override { progress += amount; }
};

// Devices 1 and 2 share the wanted name. Only device 1 may be opened, and the caps scan must stop
// there, even when opening it fails. Assigning a fresh fake each time also clears the recorded
// calls and the open device.
TEST_F(CodecMixerTest, OnlyTheFirstDeviceOfTheNameIsTried) {
  const struct {
    bool firstOpens;
    bool result;
    std::vector<std::string> errors;
  } cases[] = {{true, true, {}}, {false, false, {"Could not open Codec driver"}}};
  for (const auto& c : cases) {
    fake = {};
    fake.devices = {{"Other Mixer"},
                    {"Windows Sound System Mixer", c.firstOpens},
                    {"Windows Sound System Mixer", true}};
    TVRXCodecMixer codec;
    std::vector<std::string> errors;
    codec.ShowError = [&](const std::string& text) { errors.push_back(text); };
    EXPECT_EQ(codec.OpenMixer(7), c.result);
    EXPECT_EQ(codec.Present, c.result);
    EXPECT_EQ(errors, c.errors);
    EXPECT_EQ(fake.openAsked, std::vector<UINT>{1});
    EXPECT_EQ(fake.capsAsked, (std::vector<UINT>{0, 1}));
  }
}

// The name must match exactly, case included. With no match, nothing is opened and no error is
// shown.
TEST_F(CodecMixerTest, NoDeviceOfTheNameIsQuietlyAbsent) {
  fake.devices = {{"Windows Sound System Mixer 2"}, {"windows sound system mixer"}};
  TVRXCodecMixer codec;
  codec.ShowError = [](const std::string& text) { ADD_FAILURE() << text; };
  EXPECT_FALSE(codec.OpenMixer(7));
  EXPECT_FALSE(codec.Present);
  EXPECT_TRUE(fake.openAsked.empty());
}

// Master 10 binds item 0 and Mic Boost 32 binds item 19. The LowPriIn controls (900, 901), the
// earlier Mic Boost 31 and the unknown Treble 77 stay at 255. The last same-named control met, in
// the Record destination, is the one that binds.
TEST_F(CodecMixerTest, BindingSkipsLowPriInAndTheLastNameWins) {
  fake.devices = {CodecLikeDevice()};
  TVRXCodecMixer codec;
  ASSERT_TRUE(codec.OpenMixer(7));
  codec.MapControls();
  const struct {
    DWORD control;
    std::uint8_t item;
  } cases[] = {{10, 0},    {11, 1},    {14, 14},  {18, 18},  {32, 19},
               {900, 255}, {901, 255}, {31, 255}, {77, 255}, {0x12345, 255}};
  for (const auto& c : cases) EXPECT_EQ(codec.ItemOfControl(c.control), c.item) << c.control;
  // Items never met keep identifier 0, which the lowest unbound item answers.
  EXPECT_EQ(codec.ItemOfControl(0), 2);
}

// The extra uniform MonoInVol binds item 10. A non-uniform control sends one value per channel
// (2). A uniform one sends a single value, and a uniform multiple one sends one value per item (4
// for WaveInMux).
TEST_F(CodecMixerTest, ValueShapesFollowTheControlFlags) {
  fake.devices = {CodecLikeDevice()};
  fake.devices[0].destinations[2].line.controls.push_back({"MonoInVol", 40, kUniform});
  TVRXCodecMixer codec;
  ASSERT_TRUE(codec.OpenMixer(7));
  codec.MapControls();
  const struct {
    int item;
    std::size_t values;
  } cases[] = {{0, 2}, {1, 1}, {10, 1}, {14, 4}};
  for (const auto& c : cases) {
    fake.sets.clear();
    codec.SetItem(c.item, {1, 2, 3, 4});
    ASSERT_EQ(fake.sets.size(), 1u) << c.item;
    EXPECT_EQ(fake.sets[0].values.size(), c.values) << c.item;
  }
  fake.sets.clear();
  codec.SetItem(2, {1, 2, 3, 4});  // never bound: the platform refuses it
  EXPECT_TRUE(fake.sets.empty());
}

TEST_F(CodecMixerTest, ControlNeedingMoreThanFourValuesStaysUnbound) {
  fake.devices = {CodecLikeDevice()};
  // With 8 items, WaveInMux would need more values than the four a MixerValues holds, so it is
  // left unbound.
  fake.devices[0].destinations[2].line.controls[0].items = 8;
  TVRXCodecMixer codec;
  ASSERT_TRUE(codec.OpenMixer(7));
  codec.MapControls();
  EXPECT_EQ(codec.ItemOfControl(14), 255);
}

TEST_F(CodecMixerTest, ApplySettingsSelectsTheInputLastAndStepsTwentyTimes) {
  fake.devices = {CodecLikeDevice()};
  TVRXCodecMixer codec;
  ASSERT_TRUE(codec.OpenMixer(7));
  codec.MapControls();
  device::CodecSettingsBlock block{};
  // Byte 73 carries the input number. Input 2 becomes the one-hot {0,0,1,0} sent to WaveInMux as
  // the very last set. Byte 0 goes to Master channel 1, which is the first set, with channel 2's
  // empty slot as 0.
  block[73] = 2;
  block[0] = 0x34;  // Master channel 1
  block[108] = 1;   // Mic Boost
  CountingGauge gauge;
  int pumped = 0;
  codec.ApplySettings(
      block, [&] { ++pumped; }, gauge);
  EXPECT_EQ(gauge.progress, 20);
  EXPECT_EQ(pumped, 20);
  ASSERT_FALSE(fake.sets.empty());
  EXPECT_EQ(fake.sets.back().controlId, 14u);
  EXPECT_EQ(fake.sets.back().values, (std::vector<DWORD>{0, 0, 1, 0}));
  EXPECT_EQ(fake.sets.front().controlId, 10u);
  EXPECT_EQ(fake.sets.front().values, (std::vector<DWORD>{0x34, 0}));
}

TEST_F(CodecMixerTest, InputNumberBeyondFourSelectsNothing) {
  fake.devices = {CodecLikeDevice()};
  TVRXCodecMixer codec;
  ASSERT_TRUE(codec.OpenMixer(7));
  codec.MapControls();
  device::CodecSettingsBlock block{};
  // Four is past the mux's inputs 0 to 3, so no set reaches control 14. The gauge still advances
  // the full twenty, and an empty pump callback is accepted.
  block[73] = 4;
  CountingGauge gauge;
  codec.ApplySettings(block, {}, gauge);
  EXPECT_EQ(gauge.progress, 20);
  for (const SetCall& set : fake.sets) EXPECT_NE(set.controlId, 14u);
}

// The same class against the card's own codec.
class CardCodecTest : public ::testing::Test {
 protected:
  // Each test starts from a newly installed embedded card, and its session serves as the mixer.
  void SetUp() override {
    card::ReinstallEmbeddedCard({});
    mix::SetMixerOverride(card::EmbeddedSession());
  }
  void TearDown() override { mix::SetMixerOverride(nullptr); }
};

// memcpy reads four bytes at any offset without alignment concerns, in the host's byte order.
std::uint32_t Slot(const device::CodecSettingsBlock& block, std::size_t offset) {
  std::uint32_t v;
  std::memcpy(&v, block.data() + offset, 4);
  return v;
}

TEST_F(CardCodecTest, SettingsBlockLayout) {
  TVRXCodecMixer codec;
  ASSERT_TRUE(codec.OpenMixer(0));
  codec.MapControls();
  for (int item : {0, 2, 4, 6, 8, 15, 16, 17, 18}) {
    codec.SetItem(item, {0x1000u + item, 0x2000u + item, 0, 0});
  }
  codec.SetItem(10, {0x3010, 0, 0, 0});
  codec.SetItem(12, {0x3012, 0, 0, 0});
  for (int item : {1, 3, 5, 7, 9, 11, 13, 19}) codec.SetItem(item, {1, 0, 0, 0});
  codec.SetItem(14, {0, 0, 0, 1});
  device::CodecSettingsBlock block;
  // Filling with 0xEE makes any slot that GetSettings leaves unwritten show up as a wrong value.
  block.fill(0xEE);
  codec.GetSettings(block);
  const struct {
    std::size_t offset;
    std::uint32_t value;
  } slots[] = {{0, 0x1000},   {4, 0x2000},   {12, 0x1002}, {16, 0x2002}, {24, 0x1004}, {28, 0x2004},
               {36, 0x1006},  {40, 0x2006},  {48, 0x1008}, {52, 0x2008}, {60, 0x3010}, {68, 0x3012},
               {76, 0x100F},  {80, 0x200F},  {84, 0x1010}, {88, 0x2010}, {92, 0x1011}, {96, 0x2011},
               {100, 0x1012}, {104, 0x2012}, {8, 1},       {20, 1},      {32, 1},      {44, 1},
               {56, 1},       {64, 1},       {108, 1},     {72, 0x0301}};
  for (const auto& s : slots) EXPECT_EQ(Slot(block, s.offset), s.value) << s.offset;
}

TEST_F(CardCodecTest, BlockRoundTripsThroughAnotherCard) {
  device::CodecSettingsBlock saved{};
  {
    TVRXCodecMixer codec;
    ASSERT_TRUE(codec.OpenMixer(0));
    codec.MapControls();
    codec.SetItem(0, {100, 200, 0, 0});
    codec.SetItem(13, {1, 0, 0, 0});
    codec.SetItem(14, {0, 1, 0, 0});
    codec.SetItem(16, {300, 400, 0, 0});
    codec.GetSettings(saved);
  }
  card::ReinstallEmbeddedCard({});
  mix::SetMixerOverride(card::EmbeddedSession());
  TVRXCodecMixer codec;
  ASSERT_TRUE(codec.OpenMixer(0));
  codec.MapControls();
  CountingGauge gauge;
  codec.ApplySettings(saved, {}, gauge);
  device::CodecSettingsBlock loaded{};
  codec.GetSettings(loaded);
  EXPECT_EQ(loaded, saved);
  // Item 14 was set to {0,1,0,0}, so the saved input byte is 1.
  EXPECT_EQ(saved[73], 1);
}

TEST_F(CardCodecTest, ChangesAreReportedToEveryOpenerWithItsOwnHandle) {
  testing_support::RecordingQueue queue;
  TVRXCodecMixer first, second;
  ASSERT_TRUE(first.OpenMixer(0x11));
  ASSERT_TRUE(second.OpenMixer(0x22));
  first.MapControls();
  second.MapControls();
  // Both openers are sessions on one card, so a single change must post two messages. Each carries
  // its own mixer handle and a control id that its own binding maps to item 19.
  first.SetItem(19, {1, 0, 0, 0});
  ASSERT_EQ(queue.posted.size(), 2u);
  for (const auto& posted : queue.posted) {
    EXPECT_EQ(posted.msg, win::MM_MIXM_CONTROL_CHANGE);
    const TVRXCodecMixer& owner = posted.window == 0x11 ? first : second;
    EXPECT_EQ(posted.wparam, owner.MixerHandle());
    EXPECT_EQ(owner.ItemOfControl(static_cast<DWORD>(posted.lparam)), 19);
  }
  MixerValues values{};
  second.GetItem(19, values);
  EXPECT_EQ(values[0], 1u);
}

TEST_F(CardCodecTest, NoCodecMeansNoDevice) {
  // A card installed with codec set to false offers no codec device, so opening fails.
  card::ReinstallEmbeddedCard({.codec = false});
  mix::SetMixerOverride(card::EmbeddedSession());
  TVRXCodecMixer codec;
  EXPECT_FALSE(codec.OpenMixer(0));
}

}  // namespace
