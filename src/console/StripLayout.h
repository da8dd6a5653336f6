// The console's layout: the face composed from the shown strips, every strip
// control moved to its strip's place, the window's width and title-bar
// buttons, and the strips and position kept between runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "console/Clock.h"
#include "console/Configuration.h"
#include "console/ControlGroups.h"
#include "console/FacePicture.h"
#include "device/CardPort.h"
#include "platform/gdi/Gdi.h"
#include "platform/vcl/Forms.h"
#include "skin/StripTable.h"

namespace console {

// What the last run left: the window's place, the strips, the solo owner and
// the skin name.
struct TLastState {
  int Left = 50;
  int Top = 50;
  std::uint32_t StripMask = skin::kDefaultStripMask;
};

// registryPath empty: the user's own store.
TLastState ReadLastStateFrom(const std::string& registryPath);
// A store that cannot be written loses the state, never the close.
void SaveLastStateTo(const std::string& registryPath, const gdi::TRect& bounds,
                     std::uint32_t stripMask, std::uint8_t soloOwner, const std::string& skinName);

// Where a window of `window`'s size stands wholly inside `area`, moved as
// little as it can from where it is. One wider or taller than the area keeps
// its right and top edges inside: the title-bar buttons stay reachable. An
// empty area (no screen) moves nothing.
gdi::TPoint InsideWorkArea(const gdi::TRect& window, const gdi::TRect& area);

class TStripLayout {
 public:
  TStripLayout(device::TCardPort& port, TConsoleControls& controls, TConfiguration& config,
               TClock& clock)
      : port_(port), c_(controls), config_(config), clock_(clock) {}

  // The face it composes and the window it lays out.
  void Attach(vcl::TForm* form, TFacePicture* face) {
    form_ = form;
    face_ = face;
  }

  void ComposeFace();
  // Also moves a window that would stand partly outside the work area into it.
  void LayoutStrips();
  void ApplyStripTable();
  void SetStripShown(int index, bool shown);
  void miAllStripsOnClick();
  void miAllStripsOffClick();
  // Every strip shown, as at the window's creation.
  void ResetStripTable();
  // Strip buttons of strips the card or codec lacks cannot be clicked.
  void EnableVcStrips();
  // Places the window and decodes the stored strips (then ApplyStripTable).
  void ReadLastState(const std::string& registryPath);
  // Places the window only: a file loaded at start brings its own strips.
  void ReadLastPosition(const std::string& registryPath);
  void SaveLastState(const std::string& registryPath, std::uint8_t soloOwner,
                     const std::string& skinName);

  skin::TStripTable StripTable{};
  std::uint16_t ConsoleWidth = 0;
  // Runs after every layout: what follows the shown strips follows here.
  std::function<void()> OnLaidOut;

 private:
  void PlaceStripControls();
  void ApplyRuleVisibility();
  bool FollowsARule(const vcl::TControl* control) const;
  device::TCardPort& port_;
  TConsoleControls& c_;
  TConfiguration& config_;
  TClock& clock_;
  vcl::TForm* form_ = nullptr;
  TFacePicture* face_ = nullptr;
};

}  // namespace console
