// Mute buttons, the console's own solo (made of mutes on the card), and mute
// all / unmute all.
#pragma once

#include <array>
#include <cstdint>

#include "console/ControlGroups.h"
#include "device/CardPort.h"

namespace console {

// Who holds the solo: 0 nobody, 1 IN2, 2 MIDI, 3 MOD, 4 Wave, 5.. VC1..VC7.
enum SoloOwnerValue : std::uint8_t {
  kNoSolo = 0,
  kSoloIN2 = 1,
  kSoloMidi = 2,
  kSoloMod = 3,
  kSoloWave = 4,
  kSoloFirstVc = 5,
};

// A solo mutes at most this many voice channels (all a card can have).
constexpr int kSoloVcLimit = 8;

class TSoloMute {
 public:
  TSoloMute(device::TCardPort& port, TConsoleControls& controls) : port_(port), c_(controls) {}

  void btMuteOutClick(int output, bool Value);
  // IN2, MOD and Wave (MIDI has no mute).
  void btMuteSourceClick(int source, bool Value);
  void btMuteVCClick(int channel, bool Value);
  void btSoloSourceClick(int source, bool Value);
  void btSoloVCClick(int channel, bool Value);
  void miMuteAllClick() { MuteAll(true); }
  void miUnmuteAllClick() { MuteAll(false); }

  void ClearSolo();
  void GetMuteTable();
  void SetMuteTable();

  std::uint8_t SoloOwner = kNoSolo;

  // The mutes as they were when the current solo began.
  struct TMuteTable {
    bool in2 = false;
    bool mod = false;
    bool wave = false;
    std::array<bool, kSoloVcLimit> vc{};
    friend bool operator==(const TMuteTable&, const TMuteTable&) = default;
  };
  const TMuteTable& MuteTable() const { return table_; }
  // Takes the solo back to a state it had (the card's mutes are written apart).
  void RestoreSolo(std::uint8_t owner, const TMuteTable& table);

 private:
  void SoloOn(std::uint8_t owner);
  void EndSolo();
  void MuteAll(bool mute);
  // The voice channels a solo writes: those the card has, at most eight.
  int SoloChannels() const;
  void WriteVcMutes(int soloChannel);
  TGraphicVRXButton_RQ* SoloButton(std::uint8_t owner) const;
  device::TCardPort& port_;
  TConsoleControls& c_;
  TMuteTable table_;
};

}  // namespace console
