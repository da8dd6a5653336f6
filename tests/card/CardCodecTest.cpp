// The card's codec through the mixer calls: its lines and controls, the
// value forms, and the change reports.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "card/CardSession.h"

using namespace mix;

namespace {

// One recorded control-change report. Defaulted equality lets a test compare the whole list, in
// order, against the reports it expects.
struct Posted {
  win::HWND window;
  win::WPARAM wparam;
  win::LPARAM lparam;
  bool operator==(const Posted&) const = default;
};

// Every test gets a fresh simulated card and a session over it. The session is installed as the
// mixer override so the mixer calls below reach it. The destructor clears the override, so no
// later test reaches a destroyed session.
class CardCodec : public ::testing::Test {
 protected:
  CardCodec()
      : session_(card_, [this](win::HWND w, win::UINT m, win::WPARAM wp, win::LPARAM lp) {
          // Only control-change reports are recorded; any other posted message is dropped.
          if (m == win::MM_MIXM_CONTROL_CHANGE) posted.push_back({w, wp, lp});
        }) {
    SetMixerOverride(&session_);
  }
  ~CardCodec() override { SetMixerOverride(nullptr); }

  // Opens device 0 with CALLBACK_WINDOW so that the given window is told of changes. On failure
  // the expectation fails and the handle stays 0.
  HMIXER Open(win::HWND window) {
    HMIXER mixer = 0;
    EXPECT_EQ(mixerOpen(&mixer, 0, window, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    return mixer;
  }

  // Every control of every line in walking order, named "destination/control"
  // or "destination/source/control" by short names.
  std::vector<std::pair<std::string, MIXERCONTROLA>> Walk(HMIXER mixer) {
    std::vector<std::pair<std::string, MIXERCONTROLA>> found;
    MIXERCAPSA caps;
    EXPECT_EQ(mixerGetDevCapsA(0, &caps, sizeof(caps)), MMSYSERR_NOERROR);
    // The destination's own controls come first, then each source line's controls under the
    // destination's prefix, so a source control reads as "Record/Mic/Mic Boost".
    for (DWORD d = 0; d < caps.cDestinations; ++d) {
      MIXERLINEA line;
      line.dwDestination = d;
      EXPECT_EQ(mixerGetLineInfoA(mixer, &line, MIXER_GETLINEINFOF_DESTINATION), 0u);
      std::string prefix = std::string(line.szShortName) + "/";
      Collect(mixer, line, prefix, found);
      for (DWORD s = 0; s < line.cConnections; ++s) {
        MIXERLINEA source;
        source.dwDestination = d;
        source.dwSource = s;
        EXPECT_EQ(mixerGetLineInfoA(mixer, &source, MIXER_GETLINEINFOF_SOURCE), 0u);
        Collect(mixer, source, prefix + source.szShortName + "/", found);
      }
    }
    return found;
  }

  // One query fetches all of a line's controls into an array sized from cControls. A line with no
  // controls adds nothing.
  void Collect(HMIXER mixer, const MIXERLINEA& line, const std::string& prefix,
               std::vector<std::pair<std::string, MIXERCONTROLA>>& found) {
    std::vector<MIXERCONTROLA> controls(line.cControls);
    MIXERLINECONTROLSA query;
    query.dwLineID = line.dwLineID;
    query.cControls = line.cControls;
    query.pamxctrl = controls.data();
    EXPECT_EQ(mixerGetLineControlsA(mixer, &query, MIXER_GETLINECONTROLSF_ALL), 0u);
    for (const auto& c : controls) {
      found.emplace_back(prefix + c.szShortName, c);
    }
  }

  // Walks the whole mixer on every call. On a miss it records a failure and returns a zeroed
  // control so the test can go on.
  MIXERCONTROLA Find(HMIXER mixer, const std::string& path) {
    for (auto& [name, control] : Walk(mixer)) {
      if (name == path) return control;
    }
    ADD_FAILURE() << "no control " << path;
    return {};
  }

  // cbDetails of 4 means one DWORD per value. paDetails points into the caller's vector, so that
  // vector must outlive the returned struct.
  static MIXERCONTROLDETAILS Details(const MIXERCONTROLA& c, DWORD channels,
                                     std::vector<DWORD>& values) {
    MIXERCONTROLDETAILS d;
    d.dwControlID = c.dwControlID;
    d.cChannels = channels;
    d.cMultipleItems = c.cMultipleItems;
    d.cbDetails = 4;
    d.paDetails = values.data();
    return d;
  }

  // The values vector is a parameter, so it lives until the set call returns.
  MMRESULT Set(HMIXER mixer, const MIXERCONTROLA& c, DWORD channels, std::vector<DWORD> values) {
    MIXERCONTROLDETAILS d = Details(c, channels, values);
    return mixerSetControlDetails(mixer, &d, MIXER_SETCONTROLDETAILSF_VALUE);
  }

  std::vector<DWORD> Get(HMIXER mixer, const MIXERCONTROLA& c, DWORD channels) {
    // A control has channels × max(items, 1) values, e.g. 1 × 4 for the four-item mux. Each slot
    // is prefilled with 0xDEAD so a slot the get leaves unwritten shows up.
    std::vector<DWORD> values(channels * std::max<DWORD>(c.cMultipleItems, 1), 0xDEAD);
    MIXERCONTROLDETAILS d = Details(c, channels, values);
    EXPECT_EQ(mixerGetControlDetailsA(mixer, &d, MIXER_GETCONTROLDETAILSF_VALUE), 0u);
    return values;
  }

  // card_ is declared before session_ because the session is built over it: it is constructed
  // first and destroyed last.
  card::SimCard card_;
  card::CardSession session_;
  std::vector<Posted> posted;
};

TEST_F(CardCodec, OffersTheTwentyControlsAndALowPriorityDestination) {
  MIXERCAPSA caps;
  ASSERT_EQ(mixerGetNumDevs(), 1u);
  ASSERT_EQ(mixerGetDevCapsA(0, &caps, sizeof(caps)), MMSYSERR_NOERROR);
  EXPECT_STREQ(caps.szPname, "Windows Sound System Mixer");
  HMIXER mixer = Open(1);
  std::map<std::string, int> seen;
  for (auto& [path, control] : Walk(mixer)) {
    // rfind with position 0 tests for the prefix. Controls under "LowPriIn/" are left out because
    // that destination repeats names such as "Master", which would push their counts above one.
    if (path.rfind("LowPriIn/", 0) != 0) ++seen[control.szShortName];
  }
  for (const char* name : {"Master",     "MasterMute", "Wave Vol",   "DAC Mute",    "LineInVol",
                           "LineInMute", "Aux1InVol",  "Aux1InMute", "Aux2InVol",   "Aux2InMute",
                           "MonoInVol",  "MonoInMute", "Mon Vol",    "MonitorMute", "WaveInMux",
                           "LoopInGain", "LineInGain", "Aux1InGain", "MicInGain",   "Mic Boost"}) {
    EXPECT_EQ(seen[name], 1) << name;
  }
  EXPECT_EQ(Find(mixer, "LowPriIn/Master").dwControlType, MIXERCONTROL_CONTROLTYPE_VOLUME);
  EXPECT_EQ(mixerClose(mixer), MMSYSERR_NOERROR);
}

// 70000 clamps to 0xFFFF. A single channel value is set on both channels. Any nonzero mute becomes
// 1. In the mux list only the first nonzero entry is kept, as 1. An all-zero list is refused and
// the old selection stays.
TEST_F(CardCodec, ValueFormsClampAndNormalise) {
  HMIXER mixer = Open(1);
  auto master = Find(mixer, "Output/Master");
  auto mute = Find(mixer, "Output/MasterMute");
  auto mux = Find(mixer, "Record/WaveInMux");
  EXPECT_EQ(Set(mixer, master, 2, {70000, 12}), MMSYSERR_NOERROR);
  EXPECT_EQ(Get(mixer, master, 2), (std::vector<DWORD>{0xFFFF, 12}));
  EXPECT_EQ(Set(mixer, master, 1, {500}), MMSYSERR_NOERROR);  // both channels
  EXPECT_EQ(Get(mixer, master, 2), (std::vector<DWORD>{500, 500}));
  EXPECT_EQ(Set(mixer, mute, 1, {7}), MMSYSERR_NOERROR);
  EXPECT_EQ(Get(mixer, mute, 1), std::vector<DWORD>{1});
  EXPECT_EQ(Set(mixer, mux, 1, {0, 0, 5, 1}), MMSYSERR_NOERROR);  // the first asked wins
  EXPECT_EQ(Get(mixer, mux, 1), (std::vector<DWORD>{0, 0, 1, 0}));
  EXPECT_EQ(Set(mixer, mux, 1, {0, 0, 0, 0}), MMSYSERR_INVALPARAM);
  EXPECT_EQ(Get(mixer, mux, 1), (std::vector<DWORD>{0, 0, 1, 0}));
}

TEST_F(CardCodec, BadDetailsAreRefusedAndChangeNothing) {
  HMIXER mixer = Open(1);
  auto master = Find(mixer, "Output/Master");
  auto mux = Find(mixer, "Record/WaveInMux");
  MIXERCONTROLA unknown = master;
  unknown.dwControlID = 999;
  MIXERCONTROLA wrongItems = mux;
  wrongItems.cMultipleItems = 3;
  // Each refusal here covers a different fault: three channels, an unknown ID, a wrong item count
  // (3 where the mux has 4), and a handle never opened.
  EXPECT_EQ(Set(mixer, master, 3, {1, 2, 3}), MMSYSERR_INVALPARAM);
  EXPECT_EQ(Set(mixer, unknown, 1, {1}), MIXERR_INVALCONTROL);
  EXPECT_EQ(Set(mixer, wrongItems, 1, {1, 0, 0}), MMSYSERR_INVALPARAM);
  EXPECT_EQ(Set(mixer + 100, master, 1, {1}), MMSYSERR_INVALHANDLE);
  MIXERCONTROLDETAILS d;
  d.dwControlID = master.dwControlID;
  d.cChannels = 1;
  d.cbDetails = 4;  // no value buffer
  EXPECT_EQ(mixerSetControlDetails(mixer, &d, 0), MMSYSERR_INVALPARAM);
  EXPECT_TRUE(posted.empty());
  // 0xC000 on both channels is where Master starts, so none of the refused calls changed it.
  EXPECT_EQ(Get(mixer, master, 2), (std::vector<DWORD>{0xC000, 0xC000}));
}

// The session's SetDetails is called directly because it takes a vector whose length can disagree
// with channels × items. The mixer call only passes a pointer, so it cannot express that mismatch.
TEST_F(CardCodec, ValueCountsNotMatchingChannelsTimesItemsAreRefused) {
  HMIXER mixer = Open(1);
  auto master = Find(mixer, "Output/Master");
  auto mux = Find(mixer, "Record/WaveInMux");
  const struct {
    const char* what;
    MIXERCONTROLA control;
    DWORD channels;
    std::vector<DWORD> values;
  } cases[] = {
      {"one channel, no values", master, 1, {}},
      {"two channels, one value", master, 2, {7}},
      {"one channel, two values", master, 1, {7, 8}},
      {"two channels, three values", master, 2, {7, 8, 9}},
      {"a list of four, three values", mux, 1, {0, 1, 0}},
      {"a list of four, no values", mux, 1, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(session_.SetDetails(mixer, c.control.dwControlID, c.channels,
                                  c.control.cMultipleItems, c.values),
              MMSYSERR_INVALPARAM)
        << c.what;
  }
  EXPECT_TRUE(posted.empty());
  EXPECT_EQ(Get(mixer, master, 2), (std::vector<DWORD>{0xC000, 0xC000}));
  // The mux keeps its starting selection, the first entry.
  EXPECT_EQ(Get(mixer, mux, 1), (std::vector<DWORD>{1, 0, 0, 0}));
}

// Each opener with a window is told of each change, with its own handle as wparam and the control
// ID as lparam. Reports go out in opening order, even for a change made through another opener's
// handle.
TEST_F(CardCodec, EveryOpenerHearsEachChangeWithItsOwnHandle) {
  HMIXER first = Open(0x11);
  HMIXER second = Open(0x22);
  HMIXER quiet = 0;
  // A handle opened without a window gets no reports, so it adds no entry to posted.
  ASSERT_EQ(mixerOpen(&quiet, 0, 0, 0, 0), MMSYSERR_NOERROR);  // no window: no reports
  auto boost = Find(first, "Record/Mic/Mic Boost");
  ASSERT_EQ(Set(second, boost, 1, {1}), MMSYSERR_NOERROR);
  auto id = static_cast<win::LPARAM>(boost.dwControlID);
  EXPECT_EQ(posted, (std::vector<Posted>{{0x11, first, id}, {0x22, second, id}}));
  // Once the first handle is closed, only the second is told.
  mixerClose(first);
  posted.clear();
  Set(second, boost, 1, {0});
  EXPECT_EQ(posted, (std::vector<Posted>{{0x22, second, id}}));
}

// A handle is valid only in the session that opened it, even when both sessions share one card.
TEST_F(CardCodec, AnotherSessionsHandleIsNotOurs) {
  HMIXER mine = Open(1);
  card::CardSession other(card_, {});
  auto master = Find(mine, "Output/Master");
  std::vector<DWORD> values;
  EXPECT_EQ(other.GetDetails(mine, master.dwControlID, 2, 0, values), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(other.CloseMixer(mine), MMSYSERR_INVALHANDLE);
}

}  // namespace
