/*
 * Each handler turns a move on one voice-channel strip into a card write, and each setter copies
 * one field of LastVcState onto that strip's controls without writing the card. Volume and both
 * pan values share one packed mix parameter. The handlers for those read the channel's current
 * block from the port and repack the two values they leave alone. ReadVoiceChannel and ItemChanged
 * load LastVcState before calling the setters. A setter called alone shows whatever block was
 * loaded last, from any channel.
 */
#include "console/VoiceChannels.h"

namespace console {

using namespace device;

// Null for a channel outside 0 to kVcStripCount - 1, so every caller checks it. The handlers' card
// writes still go out for such a channel.
TVcStrip* TVoiceChannels::Strip(int channel) {
  return channel >= 0 && channel < kVcStripCount ? &c_.vcs[channel] : nullptr;
}

void TVoiceChannels::sldVolVCChange(int channel, int Value) {
  const VcState b = DecodeVcState(port_.GetVcState(channel));
  if (TVcStrip* s = Strip(channel)) s->meter->SetVolume(static_cast<float>(Value));
  port_.SetVcParamIgnoringEcho(channel, vcMix,
                               PackMix(static_cast<std::uint8_t>(Value), b.panLR, b.panFB));
}

void TVoiceChannels::hswPanVCChange(int channel, int Value) {
  // Volume and front/back pan come back from the card's block unchanged; only left/right is new.
  const VcState b = DecodeVcState(port_.GetVcState(channel));
  port_.SetVcParamIgnoringEcho(channel, vcMix,
                               PackMix(b.volume, static_cast<std::uint8_t>(Value), b.panFB));
  // The pan meter and the quad pad's left/right follow the switch, so both controls showing this
  // pan stay in step.
  SetPanMeterManual(channel, Value);
  if (TVcStrip* s = Strip(channel)) s->sends.quad->SetCurrentLR(Value);
}

void TVoiceChannels::qpVCChange(int channel, int ValueLR, int ValueFB) {
  const VcState b = DecodeVcState(port_.GetVcState(channel));
  port_.SetVcParamIgnoringEcho(
      channel, vcMix,
      PackMix(b.volume, static_cast<std::uint8_t>(ValueLR), static_cast<std::uint8_t>(ValueFB)));
  SetPanMeterManual(channel, ValueLR);
  // The quad pad moved, so the pan switch takes its left/right value.
  if (TVcStrip* s = Strip(channel)) s->pan->SetCurrent(ValueLR);
}

void TVoiceChannels::knReverbVCChange(int channel, int Value) {
  port_.SetVcParamIgnoringEcho(channel, vcReverbSend, static_cast<std::uint32_t>(Value));
}

void TVoiceChannels::knChorusVCChange(int channel, int Value) {
  port_.SetVcParamIgnoringEcho(channel, vcChorusSend, static_cast<std::uint32_t>(Value));
}

void TVoiceChannels::hswPitchVCChange(int channel, int Value) {
  port_.SetVcParamIgnoringEcho(channel, vcPitch, SwitchValueToPitch(Value));
}

void TVoiceChannels::SetVCVolume(int channel) {
  TVcStrip* s = Strip(channel);
  if (!s) return;
  // Decoded once, so all six controls show the same block.
  const VcState b = Last();
  s->volume->SetCurrent(b.volume);
  s->sends.quad->SetCurrentLR(b.panLR);
  s->sends.quad->SetCurrentFB(b.panFB);
  s->pan->SetCurrent(b.panLR);
  s->meter->SetCurrent(b.panLR);
  s->meter->SetVolume(static_cast<float>(b.volume));
}

void TVoiceChannels::SetVCMute(int channel) {
  if (TVcStrip* s = Strip(channel)) s->mute->SetPushed(Last().mute != 0);
}

void TVoiceChannels::SetVCReverb(int channel) {
  if (TVcStrip* s = Strip(channel)) s->sends.reverb->SetCurrent(Last().reverb);
}

void TVoiceChannels::SetVCChorus(int channel) {
  if (TVcStrip* s = Strip(channel)) s->sends.chorus->SetCurrent(Last().chorus);
}

void TVoiceChannels::SetVCPitch(int channel) {
  if (TVcStrip* s = Strip(channel)) s->pitch->SetCurrent(PitchToSwitchValue(Last().pitch));
}

void TVoiceChannels::SetPanMeterManual(int channel, int value) {
  if (TVcStrip* s = Strip(channel)) s->meter->SetCurrent(static_cast<std::uint16_t>(value));
}

void TVoiceChannels::ReadVoiceChannel(int channel) {
  LastVcState = port_.GetVcState(channel);
  SetVCVolume(channel);
  SetVCMute(channel);
  SetVCReverb(channel);
  SetVCChorus(channel);
  SetVCPitch(channel);
}

void TVoiceChannels::ItemChanged(int channel, int item) {
  // The whole block is reread even for one item, so later setters see current values. An item not
  // listed below still refreshes it but shows nothing.
  LastVcState = port_.GetVcState(channel);
  switch (item) {
    case vcMix:
      SetVCVolume(channel);
      break;
    case vcMute:
      SetVCMute(channel);
      break;
    case vcReverbSend:
      SetVCReverb(channel);
      break;
    case vcChorusSend:
      SetVCChorus(channel);
      break;
    case vcPitch:
      SetVCPitch(channel);
      break;
    default:
      break;
  }
}

}  // namespace console
