/*
 * Turns the card's effect buttons, soft clip and post switch into parameter writes through the
 * port, and flashes "CLIP" on the Out1 or IN2 meter. Each effect switch reads the whole dpConfig
 * word and writes it back with one bit set or cleared. A clip shows the text and arms the one
 * attached timer; the timer's tick disarms it and gives both meters their volumes back. ShowClip
 * therefore needs AttachClipTimer to have run first.
 */
#include "console/Effects.h"

#include "console/Strips.h"

namespace console {

using namespace device;

namespace {
constexpr std::uint32_t kSoftClipOn = 1;
constexpr std::uint32_t kSoftClipOff = 2;
constexpr unsigned kClipShowMs = 200;
}  // namespace

void TEffects::SwitchConfigBit(std::uint32_t bit, bool on, bool ignoreEcho) {
  const std::uint32_t was = port_.GetParam(dpConfig);
  // Written even when unchanged.
  const std::uint32_t now = on ? was | bit : was & ~bit;
  if (ignoreEcho) {
    port_.SetParamIgnoringEcho(dpConfig, now);
  } else {
    port_.SetParam(dpConfig, now);
  }
}

void TEffects::btSoftClipOnClick(bool Value) {
  port_.SetParam(dpSoftClip, Value ? kSoftClipOn : kSoftClipOff);
}

void TEffects::btPostEffectsClick(bool Value) {
  port_.SetParamIgnoringEcho(dpEffectsPost, Value ? 1 : 0);
  // Both post buttons are set here to match the one shared value just written.
  c_.effects.postReverb->SetPushed(Value);
  c_.effects.postChorus->SetPushed(Value);
}

void TEffects::ShowClip(TGraphicPanMeter_RQ* meter) {
  meter->ShowText("CLIP");
  // An armed timer keeps counting: the display ends after the first clip.
  clipTimer_->SetInterval(kClipShowMs);
  clipTimer_->SetEnabled(true);
}

void TEffects::OutClipping() {
  ShowClip(c_.out1.meter);
}

void TEffects::InClipping() {
  ShowClip(c_.sources[kIN2].meter);
}

void TEffects::tiTimerClipTimer() {
  clipTimer_->SetEnabled(false);
  // Out1's meter gets its volume less kOut1Offset, while IN2's gets its volume as it is; only
  // Out1's meter is invalidated here.
  c_.out1.meter->SetVolume(static_cast<float>(c_.out1.volume->Current() - kOut1Offset));
  c_.out1.meter->Invalidate();
  c_.sources[kIN2].meter->SetVolume(static_cast<float>(c_.sources[kIN2].volume->Current()));
}

}  // namespace console
