/*
 * Connects the level, pan, quad-pan, pitch, FX and routing controls of the output, record and
 * source strips to card parameters. Each change handler packs the control's value into the
 * parameter's format and writes it, mostly with the echo ignored, and updates the strip's meter
 * and the controls linked to it. The Set* methods go the other way: they unpack card values into
 * control positions without writing. The pop-up menu items write with plain SetParam, so the
 * card's echoes move the controls.
 */
#include "console/Strips.h"

#include <array>

#include "cardmodel/MixFields.h"

namespace console {

using namespace device;

namespace {

struct TOutputParams {
  DeviceParam level;
  // Passed to the level-pair and balance helpers, and taken off the slider value for the meter's
  // volume.
  int offset;
};
constexpr std::array<TOutputParams, 2> kOutputs = {{
    {dpOut1Level, kOut1Offset},
    {dpOut2Level, kOut2Offset},
}};

struct TSourceParams {
  DeviceParam mix;
  DeviceParam pitch;  // only MOD and Wave have one
  // The volume slider's write sets the echo flag (all but IN2).
  bool volumeIgnoresEcho;
};
// Indexed in source order: IN2, MIDI, MOD, Wave. IN2 and MIDI repeat their mix parameter in the
// pitch field.
constexpr std::array<TSourceParams, kSourceCount> kSources = {{
    {dpIn2Mix, dpIn2Mix, false},
    {dpMidiMix, dpMidiMix, true},
    {dpModMix, dpModPitch, true},
    {dpWaveMix, dpWavePitch, true},
}};

// The IN2 and MIDI FX switches set or clear these two bits together.
constexpr std::uint32_t kReverbAndChorus = kConfigReverb | kConfigChorus;

TLevelStrip& Output(TConsoleControls& c, int output) {
  return output == kOut1 ? c.out1 : c.out2;
}

}  // namespace

std::uint32_t SourceMixParam(int source) {
  return kSources[source].mix;
}

// ---- Out1 and Out2 ----

void TStrips::sldVolOutChange(int output, int Value) {
  const TOutputParams& o = kOutputs[output];
  TLevelStrip& strip = Output(c_, output);
  // The card value joins the new volume with the pan control's current place.
  strip.meter->SetVolume(static_cast<float>(Value - o.offset));
  port_.SetParamIgnoringEcho(o.level, drv::LevelPairOf(Value, strip.pan->Current(), o.offset));
}

void TStrips::hswPanOutChange(int output, int Value) {
  const TOutputParams& o = kOutputs[output];
  TLevelStrip& strip = Output(c_, output);
  strip.meter->SetCurrent(static_cast<std::uint16_t>(Value));
  port_.SetParamIgnoringEcho(o.level, drv::LevelPairOf(strip.volume->Current(), Value, o.offset));
}

void TStrips::SetOut(int output, std::uint32_t value) {
  // The packed value is split into its left and right bytes.
  SetOutLR(output, LeftLevel{PairLeft(value)}, RightLevel{PairRight(value)});
}

void TStrips::SetOutLR(int output, LeftLevel left, RightLevel right) {
  const TOutputParams& o = kOutputs[output];
  ShowLevelPair(Output(c_, output), left, right, o.offset);
}

void TStrips::ShowLevelPair(TLevelStrip& strip, LeftLevel left, RightLevel right, int offset) {
  // Converts the two channel levels back into a slider value and, when either level is not 0, a
  // pan position.
  const drv::Balance shown = drv::BalanceOf(
      LevelPair(static_cast<std::uint8_t>(left), static_cast<std::uint8_t>(right)), offset);
  strip.volume->SetCurrent(static_cast<int>(shown.slider));
  // Both channels at level 0: the pan keeps its place.
  if (shown.position) strip.pan->SetCurrent(*shown.position);
  // The meter follows the pan control's position, which may be the one it had before.
  strip.meter->SetCurrent(static_cast<std::uint16_t>(strip.pan->Current()));
  strip.meter->SetVolume(static_cast<float>(strip.volume->Current() - offset));
}

// ---- Record ----

void TStrips::sldVolRecordChange(int Value) {
  c_.record.meter->SetVolume(static_cast<float>(Value));
  port_.SetParamIgnoringEcho(dpRecordLevel, drv::LevelPairOf(Value, c_.record.pan->Current(), 0));
}

void TStrips::hswPanRecordChange(int Value) {
  // The flag is set before the plain write in ChangePanRecord, so this write's echo is ignored.
  // miCenterPanClick calls ChangePanRecord without the flag, so its echo moves the record
  // controls.
  port_.IgnoreNextNotification = true;
  ChangePanRecord(Value);
}

void TStrips::ChangePanRecord(int pan) {
  // The meter takes the pan control's current place, not the argument.
  c_.record.meter->SetCurrent(static_cast<std::uint16_t>(c_.record.pan->Current()));
  port_.SetParam(dpRecordLevel, drv::LevelPairOf(c_.record.volume->Current(), pan, 0));
}

void TStrips::vswRecordSourceChange(int Value) {
  port_.SetParamIgnoringEcho(dpRecordSource, static_cast<std::uint32_t>(Value));
}

void TStrips::SetRecord(std::uint32_t value) {
  SetRecordLR(LeftLevel{PairLeft(value)}, RightLevel{PairRight(value)});
}

void TStrips::SetRecordLR(LeftLevel left, RightLevel right) {
  ShowLevelPair(c_.record, left, right, 0);
}

// ---- Source strips ----

void TStrips::sldVolSourceChange(int source, int Value) {
  const TSourceParams& s = kSources[source];
  TSourceStrip& strip = c_.sources[source];
  const std::uint32_t was = port_.GetParam(s.mix);
  // Only the volume part of the mix value changes; the pan parts are kept.
  const std::uint32_t now = WithMixVolume(was, static_cast<std::uint8_t>(Value));
  if (s.volumeIgnoresEcho) {
    port_.SetParamIgnoringEcho(s.mix, now);
    strip.meter->SetVolume(static_cast<float>(Value));
  } else {
    strip.meter->SetVolume(static_cast<float>(Value));
    port_.SetParam(s.mix, now);
  }
}

void TStrips::hswPanSourceChange(int source, int Value) {
  const TSourceParams& s = kSources[source];
  TSourceStrip& strip = c_.sources[source];
  const std::uint32_t was = port_.GetParam(s.mix);
  // The quad pad's left-right axis and the meter follow the pan slider.
  port_.SetParamIgnoringEcho(s.mix, WithMixPanLR(was, static_cast<std::uint8_t>(Value)));
  strip.sends.quad->SetCurrentLR(Value);
  strip.meter->SetCurrent(static_cast<std::uint16_t>(Value));
}

void TStrips::qpSourceChange(int source, int ValueLR, int ValueFB) {
  const TSourceParams& s = kSources[source];
  TSourceStrip& strip = c_.sources[source];
  const std::uint32_t was = port_.GetParam(s.mix);
  // The pan takes the low 16 bits, left-right in the high byte. Example: LR 0x40 and FB 0x20 give
  // 0x4020; the upper 16 bits of the old value are kept.
  const std::uint32_t pan = static_cast<std::uint32_t>(ValueLR * 256 + ValueFB) & 0xFFFF;
  port_.SetParamIgnoringEcho(s.mix, (was & 0xFFFF0000u) | pan);
  // The linked pan slider and meter are set directly, with no second card write.
  strip.pan->SetCurrent(ValueLR);
  strip.meter->SetCurrent(static_cast<std::uint16_t>(ValueLR));
}

void TStrips::hswPitchSourceChange(int source, int Value) {
  port_.SetParamIgnoringEcho(kSources[source].pitch, SwitchValueToPitch(Value));
}

void TStrips::hswFXSourceChange(int source, int Value) {
  const bool quad = Value == 1;
  // Wave's quad pad is not shown or hidden here.
  if (source != kWave) c_.sources[source].sends.quad->SetVisible(quad);
  std::uint32_t config = port_.GetParam(dpConfig);
  switch (source) {
    case kIN2:
    case kMidi:
      // These two switch the card's reverb and chorus as a whole.
      config = quad ? config & ~kReverbAndChorus : config | kReverbAndChorus;
      break;
    case kMod:
      config = quad ? config | kConfigModFx : config & ~kConfigModFx;
      break;
    default:
      config = quad ? config | kConfigWaveFx : config & ~kConfigWaveFx;
      break;
  }
  // The echo runs ChangeConfig, which sets every strip's visibility.
  port_.SetParam(dpConfig, config);
}

void TStrips::SetSource(int source, std::uint32_t value) {
  // Splits the packed mix value into volume, left-right pan and front-back pan, and shows each.
  SetSourceVolume(source, MixVolume(value));
  SetSourcePanLR(source, MixPanLR(value));
  SetSourcePanFB(source, MixPanFB(value));
}

void TStrips::SetSourceVolume(int source, int v) {
  TSourceStrip& strip = c_.sources[source];
  strip.volume->SetCurrent(v);
  strip.meter->SetVolume(static_cast<float>(v));
}

void TStrips::SetSourcePanLR(int source, int v) {
  TSourceStrip& strip = c_.sources[source];
  strip.pan->SetCurrent(v);
  strip.meter->SetCurrent(static_cast<std::uint16_t>(v));
  strip.sends.quad->SetCurrentLR(v);
}

void TStrips::SetSourcePanFB(int source, int v) {
  c_.sources[source].sends.quad->SetCurrentFB(v);
}

void TStrips::SetSourcePitch(int source, std::uint32_t pitch) {
  TGraphicSwitch_RQ* sw = c_.sources[source].pitch;
  const int v = PitchToSwitchValue(pitch);
  // The switch is set only when the value differs from the one it shows.
  if (v != sw->Current()) sw->SetCurrent(v);
}

void TStrips::cbMidiItemChange(int Item) {
  // The combo item index is one less than the value written: item 0 writes 1.
  port_.SetParamIgnoringEcho(dpMidiRouting, static_cast<std::uint32_t>(Item + 1));
}

// ---- Pop-up menus: no flag, the controls follow through the echoes ----

void TStrips::miCenterAllStripsClick() {
  for (const TSourceParams& s : kSources) {
    // The low 16 bits get 0x40 for each pan byte, in the layout qpSourceChange packs; the volume
    // bits are kept.
    port_.SetParam(s.mix, (port_.GetParam(s.mix) & 0xFFFF0000u) | 0x4040u);
  }
  for (int channel = 0; channel < port_.VcCount(); ++channel) {
    const VcState b = DecodeVcState(port_.GetVcState(channel));
    // Each voice channel keeps its volume and has both pans set to the centre.
    port_.SetVcParam(channel, vcMix, PackMix(b.volume, kPanCentre, kPanCentre));
  }
}

void TStrips::miCenterPanClick() {
  for (const TSourceParams& s : kSources) {
    port_.SetParam(s.mix, WithMixPanLR(port_.GetParam(s.mix), kPanCentre));
  }
  for (int channel = 0; channel < port_.VcCount(); ++channel) {
    const VcState b = DecodeVcState(port_.GetVcState(channel));
    port_.SetVcParam(channel, vcMix, PackMix(b.volume, kPanCentre, b.panFB));
  }
  // The record pan is set only by this item, not by miCenterAllStripsClick.
  ChangePanRecord(drv::kBalanceCentre);
}

}  // namespace console
