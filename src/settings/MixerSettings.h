// Settings files and the card: sending a loaded file to the card in its fixed
// order with progress steps, taking a setting from the card, and reading and
// writing the files. Used by the window and by vrxctl alike.
#pragma once

#include <cstdint>
#include <string>

#include "device/CardPort.h"
#include "device/VRXCodecMixer.h"
#include "settings/SettingsFile.h"
#include "skin/StripTable.h"

namespace settings {

// Progress steps of a load: the old format's, and the current one's with the
// codec's twenty.
constexpr int kOldFormatSteps = 62;
constexpr int kCurrentFormatSteps = 82;

// What a load shows around its writes. The window gives its gauge, its
// message loop and its strip layout; vrxctl prints the steps or nothing.
class ILoadObserver : public device::ILoadGauge {
 public:
  // Before the first write: the gauge's maximum, progress 0.
  virtual void LoadStarted(int maximum) { (void)maximum; }
  // One progress step.
  void AddProgress(int amount) override { (void)amount; }
  // Between writes: lets the application handle its pending window messages.
  virtual void ProcessMessages() {}
  // The file's strip table has been read; TakeStripTable gives it.
  virtual void StripTableLoaded(const TSettingsRecord& record) { (void)record; }
};

// One progress step: pending messages first, then the gauge.
void ProcessMsg(ILoadObserver& observer);

// Sends a card-information record image, parameter by parameter, each write
// but the last followed by one progress step (62 in all).
void SetLoadedMixValues(device::TCardPort& port, const device::CardInfoRecord& record,
                        ILoadObserver& observer);
// Sends one voice-channel state block (no progress steps).
void SetLoadedVCValues(device::TCardPort& port, int channel, const device::VcStateBlock& block);

// Sends to the card what a reader got, in file order: the mix values, the
// voice channels the card has, the strip table (to the observer) and the
// codec settings when the codec mixer is there. Only a file read whole is
// sent: one that failed anywhere, even in its last byte, changes nothing on
// the card. True when it was sent.
bool ApplyLoadedSettings(const TReadResult& result, device::TCardPort& port,
                         ILoadObserver& observer);

// Reads a file from disk and parses it. Only regular files are opened, so a
// pipe or device never blocks the caller.
TReadResult ReadMixerFile(const std::string& path, bool readCodec);

struct TLoadOutcome {
  bool ok = false;
  // Refused without a word: another load was running (its message steps let
  // the window take a second file meanwhile).
  bool busy = false;
  // The message for the user when not ok.
  std::string error;
  // Why the file could not be opened, when that was it.
  std::string reason;
};

// The window-free part of loading a file: read it whole, pick the reader,
// and only then send it to the card. The gauge is shown only for a file that
// is sent, so a failed load has nothing to end; the caller shows `error`.
TLoadOutcome LoadMixerSetting(const std::string& path, device::TCardPort& port,
                              ILoadObserver& observer);

// Whether LoadMixerSetting is running: the window then refuses to start a
// save or another load.
bool LoadRunning();

// The strip table a loaded file asks for: the current format's as it is, an
// old file's converted (entry 0 of `table` is kept then).
void TakeStripTable(const TSettingsRecord& record, skin::TStripTable& table);

// Everything a saved file holds, read from the card now.
TSettingsRecord TakeMixerSettings(device::TCardPort& port, const skin::TStripTable& strips,
                                  std::uint8_t soloOwner);

// The strip table and solo byte belong to a console window; a file stored
// without one gets every strip the card has shown (and no solo).
skin::TStripTable StripsOfCard(const device::TCardPort& port);

// Writes the current format to a temporary file beside `path` and renames it
// into place, so that a failed save leaves the old file whole. Empty when
// saved, else "Could not create file" (and the reason in `reason`).
std::string SaveMixerSetting(const std::string& path, const TSettingsRecord& record,
                             std::string* reason = nullptr);

}  // namespace settings
