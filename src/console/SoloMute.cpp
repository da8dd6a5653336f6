/*
 * Turns mute and solo clicks into card mute writes. A solo has no card setting of its own: it
 * saves the mutes as they were (the mute table) when the first solo starts, mutes every other
 * source and voice channel, and writes the saved table back when the solo ends. SoloOwner and
 * table_ are shared by all these paths. A mute click on a source ends any solo, while a
 * voice-channel mute click during a Wave solo is kept in the table instead.
 */
#include "console/SoloMute.h"

#include <algorithm>

#include "console/Strips.h"

namespace console {

using namespace device;

namespace {

// Indexed by the output number (0 or 1) that btMuteOutClick receives.
constexpr std::array<DeviceParam, 2> kOutputMutes = {dpOut1Mute, dpOut2Mute};

// IN2 and MOD have their own mute parameter; any other source value writes the Wave mute.
DeviceParam SourceMuteParam(int source) {
  switch (source) {
    case kIN2:
      return dpIn2Mute;
    case kMod:
      return dpModMute;
    default:
      return dpWaveMute;
  }
}

// The source mutes a solo writes: IN2, Wave, MOD, each muted unless it is the
// soloed strip (a voice-channel solo keeps Wave open).
struct TSoloSourceMutes {
  bool in2;
  bool wave;
  bool mod;
};
// Example: owner 6 (VC2) gives in2 true, wave false, mod true, so Wave stays audible; owner 2
// (MIDI) gives all three true.
constexpr TSoloSourceMutes SourceMutesFor(std::uint8_t owner) {
  return {owner != kSoloIN2, owner != kSoloWave && owner < kSoloFirstVc, owner != kSoloMod};
}

}  // namespace

void TSoloMute::btMuteOutClick(int output, bool Value) {
  port_.SetParamIgnoringEcho(kOutputMutes[output], Value ? 1 : 0);
}

void TSoloMute::btMuteSourceClick(int source, bool Value) {
  port_.SetParamIgnoringEcho(SourceMuteParam(source), Value ? 1 : 0);
  // Any source mute click ends the solo and writes the saved table back over the card.
  if (SoloOwner != kNoSolo) EndSolo();
}

void TSoloMute::btMuteVCClick(int channel, bool Value) {
  port_.SetVcParamIgnoringEcho(channel, vcMute, Value ? 1 : 0);
  if (SoloOwner != kNoSolo && SoloOwner != kSoloWave) EndSolo();
  // A Wave solo leaves the voice channels alone: keep the click for its end.
  if (SoloOwner == kSoloWave && channel >= 0 && channel < kSoloVcLimit) table_.vc[channel] = Value;
}

void TSoloMute::btSoloSourceClick(int source, bool Value) {
  if (Value) {
    // Owners run in the same order as the sources, so source 3 gives owner 4, a Wave solo.
    SoloOn(static_cast<std::uint8_t>(kSoloIN2 + source));
  } else {
    // Releasing the held solo button writes the saved mutes back before the owner is cleared.
    SetMuteTable();
    SoloOwner = kNoSolo;
  }
}

void TSoloMute::btSoloVCClick(int channel, bool Value) {
  if (Value) {
    SoloOn(static_cast<std::uint8_t>(kSoloFirstVc + channel));
  } else {
    SetMuteTable();
    SoloOwner = kNoSolo;
  }
}

void TSoloMute::SoloOn(std::uint8_t owner) {
  // The table is taken only when no solo holds yet, so going straight from one solo to another
  // keeps the mutes from before the first one.
  if (SoloOwner == kNoSolo) GetMuteTable();
  // A Wave solo leaves the voice channels alone, so leaving a VC solo for it first writes their
  // saved mutes back.
  if (owner == kSoloWave && SoloOwner >= kSoloFirstVc) {
    for (int channel = 0; channel < SoloChannels(); ++channel) {
      port_.SetVcParam(channel, vcMute, table_.vc[channel]);
    }
  }
  // Releases the previous owner's button before the new owner is stored.
  ClearSolo();
  SoloOwner = owner;
  // A source solo passes -1, which matches no channel and mutes them all.
  if (owner != kSoloWave) WriteVcMutes(owner >= kSoloFirstVc ? owner - kSoloFirstVc : -1);
  const TSoloSourceMutes m = SourceMutesFor(owner);
  if (owner >= kSoloFirstVc) {
    port_.SetParam(dpWaveMute, m.wave);
    port_.SetParam(dpIn2Mute, m.in2);
  } else {
    port_.SetParam(dpIn2Mute, m.in2);
    port_.SetParam(dpWaveMute, m.wave);
  }
  port_.SetParam(dpModMute, m.mod);
}

void TSoloMute::WriteVcMutes(int soloChannel) {
  for (int channel = 0; channel < SoloChannels(); ++channel) {
    port_.SetVcParam(channel, vcMute, channel == soloChannel ? 0 : 1);
  }
}

int TSoloMute::SoloChannels() const {
  // Example: a card reporting 12 channels gives 8; a negative count gives 0.
  return std::clamp(port_.VcCount(), 0, kSoloVcLimit);
}

void TSoloMute::EndSolo() {
  ClearSolo();
  SoloOwner = kNoSolo;
  SetMuteTable();
}

void TSoloMute::RestoreSolo(std::uint8_t owner, const TMuteTable& table) {
  ClearSolo();
  SoloOwner = owner;
  table_ = table;
  // Only the button and the stored state change here; no card write is made.
  if (TGraphicVRXButton_RQ* b = SoloButton(owner)) b->SetPushed(true);
}

void TSoloMute::ClearSolo() {
  if (TGraphicVRXButton_RQ* b = SoloButton(SoloOwner)) b->SetPushed(false);
}

TGraphicVRXButton_RQ* TSoloMute::SoloButton(std::uint8_t owner) const {
  if (owner == kNoSolo) return nullptr;
  // Source owners 1 to 4 map to sources 0 to 3.
  if (owner < kSoloFirstVc) return c_.sources[owner - kSoloIN2].solo;
  const int channel = owner - kSoloFirstVc;
  // A voice-channel owner past the shown strips has no button, so nullptr comes back.
  return channel < kVcStripCount ? c_.vcs[channel].solo : nullptr;
}

void TSoloMute::GetMuteTable() {
  table_.in2 = c_.sources[kIN2].mute->Pushed();
  table_.mod = c_.sources[kMod].mute->Pushed();
  table_.wave = c_.sources[kWave].mute->Pushed();
  for (int channel = 0; channel < kVcStripCount; ++channel) {
    table_.vc[channel] = c_.vcs[channel].mute->Pushed();
  }
  // A channel beyond the strips has no button: its mute is the card's.
  for (int channel = kVcStripCount; channel < SoloChannels(); ++channel) {
    table_.vc[channel] = DecodeVcState(port_.GetVcState(channel)).mute != 0;
  }
}

void TSoloMute::SetMuteTable() {
  port_.SetParam(dpIn2Mute, table_.in2);
  port_.SetParam(dpModMute, table_.mod);
  port_.SetParam(dpWaveMute, table_.wave);
  for (int channel = 0; channel < SoloChannels(); ++channel) {
    port_.SetVcParam(channel, vcMute, table_.vc[channel]);
  }
}

// Ends any solo without writing the table back, then sets every mute, including every voice
// channel the card reports, with no cap at eight.
void TSoloMute::MuteAll(bool mute) {
  ClearSolo();
  SoloOwner = kNoSolo;
  for (DeviceParam p : {dpIn2Mute, dpModMute, dpWaveMute}) port_.SetParam(p, mute);
  for (int channel = 0; channel < port_.VcCount(); ++channel) {
    port_.SetVcParam(channel, vcMute, mute);
  }
}

}  // namespace console
