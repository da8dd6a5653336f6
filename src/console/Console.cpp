/*
 * Owns the card port and every panel helper, ties them to one shared control set, and routes
 * driver notifications to them. Each port write goes to Moves, the move history. Notifications are
 * handled under a TPause, so the console's own follow-up writes are not recorded as the user's.
 * ParameterChanged redraws the controls for one parameter; RefreshFromCard redraws everything from
 * the card info record, the voice channels and the codec. Moves can snapshot and restore the solo,
 * mute and strip-layout state through the callbacks given to it here.
 */
#include "console/Console.h"

#include <array>
#include <iostream>

#include "platform/driver/DriverProtocol.h"
#include "platform/driver/LittleEndian.h"

namespace console {

using namespace device;

namespace {

constexpr std::uint32_t kSoftClipOff = 2;

}  // namespace

// Layout receives Configuration and Clock, and Moves receives callbacks to read, restore and
// refresh console state.
TConsole::TConsole(TVrx64& vrx, TVRXCodecMixer* codec, TConsoleControls& controls)
    : Port(vrx, codec),
      Strips(Port, controls),
      VoiceChannels(Port, controls),
      SoloMute(Port, controls),
      Configuration(Port, controls),
      Clock(Port, controls),
      Effects(Port, controls),
      CodecPanel(Port, controls),
      Layout(Port, controls, Configuration, Clock),
      Moves(Port,
            {[this] { return ReadConsoleState(); },
             [this](const TConsoleState& s) { RestoreConsoleState(s); },
             [this] { RefreshFromCard(); }},
            std::cerr),
      c_(controls) {
  Port.OnWrite = [this](const TPortWrite& w) { Moves.Record(w); };
  // Cleared after the hook is installed, so the history starts empty.
  Moves.Clear();
}

TConsoleState TConsole::ReadConsoleState() const {
  return {SoloMute.SoloOwner, SoloMute.MuteTable(), Layout.StripTable};
}

// Solo and mute are always restored; the strips are re-laid only when the stored table differs,
// avoiding a needless relayout.
void TConsole::RestoreConsoleState(const TConsoleState& state) {
  SoloMute.RestoreSolo(state.soloOwner, state.muteTable);
  if (state.strips == Layout.StripTable) return;
  Layout.StripTable = state.strips;
  Layout.ApplyStripTable();
  Layout.LayoutStrips();
}

void TConsole::ResetConsoleState() {
  Layout.ResetStripTable();
  // A leftover ignore flag would otherwise swallow the next real notification.
  Port.IgnoreNextNotification = false;
}

void TConsole::Write(std::uint32_t param, std::uint32_t value, Echo echo) {
  if (echo == Echo::Ignored) {
    // The card's report of this write is dropped, for a control that already shows the value.
    Port.SetParamIgnoringEcho(param, value);
  } else {
    Port.SetParam(param, value);
  }
}

void TConsole::Bind(TGraphicKnob_RQ* knob, std::uint32_t param, Echo echo) {
  knob->OnChange = [this, param, echo](vcl::TObject*, int v) {
    Write(param, static_cast<std::uint32_t>(v), echo);
  };
}

void TConsole::Bind(TGraphicSwitch_RQ* sw, std::uint32_t param, Echo echo) {
  sw->OnChange = [this, param, echo](vcl::TObject*, int v) {
    Write(param, static_cast<std::uint32_t>(v), echo);
  };
}

void TConsole::Bind(TGraphicCBW_RQ* list, std::uint32_t param, Echo echo) {
  list->OnItemChange = [this, param, echo](vcl::TObject*, int item) {
    Write(param, static_cast<std::uint32_t>(item), echo);
  };
}

void TConsole::Bind(TGraphicQButton_RQ* button, std::uint32_t param, Echo echo) {
  // The button's state is written as 0 or 1.
  button->OnClick = [this, param, echo](vcl::TObject*, bool on) { Write(param, on, echo); };
}

// ---- Notifications ----

void TConsole::WMDriverNotify(std::uint32_t kind, std::int32_t arg) {
  // The ignore flag is consumed before the kind is checked, so a flagged notification of any kind
  // is dropped whole.
  if (Port.TakeIgnoreFlag()) return;
  // What the console writes in answer is no move of the user's.
  TMoveHistory::TPause pause(Moves);
  switch (kind) {
    case nkParameter:
      ParameterChanged(static_cast<std::uint32_t>(arg));
      break;
    case nkClock:
      Clock.SetExtClockLabel();
      Clock.SetSyncLabels(arg > 0);
      break;
    case nkClip: {
      const std::uint32_t v = Port.GetParam(static_cast<std::uint32_t>(arg));
      // The notification carries a parameter id. If that parameter's high half is below its low
      // half, it is an output clip; otherwise an input clip. Example: 0x00010005 gives 1 < 5, an
      // output clip.
      if ((v >> 16) < (v & 0xFFFF)) {
        Effects.OutClipping();
      } else {
        Effects.InClipping();
      }
      break;
    }
    case nkVoiceChannel: {
      const auto a = static_cast<std::uint32_t>(arg);
      // The low 16 bits are the first argument and the high 16 bits the second; 0x00030002 calls
      // ItemChanged(2, 3).
      VoiceChannels.ItemChanged(static_cast<int>(a & 0xFFFF), static_cast<int>(a >> 16));
      break;
    }
    default:
      break;
  }
}

void TConsole::ParameterChanged(std::uint32_t param) {
  const std::uint32_t v = Port.GetParam(param);
  const auto knob = [v](TGraphicKnob_RQ* k) { k->SetCurrent(static_cast<int>(v)); };
  // The post switches follow the low byte only.
  const bool lowByte = (v & 0xFF) != 0;
  TEffectsGroup& fx = c_.effects;
  switch (param) {
    case dpRecordSource:
      c_.recordSource->SetCurrent(static_cast<int>(v));
      break;
    case dpRecordLevel:
      Strips.SetRecord(v);
      break;
    case dpMidiReverbSend:
      knob(c_.sources[kMidi].sends.reverb);
      break;
    case dpMidiChorusSend:
      knob(c_.sources[kMidi].sends.chorus);
      break;
    case dpMidiMix:
      Strips.SetSource(kMidi, v);
      break;
    case dpIn2Mix:
      Strips.SetSource(kIN2, v);
      break;
    case dpIn2ReverbSend:
      knob(c_.sources[kIN2].sends.reverb);
      break;
    case dpIn2ChorusSend:
      knob(c_.sources[kIN2].sends.chorus);
      break;
    case dpIn2Mute:
      c_.sources[kIN2].mute->SetPushed(v != 0);
      break;
    case dpIn2EchoSend:
      knob(fx.echoIN2);
      break;
    case dpEchoDelay:
    case dpEchoFeedback:
    case dpSpaceFeedback:
    case dpSpaceDelay:
    case dpReverbLevel:
    case dpReverbTime:
    case dpReverbFeedback:
    case dpChorusLevel:
    case dpChorusDelay:
    case dpChorusFeedback:
    case dpChorusRate:
    case dpChorusDepth:
      // An effect parameter with no knob in the map is skipped.
      if (TGraphicKnob_RQ* k = c_.effectKnobs[param]) knob(k);
      break;
    case dpSpace24:
      c_.vspace24->SetCurrent(static_cast<int>(v));
      break;
    case dpReverbProgram:
      fx.reverbProgram->SetActiveItem(static_cast<int>(v));
      break;
    case dpChorusProgram:
      fx.chorusProgram->SetActiveItem(static_cast<int>(v));
      break;
    case dpMidiPost:
      c_.sources[kMidi].post->SetPushed(lowByte);
      break;
    case dpWavePost:
      c_.sources[kWave].post->SetPushed(lowByte);
      break;
    case dpModPost:
      c_.sources[kMod].post->SetPushed(lowByte);
      break;
    case dpIn2Post:
      c_.sources[kIN2].post->SetPushed(lowByte);
      break;
    case dpEffectsPost:
      fx.postReverb->SetPushed(lowByte);
      fx.postChorus->SetPushed(lowByte);
      break;
    case dpConfig:
      Configuration.ChangeConfig(static_cast<std::uint16_t>(v));
      break;
    case dpSoftClip:
      // Soft clip shows on for any low byte except the off value 2.
      fx.softClipOn->SetPushed((v & 0xFF) != kSoftClipOff);
      break;
    // A rate outside the selector leaves it where it was, but the labels and the sync display
    // still update.
    case dpSampleRate: {
      const int position = TClock::SampleRatePosition(v);
      if (position >= 0) c_.clock.sampleRate->SetCurrent(position);
      Clock.SetInternalLabel(v);
      Clock.SetSyncDisplay(v);
      break;
    }
    case dpExtSync:
      // Any dpExtSync report puts the sync switch on external, with the rate taken from the high
      // 16 bits. Auto sync shows pushed unless dpAutoSync is 1; a 0 wraps in the unsigned
      // subtraction and also shows pushed.
      c_.clock.sync->SetCurrent(1);
      c_.clock.syncMaster->SetText("Ext " + GetSRString(v >> 16) + "kHz");
      c_.clock.autoSync->SetPushed(Port.GetParam(dpAutoSync) - 1 != 0);
      break;
    case dpAutoSync:
      // Only 1 and 2 act; any other value leaves the button alone.
      if (v == 1) c_.clock.autoSync->SetPushed(false);
      if (v == 2) {
        c_.clock.autoSync->SetPushed(true);
        Clock.SetExtClockLabel();
      }
      break;
    case dpMidiRouting:
      // Routing value 1 selects item 0.
      c_.clock.midiRouting->SetActiveItem(static_cast<int>(v) - 1);
      break;
    case dpLockedMode:
      // Any other locked mode is written back; the write happens under the pause, so it is not
      // recorded as a move.
      if (v != kLockedByConsole) Port.SetParam(dpLockedMode, kLockedByConsole);
      break;
    case dpIn2Source: {
      // The inverse of vswIn2SourceChange's 4 - position. Storing the position makes a later
      // choice of the same one skip relabelling.
      const int position = 4 - static_cast<int>(v);
      c_.clock.in2Source->SetCurrent(position);
      Clock.SetInputLabel(position);
      Clock.In2SourcePosition = position;
      break;
    }
    case dpOut1Level:
      Strips.SetOut(kOut1, v);
      break;
    case dpOut2Level:
      Strips.SetOut(kOut2, v);
      break;
    case dpOut1Mute:
      c_.out1.mute->SetPushed(v != 0);
      break;
    case dpOut2Mute:
      c_.out2.mute->SetPushed(v != 0);
      break;
    case dpWaveMix:
      Strips.SetSource(kWave, v);
      break;
    case dpWaveReverbSend:
      knob(c_.sources[kWave].sends.reverb);
      break;
    case dpWaveChorusSend:
      knob(c_.sources[kWave].sends.chorus);
      break;
    case dpWaveMute:
      c_.sources[kWave].mute->SetPushed(v != 0);
      break;
    case dpWavePitch:
      Strips.SetSourcePitch(kWave, v);
      break;
    case dpModMix:
      Strips.SetSource(kMod, v);
      break;
    case dpModReverbSend:
      knob(c_.sources[kMod].sends.reverb);
      break;
    case dpModChorusSend:
      knob(c_.sources[kMod].sends.chorus);
      break;
    case dpModMute:
      c_.sources[kMod].mute->SetPushed(v != 0);
      break;
    case dpModPitch:
      Strips.SetSourcePitch(kMod, v);
      break;
    default:
      // The equalizer (2-13) follows on activation; 20, 21, 28, 57 show nothing.
      break;
  }
}

// ---- Full refresh ----

void TConsole::RefreshFromCard() {
  ReadCardInfoToControls();
  // Voice channels 0 to VcCount() - 1; the codec controls are read only when a codec is present.
  for (int channel = 0; channel < Port.VcCount(); ++channel) {
    VoiceChannels.ReadVoiceChannel(channel);
  }
  if (Port.CodecPresent()) SetAllCodecControls();
}

void TConsole::ReadCardInfoToControls() {
  // Every value comes from this one record snapshot. The source lambda splits each mix word into
  // volume, left-right pan and front-back pan.
  const CardInfoRecord r = Port.GetCardInfo();
  const auto value = [&r](DeviceParam param) { return drv::RecordParam(r, param); };
  const auto on = [&value](DeviceParam param) { return value(param) != 0; };
  TEffectsGroup& fx = c_.effects;
  const auto source = [&](int s, DeviceParam mix, DeviceParam reverb, DeviceParam chorus) {
    const std::uint32_t m = value(mix);
    Strips.SetSourceVolume(s, MixVolume(m));
    Strips.SetSourcePanLR(s, MixPanLR(m));
    Strips.SetSourcePanFB(s, MixPanFB(m));
    c_.sources[s].sends.reverb->SetCurrent(value(reverb));
    c_.sources[s].sends.chorus->SetCurrent(value(chorus));
  };
  // Unlike ParameterChanged, this does not check the knob map for null.
  const auto knob = [&](DeviceParam param) { c_.effectKnobs[param]->SetCurrent(value(param)); };
  c_.recordSource->SetCurrent(value(dpRecordSource));
  Strips.SetRecord(value(dpRecordLevel));
  source(kMidi, dpMidiMix, dpMidiReverbSend, dpMidiChorusSend);
  source(kIN2, dpIn2Mix, dpIn2ReverbSend, dpIn2ChorusSend);
  c_.sources[kIN2].mute->SetPushed(on(dpIn2Mute));
  fx.echoIN2->SetCurrent(value(dpIn2EchoSend));
  for (DeviceParam param : {dpEchoDelay, dpEchoFeedback, dpSpaceFeedback, dpSpaceDelay}) {
    knob(param);
  }
  c_.vspace24->SetCurrent(value(dpSpace24));
  knob(dpReverbLevel);
  fx.reverbProgram->SetActiveItem(value(dpReverbProgram));
  knob(dpReverbTime);
  knob(dpReverbFeedback);
  knob(dpChorusLevel);
  fx.chorusProgram->SetActiveItem(value(dpChorusProgram));
  for (DeviceParam param : {dpChorusDelay, dpChorusFeedback, dpChorusRate, dpChorusDepth}) {
    knob(param);
  }
  c_.sources[kMidi].post->SetPushed(on(dpMidiPost));
  c_.sources[kWave].post->SetPushed(on(dpWavePost));
  c_.sources[kMod].post->SetPushed(on(dpModPost));
  c_.sources[kIN2].post->SetPushed(on(dpIn2Post));
  fx.postReverb->SetPushed(on(dpEffectsPost));
  fx.postChorus->SetPushed(fx.postReverb->Pushed());
  const auto config = static_cast<std::uint16_t>(value(dpConfig));
  // Forgetting first makes ChangeConfig redraw every group even when PreviousConfig already
  // equalled this word.
  Configuration.ForgetConfig(config);
  Configuration.ChangeConfig(config);
  fx.softClipOn->SetPushed(value(dpSoftClip) != kSoftClipOff);
  const auto rate = static_cast<std::uint16_t>(value(dpSampleRate));
  const int ratePosition = TClock::SampleRatePosition(rate);
  if (ratePosition >= 0) c_.clock.sampleRate->SetCurrent(ratePosition);
  Clock.SetInternalLabel(rate);
  // A zero clock-source field puts the switch on 1. SetExtClockLabel below sets it again from
  // dpExtSync, and that value is the one that remains.
  c_.clock.sync->SetCurrent(le::Get16(&r[drv::kInfoClockSource]) == 0 ? 1 : 0);
  Clock.ExtClockPresent = le::Get16(&r[drv::kInfoExtClock]) != 0;
  Clock.SetSyncLabels(Clock.ExtClockPresent);
  c_.clock.autoSync->SetPushed(static_cast<int>(value(dpAutoSync)) - 1 != 0);
  c_.clock.midiRouting->SetActiveItem(static_cast<int>(value(dpMidiRouting)) - 1);
  // Must come before SetInputLabel below, which paints the digital labels with this colour.
  Clock.DigitalLabelColour =
      Port.DigitalInAvail() ? Clock.Colours.normal : Clock.Colours.unavailable;
  const bool routing = Port.MidiRoutingAvail();
  for (vcl::TControl* c : {static_cast<vcl::TControl*>(c_.clock.midiRoutingLabel),
                           static_cast<vcl::TControl*>(c_.clock.midiRouting)}) {
    c->SetVisible(routing);
    c->SetEnabled(routing);
  }
  // Same 4 - value mapping as the dpIn2Source notification.
  const int position = 4 - static_cast<int>(value(dpIn2Source));
  c_.clock.in2Source->SetCurrent(position);
  Clock.In2SourcePosition = position;
  Clock.SetInputLabel(position);
  Strips.SetOut(kOut1, value(dpOut1Level));
  c_.out1.mute->SetPushed(on(dpOut1Mute));
  Strips.SetOut(kOut2, value(dpOut2Level));
  c_.out2.mute->SetPushed(on(dpOut2Mute));
  Clock.SetExtClockLabel();
  source(kWave, dpWaveMix, dpWaveReverbSend, dpWaveChorusSend);
  c_.sources[kWave].mute->SetPushed(on(dpWaveMute));
  Strips.SetSourcePitch(kWave, value(dpWavePitch));
  source(kMod, dpModMix, dpModReverbSend, dpModChorusSend);
  c_.sources[kMod].mute->SetPushed(on(dpModMute));
  Strips.SetSourcePitch(kMod, value(dpModPitch));
}

void TConsole::SetAllCodecControls() {
  // Delegates to the codec panel, which reads every codec item.
  CodecPanel.SetAllCodecControls();
}

}  // namespace console
