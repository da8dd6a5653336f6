// The card's configuration word: effect and equalizer buttons, send labels,
// and which strips show their quad pad or their send knobs.
#pragma once

#include <array>
#include <cstdint>

#include "console/ControlGroups.h"
#include "device/CardPort.h"

namespace console {

class TConfiguration {
 public:
  TConfiguration(device::TCardPort& port, TConsoleControls& controls) : port_(port), c_(controls) {}

  // Brings the buttons and the strips' visibility in line with the word.
  void ChangeConfig(std::uint16_t flags);
  // The next ChangeConfig treats every bit as changed.
  void ForgetConfig(std::uint16_t flags) { PreviousConfig = static_cast<std::uint16_t>(~flags); }
  std::uint16_t PreviousConfig = 0;

  void SetQPIn2Vis(bool quad) { SetSourceQuadVis(kIN2, quad); }
  void SetQPMidiVis(bool quad) { SetSourceQuadVis(kMidi, quad); }
  void SetQPModVis(bool quad) { SetSourceQuadVis(kMod, quad); }
  void SetQPWaveVis(bool quad) { SetSourceQuadVis(kWave, quad); }
  void SetQPVCVis(bool quad);

  void ReverbLabelsActive(bool active);
  void ChorusLabelsActive(bool active);
  void EchoLabelsActive(bool active);

  // A point dragged (spot 1..4) or the whole curve reset (5): writes the
  // moved bands, gain before frequency.
  void EqualizerChange(int Spot, const std::array<std::uint8_t, 4>& freq,
                       const std::array<std::uint8_t, 4>& gain);
  void btEQ4BandClick();
  void btEQ2BandClick();
  void btEQOffClick();
  // Re-reads the curve when it is in use (another program may have changed it).
  void AppActivate();

  // The equalizer curve from the card, in 4-band or 2-band form.
  void SetEQ4Band();
  void SetEQ2Band();

 private:
  void SetSourceQuadVis(int source, bool quad);
  void ApplyStripVisibility();
  void WriteEqMode(std::uint32_t modeBits);
  device::TCardPort& port_;
  TConsoleControls& c_;
};

// Shows either the quad pad or the send knobs, and only on a shown strip.
void SetSendSectionVis(const TSendSection& s, bool quad);

}  // namespace console
