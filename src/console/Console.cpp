#include "console/Console.h"

#include <array>

namespace console {

using namespace device;

namespace {

constexpr std::uint32_t kSoftClipOff = 2;

std::uint16_t Word(const CardInfoRecord& r, int offset) {
  return static_cast<std::uint16_t>(r[offset] | r[offset + 1] << 8);
}

std::uint32_t DWord(const CardInfoRecord& r, int offset) {
  return std::uint32_t{Word(r, offset)} | std::uint32_t{Word(r, offset + 2)} << 16;
}

}  // namespace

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
      c_(controls) {}

void TConsole::ResetConsoleState() {
  Layout.ResetStripTable();
  Port.IgnoreNextNotification = false;
}

void TConsole::Write(std::uint32_t param, std::uint32_t value, Echo echo) {
  if (echo == Echo::Ignored) {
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
  button->OnClick = [this, param, echo](vcl::TObject*, bool on) { Write(param, on, echo); };
}

// ---- Notifications ----

void TConsole::WMDriverNotify(std::uint32_t kind, std::int32_t arg) {
  if (Port.TakeIgnoreFlag()) return;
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
      if ((v >> 16) < (v & 0xFFFF)) {
        Effects.OutClipping();
      } else {
        Effects.InClipping();
      }
      break;
    }
    case nkVoiceChannel: {
      const auto a = static_cast<std::uint32_t>(arg);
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
      fx.softClipOn->SetPushed((v & 0xFF) != kSoftClipOff);
      break;
    case dpSampleRate: {
      const int position = TClock::SampleRatePosition(v);
      if (position >= 0) c_.clock.sampleRate->SetCurrent(position);
      Clock.SetInternalLabel(v);
      Clock.SetSyncDisplay(v);
      break;
    }
    case dpExtSync:
      c_.clock.sync->SetCurrent(1);
      c_.clock.syncMaster->SetText("Ext " + GetSRString(v >> 16) + "kHz");
      c_.clock.autoSync->SetPushed(Port.GetParam(dpAutoSync) - 1 != 0);
      break;
    case dpAutoSync:
      if (v == 1) c_.clock.autoSync->SetPushed(false);
      if (v == 2) {
        c_.clock.autoSync->SetPushed(true);
        Clock.SetExtClockLabel();
      }
      break;
    case dpMidiRouting:
      c_.clock.midiRouting->SetActiveItem(static_cast<int>(v) - 1);
      break;
    case dpLockedMode:
      if (v != kLockedByConsole) Port.SetParam(dpLockedMode, kLockedByConsole);
      break;
    case dpIn2Source: {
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
  for (int channel = 0; channel < Port.VcCount(); ++channel) {
    VoiceChannels.ReadVoiceChannel(channel);
  }
  if (Port.CodecPresent()) SetAllCodecControls();
}

void TConsole::ReadCardInfoToControls() {
  const CardInfoRecord r = Port.GetCardInfo();
  TEffectsGroup& fx = c_.effects;
  const auto source = [&](int s, int volume, int lr, int fb, int reverb, int chorus) {
    Strips.SetSourceVolume(s, r[volume]);
    Strips.SetSourcePanLR(s, r[lr]);
    Strips.SetSourcePanFB(s, r[fb]);
    c_.sources[s].sends.reverb->SetCurrent(r[reverb]);
    c_.sources[s].sends.chorus->SetCurrent(r[chorus]);
  };
  const auto knobAt = [&](std::uint32_t param, int offset) {
    c_.effectKnobs[param]->SetCurrent(r[offset]);
  };
  c_.recordSource->SetCurrent(r[10]);
  Strips.SetRecordLR(LeftLevel{r[11]}, RightLevel{r[12]});
  source(kMidi, 33, 34, 35, 31, 32);
  source(kIN2, 36, 37, 38, 39, 40);
  c_.sources[kIN2].mute->SetPushed(r[43] != 0);
  fx.echoIN2->SetCurrent(r[44]);
  knobAt(dpEchoDelay, 45);
  knobAt(dpEchoFeedback, 46);
  knobAt(dpSpaceFeedback, 47);
  knobAt(dpSpaceDelay, 48);
  c_.vspace24->SetCurrent(r[50]);
  knobAt(dpReverbLevel, 51);
  fx.reverbProgram->SetActiveItem(r[52]);
  knobAt(dpReverbTime, 53);
  knobAt(dpReverbFeedback, 54);
  knobAt(dpChorusLevel, 55);
  fx.chorusProgram->SetActiveItem(r[56]);
  knobAt(dpChorusDelay, 57);
  knobAt(dpChorusFeedback, 58);
  knobAt(dpChorusRate, 59);
  knobAt(dpChorusDepth, 60);
  c_.sources[kMidi].post->SetPushed(r[61] != 0);
  c_.sources[kWave].post->SetPushed(r[62] != 0);
  c_.sources[kMod].post->SetPushed(r[63] != 0);
  c_.sources[kIN2].post->SetPushed(r[64] != 0);
  fx.postReverb->SetPushed(r[65] != 0);
  fx.postChorus->SetPushed(fx.postReverb->Pushed());
  const std::uint16_t config = Word(r, 67);
  Configuration.ForgetConfig(config);
  Configuration.ChangeConfig(config);
  fx.softClipOn->SetPushed(r[66] != kSoftClipOff);
  const std::uint16_t rate = Word(r, 69);
  const int ratePosition = TClock::SampleRatePosition(rate);
  if (ratePosition >= 0) c_.clock.sampleRate->SetCurrent(ratePosition);
  Clock.SetInternalLabel(rate);
  c_.clock.sync->SetCurrent(Word(r, 73) == 0 ? 1 : 0);
  Clock.ExtClockPresent = Word(r, 71) != 0;
  Clock.SetSyncLabels(Clock.ExtClockPresent);
  c_.clock.autoSync->SetPushed(r[75] - 1 != 0);
  c_.clock.midiRouting->SetActiveItem(r[76] - 1);
  Clock.DigitalLabelColour =
      Port.DigitalInAvail() ? Clock.Colours.normal : Clock.Colours.unavailable;
  const bool routing = Port.MidiRoutingAvail();
  for (vcl::TControl* c : {static_cast<vcl::TControl*>(c_.clock.midiRoutingLabel),
                           static_cast<vcl::TControl*>(c_.clock.midiRouting)}) {
    c->SetVisible(routing);
    c->SetEnabled(routing);
  }
  const int position = 4 - r[78];
  c_.clock.in2Source->SetCurrent(position);
  Clock.In2SourcePosition = position;
  Clock.SetInputLabel(position);
  Strips.SetOutLR(kOut1, LeftLevel{r[79]}, RightLevel{r[80]});
  c_.out1.mute->SetPushed(r[85] != 0);
  Strips.SetOutLR(kOut2, LeftLevel{r[83]}, RightLevel{r[84]});
  c_.out2.mute->SetPushed(r[86] != 0);
  Clock.SetExtClockLabel();
  source(kWave, 88, 89, 90, 92, 93);
  c_.sources[kWave].mute->SetPushed(r[91] != 0);
  Strips.SetSourcePitch(kWave, DWord(r, 94));
  source(kMod, 98, 99, 100, 102, 103);
  c_.sources[kMod].mute->SetPushed(r[101] != 0);
  Strips.SetSourcePitch(kMod, DWord(r, 104));
}

void TConsole::SetAllCodecControls() {
  CodecPanel.SetAllCodecControls();
}

}  // namespace console
