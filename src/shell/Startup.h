// The program's entry checks: whether the console may run at all, and the
// skin picture it runs with. Everything the checks ask of the outside world
// comes through TStartupServices, so each refusal can be shown headless.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "console/ConsoleNames.h"
#include "platform/gdi/Gdi.h"
#include "platform/registry/Registry.h"

namespace faderon {

enum class TStartupMessageType { mtInformation, mtError };

// Why start-up ends without a window.
enum class TRefusal {
  AlreadyRunning,
  LowColourDepth,
  NoDriver,
  SModelCard,
  FontMissing,
  SkinNotLoadable,
};

struct TRefusalMessage {
  std::string text;  // empty: end silently
  TStartupMessageType type;
};
TRefusalMessage MessageOf(TRefusal refusal);

// A skin picture from a file, grown by the work rows; null when the file
// cannot be loaded or does not fit the skin geometry.
std::unique_ptr<gdi::TBitmap> LoadSkin(const std::string& path);

struct TStartupServices {
  // Claims the single instance; true when another one runs (and was asked
  // to come forward).
  std::function<bool()> AlreadyRunning;
  // Display bits per pixel.
  std::function<int()> BitsPerPixel;
  // Opens a short-lived driver link and reads the card-model byte of the
  // card-information record; nullopt when the driver does not open.
  std::function<std::optional<std::uint8_t>()> CardModel;
  // Adds the font file for the run; the number of faces added.
  std::function<int(const std::string& path)> AddFontResource;
  // A registry object on the store to read the skin name from.
  std::function<std::unique_ptr<reg::TRegistry>()> Registry;
  // Shows one refusal or notice to the user (and waits for it to be dismissed).
  std::function<void(const std::string& text, TStartupMessageType type)> ShowMessage;
  // Holds Skins/ and Resources/, with a trailing separator.
  std::string ProgramDir;
  // The user's own data folder, whose Skins/ is searched first; empty: none.
  std::string UserDir;
  // The skin picture as LoadSkin makes it.
  std::function<std::unique_ptr<gdi::TBitmap>(const std::string& path)> LoadSkin =
      &faderon::LoadSkin;
};

struct TStartupOutcome {
  std::optional<TRefusal> refusal;  // set when the program ends here
  std::string skinName;
  std::unique_ptr<gdi::TBitmap> skin;  // loaded and grown by the work rows
  bool fontAdded = false;              // stays added until the close routine
};

// The skin name stored at the last close, else the default; only the file
// name counts, so a stored path never reaches outside the skin folder.
std::string ReadSkinName(reg::TRegistry& registry);

// Where the skin `name` is found: in the user's skin folder first, then in
// the program's; the program's when neither holds it.
std::string FindSkin(const std::string& userDir, const std::string& programDir,
                     const std::string& name);

// The notice when the stored skin would not load and the default stands in.
std::string SkinFallbackMessage(const std::string& name);

// Runs the checks in their order up to a loaded skin; the first refusal
// shows its message (none for AlreadyRunning) and ends the run. A stored skin
// that will not load gives way to the default skin with a notice, so that
// only a broken default skin refuses the start.
TStartupOutcome RunStartupChecks(const TStartupServices& services);

}  // namespace faderon
