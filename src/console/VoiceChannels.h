// The seven voice-channel strips: one handler per control kind for all of
// them (the channel is the control's Tag), and the setters that show the
// last state block read from the card.
#pragma once

#include "console/ControlGroups.h"
#include "device/CardPort.h"

namespace console {

class TVoiceChannels {
 public:
  TVoiceChannels(device::TCardPort& port, TConsoleControls& controls) : port_(port), c_(controls) {}

  void sldVolVCChange(int channel, int Value);
  void hswPanVCChange(int channel, int Value);
  void qpVCChange(int channel, int ValueLR, int ValueFB);
  void knReverbVCChange(int channel, int Value);
  void knChorusVCChange(int channel, int Value);
  void hswPitchVCChange(int channel, int Value);

  // Show LastVcState on the channel's strip; a channel without a strip
  // changes nothing.
  void SetVCVolume(int channel);
  void SetVCMute(int channel);
  void SetVCReverb(int channel);
  void SetVCChorus(int channel);
  void SetVCPitch(int channel);
  void SetPanMeterManual(int channel, int value);

  // Reads the channel's block into LastVcState and shows all of it.
  void ReadVoiceChannel(int channel);
  // A change of one item reported by the card.
  void ItemChanged(int channel, int item);

  device::VcStateBlock LastVcState{};

 private:
  TVcStrip* Strip(int channel);
  device::VcState Last() const { return device::DecodeVcState(LastVcState); }
  device::TCardPort& port_;
  TConsoleControls& c_;
};

}  // namespace console
