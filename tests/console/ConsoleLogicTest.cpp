// The console's handlers, setters, solo, notifications and layout, driven on
// the real window's controls against the embedded card through the recording
// driver: what each writes to the card, in which order, and with or without
// the echo flag.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "console/Strips.h"
#include "console/WindowFixture.h"

namespace {

using namespace device;
using faderon::TfrmMain;

// Reads four bytes at `at` as a little-endian 32-bit number; bytes 0x40, 0x64, 0x64, 0x00 give
// 0x646440. The top byte is widened to uint32 before the shift by 24, so a byte of 0x80 or more is
// not shifted into an int's sign bit.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// One write to the card: a parameter, or a voice-channel item (channel >= 0).
struct Write {
  // Negative for a card parameter; otherwise the voice channel's index from 0.
  int channel;
  std::uint32_t what;
  std::uint32_t value;
  // The defaulted equality compares all three fields, so EXPECT_EQ on two vectors of writes checks
  // the values and their order.
  friend bool operator==(const Write&, const Write&) = default;
};
// Failure messages print writes as "P58=..." or "VC2 item 0=...".
std::ostream& operator<<(std::ostream& o, const Write& w) {
  return o << (w.channel < 0 ? "P" : "VC" + std::to_string(w.channel) + " item ") << w.what << "="
           << w.value;
}
Write P(std::uint32_t param, std::uint32_t value) {
  return {-1, param, value};
}
Write VC(int channel, std::uint32_t item, std::uint32_t value) {
  return {channel, item, value};
}

class ConsoleLogic : public console_test::WindowTest {
 protected:
  // A window on a new card made with options_.
  TfrmMain& Make() {
    // The old window is destroyed before the new card is made, so nothing still holds the previous
    // card. The recorder is cleared after the window is built, so the writes made while building
    // it never appear in Writes().
    form_.reset();
    NewCard();
    WindowTest::Make();
    recorder_->Clear();
    return *form_;
  }

  // The writes recorded since the last call.
  std::vector<Write> Writes() {
    std::vector<Write> out;
    // Only two driver messages are writes. 0x42F0 carries a parameter and a value as two 32-bit
    // words. 0x42F3 carries a 16-bit channel, then the item at byte 2 and the value at byte 6.
    // Every other call is skipped.
    for (const drv::DriverCall& c : recorder_->Calls()) {
      if (c.msg == 0x42F0) {
        const auto& b = c.before.at(0).bytes;
        out.push_back(P(Le32(b, 0), Le32(b, 4)));
      } else if (c.msg == 0x42F3) {
        const auto& b = c.before.at(0).bytes;
        out.push_back(VC(b[0] | b[1] << 8, Le32(b, 2), Le32(b, 6)));
      }
    }
    // Clearing here means each call returns only the writes since the previous one; a bare
    // Writes() call is used to throw writes away.
    recorder_->Clear();
    return out;
  }

  TfrmMain& Form() { return *form_; }
  console::TConsole& Con() { return form_->Console(); }
  // When set, the console drops the next parameter notification as the echo of its own write.
  bool Flag() { return Con().Port.IgnoreNextNotification; }
  void ClearFlag() { Con().Port.IgnoreNextNotification = false; }
  // Another program writes the card; its notification reaches the console.
  void External(std::uint32_t param, std::uint32_t value) {
    // The card is written through the port, then the console gets the notification the driver
    // would send. The recorder is cleared so this setup write is not counted as the console's.
    Con().Port.SetParam(param, value);
    Con().WMDriverNotify(nkParameter, static_cast<std::int32_t>(param));
    recorder_->Clear();
  }
};

TEST_F(ConsoleLogic, LevelPairsShownBackMoveFaderPanAndMeter) {
  TfrmMain& f = Make();
  console::TStrips& s = Con().Strips;
  using console::LeftLevel;
  using console::RightLevel;
  // Full left with the right side silent puts the pan at 0 and the fader at the louder side's 128.
  s.SetRecordLR(LeftLevel{128}, RightLevel{0});
  EXPECT_EQ(f.sldVolRecord->Current(), 128);
  EXPECT_EQ(f.hswPanRecord->Current(), 0);
  // The fader shows the louder side, 120; the pan and the pan meter both move to 18.
  s.SetRecordLR(LeftLevel{60}, RightLevel{120});  // right louder: the pan goes right
  EXPECT_EQ(f.sldVolRecord->Current(), 120);
  EXPECT_EQ(f.hswPanRecord->Current(), 18);
  EXPECT_EQ(f.pmRecord->Current(), 18);
  // Both sides at 0 give no balance to show, so the pan stays where it was.
  s.SetRecordLR(LeftLevel{0}, RightLevel{0});  // silence keeps the pan
  EXPECT_EQ(f.sldVolRecord->Current(), 0);
  EXPECT_EQ(f.hswPanRecord->Current(), 18);
  // The out level word packs left in the high byte and right in the low; the meter's Volume reads
  // the high byte, 0x0E = 14.
  s.SetOut(console::kOut1, 0x0EDC);
  EXPECT_EQ(f.sldVolOut1->Current(), 100);
  EXPECT_EQ(f.hswPanOut1->Current(), 6);
  EXPECT_EQ(f.pmOut1->Volume(), 14.0f);
}

// Each handler's writes, in order, and whether it left the echo flag set.
TEST_F(ConsoleLogic, HandlersWriteTheirValuesWithTheirFlagRule) {
  // Each case runs one handler on a fresh window and lists the exact writes expected, in order. A
  // mix value packs volume, left-right pan and front-back pan in bytes 2, 1 and 0. For example,
  // the Wave pan case writes 0x640A40: volume 0x64 = 100 and front-back 0x40 = 64 are kept from
  // power-on, and left-right becomes 0x0A = 10.
  struct Case {
    const char* what;
    std::function<void()> act;
    std::vector<Write> writes;
    bool flag;
  };
  // The card at power-on: mixes 100/64/64 (0x646440), config 0.
  const Case cases[] = {
      {"out1 fader",
       [&] { Form().sldVolOut1->OnChange(Form().sldVolOut1, 106); },
       {P(53, 0x1414)},
       true},
      {"record source", [&] { Form().vswRecordSource->OnChange(nullptr, 0); }, {P(0, 0)}, true},
      {"IN2 fader, echo handled",
       [&] { Form().sldVolIN2->OnChange(nullptr, 90); },
       {P(17, 0x5A4040)},
       false},
      {"MIDI fader", [&] { Form().sldVolMidi->OnChange(nullptr, 90); }, {P(16, 0x5A4040)}, true},
      {"Wave pan keeps volume and F/B",
       [&] { Form().hswPanWave->OnChange(nullptr, 10); },
       {P(58, 0x640A40)},
       true},
      {"MIDI quad pad", [&] { Form().qpMidi->OnChange(nullptr, 127, 0); }, {P(16, 0x647F00)}, true},
      {"Wave pitch", [&] { Form().hswPitchWave->OnChange(nullptr, 39); }, {P(62, 0x3FFFF)}, true},
      {"IN2 reverb send", [&] { Form().knReverbIN2->OnChange(nullptr, 33); }, {P(18, 33)}, true},
      {"Wave chorus send, echo handled",
       [&] { Form().knChorusWave->OnChange(nullptr, 33); },
       {P(60, 33)},
       false},
      {"cbMidi", [&] { Form().cbMidi->OnItemChange(nullptr, 2); }, {P(50, 3)}, true},
      {"IN2 FX switch to the pad: reverb and chorus off",
       [&] { Form().hswFXIN2->OnChange(nullptr, 1); },
       {P(45, 0)},
       false},
      {"MOD FX switch owns bit 9",
       [&] { Form().hswFXMod->OnChange(nullptr, 1); },
       {P(45, 0x200)},
       false},
      {"VC3 fader",
       [&] { Form().sldVolVC3->OnChange(Form().sldVolVC3, 100); },
       {VC(2, 0, 100 * 65536 + 64 * 256 + 64)},
       true},
      {"VC7 pitch",
       [&] { Form().hswPitchVC7->OnChange(Form().hswPitchVC7, 20); },
       {VC(6, 4, 0x10000)},
       true},
      {"Out2 mute", [&] { Form().btMuteOut2->OnClick(nullptr, true); }, {P(56, 1)}, true},
      {"reverb on, no flag", [&] { Form().btRevOn->OnClick(nullptr, true); }, {P(45, 0x20)}, false},
      {"VSpace on, flag", [&] { Form().btVSpaceOn->OnClick(nullptr, true); }, {P(45, 0x80)}, true},
      {"soft clip released",
       [&] { Form().btSoftClipOn->OnClick(nullptr, false); },
       {P(46, 2)},
       false},
      {"chorus post mirrors", [&] { Form().btPostChor->OnClick(nullptr, true); }, {P(44, 1)}, true},
      {"reverb program Plate",
       [&] { Form().cbRevProgram->OnItemChange(nullptr, 5); },
       {P(31, 5)},
       true},
      {"equalizer double click: gain before frequency, gain 64 as 16448",
       [&] { Form().Equalizer->OnChange(nullptr, 5, 8, 22, 65, 43, 64, 64, 64, 127); },
       {P(2, 16448), P(6, 8), P(3, 16448), P(7, 22), P(4, 16448), P(8, 65), P(5, 32639), P(9, 43)},
       false},
      {"4-band when already in 4-band mode",
       [&] {
         // The card is put in 4-band mode directly and the recorder cleared, so only the button's
         // own writes are compared; none are expected.
         Con().Port.SetParam(dpConfig, kConfigEq4Band | kConfigEqOn);
         recorder_->Clear();
         Form().btEQ4Band->OnClick(nullptr, true);
       },
       {},
       false},
      {"44.1 kHz with automatic sync on an external clock",
       [&] {
         // Automatic sync is pushed and the external clock shown active before choosing 44.1 kHz.
         // The handler then writes the sync switch before the rate.
         Form().btAutoSync->SetPushed(true);
         Form().lblExtClock->SetActive(true);
         Form().vswSampleRate->OnChange(nullptr, 1);
       },
       {P(dpAutoSync, 1), P(dpSampleRate, 44100)},
       false},
  };
  // A new card and window per case, so no state from one case reaches the next. The equalizer case
  // shows gains widened as code × 257: 64 → 16448 and 127 → 32639.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Make();
    c.act();
    EXPECT_EQ(Writes(), c.writes);
    EXPECT_EQ(Flag(), c.flag);
  }
  // The chorus post switch and the reverb post switch show the same value, so pushing one shows
  // the other pushed.
  Make();
  Form().btPostChor->OnClick(nullptr, true);
  EXPECT_TRUE(Form().btPostRev->Pushed()) << "the two post switches show one value";
}

TEST_F(ConsoleLogic, CentreMenusWriteEveryStripWithoutTheFlag) {
  options_.voices = 2;
  Make();
  // Every strip the card has gets 0x644040, volume 100 with both pans at 64. The order is IN2
  // (17), MIDI (16), MOD (63), Wave (58), then the two voice channels this card has. No echo flag
  // is left, since many notifications follow.
  Con().Strips.miCenterAllStripsClick();
  EXPECT_EQ(Writes(),
            (std::vector<Write>{P(17, 0x644040), P(16, 0x644040), P(63, 0x644040), P(58, 0x644040),
                                VC(0, 0, 0x644040), VC(1, 0, 0x644040)}));
  EXPECT_FALSE(Flag());
}

// Solo scenarios: the mutes written and those restored when the solo ends.
TEST_F(ConsoleLogic, SoloSavesTheMutesOnceAndRestoresThem) {
  options_.voices = 7;
  TfrmMain& f = Make();
  console::TSoloMute& solo = Con().SoloMute;
  // Pushed by hand to stand for a MOD mute already on the card. The restore below writes MOD's
  // mute (66) back as 1, so the saved mutes are taken from these buttons.
  f.btMuteMod->SetPushed(true);  // as the card shows: MOD muted before the solos
  f.btSoloIN2->SetPushed(true);
  // An IN2 solo mutes every voice channel (item 1), clears IN2's mute (22) and mutes Wave (61) and
  // MOD (66).
  solo.btSoloSourceClick(console::kIN2, true);
  std::vector<Write> in2;
  for (int ch = 0; ch < 7; ++ch) in2.push_back(VC(ch, 1, 1));
  in2.insert(in2.end(), {P(22, 0), P(61, 1), P(66, 1)});
  EXPECT_EQ(Writes(), in2);
  EXPECT_EQ(solo.SoloOwner, 1);

  // A second solo takes over ownership and releases the first solo's button; Writes() discards the
  // writes of the handover.
  f.btSoloMod->SetPushed(true);
  solo.btSoloSourceClick(console::kMod, true);
  EXPECT_FALSE(f.btSoloIN2->Pushed()) << "the previous owner's button is released";
  Writes();
  // Ending the MOD solo restores the mutes saved at the first solo, not those at the MOD solo's
  // start: IN2 and Wave unmuted, MOD still muted, every channel unmuted.
  solo.btSoloSourceClick(console::kMod, false);
  std::vector<Write> restored = {P(22, 0), P(66, 1), P(61, 0)};
  for (int ch = 0; ch < 7; ++ch) restored.push_back(VC(ch, 1, 0));
  EXPECT_EQ(Writes(), restored) << "the mutes from before the first solo";
  EXPECT_EQ(solo.SoloOwner, 0);
}

TEST_F(ConsoleLogic, AWaveSoloKeepsVoiceChannelMuteClicksForItsEnd) {
  options_.voices = 7;
  TfrmMain& f = Make();
  console::TSoloMute& solo = Con().SoloMute;
  // A voice-channel solo first mutes the other channels. The Wave solo then unmutes all seven
  // channels before muting IN2 and MOD.
  solo.btSoloVCClick(2, true);
  Writes();
  solo.btSoloSourceClick(console::kWave, true);
  std::vector<Write> expected;
  for (int ch = 0; ch < 7; ++ch) expected.push_back(VC(ch, 1, 0));  // back from the VC solo
  expected.insert(expected.end(), {P(22, 1), P(61, 0), P(66, 1)});
  EXPECT_EQ(Writes(), expected);
  // Muting a voice channel during a Wave solo keeps the owner (4). The mute is held in the mute
  // table for when the solo ends.
  solo.btMuteVCClick(4, true);
  EXPECT_EQ(solo.SoloOwner, 4) << "a Wave solo survives a voice-channel mute";
  EXPECT_TRUE(solo.MuteTable().vc[4]);
  // The IN2 button is released by hand before its click. A source mute during a solo ends the
  // solo, and the owner drops to 0.
  f.btMuteIN2->SetPushed(false);
  solo.btMuteSourceClick(console::kIN2, true);
  EXPECT_EQ(solo.SoloOwner, 0) << "a source mute ends the solo";
}

// The card may have an eighth voice channel, which no strip shows: a solo
// mutes it and gives it back its own mute, and never touches a channel the
// card lacks.
TEST_F(ConsoleLogic, ASoloWritesOnlyTheChannelsTheCardHasAndRestoresAllItTouched) {
  // With 3 and with 8 channels, the solo writes exactly that many channel mutes. The restore
  // writes the three source mutes first, then each channel's own mute in channel order.
  for (int channels : {3, 8}) {
    SCOPED_TRACE(channels);
    options_.voices = channels;
    Make();
    console::TSoloMute& solo = Con().SoloMute;
    solo.btSoloSourceClick(console::kMidi, true);
    std::vector<Write> muted;
    for (int ch = 0; ch < channels; ++ch) muted.push_back(VC(ch, 1, 1));
    muted.insert(muted.end(), {P(22, 1), P(61, 1), P(66, 1)});
    EXPECT_EQ(Writes(), muted);
    solo.btSoloSourceClick(console::kMidi, false);
    const std::vector<Write> back = Writes();
    ASSERT_EQ(back.size(), 3u + channels);
    for (int ch = 0; ch < channels; ++ch) EXPECT_EQ(back[3 + ch], VC(ch, 1, 0));
  }
}

// Mute All releases the Wave solo's button, then mutes IN2, MOD and Wave followed by each of the
// card's two channels.
TEST_F(ConsoleLogic, MuteAllReleasesTheSoloAndMutesEveryReportedChannel) {
  options_.voices = 2;
  TfrmMain& f = Make();
  f.btSoloWave->SetPushed(true);
  Con().SoloMute.btSoloSourceClick(console::kWave, true);
  Writes();
  Con().SoloMute.miMuteAllClick();
  EXPECT_FALSE(f.btSoloWave->Pushed());
  EXPECT_EQ(Writes(), (std::vector<Write>{P(22, 1), P(66, 1), P(61, 1), VC(0, 1, 1), VC(1, 1, 1)}));
}

TEST_F(ConsoleLogic, NotificationsFollowTheCardAndDropTheEcho) {
  TfrmMain& f = Make();
  // One notification splits 0x201030 into volume 0x20, left-right pan 0x10 and front-back 0x30,
  // across the fader, the pan switch and the quad pad.
  External(dpIn2Mix, 0x201030);
  EXPECT_EQ(f.sldVolIN2->Current(), 0x20);
  EXPECT_EQ(f.hswPanIN2->Current(), 0x10);
  EXPECT_EQ(f.qpIn2->CurrentFB(), 0x30);
  External(dpSoftClip, 1);
  EXPECT_TRUE(f.btSoftClipOn->Pushed());
  External(dpReverbTime, 77);
  EXPECT_EQ(f.knRevTime->Current(), 77);

  // The echo of a flagged write is dropped whatever it says.
  Con().Port.SetParamIgnoringEcho(dpReverbTime, 12);
  Con().WMDriverNotify(nkParameter, dpReverbTime);
  EXPECT_EQ(f.knRevTime->Current(), 77);
  EXPECT_FALSE(Flag());

  // The card's locked mode is held at 2; the echo of that write changes nothing.
  Con().Port.SetParam(dpLockedMode, 0);
  recorder_->Clear();
  Con().WMDriverNotify(nkParameter, dpLockedMode);
  EXPECT_EQ(Writes(), std::vector<Write>{P(51, 2)});
  Con().WMDriverNotify(nkParameter, dpLockedMode);
  EXPECT_EQ(Writes(), std::vector<Write>{});
}

TEST_F(ConsoleLogic, VoiceChannelNotificationsSetOnlyTheirControl) {
  options_.voices = 8;
  TfrmMain& f = Make();
  const int pitchBefore = f.hswPitchVC3->Current();
  // A voice-channel notification packs the channel in the low 16 bits and the item in the high 16.
  // Only the named item's control changes: the mute shows, the pitch is untouched.
  Con().Port.SetVcParam(2, vcMute, 1);
  Con().WMDriverNotify(nkVoiceChannel, 2 | vcMute << 16);
  EXPECT_TRUE(f.btMuteVC3->Pushed());
  EXPECT_EQ(f.hswPitchVC3->Current(), pitchBefore);
  // The recorder is cleared after the write so that the notification for channel 7 is checked to
  // make no driver call at all.
  Con().Port.SetVcParam(7, vcMute, 1);
  recorder_->Clear();
  // No strip shows an eighth channel: its block is read (from the link's
  // copy, which the write's history filled), nothing changes.
  Con().WMDriverNotify(nkVoiceChannel, 7 | vcMute << 16);
  EXPECT_EQ(recorder_->Calls().size(), 0u);
  EXPECT_EQ(Writes(), std::vector<Write>{});
}

TEST_F(ConsoleLogic, ReverbAndChorusOffShowEveryStripsQuadPad) {
  TfrmMain& f = Make();
  // All strips are shown first so that visibility reflects only the effect config.
  Con().Layout.miAllStripsOnClick();
  // With reverb on, the send knobs show in place of the quad pads, and the voice strips' reverb
  // labels light up.
  External(dpConfig, kConfigReverb);
  EXPECT_TRUE(f.btRevOn->Pushed());
  EXPECT_TRUE(f.knReverbIN2->Visible());
  EXPECT_FALSE(f.qpIn2->Visible());
  EXPECT_TRUE(f.lblRevVC2->Active());
  // With reverb and chorus both off, every strip shows its quad pad again and the send knobs hide.
  External(dpConfig, 0);
  EXPECT_FALSE(f.btRevOn->Pushed());
  EXPECT_FALSE(f.lblRevVC2->Active());
  for (const auto* pad : {f.qpIn2, f.qpMidi, f.qpMod, f.qpWave, f.qpVC1, f.qpVC7}) {
    EXPECT_TRUE(pad->Visible()) << pad->Name;
  }
  EXPECT_FALSE(f.knReverbIN2->Visible());
}

TEST_F(ConsoleLogic, TheLayoutFollowsTheStripTable) {
  TfrmMain& f = Make();
  console::TStripLayout& layout = Con().Layout;
  // With all strips on, the window is 1128 px wide. Hiding IN2 moves the following strips 116 px
  // to the left and hides the sync controls with it.
  layout.miAllStripsOnClick();
  EXPECT_EQ(f.Width(), 1128);
  const int midi = f.sldVolMidi->Left();
  layout.SetStripShown(skin::kStripIN2, false);
  EXPECT_EQ(f.sldVolMidi->Left(), midi - 116);
  EXPECT_FALSE(f.sldVolIN2->Visible());
  EXPECT_FALSE(f.hswSync->Visible()) << "the sync controls go with the IN2 strip";
  layout.SetStripShown(skin::kStripIN2, true);
  EXPECT_EQ(f.sldVolMidi->Left(), midi) << "twice restores the layout";

  // With no strips, the window shrinks to 197 px and the title-bar controls sit at fixed places
  // inside it; the record strip's button is released.
  layout.miAllStripsOffClick();
  EXPECT_EQ(f.Width(), 197);
  EXPECT_EQ(f.btClose->Left(), 176);
  EXPECT_EQ(f.btMinimize->Left(), 161);
  EXPECT_EQ(f.btOptions->Left(), 111);
  EXPECT_EQ(f.mtrLoadMeter->Left(), 97);
  EXPECT_FALSE(f.btStripRec->Pushed());
}

TEST_F(ConsoleLogic, StripsACardLacksStayHidden) {
  // Even after All strips on, strips the card lacks keep a width of 0 in the table. With four
  // voices, entries 11 to 13 stay 0 while entry 10 keeps 58, and their buttons and the codec's are
  // disabled.
  options_.voices = 4;
  options_.codec = false;
  TfrmMain& f = Make();
  Con().Layout.miAllStripsOnClick();
  const skin::TStripTable& t = Con().Layout.StripTable;
  EXPECT_EQ(t[skin::kStripCodec], 0);
  for (int i = 11; i <= 13; ++i) EXPECT_EQ(t[i], 0) << i;
  EXPECT_EQ(t[10], 58);
  EXPECT_FALSE(f.btStripVC5->Pushed());
  EXPECT_FALSE(f.btStripVC5->Enabled());
  EXPECT_FALSE(f.btStripCodec->Enabled());
}

TEST_F(ConsoleLogic, WithoutDigitalInputsTheIn2SourceFallsBackToAnalog) {
  // Choosing source 0 on a card without digital inputs writes 2 instead and moves the selector to
  // 2, leaving the echo flag set for that write.
  options_.digitalIn = false;
  TfrmMain& f = Make();
  f.vswIn2Source->SetCurrent(0);
  f.vswIn2Source->OnChange(nullptr, 0);
  EXPECT_EQ(Writes(), std::vector<Write>{P(dpIn2Source, 2)});
  EXPECT_EQ(f.vswIn2Source->Current(), 2);
  EXPECT_TRUE(Flag());
}

// The timer is driven by hand: what a clip shows, what arms the timer, and
// what its tick puts back.
TEST_F(ConsoleLogic, ClipsShowOnTheirMeterUntilTheTimerTicks) {
  // The timer is stopped by hand and the meter texts saved, so the test can see the clip arm it
  // and the tick put the texts back.
  TfrmMain& f = Make();
  const std::string out1Level = f.pmOut1->Text();
  const std::string in2Level = f.pmIN2->Text();
  f.tiTimerClip.SetEnabled(false);
  Con().Effects.OutClipping();
  EXPECT_EQ(f.pmOut1->Text(), "CLIP");
  EXPECT_EQ(f.pmIN2->Text(), in2Level);
  EXPECT_TRUE(f.tiTimerClip.Enabled());
  EXPECT_EQ(f.tiTimerClip.Interval(), 200u);
  // A second clip while the timer runs only adds its own CLIP; it does not restart or disable the
  // timer.
  Con().Effects.InClipping();  // a second clip while armed
  EXPECT_EQ(f.pmIN2->Text(), "CLIP");
  EXPECT_TRUE(f.tiTimerClip.Enabled());
  // A single tick clears both meters and stops the timer.
  f.tiTimerClip.OnTimer(&f.tiTimerClip);
  EXPECT_FALSE(f.tiTimerClip.Enabled()) << "one tick ends both";
  EXPECT_EQ(f.pmOut1->Text(), out1Level);
  EXPECT_EQ(f.pmIN2->Text(), in2Level);
}

// ---- The codec panel, through the embedded codec mixer and its change
// reports posted to the window ----

class CodecPanel : public ConsoleLogic {
 protected:
  // Builds the window, then delivers the change reports posted while building it, so a later Drain
  // brings only the test's own reports.
  TfrmMain& MakeDrained() {
    TfrmMain& f = Make();
    Drain();
    return f;
  }
  // Delivers the posted change reports (and any driver notification) to the window.
  void Drain() { QCoreApplication::processEvents(); }
  MixerValues Item(int item) { return Con().Port.GetCodecItem(item); }
  // Another program changes the codec; its report reaches the panel.
  void External(int item, const MixerValues& values) {
    Con().Port.SetCodecItem(item, values);
    Drain();
  }
  // The position is set before OnChange because a handler reads the other control of its pair. In
  // the Wave case the pan handler uses the knob's 127, set without a handler call.
  static void Turn(console::TGraphicKnob_RQ* knob, int position) {
    knob->SetCurrent(position);
    knob->OnChange(knob, position);
  }
  static void Slide(console::TGraphicSwitch_RQ* pan, int position) {
    pan->SetCurrent(position);
    pan->OnChange(pan, position);
  }
};

// What each panel control writes to which item, and whether it drops its echo.
TEST_F(CodecPanel, ControlsWriteTheirItemsWithTheFlagOnlyForStereoPairs) {
  // values lists only the item's first values; the rest are not compared. flag is the echo flag
  // after the act: set only for the stereo pairs.
  struct Case {
    const char* what;
    std::function<void(TfrmMain&)> act;
    int item;
    std::vector<std::uint32_t> values;  // the item's first values
    bool flag;
  };
  const Case cases[] = {
      {"Master 127 at centre",
       [](TfrmMain& f) { Turn(f.knCodecMaster, 127); },
       0,
       {65535, 65535},
       true},
      {"Wave full left",
       [](TfrmMain& f) {
         f.knCodecWave->SetCurrent(127);
         Slide(f.hswPanCodecWave, 0);
       },
       2,
       {65535, 0},
       true},
      {"CD full right: item 8",
       [](TfrmMain& f) {
         f.knCodecCD->SetCurrent(127);
         Slide(f.hswPanCodecCD, 24);
       },
       8,
       {0, 65535},
       true},
      {"IN1 64 half left: item 6",
       [](TfrmMain& f) {
         // A knob of 64 gives 64 × 65535 / 127 ≈ 33026 on the left. Pan 6, halfway between full
         // left (0) and centre (12), halves the right side to 16513.
         f.hswPanCodecIN1->SetCurrent(6);
         Turn(f.knCodecIN1, 64);
       },
       6,
       {33026, 16513},
       true},
      {"Synth a quarter right",
       [](TfrmMain& f) {
         // Pan 15 is 3 of the 12 steps right of centre, so the right side stays full and the left
         // loses a quarter: 49151.
         f.knCodecSynth->SetCurrent(127);
         Slide(f.hswPanCodecSynth, 15);
       },
       4,
       {49151, 65535},
       true},
      {"Beeper, one value", [](TfrmMain& f) { Turn(f.knCodecBeeper, 100); }, 10, {51602}, false},
      {"Monitor, one value", [](TfrmMain& f) { Turn(f.knCodecMonitor, 0); }, 12, {0}, false},
      {"record gain while Mic is selected: item 18",
       [](TfrmMain& f) {
         // With "Mic" (entry 3) picked, the record-gain knob writes item 18; the Beeper case shows
         // the scale, 100 × 65535 / 127 ≈ 51602.
         f.cbCodecInput->SetActiveItem(3);
         Turn(f.knCodecRecVol, 127);
       },
       18,
       {65535, 65535},
       true},
      {"CD mute by its Tag",
       [](TfrmMain& f) { f.btMuteCodecCD->OnClick(f.btMuteCodecCD, true); },
       9,
       {1},
       false},
      {"mic boost", [](TfrmMain& f) { f.btCodecMicBoost->OnClick(nullptr, true); }, 19, {1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TfrmMain& f = MakeDrained();
    // Each seed value differs from the expected one in its last bit, so a handler that writes
    // nothing cannot pass. The seed's own report is drained before the act so it cannot land
    // during it.
    MixerValues seed{};  // unlike what the case writes
    for (std::size_t i = 0; i < c.values.size(); ++i) seed[i] = c.values[i] ^ 1;
    Con().Port.SetCodecItem(c.item, seed);
    Drain();
    c.act(f);
    const MixerValues now = Item(c.item);
    EXPECT_EQ(std::vector<std::uint32_t>(now.begin(), now.begin() + c.values.size()), c.values);
    EXPECT_EQ(Flag(), c.flag);
  }
}

TEST_F(CodecPanel, APairsOwnReportIsDroppedAndAnotherProgramsMovesKnobAndPan) {
  TfrmMain& f = MakeDrained();
  // The knob is moved to 3 without a handler. Had the Master write's report come through, the knob
  // would read 127 again.
  Turn(f.knCodecMaster, 127);
  f.knCodecMaster->SetCurrent(3);  // would go back to 127 if the echo came through
  Drain();
  EXPECT_EQ(f.knCodecMaster->Current(), 3);
  EXPECT_FALSE(Flag()) << "the dropped report clears the flag";

  struct Case {
    std::uint32_t c1, c2;
    int knob, pan;
  };
  // The knob shows the louder side and the pan the balance. 32768 against 65535 halves the left
  // side, giving 12 + 6 = 18. 65535 against 16384 leaves a quarter on the right, giving 12 − 9 =
  // 3. 6000 × 127 / 65535 ≈ 11.6 rounds to 12.
  const Case cases[] = {
      {65535, 0, 127, 0},      {0, 65535, 127, 24},    {0, 0, 0, 5},  // silence keeps the pan
      {32768, 65535, 127, 18}, {65535, 16384, 127, 3}, {6000, 6000, 12, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.c1 << " " << c.c2);
    // The pan is reset to 5 before each report, so the {0, 0} case shows that silence leaves the
    // pan where it was.
    f.hswPanCodecCD->SetCurrent(5);
    External(8, {c.c1, c.c2, 0, 0});
    EXPECT_EQ(f.knCodecCD->Current(), c.knob);
    EXPECT_EQ(f.hswPanCodecCD->Current(), c.pan);
    EXPECT_EQ(f.lblCodecCD->Text(), std::to_string(c.knob)) << "the value label follows";
  }
  // A one-value item sets only the knob: 32768 × 127 / 65535 ≈ 63.5 shows as 64.
  External(12, {32768, 0, 0, 0});
  EXPECT_EQ(f.knCodecMonitor->Current(), 64);
  External(11, {1, 0, 0, 0});
  EXPECT_TRUE(f.btMuteCodecBeeper->Pushed());
  // Each mute follows its own item: item 7 pushes IN1's mute and leaves CD's, which is item 9,
  // alone.
  External(7, {1, 0, 0, 0});
  EXPECT_TRUE(f.btMuteCodecIN1->Pushed());
  EXPECT_FALSE(f.btMuteCodecCD->Pushed());
  External(19, {1, 0, 0, 0});
  EXPECT_TRUE(f.btCodecMicBoost->Pushed());
}

TEST_F(CodecPanel, TheRecordInputChoosesWhichGainTheKnobShows) {
  TfrmMain& f = MakeDrained();
  // Item 18 holds Mic's gain and item 16 another input's. Picking Mic writes item 14 with 1 in the
  // fourth slot, and the knob shows item 18: full left, so knob 127 and pan 0.
  External(18, {65535, 0, 0, 0});
  External(16, {0, 32768, 0, 0});
  f.cbCodecInput->SetActiveItem(3);
  f.cbCodecInput->OnItemChange(f.cbCodecInput, 3);
  EXPECT_EQ(Item(14), (MixerValues{0, 0, 0, 1})) << "\"Mic\" is value 3";
  EXPECT_EQ(f.knCodecRecVol->Current(), 127);
  EXPECT_EQ(f.hswPanCodecRecVol->Current(), 0);
  Drain();

  // While Mic is picked, a report on item 16 leaves the knob alone; one on item 18 moves it.
  External(16, {65535, 65535, 0, 0});
  EXPECT_EQ(f.knCodecRecVol->Current(), 127) << "another input's gain is not shown";
  EXPECT_EQ(f.hswPanCodecRecVol->Current(), 0);
  External(18, {0, 0, 0, 0});
  EXPECT_EQ(f.knCodecRecVol->Current(), 0);

  // Another program picks "Synth" through item 14's second slot. The knob then shows item 16's
  // equal 65535s: 127 at centre, pan 12.
  External(14, {0, 1, 0, 0});  // another program picks "Synth"
  EXPECT_EQ(f.cbCodecInput->ActiveItem(), 1);
  EXPECT_EQ(f.knCodecRecVol->Current(), 127);
  EXPECT_EQ(f.hswPanCodecRecVol->Current(), 12);
}

TEST_F(CodecPanel, OnlyTheCodecsOwnReportsTouchTheFlag) {
  TfrmMain& f = MakeDrained();
  const std::uint32_t handle = Con().Port.Codec()->MixerHandle();
  const int knob = f.knCodecMaster->Current();
  const int pan = f.hswPanCodecMaster->Current();
  Con().Port.SetCodecItem(0, {65535, 0, 0, 0});
  Con().Port.IgnoreNextNotification = true;
  // A report from a mixer other than the codec's is ignored and leaves the flag set for the
  // codec's own report.
  Con().CodecPanel.MixerControlChange(handle + 1, 0);
  EXPECT_TRUE(Flag()) << "another mixer's report leaves the flag alone";
  Drain();  // the codec's own report of item 0, dropped
  EXPECT_FALSE(Flag());
  EXPECT_EQ(f.knCodecMaster->Current(), knob);
  EXPECT_EQ(f.hswPanCodecMaster->Current(), pan);
  // After the flag is cleared, a report naming a control that no item holds changes nothing,
  // including the flag.
  Con().CodecPanel.MixerControlChange(handle, 0xFFFF);  // a control no item holds
  EXPECT_FALSE(Flag());
}

TEST_F(CodecPanel, TheFullRefreshShowsEveryItem) {
  TfrmMain& f = MakeDrained();
  device::TCardPort& port = Con().Port;
  port.SetCodecItem(0, {0, 65535, 0, 0});
  port.SetCodecItem(2, {65535, 0, 0, 0});
  port.SetCodecItem(4, {32768, 32768, 0, 0});
  port.SetCodecItem(6, {0, 0, 0, 0});
  port.SetCodecItem(8, {65535, 32768, 0, 0});
  port.SetCodecItem(10, {0, 0, 0, 0});
  port.SetCodecItem(12, {65535, 0, 0, 0});
  for (int mute : {1, 3, 5, 7, 9, 11, 13, 19})
    port.SetCodecItem(mute, {mute == 9 || mute == 19 ? 1u : 0u, 0, 0, 0});
  port.SetCodecItem(17, {16384, 65535, 0, 0});
  port.SetCodecItem(14, {0, 0, 1, 0});
  // The flag is set before the refresh and is not checked afterwards; the checks below are only
  // about what the refresh shows.
  port.IgnoreNextNotification = true;
  Con().RefreshFromCard();
  EXPECT_EQ(f.knCodecMaster->Current(), 127);
  // A silent left with a full right gives pan 24. The CD pair (65535 against 32768) gives 6. Item
  // 17's 16384 against 65535 gives 12 + 9 = 21, shown because item 14 picks input 2.
  EXPECT_EQ(f.hswPanCodecMaster->Current(), 24);
  EXPECT_EQ(f.hswPanCodecWave->Current(), 0);
  EXPECT_EQ(f.knCodecSynth->Current(), 64);
  EXPECT_EQ(f.knCodecIN1->Current(), 0);
  EXPECT_EQ(f.hswPanCodecCD->Current(), 6);
  EXPECT_EQ(f.knCodecBeeper->Current(), 0);
  EXPECT_EQ(f.knCodecMonitor->Current(), 127);
  EXPECT_TRUE(f.btMuteCodecCD->Pushed());
  EXPECT_FALSE(f.btMuteCodecIN1->Pushed());
  EXPECT_TRUE(f.btCodecMicBoost->Pushed());
  EXPECT_EQ(f.cbCodecInput->ActiveItem(), 2);
  EXPECT_EQ(f.hswPanCodecRecVol->Current(), 21);
}

TEST_F(CodecPanel, WithoutACodecTheHandlersAndReportsDoNothing) {
  // Without a codec the panel's handlers and reports write nothing, and a report leaves the echo
  // flag as it was.
  options_.codec = false;
  TfrmMain& f = MakeDrained();
  ASSERT_EQ(Con().Port.Codec(), nullptr);
  Turn(f.knCodecMaster, 100);
  f.cbCodecInput->OnItemChange(f.cbCodecInput, 3);
  f.btMuteCodecWave->OnClick(f.btMuteCodecWave, true);
  Con().Port.IgnoreNextNotification = true;
  Con().CodecPanel.MixerControlChange(0, 0);
  EXPECT_TRUE(Flag());
  EXPECT_EQ(Writes(), std::vector<Write>{});
}

TEST(StripBits, MaskAndOldTablesRoundTrip) {
  skin::TStripTable t{};
  // The default mask decodes into a table of strip widths, and encoding that table gives the mask
  // back unchanged.
  skin::DecodeStripBits(skin::kDefaultStripMask, t);
  EXPECT_EQ(t, (skin::TStripTable{0, 0, 58, 116, 58, 58, 58, 58, 0, 0, 0, 0, 0, 0, 117}));
  EXPECT_EQ(skin::EncodeStripBits(t), skin::kDefaultStripMask);
  // Converting an old 14-entry table sets the codec strip to 0 over its earlier 60. Old entry 13
  // shown (119) gives the FX strip 117; old entry 13 at 0 hides it.
  skin::TOldStripTable old{58, 116, 58, 58, 58, 58, 0, 0, 0, 0, 0, 0, 0, 119};
  t[skin::kStripCodec] = 60;
  skin::ConvertOldStripTable(old, t);
  EXPECT_EQ(t[skin::kStripCodec], 0);
  EXPECT_EQ(t[skin::kStripFX], 117);
  old[13] = 0;
  skin::ConvertOldStripTable(old, t);
  EXPECT_EQ(t[skin::kStripFX], 0);
}

}  // namespace
