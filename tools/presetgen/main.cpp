// presetgen: writes the shipped mixer presets into a folder. Each is made on
// a fresh card of the full model from its defaults and a few moves, then
// stored as "Save Mixer" stores a card, with every strip the card has shown.
//   presetgen OUTDIR
#include <cstdio>
#include <string>

#include "card/EmbeddedCard.h"
#include "device/CardPort.h"
#include "device/VRXCodecMixer.h"
#include "device/vrx64.h"
#include "platform/driver/Driver.h"
#include "platform/mixer/Mixer.h"
#include "settings/MixerSettings.h"

namespace {

using namespace device;

constexpr std::uint8_t kNominalVolume = 100;
constexpr DeviceParam kStripMixes[] = {dpMidiMix, dpIn2Mix, dpWaveMix, dpModMix};
constexpr DeviceParam kStripMutes[] = {dpIn2Mute, dpWaveMute, dpModMute, dpOut1Mute, dpOut2Mute};

void AddConfig(TCardPort& port, std::uint32_t bits) {
  port.SetParam(dpConfig, port.GetParam(dpConfig) | bits);
}

// The card as it comes up, with the equalizer on and every band at its flat
// rest gain: a neutral start to shape from.
void Flat(TCardPort& port) {
  AddConfig(port, kConfigEqOn);
}

// Every strip at the same level, in the middle of both pan axes, unmuted,
// the equalizer out of the way.
void StripsCentred(TCardPort& port) {
  port.SetParam(dpConfig, port.GetParam(dpConfig) & ~kConfigEqOn);
  for (DeviceParam mix : kStripMixes) {
    port.SetParam(mix, PackMix(kNominalVolume, kPanCentre, kPanCentre));
  }
  for (DeviceParam mute : kStripMutes) port.SetParam(mute, 0);
  for (int vc = 0; vc < port.VcCount(); ++vc) {
    port.SetVcParam(vc, vcMix, PackMix(kNominalVolume, kPanCentre, kPanCentre));
    port.SetVcParam(vc, vcMute, 0);
  }
}

// A hall on the music strips: reverb on, sent from MIDI, Wave and MOD.
void Reverb(TCardPort& port) {
  StripsCentred(port);
  AddConfig(port, kConfigReverb);
  port.SetParam(dpReverbProgram, 2);
  port.SetParam(dpReverbLevel, 54);
  port.SetParam(dpReverbTime, 44);
  for (DeviceParam send : {dpMidiReverbSend, dpWaveReverbSend, dpModReverbSend}) {
    port.SetParam(send, 48);
  }
}

// A singer on IN2 over the music: echo on the microphone, a little reverb
// on everything, the voice a little louder than the rest.
void Karaoke(TCardPort& port) {
  Reverb(port);
  AddConfig(port, kConfigEcho);
  port.SetParam(dpIn2Mix, PackMix(118, kPanCentre, kPanCentre));
  port.SetParam(dpIn2EchoSend, 80);
  port.SetParam(dpEchoDelay, 28);
  port.SetParam(dpEchoFeedback, 12);
  port.SetParam(dpIn2ReverbSend, 30);
}

struct Preset {
  const char* file;
  void (*make)(TCardPort&);
};

constexpr Preset kPresets[] = {
    {"Flat.fdn", Flat},
    {"Strips centred.fdn", StripsCentred},
    {"Reverb.fdn", Reverb},
    {"Karaoke (echo on IN2).fdn", Karaoke},
};

bool Write(const Preset& preset, const std::string& folder) {
  card::ReinstallEmbeddedCard({});
  drv::SetDriverOverride(card::EmbeddedSession());
  mix::SetMixerOverride(card::EmbeddedSession());
  TVrx64 link;
  TVRXCodecMixer codec;
  if (!link.Open()) return false;
  if (codec.OpenMixer(1)) codec.MapControls();
  TCardPort port(link, &codec);
  preset.make(port);
  const auto record = settings::TakeMixerSettings(port, settings::StripsOfCard(port), 0);
  std::string reason;
  const std::string error = settings::SaveMixerSetting(folder + "/" + preset.file, record, &reason);
  if (error.empty()) return true;
  std::fprintf(stderr, "presetgen: %s/%s: %s (%s)\n", folder.c_str(), preset.file, error.c_str(),
               reason.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: presetgen OUTDIR\n", stderr);
    return 2;
  }
  bool ok = true;
  for (const Preset& preset : kPresets) ok = Write(preset, argv[1]) && ok;
  drv::SetDriverOverride(nullptr);
  mix::SetMixerOverride(nullptr);
  return ok ? 0 : 1;
}
