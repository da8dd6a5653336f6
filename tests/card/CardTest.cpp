// The simulated card: what it keeps of each write, what it tells whom, its
// clock, clip reports, the record it hands out and its saved state.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "card/CardParams.h"
#include "card/SimCard.h"

using card::ListenerHandle;
using card::SimCard;

namespace {

struct Posted {
  win::HWND window;
  win::UINT msg;
  win::WPARAM wparam;
  win::LPARAM lparam;
  bool operator==(const Posted&) const = default;
};

// A session whose window 0x10 is registered for every kind.
struct Listener {
  // Registers the window for kinds 1, 2, 4, 8 and 32. The callback captures this, so a Listener
  // must stay where it was built.
  Listener(SimCard& card, win::HWND window = 0x10) {
    session = card.AddSession([this](win::HWND w, win::UINT m, win::WPARAM wp, win::LPARAM lp) {
      posted.push_back({w, m, wp, lp});
    });
    instance = card.OpenInstance(session);
    for (std::uint32_t kind : {1u, 2u, 4u, 8u, 32u}) card.Register(session, instance, window, kind);
  }
  int session;
  std::uint32_t instance;
  std::vector<Posted> posted;
};

// The report expected at window 0x10: the kind as wparam, its argument as lparam.
Posted Note(std::uint32_t kind, win::LPARAM arg) {
  return {0x10, win::WM_VRX_NOTIFY, kind, arg};
}

// Worked clamps: 0x9000 has bytes 0x90 and 0x00, and only 0x90 clamps, giving 0x8000. Gain 0xC8
// (200) clamps to 127 in both bytes, giving 127 × 257 = 0x7F7F.
TEST(CardParams, AcceptsClampsOrIgnores) {
  const struct {
    std::uint32_t param;
    std::uint32_t written;
    std::uint32_t kept;  // the power-on value when ignored
    const char* why;
  } cases[] = {
      {0, 1, 1, "record source position"},
      {0, 2, 0, "no third record source"},
      {1, 0x9000, 0x8000, "record level bytes clamp to 128"},
      {1, 0xFFFF4040, 0x4040, "upper half of a pair dropped"},
      {2, 0x4040, 0x4040, "gain code 64 kept as 16448"},
      {2, 0x00C8, 127 * 257, "gain code clamps to 127, both bytes"},
      {14, 300, 127, "sends clamp to 127"},
      {16, 0x01FF8080, 0x017F7F7F, "MIDI mix clamps each field, keeps bits 24-31"},
      {17, 0x00807F7F, 0x00807F7F, "IN2 volume reaches 128"},
      {31, 7, 7, "last reverb program"},
      {31, 8, 3, "no ninth program"},
      {45, 0x12345678, 0x5678, "configuration is a 16-bit word"},
      {46, 3, 2, "soft clip is 1 or 2"},
      {47, 48000, 48000, "a sample rate of the card"},
      {47, 22050, 44100, "not a sample rate of the card"},
      {50, 0, 1, "MIDI routing starts at 1"},
      {51, 0, 0, "locked mode takes any byte"},
      {51, 256, 2, "but not more"},
      {52, 4, 4, "optical"},
      {52, 5, 2, "no fifth source"},
      {53, 0x1414, 0x1414, "output 1 at its top"},
      {53, 0x1515, 0x1414, "output 1 clamps to +20"},
      {53, 0xAAAA, 0xAAAA, "output 1 at level 0 (-86)"},
      {53, 0x8080, 0xAAAA, "output 1 clamps to -86"},
      {55, 0x0F0F, 0x0E0E, "output 2 clamps to +14"},
      {55, 0xA0A0, 0xA4A4, "output 2 clamps to -92"},
      {57, 5, 0, "peak registers take no writes"},
      {58, 0x00FFFFFF, 0x00808080, "Wave mix fields clamp to 128"},
      {59, 129, 128, "Wave sends reach 128"},
      {62, 0x100, 0x4000, "pitch clamps to two octaves down"},
      {67, 0xFFFFFFFF, 0x3FFFF, "pitch clamps to two octaves up"},
  };
  // A fresh card per case, so no earlier write shows through.
  for (const auto& c : cases) {
    SimCard card;
    card.WriteParam(c.param, c.written);
    EXPECT_EQ(card.Param(c.param), c.kept) << c.param << ": " << c.why;
  }
}

TEST(CardParams, PowerOnValuesAtRest) {
  SimCard card;
  const struct {
    std::uint32_t param;
    std::uint32_t value;
  } cases[] = {{1, 0x6464}, {2, 0x4040},    {16, 0x644040}, {17, 0x644040}, {45, 0},      {46, 2},
               {47, 44100}, {48, 0},        {49, 1},        {51, 2},        {52, 2},      {53, 0},
               {55, 0},     {58, 0x644040}, {62, 0x10000},  {63, 0x644040}, {67, 0x10000}};
  for (const auto& c : cases) EXPECT_EQ(card.Param(c.param), c.value) << c.param;
  // Every send starts closed, the MIDI strip's as the others'.
  for (std::uint32_t send : {14u, 15u, 18u, 19u, 23u, 59u, 60u, 64u, 65u}) {
    EXPECT_EQ(card.Param(send), 0u) << send;
  }
  // Parameter 68 is past the last one, so it has no value at all.
  EXPECT_EQ(card.Param(68), std::nullopt);
}

TEST(CardParams, CapabilitiesLimitSourcesAndRouting) {
  // Capabilities not named keep their defaults.
  SimCard card({.digitalIn = false, .midiRouting = false});
  // Without routing, parameter 50 reads 3 and ignores writes. Source 3 is refused and the power-on
  // 2 stays, while source 1 is kept.
  EXPECT_EQ(card.Param(50), 3u);  // "off" when there is no routing
  card.WriteParam(50, 1);
  card.WriteParam(52, 3);
  EXPECT_EQ(card.Param(50), 3u);
  EXPECT_EQ(card.Param(52), 2u);
  card.WriteParam(52, 1);
  EXPECT_EQ(card.Param(52), 1u);
  EXPECT_EQ(card.CapabilityBits(), 0);
}

// A voice report's argument packs channel | item << 16, here 2 | 4 << 16.
TEST(CardNotify, EveryWriteIsNotifiedToEveryRegisteredWindow) {
  SimCard card;
  Listener a(card), b(card);
  card.WriteParam(53, 0x1414);
  card.WriteParam(31, 99);  // ignored, still notified: the writer waits for its echo
  card.WriteParam(68, 1);   // no such parameter: nothing
  card.WriteVc(2, 4, 0x20000);
  card.WriteVc(7, 0, 0);  // no eighth channel: nothing
  std::vector<Posted> expected{Note(1, 53), Note(1, 31), Note(8, 2 | 4 << 16)};
  EXPECT_EQ(a.posted, expected);
  EXPECT_EQ(b.posted, expected);
}

// Removing a session and closing an instance each silence their registrations.
TEST(CardNotify, CancelledAndRemovedRegistrationsHearNothing) {
  SimCard card;
  Listener a(card), b(card);
  int session = a.session;
  card.RemoveSession(session);
  card.CloseInstance(b.session, b.instance);
  card.WriteParam(0, 1);
  EXPECT_TRUE(a.posted.empty());
  EXPECT_TRUE(b.posted.empty());
  // A session cannot cancel or use another's registrations or instance.
  Listener c(card);
  // Register returns 0 and Cancel returns false when refused.
  EXPECT_EQ(card.Register(b.session, c.instance, 1, 1), 0u);
  EXPECT_FALSE(card.Cancel(b.session, c.instance, 0x100));
  EXPECT_EQ(card.Register(c.session, c.instance, 1, 3), 0u) << "kind 3 is not a kind";
}

TEST(CardNotify, ASessionHoldsBoundedRegistrationsAndInstances) {
  SimCard card;
  int session = card.AddSession({});
  std::uint32_t instance = card.OpenInstance(session);
  for (std::size_t i = 0; i < SimCard::kMaxRegistrationsPerSession; ++i) {
    ASSERT_NE(card.Register(session, instance, 1, 1), 0u) << i;
  }
  EXPECT_EQ(card.Register(session, instance, 1, 1), 0u);
  // The instance opened above already counts against the limit, so the loop starts at 1.
  for (std::size_t i = 1; i < SimCard::kMaxInstancesPerSession; ++i) {
    ASSERT_NE(card.OpenInstance(session), 0u) << i;
  }
  EXPECT_EQ(card.OpenInstance(session), 0u);
  EXPECT_NE(card.OpenInstance(card.AddSession({})), 0u) << "another session is not limited";
}

// Record bytes 71–72 and 73–74 are little-endian 16-bit fields.
TEST(CardClock, ExternalClockComesAndGoes) {
  SimCard card;
  Listener l(card);
  card.WriteParam(48, 0);  // no external clock: stays internal
  EXPECT_EQ(card.Param(48), 0u);
  card.SetExternalClock(48000);
  card.WriteParam(48, 0);
  EXPECT_EQ(card.Param(48), 48000u << 16 | 1);
  auto record = card.CardInfo();
  EXPECT_EQ(record[71] | record[72] << 8, 48000);
  EXPECT_EQ(record[73] | record[74] << 8, 0) << "running on the external clock";
  card.SetExternalClock(0);  // gone while running on it: back to internal
  EXPECT_EQ(card.Param(48), 0u);
  record = card.CardInfo();
  EXPECT_EQ(record[71] | record[72] << 8, 0);
  EXPECT_NE(record[73] | record[74] << 8, 0);
  // Each clock write reports kind 1, parameter 48. Each external-clock change reports kind 2 with
  // its rate. The fall back to the internal clock also reports parameter 47.
  std::vector<Posted> expected{Note(1, 48), Note(2, 48000), Note(1, 48), Note(2, 0), Note(1, 47)};
  EXPECT_EQ(l.posted, expected);
}

TEST(CardClock, WritingTheSampleRateReturnsToTheInternalClock) {
  SimCard card({.extClockHz = 44100});
  card.WriteParam(48, 0);
  EXPECT_TRUE(card.OnExternalClock());
  // An invalid rate is ignored entirely; only a valid one leaves the external clock.
  card.WriteParam(47, 12345);  // not a rate: nothing changes
  EXPECT_TRUE(card.OnExternalClock());
  card.WriteParam(47, 32000);
  EXPECT_FALSE(card.OnExternalClock());
  EXPECT_EQ(card.Param(47), 32000u);
}

TEST(CardClip, PeakWordsGoToPeakRegistersOnly) {
  SimCard card;
  Listener l(card);
  // The two words are packed as first << 16 | second. Any other register is refused, unchanged and
  // unreported.
  EXPECT_TRUE(card.ReportClip(57, 0x1000, 0x2000));
  EXPECT_EQ(card.Param(57), 0x10002000u);
  EXPECT_FALSE(card.ReportClip(53, 1, 2));
  EXPECT_EQ(card.Param(53), 0u);
  EXPECT_EQ(l.posted, std::vector<Posted>{Note(4, 57)});
}

// Field byte order differs in the record: parameters 1, 17, 53 and 55 lie high byte first, while
// 45, the sample rate and parameter 62 lie low byte first.
TEST(CardRecord, ParametersLieWhereTheRecordPutsThem) {
  SimCard card({.fullModel = false, .midiRouting = false});
  card.WriteParam(1, 0x1020);
  card.WriteParam(2, 0x3030);
  card.WriteParam(17, 0x00657F01);
  card.WriteParam(45, 0x0234);
  card.WriteParam(53, 0x1402);
  card.WriteParam(55, 0x0E03);
  card.WriteParam(61, 1);
  card.WriteParam(59, 9);
  card.WriteParam(62, 0x12345);
  auto r = card.CardInfo();
  EXPECT_EQ(r[0], 111);
  EXPECT_EQ(r[4], 0) << "the S model";
  EXPECT_EQ(r[8], 2) << "digital inputs, no MIDI routing";
  EXPECT_EQ(r[11], 0x10);
  EXPECT_EQ(r[12], 0x20);
  EXPECT_EQ(r[13], 0x30);
  EXPECT_EQ(r[14], 0x30);
  EXPECT_EQ(r[36], 0x65);
  EXPECT_EQ(r[37], 0x7F);
  EXPECT_EQ(r[38], 0x01);
  EXPECT_EQ(r[67], 0x34);
  EXPECT_EQ(r[68], 0x02);
  EXPECT_EQ(r[69] | r[70] << 8, 44100);
  EXPECT_EQ(r[77], 2);
  EXPECT_EQ(r[79], 0x14);
  EXPECT_EQ(r[80], 0x02);
  EXPECT_EQ(r[83], 0x0E);
  EXPECT_EQ(r[84], 0x03);
  EXPECT_EQ(r[91], 1);
  EXPECT_EQ(r[92], 9);
  EXPECT_EQ(r[94] | r[95] << 8 | r[96] << 16 | r[97] << 24, 0x12345);
  EXPECT_EQ(r[104] | r[105] << 8 | r[106] << 16, 0x10000);
}

TEST(CardVoices, StateBlockAndCount) {
  SimCard card({.voices = 3});
  EXPECT_EQ(card.VcCount(), 3u);
  // Item 0 keeps only 24 bits. In the block, item 2's 200 shows as 128, and item 4's 0x3FFFF lies
  // low byte first as FF FF 03.
  card.WriteVc(1, 0, 0xFF656667);  // bits 24-31 do not exist for a channel
  card.WriteVc(1, 1, 1);
  card.WriteVc(1, 2, 200);
  card.WriteVc(1, 4, 0x3FFFF);
  auto block = card.VcState(1);
  ASSERT_TRUE(block);
  std::array<std::uint8_t, 12> expected{0, 0, 0x65, 0x66, 0x67, 1, 128, 0, 0xFF, 0xFF, 3, 0};
  EXPECT_EQ(*block, expected);
  EXPECT_EQ(card.VcItem(1, 0), 0x656667u);
  // Channel 3 is past a three-voice card, so there is no block.
  EXPECT_FALSE(card.VcState(3));
}

// The state keeper and the sound both listen: each hears every kind of
// change, the codec's and a loaded state's included.
TEST(CardChange, EveryListenerHearsEveryKindOfChange) {
  SimCard card;
  // The state is saved before any change, and loading it back still counts as a change.
  const std::string saved = card.SaveState();
  const struct {
    const char* what;
    std::function<void()> change;
  } changes[] = {
      {"parameter", [&] { card.WriteParam(58, 0x500000); }},
      {"voice channel", [&] { card.WriteVc(2, 0, 0x400000); }},
      {"codec",
       [&] {
         card.Codec()->StoreValues(card.Codec()->FindControl("Master")->record.dwControlID,
                                   {1234, 5678});
       }},
      {"loaded state", [&] { card.LoadState(saved, nullptr); }},
  };
  // The second count must equal the first, so neither listener misses or doubles a report.
  int first = 0, second = 0;
  const ListenerHandle firstHandle = card.AddChangeListener([&] { ++first; });
  const ListenerHandle secondHandle = card.AddChangeListener([&] { ++second; });
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    first = second = 0;
    c.change();
    EXPECT_GE(first, 1);
    EXPECT_EQ(second, first);
  }
}

// A listener that counts in its own memory, so a call after it is gone
// reads freed memory.
struct CountingListener {
  // The handle is a member, so it is dropped with the listener. After the reset, only the kept
  // listener is called.
  explicit CountingListener(SimCard& card) : handle(card.AddChangeListener([this] { ++heard; })) {}
  int heard = 0;
  ListenerHandle handle;
};

TEST(CardListeners, AListenerGoneBeforeTheCardIsCalledNoMore) {
  SimCard card;
  int kept = 0;
  const ListenerHandle keep = card.AddChangeListener([&] { ++kept; });
  auto listener = std::make_unique<CountingListener>(card);
  card.WriteParam(58, 0x500000);
  EXPECT_EQ(listener->heard, 1);
  listener.reset();
  card.WriteParam(58, 0x400000);
  EXPECT_EQ(kept, 2);
}

// Resetting a handle takes effect even during a report: the listener dropped mid-call is not
// called for that change either. A handle may outlive its card; it then tests false, and Reset on
// it does nothing.
TEST(CardListeners, MayBeDroppedWhileCalledAndMayOutliveTheCard) {
  ListenerHandle late;
  int dropping = 0, dropped = 0, lasting = 0;
  {
    SimCard card;
    ListenerHandle self, other;
    self = card.AddChangeListener([&] {
      ++dropping;
      self.Reset();
      other.Reset();
    });
    other = card.AddChangeListener([&] { ++dropped; });
    late = card.AddChangeListener([&] { ++lasting; });
    card.WriteParam(58, 0x500000);
    card.WriteParam(58, 0x400000);
    EXPECT_TRUE(late);
  }
  EXPECT_EQ(dropping, 1);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(lasting, 2);
  EXPECT_FALSE(late);
  late.Reset();
}

TEST(CardState, SurvivesSaveAndLoad) {
  SimCard first({.extClockHz = 48000});
  first.WriteParam(53, 0x1414);
  first.WriteParam(31, 6);
  first.WriteVc(6, 4, 0x8000);
  first.WriteParam(48, 0);
  auto* master = first.Codec()->FindControl("Master");
  first.Codec()->StoreValues(master->record.dwControlID, {1234, 5678});
  // A sound server's port names may hold spaces.
  const std::vector<SimCard::PortLink> links{{"out1_l", "Built-in Audio Analog:playback_FL"},
                                             {"wave_r", "player:out 2"}};
  first.SetKeptLinks(links);
  SimCard second({.extClockHz = 48000});
  second.SetKeptLinks({{"rec_l", "gone:in"}});
  std::string error;
  ASSERT_TRUE(second.LoadState(first.SaveState(), &error)) << error;
  // A loaded state saves back identically, and the load replaces the second card's own links.
  EXPECT_EQ(second.SaveState(), first.SaveState());
  EXPECT_EQ(second.KeptLinks(), links) << "loading replaces what was kept";
  EXPECT_EQ(second.CardInfo(), first.CardInfo());
  EXPECT_TRUE(second.OnExternalClock());
}

TEST(CardState, BadFilesAreRefusedWithTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"", "not a card state file"},
      {"vrxcard-state 3\n", "not a card state file"},
      {"vrxcard-state 2\n", "cut short"},
      {"vrxcard-state 2\nparam 24 33\nend 00000000\n", "cut short"},
      {"vrxcard-state 1\nparam 68 1\n", "line 2"},
      {"vrxcard-state 1\nparam 1\n", "line 2"},
      {"vrxcard-state 1\n\nparam 1 2 3\n", "line 3"},
      {"vrxcard-state 1\nvc 0 5 1\n", "line 2"},
      {"vrxcard-state 1\ncodec 1 x\n", "line 2"},
      {"vrxcard-state 1\nclock sideways\n", "line 2"},
      {"vrxcard-state 1\nvolume 11\n", "line 2"},
      {"vrxcard-state 1\nparam 24 -1\n", "line 2"},
      {"vrxcard-state 1\nparam 24 +3\n", "line 2"},
      {"vrxcard-state 1\nparam 24 4294967296\n", "line 2"},
      {"vrxcard-state 1\nvc 0 1 0x10\n", "line 2"},
      {"vrxcard-state 1\ncodec 99 1\n", "line 2"},
      {"vrxcard-state 1\ncodec 1 5\n", "line 2"},
      {"vrxcard-state 1\ncodec\n", "line 2"},
      {"vrxcard-state 1\nclock internal now\n", "line 2"},
      {"vrxcard-state 1\nlink out1_l\n", "line 2"},
  };
  for (const auto& c : cases) {
    SimCard card;
    std::string error;
    EXPECT_FALSE(card.LoadState(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

TEST(CardState, AFileCutAnywhereIsRefused) {
  SimCard card;
  card.WriteParam(24, 33);
  std::string whole = card.SaveState();
  // Cut in the middle of "param 24 33", the value would read as 3.
  std::size_t middle = whole.find("param 24 33") + std::string("param 24 3").size();
  for (std::size_t cut : {middle, whole.size() / 2, whole.size() - 1, whole.size() - 4}) {
    SimCard fresh;
    std::string error;
    EXPECT_FALSE(fresh.LoadState(whole.substr(0, cut), &error)) << "cut at " << cut;
    EXPECT_EQ(fresh.Param(24), SimCard().Param(24));
  }
  // Anything after the end line is refused too.
  std::string extra = whole + "param 24 1\n";
  EXPECT_FALSE(SimCard().LoadState(extra, nullptr)) << "lines after the end";
}

TEST(CardState, AnOlderFileWithoutEndLineIsStillRead) {
  SimCard card;
  std::string error;
  // Version 1 needs no end line, but saving always writes version 2.
  ASSERT_TRUE(card.LoadState("vrxcard-state 1\nparam 24 33\nclock internal\n", &error)) << error;
  EXPECT_EQ(card.Param(24), 33u);
  EXPECT_EQ(card.SaveState().rfind("vrxcard-state 2\n", 0), 0u) << "written in the new form";
}

TEST(CardState, LargerCardsStateLoadsIntoSmallerCard) {
  SimCard big({.voices = 7});
  big.WriteVc(6, 1, 1);
  big.WriteVc(0, 1, 1);
  SimCard small({.voices = 2});
  std::string error;
  // Channels past the smaller card's count are skipped, while those it has are loaded.
  ASSERT_TRUE(small.LoadState(big.SaveState(), &error)) << error;
  EXPECT_EQ(small.VcItem(0, 1), 1u);
}

}  // namespace
