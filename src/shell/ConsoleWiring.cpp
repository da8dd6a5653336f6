// The window's side of the console: its controls handed to the console in
// groups, and every control's event connected to its console handler.
#include <array>
#include <string>
#include <utility>

#include "shell/Faderon_main.h"

namespace faderon {

namespace {

using console::Echo;
using namespace device;

// One entry per source strip: `strip` is joined onto prefixes to form control names, `quad` is the
// quad pad's full name, and the two flags decide whether a mute and a pitch switch are looked up
// at all. For Midi both are false, so its `mute` and `pitch` stay null, and ConnectStrips and
// CreatePopupMenus test them before use.
struct TSourceNames {
  const char* strip;  // in control names: sldVol<strip>
  const char* quad;   // qpIn2 spells IN2 its own way
  bool hasMute;
  bool hasPitch;
};
// The position of an entry is the source index i that FillControlGroups stores the strip under and
// that ConnectStrips passes to every source handler. Reordering entries changes which strip each
// index means.
constexpr std::array<TSourceNames, console::kSourceCount> kSourceNames = {{
    {"IN2", "qpIn2", true, false},
    {"Midi", "qpMidi", false, false},
    {"Mod", "qpMod", true, true},
    {"Wave", "qpWave", true, true},
}};

// The effect section's knobs by the card parameter each writes and shows.
using KnobMember = TGraphicKnob_RQ* TfrmMain::*;
// The single list behind two steps: FillControlGroups files each knob under its parameter in
// `effectKnobs`, and ConnectEffects binds each one with Echo::Ignored. A knob added here gets
// both.
constexpr std::pair<DeviceParam, KnobMember> kEffectKnobs[] = {
    {dpEchoDelay, &TfrmMain::knEchoDelay},       {dpEchoFeedback, &TfrmMain::knEchoFeedb},
    {dpSpaceFeedback, &TfrmMain::knVSpaceFeedb}, {dpSpaceDelay, &TfrmMain::knVSpaceDelay},
    {dpReverbLevel, &TfrmMain::knRevLevel},      {dpReverbTime, &TfrmMain::knRevTime},
    {dpReverbFeedback, &TfrmMain::knRevFeedb},   {dpChorusLevel, &TfrmMain::knChorLevel},
    {dpChorusDelay, &TfrmMain::knChorDelay},     {dpChorusFeedback, &TfrmMain::knChorFeedb},
    {dpChorusRate, &TfrmMain::knChorRate},       {dpChorusDepth, &TfrmMain::knChorDepth},
};

// Unchecked cast: every sender reaching it must be a vcl::TControl. Handlers shared by several
// controls use the Tag to tell which channel or mute item fired.
int TagOf(vcl::TObject* sender) {
  return static_cast<vcl::TControl*>(sender)->Tag;
}

// The lambdas hold `p` by reference, so the panel must outlive these controls' handlers. Value
// events drop their value and pass only which source changed.
void ConnectCodecPanel(console::TCodecPanel& p, const console::TCodecPanelGroup& g) {
  for (int s = 0; s < console::kCodecStereoSources; ++s) {
    // Knob and pan of one stereo source share a handler; `s` is captured by value because the loop
    // variable changes.
    g.stereo[s].knob->OnChange = [&p, s](vcl::TObject*, int) { p.StereoSourceChange(s); };
    g.stereo[s].pan->OnChange = [&p, s](vcl::TObject*, int) { p.StereoSourceChange(s); };
  }
  g.beeper->OnChange = [&p](vcl::TObject*, int) { p.knCodecBeeperChange(); };
  g.monitor->OnChange = [&p](vcl::TObject*, int) { p.knCodecMonitorChange(); };
  g.recordGain.knob->OnChange = [&p](vcl::TObject*, int) { p.RecordGainChange(); };
  g.recordGain.pan->OnChange = [&p](vcl::TObject*, int) { p.RecordGainChange(); };
  // One handler for the seven mutes: the Tag is the mute switch's item.
  for (console::TGraphicVRXButton_RQ* mute : g.mutes) {
    mute->OnClick = [&p](vcl::TObject* s, bool v) { p.btMuteCodecClick(TagOf(s), v); };
  }
  g.micBoost->OnClick = [&p](vcl::TObject*, bool v) { p.btCodecMicBoostClick(v); };
  g.input->OnItemChange = [&p](vcl::TObject*, int item) { p.cbCodecInputItemChange(item); };
}

}  // namespace

// Names are prefix plus strip name: for s = "Mod" it looks up sldVolMod, hswPanMod, pmMod,
// knReverbMod, knChorusMod, lblRevMod, lblChorMod, btStripMod, btMuteMod, btSoloMod and
// hswPitchMod. The quad pad name comes in whole because IN2's pad is qpIn2, not qpIN2.
void TfrmMain::FillMixStrip(console::TMixStrip& strip, const std::string& s,
                            const std::string& quad, bool hasMute, bool hasPitch) const {
  strip.volume = Control<TGraphicSlider_RQ>("sldVol" + s);
  strip.pan = Control<TGraphicSwitch_RQ>("hswPan" + s);
  strip.meter = Control<TGraphicPanMeter_RQ>("pm" + s);
  // A braced list fills members in declaration order, so these six must follow the order of the
  // sends section's members.
  strip.sends = {
      Control<TGraphicQuadPad_RQ>(quad),        Control<TGraphicKnob_RQ>("knReverb" + s),
      Control<TGraphicKnob_RQ>("knChorus" + s), Control<TGraphicLabel_RQ>("lblRev" + s),
      Control<TGraphicLabel_RQ>("lblChor" + s), Control<TGraphicTextButton_RQ>("btStrip" + s)};
  // Null rather than a lookup when the strip has no mute; callers test for null.
  strip.mute = hasMute ? Control<TGraphicVRXButton_RQ>("btMute" + s) : nullptr;
  strip.solo = Control<TGraphicVRXButton_RQ>("btSolo" + s);
  strip.pitch = hasPitch ? Control<TGraphicSwitch_RQ>("hswPitch" + s) : nullptr;
}

// Fills controls_, which ConnectHandlers and CreatePopupMenus read, so it has to run before both.
void TfrmMain::FillControlGroups() {
  console::TConsoleControls& c = controls_;
  c.out1 = {sldVolOut1, hswPanOut1, pmOut1, btMuteOut1};
  c.out2 = {sldVolOut2, hswPanOut2, pmOut2, btMuteOut2};
  // The record strip has no mute, and ConnectStrips wires the record controls through the form
  // members, not through this group.
  c.record = {sldVolRecord, hswPanRecord, pmRecord, nullptr};
  c.recordSource = vswRecordSource;
  for (int i = 0; i < console::kSourceCount; ++i) {
    const TSourceNames& n = kSourceNames[i];
    console::TSourceStrip& strip = c.sources[i];
    FillMixStrip(strip, n.strip, n.quad, n.hasMute, n.hasPitch);
    // The std::string is needed: "hswFX" + n.strip on two char pointers would be pointer
    // arithmetic, not a join.
    strip.fx = Control<TGraphicSwitch_RQ>(std::string("hswFX") + n.strip);
    strip.post = Control<TGraphicQButton_RQ>(std::string("btPost") + n.strip);
  }
  for (int ch = 0; ch < console::kVcStripCount; ++ch) {
    // Channel 0 becomes "VC1", so the first strip is sldVolVC1, qpVC1, and so on. Every VC strip
    // gets both a mute and a pitch switch.
    const std::string s = "VC" + std::to_string(ch + 1);
    FillMixStrip(c.vcs[ch], s, "qp" + s, true, true);
  }
  c.effects = {btRevOn,    btChorOn,     btEchoOn,      btVSpaceOn, btSoftClipOn, btPostRev,
               btPostChor, cbRevProgram, cbChorProgram, knEchoIN2,  lblEchoIN2};
  // `this->*knob` reads the knob member on this form through the member pointer in the table.
  for (auto [param, knob] : kEffectKnobs) c.effectKnobs[param] = this->*knob;
  c.vspace24 = hswVSpace24;
  c.equalizer = {Equalizer, btEQ4Band, btEQ2Band, btEQOff};
  c.clock = {vswSampleRate,
             lblSR48,
             lblSR44,
             lblSR32,
             hswSync,
             lblIntExt,
             btAutoSync,
             lblExtClock,
             lblSyncMaster,
             vswIn2Source,
             {lblInputOpt, lblInputCoax, lblInputAnalog, lblInputCodec},
             cbMidi,
             lblMidiRouting};
  // The order here is the stereo source index s that ConnectCodecPanel hands to
  // StereoSourceChange: 0 is master, 4 is CD.
  c.codec.stereo = {{{knCodecMaster, hswPanCodecMaster},
                     {knCodecWave, hswPanCodecWave},
                     {knCodecSynth, hswPanCodecSynth},
                     {knCodecIN1, hswPanCodecIN1},
                     {knCodecCD, hswPanCodecCD}}};
  c.codec.beeper = knCodecBeeper;
  c.codec.monitor = knCodecMonitor;
  c.codec.mutes = {btMuteCodecMaster, btMuteCodecWave,   btMuteCodecSynth,  btMuteCodecIN1,
                   btMuteCodecCD,     btMuteCodecBeeper, btMuteCodecMonitor};
  c.codec.micBoost = btCodecMicBoost;
  c.codec.recordGain = {knCodecRecVol, hswPanCodecRecVol};
  c.codec.input = cbCodecInput;
  c.titleBar = {btClose, btMinimize, btOptions, mtrLoadMeter};
  // Indexed by strip number. Entry 0 is null, and every loop over strip buttons (here, in
  // ConnectHandlers and in CreatePopupMenus) starts at 1, so it is never looked up or used.
  const std::array<const char*, skin::kStripCount> buttons = {
      nullptr,      "btStripCodec", "btStripRec", "btStripIN2", "btStripMidi",
      "btStripMod", "btStripWave",  "btStripVC1", "btStripVC2", "btStripVC3",
      "btStripVC4", "btStripVC5",   "btStripVC6", "btStripVC7", "btStripFX"};
  for (int i = 1; i < skin::kStripCount; ++i) {
    c.stripButtons[i] = Control<TGraphicTextButton_RQ>(buttons[i]);
  }
  // Gathers each skin control outside the master strip and the title bar, paired with its geometry
  // entry.
  for (const skin::ControlGeometry& g : skin::Controls()) {
    if (g.strip != skin::kStripMaster && !g.titleBar) {
      c.stripControls.push_back({&g, Control<vcl::TControl>(g.name)});
    }
  }
  c.drawnOverFace = {cbRevProgram, cbChorProgram, cbMidi,         cbCodecInput,  qpIn2,
                     qpMidi,       qpMod,         qpWave,         qpVC1,         qpVC2,
                     qpVC3,        qpVC4,         qpVC5,          qpVC6,         qpVC7,
                     lblSR32,      lblSR44,       lblSR48,        lblInputCodec, lblInputAnalog,
                     lblInputCoax, lblInputOpt,   lblMidiRouting, btAutoSync,    hswSync,
                     lblIntExt};
}

// Relies on FillControlGroups having filled controls_, and on console_ and its sections staying
// alive while the controls can fire.
void TfrmMain::ConnectHandlers() {
  ConnectStrips();
  ConnectVoiceChannels();
  ConnectEffects();
  ConnectClock();
  ConnectCodecPanel(console_->CodecPanel, controls_.codec);
  for (int i = 1; i < skin::kStripCount; ++i) {
    // The button's new state is passed on as whether strip i is shown.
    controls_.stripButtons[i]->OnClick = [this, i](vcl::TObject*, bool shown) {
      console_->Layout.SetStripShown(i, shown);
    };
  }
}

void TfrmMain::ConnectStrips() {
  console::TStrips& s = console_->Strips;
  console::TSoloMute& solo = console_->SoloMute;
  // The two output strips share one body; `out` selects the group and is captured so each handler
  // knows its output.
  for (int out : {console::kOut1, console::kOut2}) {
    const console::TLevelStrip& strip = out == console::kOut1 ? controls_.out1 : controls_.out2;
    strip.volume->OnChange = [&s, out](vcl::TObject*, int v) { s.sldVolOutChange(out, v); };
    strip.pan->OnChange = [&s, out](vcl::TObject*, int v) { s.hswPanOutChange(out, v); };
    strip.mute->OnClick = [&solo, out](vcl::TObject*, bool v) { solo.btMuteOutClick(out, v); };
  }
  // These handlers capture the strips section by reference, as all the lambdas here capture a
  // console section.
  sldVolRecord->OnChange = [&s](vcl::TObject*, int v) { s.sldVolRecordChange(v); };
  hswPanRecord->OnChange = [&s](vcl::TObject*, int v) { s.hswPanRecordChange(v); };
  vswRecordSource->OnChange = [&s](vcl::TObject*, int v) { s.vswRecordSourceChange(v); };
  cbMidi->OnItemChange = [&s](vcl::TObject*, int item) { s.cbMidiItemChange(item); };
  for (int i = 0; i < console::kSourceCount; ++i) {
    const console::TSourceStrip& strip = controls_.sources[i];
    strip.volume->OnChange = [&s, i](vcl::TObject*, int v) { s.sldVolSourceChange(i, v); };
    strip.pan->OnChange = [&s, i](vcl::TObject*, int v) { s.hswPanSourceChange(i, v); };
    // The quad pad reports two values per change, left-right and front-back, passed on together.
    strip.sends.quad->OnChange = [&s, i](vcl::TObject*, int lr, int fb) {
      s.qpSourceChange(i, lr, fb);
    };
    strip.fx->OnChange = [&s, i](vcl::TObject*, int v) { s.hswFXSourceChange(i, v); };
    // Null for sources built without a pitch (IN2, Midi) or a mute (Midi), so these are skipped
    // there.
    if (strip.pitch) {
      strip.pitch->OnChange = [&s, i](vcl::TObject*, int v) { s.hswPitchSourceChange(i, v); };
    }
    if (strip.mute) {
      strip.mute->OnClick = [&solo, i](vcl::TObject*, bool v) { solo.btMuteSourceClick(i, v); };
    }
    strip.solo->OnClick = [&solo, i](vcl::TObject*, bool v) { solo.btSoloSourceClick(i, v); };
  }
  // Send knobs and post switches only write their value; the Wave chorus
  // send lets its echo come back.
  console::TConsole& con = *console_;
  con.Bind(knReverbIN2, dpIn2ReverbSend, Echo::Ignored);
  con.Bind(knChorusIN2, dpIn2ChorusSend, Echo::Ignored);
  con.Bind(knEchoIN2, dpIn2EchoSend, Echo::Ignored);
  con.Bind(knReverbMidi, dpMidiReverbSend, Echo::Ignored);
  con.Bind(knChorusMidi, dpMidiChorusSend, Echo::Ignored);
  con.Bind(knReverbMod, dpModReverbSend, Echo::Ignored);
  con.Bind(knChorusMod, dpModChorusSend, Echo::Ignored);
  con.Bind(knReverbWave, dpWaveReverbSend, Echo::Ignored);
  con.Bind(knChorusWave, dpWaveChorusSend, Echo::Handled);
  con.Bind(btPostIN2, dpIn2Post, Echo::Ignored);
  con.Bind(btPostMidi, dpMidiPost, Echo::Ignored);
  con.Bind(btPostMod, dpModPost, Echo::Ignored);
  con.Bind(btPostWave, dpWavePost, Echo::Ignored);
}

void TfrmMain::ConnectVoiceChannels() {
  console::TVoiceChannels& v = console_->VoiceChannels;
  console::TSoloMute& solo = console_->SoloMute;
  // One handler per kind for all seven strips: the channel is the Tag.
  for (const console::TVcStrip& vc : controls_.vcs) {
    // Unlike the source strips, which capture their index, the VC handlers read the channel from
    // the sender's Tag.
    vc.volume->OnChange = [&v](vcl::TObject* s, int x) { v.sldVolVCChange(TagOf(s), x); };
    vc.pan->OnChange = [&v](vcl::TObject* s, int x) { v.hswPanVCChange(TagOf(s), x); };
    vc.sends.quad->OnChange = [&v](vcl::TObject* s, int lr, int fb) {
      v.qpVCChange(TagOf(s), lr, fb);
    };
    vc.sends.reverb->OnChange = [&v](vcl::TObject* s, int x) { v.knReverbVCChange(TagOf(s), x); };
    vc.sends.chorus->OnChange = [&v](vcl::TObject* s, int x) { v.knChorusVCChange(TagOf(s), x); };
    // No null test is needed: FillMixStrip was called with both flags true for every VC strip.
    vc.pitch->OnChange = [&v](vcl::TObject* s, int x) { v.hswPitchVCChange(TagOf(s), x); };
    vc.mute->OnClick = [&solo](vcl::TObject* s, bool x) { solo.btMuteVCClick(TagOf(s), x); };
    vc.solo->OnClick = [&solo](vcl::TObject* s, bool x) { solo.btSoloVCClick(TagOf(s), x); };
  }
}

void TfrmMain::ConnectEffects() {
  console::TConsole& con = *console_;
  console::TEffects& fx = con.Effects;
  // The same table FillControlGroups used, so each effect knob is both filed and bound.
  for (auto [param, knob] : kEffectKnobs) con.Bind(this->*knob, param, Echo::Ignored);
  con.Bind(cbRevProgram, dpReverbProgram, Echo::Ignored);
  con.Bind(cbChorProgram, dpChorusProgram, Echo::Ignored);
  con.Bind(hswVSpace24, dpSpace24, Echo::Ignored);
  btRevOn->OnClick = [&fx](vcl::TObject*, bool v) { fx.btRevOnClick(v); };
  btChorOn->OnClick = [&fx](vcl::TObject*, bool v) { fx.btChorOnClick(v); };
  btEchoOn->OnClick = [&fx](vcl::TObject*, bool v) { fx.btEchoOnClick(v); };
  btVSpaceOn->OnClick = [&fx](vcl::TObject*, bool v) { fx.btVSpaceOnClick(v); };
  btSoftClipOn->OnClick = [&fx](vcl::TObject*, bool v) { fx.btSoftClipOnClick(v); };
  // Both post switches call one handler, which receives only the new state, not which switch was
  // pressed.
  btPostRev->OnClick = [&fx](vcl::TObject*, bool v) { fx.btPostEffectsClick(v); };
  btPostChor->OnClick = [&fx](vcl::TObject*, bool v) { fx.btPostEffectsClick(v); };
  // The clip timer gets its handler before it is handed to the effects section.
  tiTimerClip.OnTimer = [&fx](vcl::TObject*) { fx.tiTimerClipTimer(); };
  fx.AttachClipTimer(&tiTimerClip);
  console::TConfiguration& cfg = con.Configuration;
  // The equalizer reports a spot plus four frequency and four gain bytes, packed here into two
  // lists of four.
  Equalizer->OnChange = [&cfg](vcl::TObject*, std::uint8_t spot, std::uint8_t f1, std::uint8_t f2,
                               std::uint8_t f3, std::uint8_t f4, std::uint8_t g1, std::uint8_t g2,
                               std::uint8_t g3, std::uint8_t g4) {
    cfg.EqualizerChange(spot, {f1, f2, f3, f4}, {g1, g2, g3, g4});
  };
  // The three band buttons ignore the pressed state; each click selects its mode outright.
  btEQ4Band->OnClick = [&cfg](vcl::TObject*, bool) { cfg.btEQ4BandClick(); };
  btEQ2Band->OnClick = [&cfg](vcl::TObject*, bool) { cfg.btEQ2BandClick(); };
  btEQOff->OnClick = [&cfg](vcl::TObject*, bool) { cfg.btEQOffClick(); };
}

void TfrmMain::ConnectClock() {
  console::TClock& k = console_->Clock;
  vswSampleRate->OnChange = [&k](vcl::TObject*, int v) { k.vswSampleRateChange(v); };
  hswSync->OnChange = [&k](vcl::TObject*, int v) { k.hswSyncChange(v); };
  btAutoSync->OnClick = [&k](vcl::TObject*, bool v) { k.btAutoSyncClick(v); };
  vswIn2Source->OnChange = [&k](vcl::TObject*, int v) { k.vswIn2SourceChange(v); };
}

void TfrmMain::CreatePopupMenus() {
  console::TConsole& con = *console_;
  // Adds one menu entry with a caption, a handler that calls `run` without the sender, and a
  // component name. `run` is copied into the handler, so the console reference it holds must
  // outlive the menu.
  const auto item = [](vcl::TPopupMenu& menu, const char* caption, const char* name, auto run) {
    menu.Add(caption, [run](vcl::TObject*) { run(); })->Name = name;
  };
  item(mStripMenu, "All Strips On", "miAllStripsOn", [&con] { con.Layout.miAllStripsOnClick(); });
  item(mStripMenu, "All Strips Off", "miAllStripsOff",
       [&con] { con.Layout.miAllStripsOffClick(); });
  item(mQuadMenu, "Center all Strips", "miCenterAllStrips",
       [&con] { con.Strips.miCenterAllStripsClick(); });
  item(mPanMenu, "Center all Strips", "miCenterPan", [&con] { con.Strips.miCenterPanClick(); });
  item(mMuteMenu, "Mute all Strips", "miMuteAll", [&con] { con.SoloMute.miMuteAllClick(); });
  item(mMuteMenu, "Unmute all Strips", "miUnmuteAll", [&con] { con.SoloMute.miUnmuteAllClick(); });
  item(mReverbMenu, "Reverb On", "miReverbOn", [&con] { con.Effects.miReverbOnClick(); });
  item(mReverbMenu, "Reverb Off", "miReverbOff", [&con] { con.Effects.miReverbOffClick(); });
  item(mChorusMenu, "Chorus On", "miChorusOn", [&con] { con.Effects.miChorusOnClick(); });
  item(mChorusMenu, "Chorus Off", "miChorusOff", [&con] { con.Effects.miChorusOffClick(); });
  item(mEchoMenu, "Echo On", "miEchoOn", [&con] { con.Effects.miEchoOnClick(); });
  item(mEchoMenu, "Echo Off", "miEchoOff", [&con] { con.Effects.miEchoOffClick(); });

  const console::TConsoleControls& c = controls_;
  // Right-clicking any strip button (index 1 and up) opens the strip menu with the all-on and
  // all-off entries.
  for (int i = 1; i < skin::kStripCount; ++i) c.stripButtons[i]->PopupMenu = &mStripMenu;
  // In both source and VC strips, each send control and its label get the menu of the same effect.
  const auto sendMenus = [this](const console::TSendSection& s) {
    s.quad->PopupMenu = &mQuadMenu;
    s.reverb->PopupMenu = &mReverbMenu;
    s.reverbLabel->PopupMenu = &mReverbMenu;
    s.chorus->PopupMenu = &mChorusMenu;
    s.chorusLabel->PopupMenu = &mChorusMenu;
  };
  for (const console::TSourceStrip& s : c.sources) {
    sendMenus(s.sends);
    s.pan->PopupMenu = &mPanMenu;
    // Midi has no mute, so only the other sources get the mute menu.
    if (s.mute) s.mute->PopupMenu = &mMuteMenu;
  }
  for (const console::TVcStrip& vc : c.vcs) {
    sendMenus(vc.sends);
    vc.pan->PopupMenu = &mPanMenu;
    // Every VC strip has a mute, so this needs no null test.
    vc.mute->PopupMenu = &mMuteMenu;
  }
  hswPanRecord->PopupMenu = &mPanMenu;
  // The echo menu goes on IN2's echo send, its label, and each codec label below.
  knEchoIN2->PopupMenu = &mEchoMenu;
  lblEchoIN2->PopupMenu = &mEchoMenu;
  for (vcl::TControl* l : {lblCodecMaster, lblCodecWave, lblCodecSynth, lblCodecCD, lblCodecIN1,
                           lblCodecBeeper, lblCodecMonitor, lblCodecRecVol}) {
    l->PopupMenu = &mEchoMenu;
  }
}

}  // namespace faderon
