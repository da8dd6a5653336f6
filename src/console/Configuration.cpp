/*
 * Keeps the effect and equalizer buttons and the strips' send sections in step with the card's
 * configuration word, and writes equalizer points and mode back. ChangeConfig compares the word
 * with PreviousConfig, touches only the groups whose bits changed, and then reapplies strip
 * visibility every time. The mode buttons change only the two equalizer mode bits of dpConfig; the
 * other buttons wait for the card's report of the new word, which comes back through ChangeConfig.
 * Curve edits write gain and frequency parameter pairs.
 */
#include "console/Configuration.h"

namespace console {

using namespace device;

// A hidden strip hides both the quad pad and the send knobs and labels; a shown one shows exactly
// one of them.
void SetSendSectionVis(const TSendSection& s, bool quad) {
  const bool shown = s.stripButton->Pushed();
  s.quad->SetVisible(quad && shown);
  for (vcl::TControl* c :
       {static_cast<vcl::TControl*>(s.reverb), static_cast<vcl::TControl*>(s.chorus),
        static_cast<vcl::TControl*>(s.reverbLabel), static_cast<vcl::TControl*>(s.chorusLabel)}) {
    c->SetVisible(!quad && shown);
  }
}

void TConfiguration::SetSourceQuadVis(int source, bool quad) {
  SetSendSectionVis(c_.sources[source].sends, quad);
}

void TConfiguration::SetQPVCVis(bool quad) {
  for (const TVcStrip& vc : c_.vcs) SetSendSectionVis(vc.sends, quad);
}

// Applies to every source strip and every voice channel strip alike.
void TConfiguration::ReverbLabelsActive(bool active) {
  for (const TSourceStrip& s : c_.sources) s.sends.reverbLabel->SetActive(active);
  for (const TVcStrip& vc : c_.vcs) vc.sends.reverbLabel->SetActive(active);
}

void TConfiguration::ChorusLabelsActive(bool active) {
  for (const TSourceStrip& s : c_.sources) s.sends.chorusLabel->SetActive(active);
  for (const TVcStrip& vc : c_.vcs) vc.sends.chorusLabel->SetActive(active);
}

void TConfiguration::EchoLabelsActive(bool active) {
  c_.effects.echoIN2Label->SetActive(active);
}

void TConfiguration::ChangeConfig(std::uint16_t flags) {
  // XOR marks the bits that differ from the last word. Example: previous 0 and flags Eq4Band|EqOn
  // set both equalizer buttons and read the 4-band curve.
  const std::uint16_t changed = flags ^ PreviousConfig;
  const auto on = [flags](std::uint32_t bit) { return (flags & bit) != 0; };
  const TEqualizerGroup& eq = c_.equalizer;
  const TEffectsGroup& fx = c_.effects;
  // 4-band needs both bits, 2-band needs EqOn without Eq4Band, and Off follows a clear EqOn
  // whatever Eq4Band holds.
  if (changed & (kConfigEq4Band | kConfigEqOn)) {
    eq.fourBand->SetPushed(on(kConfigEq4Band) && on(kConfigEqOn));
    eq.twoBand->SetPushed(!on(kConfigEq4Band) && on(kConfigEqOn));
    eq.off->SetPushed(!on(kConfigEqOn));
    if (eq.fourBand->Pushed()) {
      SetEQ4Band();
    } else if (eq.twoBand->Pushed()) {
      SetEQ2Band();
    } else {
      eq.curve->SetActive(false);
    }
  }
  if (changed & kConfigReverb) {
    fx.reverbOn->SetPushed(on(kConfigReverb));
    ReverbLabelsActive(fx.reverbOn->Pushed());
  }
  if (changed & kConfigChorus) {
    fx.chorusOn->SetPushed(on(kConfigChorus));
    ChorusLabelsActive(fx.chorusOn->Pushed());
  }
  if (changed & kConfigEcho) {
    fx.echoOn->SetPushed(on(kConfigEcho));
    EchoLabelsActive(fx.echoOn->Pushed());
  }
  if (changed & kConfigVSpace) fx.vspaceOn->SetPushed(on(kConfigVSpace));
  // The Mod and Wave fx selectors show 1 when their bit is set and 0 otherwise.
  if (changed & kConfigModFx) c_.sources[kMod].fx->SetCurrent(on(kConfigModFx) ? 1 : 0);
  if (changed & kConfigWaveFx) c_.sources[kWave].fx->SetCurrent(on(kConfigWaveFx) ? 1 : 0);
  // Runs even when no bit changed; PreviousConfig is updated only after everything is drawn.
  ApplyStripVisibility();
  PreviousConfig = flags;
}

// With reverb or chorus on, IN2 and MIDI show send knobs with fx 0, Mod and Wave follow their own
// fx selector, and the voice channels follow Wave's. With both off, every strip shows its quad pad
// and IN2 and MIDI are set to fx 1.
void TConfiguration::ApplyStripVisibility() {
  const bool sends = c_.effects.reverbOn->Pushed() || c_.effects.chorusOn->Pushed();
  if (sends) {
    SetQPIn2Vis(false);
    c_.sources[kIN2].fx->SetCurrent(0);
    SetQPMidiVis(false);
    c_.sources[kMidi].fx->SetCurrent(0);
    SetQPModVis(c_.sources[kMod].fx->Current() != 0);
    SetQPWaveVis(c_.sources[kWave].fx->Current() != 0);
    SetQPVCVis(c_.sources[kWave].fx->Current() != 0);
  } else {
    SetQPIn2Vis(true);
    c_.sources[kIN2].fx->SetCurrent(1);
    SetQPMidiVis(true);
    c_.sources[kMidi].fx->SetCurrent(1);
    SetQPModVis(true);
    SetQPWaveVis(true);
    SetQPVCVis(true);
  }
}

namespace {

// The gain and frequency parameters of one curve point.
struct TEqBandParams {
  DeviceParam gain;
  DeviceParam freq;
};
// By point: low, low-mid, high-mid, high.
constexpr std::array<TEqBandParams, 4> kEq4Bands = {{{dpEq4GainLow, dpEq4FreqLow},
                                                     {dpEq4GainLowMid, dpEq4FreqLowMid},
                                                     {dpEq4GainHighMid, dpEq4FreqHighMid},
                                                     {dpEq4GainHigh, dpEq4FreqHigh}}};
// 2-band mode uses the third and fourth points only.
constexpr std::array<TEqBandParams, 4> kEq2Bands = {
    {{}, {}, {dpEq2GainLow, dpEq2FreqLow}, {dpEq2GainHigh, dpEq2FreqHigh}}};
// Spot value meaning the whole curve was reset rather than one point dragged.
constexpr int kResetSpot = 5;
constexpr std::uint32_t kEqModeBits = kConfigEq4Band | kConfigEqOn;

}  // namespace

// Spot n (1..4) matches point n - 1, and spot 5 writes every point in use. In 2-band mode only
// points 2 and 3 exist, so spot 3 writes dpEq2GainLow and dpEq2FreqLow, and spot 1 writes nothing.
// Gain passes through GainToParam; frequency is written unchanged.
void TConfiguration::EqualizerChange(int Spot, const std::array<std::uint8_t, 4>& freq,
                                     const std::array<std::uint8_t, 4>& gain) {
  const bool band2 = c_.equalizer.curve->Band2();
  const auto& bands = band2 ? kEq2Bands : kEq4Bands;
  const int first = band2 ? 2 : 0;
  for (int point = first; point < 4; ++point) {
    if (Spot != kResetSpot && Spot != point + 1) continue;
    port_.SetParam(bands[point].gain, GainToParam(gain[point]));
    port_.SetParam(bands[point].freq, freq[point]);
  }
}

void TConfiguration::WriteEqMode(std::uint32_t modeBits) {
  const std::uint32_t config = port_.GetParam(dpConfig);
  // The other buttons follow when the card's echo arrives.
  if ((config & kEqModeBits) != modeBits)
    port_.SetParam(dpConfig, (config & ~kEqModeBits) | modeBits);
}

void TConfiguration::btEQ4BandClick() {
  c_.equalizer.fourBand->SetPushed(true);
  WriteEqMode(kConfigEq4Band | kConfigEqOn);
}

void TConfiguration::btEQ2BandClick() {
  c_.equalizer.twoBand->SetPushed(true);
  WriteEqMode(kConfigEqOn);
}

void TConfiguration::btEQOffClick() {
  // Writes only when EqOn is set, clearing both mode bits and keeping the rest of the word.
  c_.equalizer.off->SetPushed(true);
  const std::uint32_t config = port_.GetParam(dpConfig);
  if (config & kConfigEqOn) port_.SetParam(dpConfig, config & ~kEqModeBits);
}

void TConfiguration::AppActivate() {
  // An inactive curve, with the equalizer off, is not read.
  if (!c_.equalizer.curve->Active()) return;
  if (c_.equalizer.curve->Band2()) {
    SetEQ2Band();
  } else {
    SetEQ4Band();
  }
}

void TConfiguration::SetEQ4Band() {
  const CardInfoRecord r = port_.GetCardInfo();
  TGraphicEQ_RQ* eq = c_.equalizer.curve;
  eq->SetBand2(false);
  // Fixed bytes of the info record, in SetBands' argument order.
  eq->SetBands(r[21], r[22], r[23], r[24], r[13], r[15], r[17], r[19]);
  eq->SetActive(true);
}

void TConfiguration::SetEQ2Band() {
  const CardInfoRecord r = port_.GetCardInfo();
  TGraphicEQ_RQ* eq = c_.equalizer.curve;
  eq->SetBand2(true);
  // Zeros fill the first two points, which 2-band mode does not use, matching kEq2Bands.
  eq->SetBands(0, 0, r[29], r[30], 0, 0, r[25], r[27]);
  eq->SetActive(true);
}

}  // namespace console
