// The output, record and source strips: their handlers write the card, their
// setters show a value read from it without firing any event.
#pragma once

#include <cstdint>

#include "console/ControlGroups.h"
#include "device/CardPort.h"

namespace console {

enum OutputIndex : int { kOut1 = 0, kOut2 = 1 };

// One channel's level byte. Left and right are distinct types so a call
// cannot swap them: the card's record lists right before left.
enum class LeftLevel : std::uint8_t {};
enum class RightLevel : std::uint8_t {};

class TStrips {
 public:
  TStrips(device::TCardPort& port, TConsoleControls& controls) : port_(port), c_(controls) {}

  // ---- Out1 and Out2 ----
  void sldVolOutChange(int output, int Value);
  void hswPanOutChange(int output, int Value);
  void SetOut(int output, std::uint32_t value);
  void SetOutLR(int output, LeftLevel left, RightLevel right);

  // ---- Record ----
  void sldVolRecordChange(int Value);
  void hswPanRecordChange(int Value);
  void ChangePanRecord(int pan);
  void vswRecordSourceChange(int Value);
  void SetRecord(std::uint32_t value);
  void SetRecordLR(LeftLevel left, RightLevel right);

  // ---- IN2, MIDI, MOD, Wave ----
  void sldVolSourceChange(int source, int Value);
  void hswPanSourceChange(int source, int Value);
  void qpSourceChange(int source, int ValueLR, int ValueFB);
  void hswPitchSourceChange(int source, int Value);
  void hswFXSourceChange(int source, int Value);
  void SetSource(int source, std::uint32_t value);
  void SetSourceVolume(int source, int v);
  void SetSourcePanLR(int source, int v);
  void SetSourcePanFB(int source, int v);
  void SetSourcePitch(int source, std::uint32_t pitch);
  void cbMidiItemChange(int Item);

  // ---- Pop-up menus ----
  void miCenterAllStripsClick();
  void miCenterPanClick();

 private:
  void ShowLevelPair(TLevelStrip& strip, LeftLevel left, RightLevel right, int offset);
  device::TCardPort& port_;
  TConsoleControls& c_;
};

// The card parameter of each source strip's mix triple.
std::uint32_t SourceMixParam(int source);

}  // namespace console
