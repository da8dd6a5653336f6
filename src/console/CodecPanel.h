// The codec strip: knob and pan positions to the codec mixer's channel
// values and back, and the panel following the mixer's change reports.
#pragma once

#include <cstdint>

#include "console/ControlGroups.h"
#include "device/CardPort.h"

namespace console {

class TCodecPanel {
 public:
  TCodecPanel(device::TCardPort& port, TConsoleControls& controls)
      : port_(port), c_(controls.codec) {}

  // ---- Panel to mixer ----
  // The stereo pair from the knob and the pan; the panel already shows it,
  // so its echo is dropped.
  void SetCodecPanVolume(int Item, const TGraphicKnob_RQ& Knob, const TGraphicSwitch_RQ& Pan);
  void SetCodecVolume(int Item, const TGraphicKnob_RQ& Knob);

  // ---- Mixer to panel ----
  void SetCodecVolPanCtrl(int Item, TGraphicKnob_RQ& Knob, TGraphicSwitch_RQ& Pan);
  void SetCodecVolCtrl(int Item, TGraphicKnob_RQ& Knob);
  void SetCodecMutCtrl(int Item, TGraphicVRXButton_RQ& Button);
  void SetCodecCBRec();
  // A record gain item (15..18), shown only while its input is selected.
  void SetCodecRecordCtrl(int Item);
  void SetAllCodecControls();

  // ---- Handlers ----
  // The knob or the pan of stereo source `source` (0..4, volume item 2 * source).
  void StereoSourceChange(int source);
  void knCodecBeeperChange() { SetCodecVolume(kCodecBeeperItem, *c_.beeper); }
  void knCodecMonitorChange() { SetCodecVolume(kCodecMonitorItem, *c_.monitor); }
  // The record gain knob or its pan.
  void RecordGainChange();
  // Tag: the mute switch's item.
  void btMuteCodecClick(int Tag, bool Value);
  void btCodecMicBoostClick(bool Value);
  void cbCodecInputItemChange(int Item);

  // The codec mixer reports that one of its controls changed.
  void MixerControlChange(std::uint32_t mixerHandle, std::uint32_t controlId);

 private:
  // The selected record input, or -1 when the selector shows none.
  int SelectedInput() const;
  void ShowItem(int item);
  device::TCardPort& port_;
  TCodecPanelGroup& c_;
};

}  // namespace console
