/*
 * Converts between the codec mixer's per-item channel values, full scale 65535, and the panel's
 * knob and pan positions, in both directions. Going to the mixer, a knob position is scaled to
 * full scale and split into left and right by a pan switch of positions 0..24, centre 12. Coming
 * back, the louder channel sets the knob and the ratio of the two sets the pan. The mixer's change
 * reports reach the panel through MixerControlChange, which filters them by mixer handle and the
 * port's ignore flag and then dispatches by item number.
 */
#include "console/CodecPanel.h"

#include "device/DeviceParams.h"

namespace console {

using device::MixerValues;
using device::RoundEven;

namespace {

constexpr long double kFullScale = 65535.0L;
// Pan positions run 0 (hard left) to 24 (hard right); 12 is centre, where both channels are full.
constexpr int kPanCentre = 12;
constexpr int kPanRight = 24;

// value * max is formed in 64 bits so it cannot overflow, then divided by full scale. Example:
// 32768 with max 100 gives 3276800 / 65535 ≈ 50.0008, which rounds to 50.
int KnobPosition(std::uint32_t value, int max) {
  const std::uint64_t product = std::uint64_t{value} * static_cast<std::uint64_t>(max);
  return static_cast<int>(RoundEven(static_cast<long double>(product) / kFullScale));
}

// 65535 / max * current * factor, then rounded. Example: max 100, current 50 and factor 1 give
// about 32767.5 before RoundEven.
std::uint32_t ChannelValue(const TGraphicKnob_RQ& knob, float factor) {
  return static_cast<std::uint32_t>(
      RoundEven(kFullScale / knob.Max() * knob.Current() * static_cast<long double>(factor)));
}

}  // namespace

// ---- Panel to mixer ----

void TCodecPanel::SetCodecPanVolume(int Item, const TGraphicKnob_RQ& Knob,
                                    const TGraphicSwitch_RQ& Pan) {
  // At or left of centre, left stays full and right scales by p / 12; right of centre, right stays
  // full and left scales by (24 - p) / 12. Example: p = 18 gives left 0.5, right 1.0; p = 0 gives
  // right 0.
  const int p = Pan.Current();
  const float left = p <= kPanCentre ? 1.0f : static_cast<float>(kPanRight - p) / kPanCentre;
  const float right = p <= kPanCentre ? static_cast<float>(p) / kPanCentre : 1.0f;
  port_.SetCodecItemIgnoringEcho(Item, {ChannelValue(Knob, left), ChannelValue(Knob, right), 0, 0});
}

void TCodecPanel::SetCodecVolume(int Item, const TGraphicKnob_RQ& Knob) {
  // One channel only; sent without dropping the echo, so the mixer's report redraws the knob.
  port_.SetCodecItem(Item, {ChannelValue(Knob, 1.0f), 0, 0, 0});
}

// ---- Mixer to panel ----

void TCodecPanel::SetCodecVolPanCtrl(int Item, TGraphicKnob_RQ& Knob, TGraphicSwitch_RQ& Pan) {
  // The inverse of SetCodecPanVolume. If right is quieter, the knob follows left and the pan is
  // right / left * 12, so 12 or less. Otherwise the knob follows right and the pan is 24 - left /
  // right * 12. Example: left 65535, right 32767 gives pan ≈ 6; equal channels give 12.
  const MixerValues v = port_.GetCodecItem(Item);
  const std::uint32_t c1 = v[0];
  const std::uint32_t c2 = v[1];
  if (c2 < c1) {
    Knob.SetCurrent(KnobPosition(c1, Knob.Max()));
    Pan.SetCurrent(static_cast<int>(RoundEven(static_cast<long double>(c2) / c1 * kPanCentre)));
    return;
  }
  Knob.SetCurrent(KnobPosition(c2, Knob.Max()));
  // Silence keeps the pan where it is.
  if (c2 != 0) {
    Pan.SetCurrent(kPanRight -
                   static_cast<int>(RoundEven(static_cast<long double>(c1) / c2 * kPanCentre)));
  }
}

void TCodecPanel::SetCodecVolCtrl(int Item, TGraphicKnob_RQ& Knob) {
  Knob.SetCurrent(KnobPosition(port_.GetCodecItem(Item)[0], Knob.Max()));
}

void TCodecPanel::SetCodecMutCtrl(int Item, TGraphicVRXButton_RQ& Button) {
  // Pushed when the low byte of the first channel is nonzero.
  Button.SetPushed((port_.GetCodecItem(Item)[0] & 0xFF) != 0);
}

// The first input whose channel is nonzero is the selected one. The shared record gain knob and
// pan then load that input's gain item.
void TCodecPanel::SetCodecCBRec() {
  const MixerValues v = port_.GetCodecItem(kCodecInputItem);
  int input = kCodecRecordInputs - 1;  // none selected reads as the last input
  for (int i = 0; i < kCodecRecordInputs; ++i) {
    if (v[i] != 0) {
      input = i;
      break;
    }
  }
  c_.input->SetActiveItem(input);
  SetCodecVolPanCtrl(kCodecRecordGainItem + input, *c_.recordGain.knob, *c_.recordGain.pan);
}

void TCodecPanel::SetCodecRecordCtrl(int Item) {
  // One knob and pan show every record gain, so only the selected input's item may move them.
  if (Item - kCodecRecordGainItem == c_.input->ActiveItem()) {
    SetCodecVolPanCtrl(Item, *c_.recordGain.knob, *c_.recordGain.pan);
  }
}

void TCodecPanel::SetAllCodecControls() {
  // Volume items are even (2 * source) and mute items odd (2 * mute + 1); mutes 0..6 give items 1,
  // 3, 5, 9, 7, 11, 13.
  for (const int source : {0, 1, 2, 4, 3}) {  // Master, Wave, Synth, CD, IN1
    SetCodecVolPanCtrl(2 * source, *c_.stereo[source].knob, *c_.stereo[source].pan);
  }
  SetCodecVolCtrl(kCodecBeeperItem, *c_.beeper);
  SetCodecVolCtrl(kCodecMonitorItem, *c_.monitor);
  for (const int mute : {0, 1, 2, 4, 3, 5, 6}) SetCodecMutCtrl(2 * mute + 1, *c_.mutes[mute]);
  SetCodecMutCtrl(kCodecMicBoostItem, *c_.micBoost);
  // The record selector is read last; it also sets the record gain controls for the chosen input.
  SetCodecCBRec();
}

// ---- Handlers ----

void TCodecPanel::StereoSourceChange(int source) {
  const TCodecVolume& s = c_.stereo[source];
  SetCodecPanVolume(2 * source, *s.knob, *s.pan);
}

// Any other ActiveItem value, negative included, gives -1.
int TCodecPanel::SelectedInput() const {
  const int input = c_.input->ActiveItem();
  return input >= 0 && input < kCodecRecordInputs ? input : -1;
}

void TCodecPanel::RecordGainChange() {
  // With no input shown there is no gain item: 15 - 1 would be the selector.
  const int input = SelectedInput();
  if (input < 0) return;
  SetCodecPanVolume(kCodecRecordGainItem + input, *c_.recordGain.knob, *c_.recordGain.pan);
}

void TCodecPanel::btMuteCodecClick(int Tag, bool Value) {
  // Tag is the mute's mixer item; the first channel carries 1 or 0.
  port_.SetCodecItem(Tag, {Value ? 1u : 0u, 0, 0, 0});
}

void TCodecPanel::btCodecMicBoostClick(bool Value) {
  port_.SetCodecItem(kCodecMicBoostItem, {Value ? 1u : 0u, 0, 0, 0});
}

// Out-of-range items are ignored. Only the chosen input's channel is set to 1, every other channel
// to 0; the gain controls then switch to that input at once.
void TCodecPanel::cbCodecInputItemChange(int Item) {
  if (Item < 0 || Item >= kCodecRecordInputs) return;
  MixerValues inputs{};
  inputs[static_cast<std::size_t>(Item)] = 1;
  port_.SetCodecItem(kCodecInputItem, inputs);
  SetCodecVolPanCtrl(kCodecRecordGainItem + Item, *c_.recordGain.knob, *c_.recordGain.pan);
}

// ---- Change reports ----

void TCodecPanel::MixerControlChange(std::uint32_t mixerHandle, std::uint32_t controlId) {
  device::TVRXCodecMixer* codec = port_.Codec();
  // Another mixer's report is not ours to count against the flag.
  if (codec == nullptr || mixerHandle != codec->MixerHandle()) return;
  // A set ignore flag, left by an echo-dropping write such as SetCodecPanVolume, is consumed here,
  // and that report draws nothing.
  if (!port_.TakeIgnoreFlag()) ShowItem(codec->ItemOfControl(controlId));
}

// The named items and the record gain range are matched before the parity tests. Only after them
// is an even item below 2 * kCodecStereoSources a stereo volume and an odd one below 2 *
// kCodecMutes a mute; item / 2 picks the strip, so item 7 is mutes[3].
void TCodecPanel::ShowItem(int item) {
  if (item == kCodecBeeperItem) {
    SetCodecVolCtrl(item, *c_.beeper);
  } else if (item == kCodecMonitorItem) {
    SetCodecVolCtrl(item, *c_.monitor);
  } else if (item == kCodecInputItem) {
    SetCodecCBRec();
  } else if (item == kCodecMicBoostItem) {
    SetCodecMutCtrl(item, *c_.micBoost);
  } else if (item >= kCodecRecordGainItem && item < kCodecRecordGainItem + kCodecRecordInputs) {
    SetCodecRecordCtrl(item);
  } else if (item >= 0 && item < 2 * kCodecStereoSources && item % 2 == 0) {
    const TCodecVolume& s = c_.stereo[static_cast<std::size_t>(item / 2)];
    SetCodecVolPanCtrl(item, *s.knob, *s.pan);
  } else if (item > 0 && item < 2 * kCodecMutes && item % 2 == 1) {
    SetCodecMutCtrl(item, *c_.mutes[static_cast<std::size_t>(item / 2)]);
  }
  // 255: a control the panel does not show.
}

}  // namespace console
