// Sample rate, internal or external clock, automatic sync, and the IN2
// source with their labels.
#pragma once

#include <cstdint>
#include <string>

#include "console/ControlGroups.h"
#include "device/CardPort.h"

namespace console {

// "44.1", "48.0", "32.0": the rate in kHz with one decimal.
std::string GetSRString(std::uint32_t rate);

class TClock {
 public:
  TClock(device::TCardPort& port, TConsoleControls& controls) : port_(port), c_(controls) {}

  void vswSampleRateChange(int Value);
  void hswSyncChange(int Value);
  void btAutoSyncClick(bool Value);
  void vswIn2SourceChange(int Value);

  void SetInternalLabel(std::uint32_t rate);
  void SetSyncDisplay(std::uint32_t rate);
  void SetExtClockLabel();
  void SetSyncLabels(bool visible);
  void SetInputLabel(int position);
  // The selector's position for a sample rate; -1 for another rate.
  static int SampleRatePosition(std::uint32_t rate);

  TLabelColours Colours;
  gdi::TColor DigitalLabelColour = gdi::clBlack;
  int In2SourcePosition = 0;
  bool ExtClockPresent = false;

 private:
  void ShowSyncMaster(bool external, std::uint32_t rate);
  device::TCardPort& port_;
  TConsoleControls& c_;
};

}  // namespace console
