// The console: its parts over one card port, the entry points the window
// calls (handlers, the card's notifications, the full refresh), and the
// bindings of controls that only write their value to one parameter.
#pragma once

#include <cstdint>
#include <string>

#include "console/Clock.h"
#include "console/CodecPanel.h"
#include "console/Configuration.h"
#include "console/ControlGroups.h"
#include "console/Effects.h"
#include "console/MoveHistory.h"
#include "console/SoloMute.h"
#include "console/StripLayout.h"
#include "console/Strips.h"
#include "console/VoiceChannels.h"
#include "device/CardPort.h"

namespace console {

// Whether a bound control's write sets the echo flag.
enum class Echo { Ignored, Handled };

class TConsole {
 public:
  TConsole(device::TVrx64& vrx, device::TVRXCodecMixer* codec, TConsoleControls& controls);

  device::TCardPort Port;
  TStrips Strips;
  TVoiceChannels VoiceChannels;
  TSoloMute SoloMute;
  TConfiguration Configuration;
  TClock Clock;
  TEffects Effects;
  TCodecPanel CodecPanel;
  TStripLayout Layout;
  // The user's moves, told of every write through Port.
  TMoveHistory Moves;

  // Window message 0x03DD: kind and argument of a driver notification.
  void WMDriverNotify(std::uint32_t kind, std::int32_t arg);
  // Reads the whole card (and codec) and sets every control.
  void RefreshFromCard();
  void ReadCardInfoToControls();
  // The codec panel from the codec mixer.
  void SetAllCodecControls();

  // Takes back the user's last move / brings back the last one taken back.
  bool Undo() { return Moves.Undo(); }
  bool Redo() { return Moves.Redo(); }

  // The console's state at the window's creation, before the first refresh.
  void ResetConsoleState();

  // Controls whose change only writes their value to one parameter.
  void Bind(TGraphicKnob_RQ* knob, std::uint32_t param, Echo echo);
  void Bind(TGraphicSwitch_RQ* sw, std::uint32_t param, Echo echo);
  void Bind(TGraphicCBW_RQ* list, std::uint32_t param, Echo echo);
  void Bind(TGraphicQButton_RQ* button, std::uint32_t param, Echo echo);

 private:
  void ParameterChanged(std::uint32_t param);
  TConsoleState ReadConsoleState() const;
  void RestoreConsoleState(const TConsoleState& state);
  void Write(std::uint32_t param, std::uint32_t value, Echo echo);
  TConsoleControls& c_;
};

}  // namespace console
