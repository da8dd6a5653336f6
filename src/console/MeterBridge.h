// The meter bridge's logic: which meters the shown strips call for, each
// meter's ballistics (peak, RMS, a peak hold that falls back, a clip mark that
// stays until clicked), the pixels a level lights, when to ask the card
// again, and the open/closed state and place kept between runs. No window:
// MeterBridgeWindow draws what this holds.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cardmodel/CardControl.h"
#include "skin/StripTable.h"

namespace console {

// The scale: the foot of a bar is -60 dBFS, its head 0 dBFS, linear in dB.
inline constexpr float kMeterScaleFloorDb = -60.0f;
inline constexpr double kPeakHoldSeconds = 1.5;
// About 30 frames a second while the card makes sound; while it does not, a
// look now and then notices the sound coming back.
inline constexpr unsigned kMeterFrameMs = 33;
inline constexpr unsigned kSilentCheckMs = 2000;
inline constexpr const char* kCardSilentText = "the card is silent";

// The bridge's geometry in window pixels, shared by its drawing and tests.
namespace meter_layout {
inline constexpr int kScaleWidth = 30;  // dB figures at the left
inline constexpr int kColumnWidth = 38;
inline constexpr int kLabelTop = 2;
inline constexpr int kClipTop = 15;
inline constexpr int kClipHeight = 6;
inline constexpr int kBarTop = 25;
inline constexpr int kBarHeight = 120;  // 2 pixels a dB
inline constexpr int kPeakBarLeft = 7;  // in the column
inline constexpr int kRmsBarLeft = 20;
inline constexpr int kBarWidth = 11;
inline constexpr int kHoldHeight = 2;
inline constexpr int kPeakTextTop = kBarTop + kBarHeight + 3;
inline constexpr int kStatusTop = kPeakTextTop + 13;
inline constexpr int kHeight = kStatusTop + 14;
inline constexpr int kMinWidth = 140;  // room for the status line
inline constexpr int kRightMargin = 4;

inline constexpr int ColumnLeft(int index) {
  return kScaleWidth + index * kColumnWidth;
}
inline constexpr int BridgeWidth(int meters) {
  const int width = ColumnLeft(meters) + kRightMargin;
  return width < kMinWidth ? kMinWidth : width;
}
}  // namespace meter_layout

// Lit pixels of a bar `height` high for a level: none at or below the floor,
// all at or above 0 dBFS, nearest pixel between.
int BarPixels(float db, int height);
// The peak as the meter writes it: one decimal, "-inf" for silence.
std::string LevelText(float db);

// What one meter shows; a meter is drawn again only when this changes.
struct TMeterFace {
  int peak = 0;  // lit pixels of each bar
  int rms = 0;
  int hold = 0;  // the hold marker's height above the foot; 0: none
  bool clip = false;
  std::string peakText = LevelText(drv::kMeterFloorDb);
  bool operator==(const TMeterFace&) const = default;
};

// One meter's ballistics over the card's readings (times in seconds).
class TMeterBallistics {
 public:
  // A reading: the hold rises with the peak at once and, 1.5 s after it was
  // last set, falls back to the peak of the moment. A peak at or above full
  // scale marks a clip.
  void Take(float peakDb, float rmsDb, double now);
  // The card went silent: the bars fall; a clip stays to be seen.
  void Fall();
  void ClearClip() { clip_ = false; }

  float PeakDb() const { return peak_; }
  float RmsDb() const { return rms_; }
  float HoldDb() const { return hold_; }
  bool Clip() const { return clip_; }
  TMeterFace Face() const;

 private:
  float peak_ = drv::kMeterFloorDb;
  float rms_ = drv::kMeterFloorDb;
  float hold_ = drv::kMeterFloorDb;
  double holdSince_ = 0;
  bool clip_ = false;
};

struct TMeter {
  std::uint8_t point = 0;  // a drv::MeterPointId
  std::string label;       // under the meter's name on the face ("OUT1")
  std::string name;        // what a screen reader calls it ("Out1 meter")
  TMeterBallistics ballistics;
};

// The meters the strip table calls for, in face order: Out1 and Out2 always,
// then Rec, IN2, MIDI, MOD, Wave and the voice channels as their strips show.
std::vector<std::uint8_t> MeterPointsFor(const skin::TStripTable& table);

// The card's meters: nullopt when the card cannot be asked (a service gone);
// a report that is not sounding when the card makes no sound.
using TMeterAsk = std::function<std::optional<drv::MeterReport>()>;

class TMeterBridge {
 public:
  explicit TMeterBridge(TMeterAsk ask) : ask_(std::move(ask)) {}

  // Follows the shown strips; true when the meters changed. Meters that stay
  // keep their state.
  bool FollowStrips(const skin::TStripTable& table);
  const std::vector<TMeter>& Meters() const { return meters_; }

  // One frame at `now`: asks the card and moves every meter. The meters whose
  // face changed since it was last marked drawn.
  std::vector<int> Frame(double now);
  // Milliseconds to the next frame: 30 a second while sounding.
  unsigned NextFrameMs() const { return silent_ ? kSilentCheckMs : kMeterFrameMs; }
  bool Silent() const { return silent_; }
  // The status line: empty while the card sounds.
  std::string StatusText() const { return silent_ ? kCardSilentText : ""; }
  // True once after the status line changed.
  bool TakeStatusChanged();

  // A click on a meter's clip mark clears it; true when it was lit.
  bool ClickClip(int index);
  TMeterFace Face(int index) const { return meters_.at(index).ballistics.Face(); }
  void MarkDrawn(int index, const TMeterFace& face) { drawn_.at(index) = face; }
  // "Out1 meter" and its value in words, for assistive technology.
  std::string ValueText(int index) const;

 private:
  TMeterAsk ask_;
  std::vector<TMeter> meters_;
  std::vector<std::optional<TMeterFace>> drawn_;
  bool silent_ = false;
  bool statusChanged_ = true;
};

// Open or closed, and where; kept beside the console's last state.
struct TMeterBridgeState {
  bool open = false;
  // Until the user moves it, the bridge sits docked under the console.
  std::optional<std::pair<int, int>> place;
  bool operator==(const TMeterBridgeState&) const = default;
};
// registryPath empty: the user's own store. A missing or malformed value
// reads as the defaults.
TMeterBridgeState ReadMeterBridgeState(const std::string& registryPath);
void SaveMeterBridgeState(const std::string& registryPath, const TMeterBridgeState& state);

}  // namespace console
