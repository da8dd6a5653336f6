// Effect on/off buttons and their menus, post switches, soft clip, and the
// clip indicators.
#pragma once

#include "console/ControlGroups.h"
#include "device/CardPort.h"
#include "platform/vcl/ExtCtrls.h"

namespace console {

class TEffects {
 public:
  TEffects(device::TCardPort& port, TConsoleControls& controls) : port_(port), c_(controls) {}

  // Reverb, chorus and echo: their echo moves the button (no flag).
  void btRevOnClick(bool Value) { SwitchConfigBit(device::kConfigReverb, Value, false); }
  void btChorOnClick(bool Value) { SwitchConfigBit(device::kConfigChorus, Value, false); }
  void btEchoOnClick(bool Value) { SwitchConfigBit(device::kConfigEcho, Value, false); }
  void btVSpaceOnClick(bool Value) { SwitchConfigBit(device::kConfigVSpace, Value, true); }
  void btSoftClipOnClick(bool Value);
  void miReverbOnClick() { btRevOnClick(true); }
  void miReverbOffClick() { btRevOnClick(false); }
  void miChorusOnClick() { btChorOnClick(true); }
  void miChorusOffClick() { btChorOnClick(false); }
  void miEchoOnClick() { btEchoOnClick(true); }
  void miEchoOffClick() { btEchoOnClick(false); }
  // The reverb and chorus post switches share one parameter and show it both.
  void btPostEffectsClick(bool Value);

  // ---- Clip indicators ----
  void AttachClipTimer(vcl::TTimer* timer) { clipTimer_ = timer; }
  void OutClipping();
  void InClipping();
  void tiTimerClipTimer();

 private:
  void SwitchConfigBit(std::uint32_t bit, bool on, bool ignoreEcho);
  void ShowClip(TGraphicPanMeter_RQ* meter);
  device::TCardPort& port_;
  TConsoleControls& c_;
  vcl::TTimer* clipTimer_ = nullptr;
};

}  // namespace console
