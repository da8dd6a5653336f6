/*
 * Turns the card's meter reports into what each bridge meter shows, and keeps the bridge's open
 * state and place in the registry. A fixed table lists every meter point in face order, with the
 * strip that decides whether it shows. FollowStrips picks meters from that table and keeps the
 * state of meters that stay. Each Frame asks the card once, feeds every meter's ballistics, and
 * returns the indexes whose face differs from the one MarkDrawn last recorded.
 */
#include "console/MeterBridge.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

#include "console/ConsoleNames.h"
#include "platform/driver/LittleEndian.h"
#include "platform/registry/Registry.h"
#include "skin/SkinGeometry.h"

namespace console {

namespace {

struct MeterKind {
  std::uint8_t point;
  int strip;  // the strip it follows; -1: always shown
  const char* label;
  const char* name;
};

// In face order: the master section's outputs first.
constexpr std::array<MeterKind, drv::kMeterPointIds> kMeterKinds = {{
    {drv::kMeterOut1, -1, "OUT1", "Out1"},
    {drv::kMeterOut2, -1, "OUT2", "Out2"},
    {drv::kMeterRec, skin::kStripRec, "REC", "Rec"},
    {drv::kMeterIn2, skin::kStripIN2, "IN2", "IN2"},
    {drv::kMeterMidi, skin::kStripMidi, "MIDI", "MIDI"},
    {drv::kMeterMod, skin::kStripMod, "MOD", "MOD"},
    {drv::kMeterWave, skin::kStripWave, "WAVE", "Wave"},
    {drv::kMeterVc1 + 0, skin::kStripVC1 + 0, "VC1", "VC1"},
    {drv::kMeterVc1 + 1, skin::kStripVC1 + 1, "VC2", "VC2"},
    {drv::kMeterVc1 + 2, skin::kStripVC1 + 2, "VC3", "VC3"},
    {drv::kMeterVc1 + 3, skin::kStripVC1 + 3, "VC4", "VC4"},
    {drv::kMeterVc1 + 4, skin::kStripVC1 + 4, "VC5", "VC5"},
    {drv::kMeterVc1 + 5, skin::kStripVC1 + 5, "VC6", "VC6"},
    {drv::kMeterVc1 + 6, skin::kStripVC1 + 6, "VC7", "VC7"},
}};

// Only called with points taken from kMeterKinds, so the search always finds an entry.
const MeterKind& KindOf(std::uint8_t point) {
  return *std::ranges::find(kMeterKinds, point, &MeterKind::point);
}

constexpr const char* kMeterStateValue = "Meters";
// Twelve bytes: the flag word, then left, then top, each stored as 32 bits little endian.
constexpr std::size_t kMeterStateSize = 12;
constexpr std::uint32_t kOpenBit = 1;
constexpr std::uint32_t kPlacedBit = 2;

}  // namespace

int BarPixels(float db, int height) {
  if (!(db > kMeterScaleFloorDb)) return 0;  // also NaN
  if (db >= 0) return height;
  // Example: -30 dB in 120 pixels gives (-30+60)/60*120 = 60, and -59.9 dB gives 0.2, which rounds
  // to 0.
  return static_cast<int>(std::lround((db - kMeterScaleFloorDb) / -kMeterScaleFloorDb * height));
}

std::string LevelText(float db) {
  // Uses the card's floor, drv::kMeterFloorDb, not the scale's -60 dB floor.
  if (!(db > drv::kMeterFloorDb)) return "-inf";
  char text[16];
  std::snprintf(text, sizeof text, "%.1f", static_cast<double>(db));
  return text;
}

void TMeterBallistics::Take(float peakDb, float rmsDb, double now) {
  peak_ = peakDb;
  rms_ = rmsDb;
  // The hold is replaced by a peak at least as high, or by any peak once kPeakHoldSeconds have
  // passed since it was set. Example: a hold of -3 set at t 10 stays when a peak of -8 arrives at
  // t 11, but becomes -8 at t 11.5.
  if (peakDb >= hold_ || now - holdSince_ >= kPeakHoldSeconds) {
    hold_ = peakDb;
    holdSince_ = now;
  }
  // Only Take sets the clip; Fall leaves it as it is, and only ClearClip removes it.
  if (peakDb >= 0) clip_ = true;
}

void TMeterBallistics::Fall() {
  peak_ = rms_ = hold_ = drv::kMeterFloorDb;
}

TMeterFace TMeterBallistics::Face() const {
  using namespace meter_layout;
  return {BarPixels(peak_, kBarHeight), BarPixels(rms_, kBarHeight), BarPixels(hold_, kBarHeight),
          clip_, LevelText(peak_)};
}

std::vector<std::uint8_t> MeterPointsFor(const skin::TStripTable& table) {
  std::vector<std::uint8_t> points;
  for (const MeterKind& kind : kMeterKinds) {
    // A strip whose table entry is nonzero counts as shown, and strip -1 always counts.
    if (kind.strip < 0 || table[kind.strip] != 0) points.push_back(kind.point);
  }
  return points;
}

bool TMeterBridge::FollowStrips(const skin::TStripTable& table) {
  const std::vector<std::uint8_t> points = MeterPointsFor(table);
  // The same points in the same order change nothing, not even drawn_.
  if (std::ranges::equal(points, meters_, {}, {}, &TMeter::point)) return false;
  std::vector<TMeter> meters;
  for (std::uint8_t point : points) {
    const auto kept = std::ranges::find(meters_, point, &TMeter::point);
    if (kept != meters_.end()) {
      meters.push_back(std::move(*kept));
    } else {
      const MeterKind& kind = KindOf(point);
      meters.push_back({point, kind.label, std::string(kind.name) + " meter", {}});
    }
  }
  meters_ = std::move(meters);
  // After a change every face counts as undrawn, so the next Frame reports every meter.
  drawn_.assign(meters_.size(), std::nullopt);
  return true;
}

std::vector<int> TMeterBridge::Frame(double now) {
  const std::optional<drv::MeterReport> report = ask_();
  // Having no report and having a report that is not sounding both count as silence.
  const bool silent = !report || !report->sounding;
  // statusChanged_ starts true, so the first TakeStatusChanged reports a change whatever the first
  // frame finds.
  if (silent != silent_) statusChanged_ = true;
  silent_ = silent;
  for (TMeter& meter : meters_) {
    if (silent) {
      meter.ballistics.Fall();
      continue;
    }
    const auto level = std::ranges::find(report->points, meter.point, &drv::MeterLevels::point);
    if (level == report->points.end()) {
      // A meter that the report leaves out reads at the floor, with the hold rule still applied.
      meter.ballistics.Take(drv::kMeterFloorDb, drv::kMeterFloorDb, now);
      continue;
    }
    // The louder of the two channels drives the meter.
    meter.ballistics.Take(std::max(level->peakDb[0], level->peakDb[1]),
                          std::max(level->rmsDb[0], level->rmsDb[1]), now);
  }
  std::vector<int> changed;
  for (int i = 0; i < static_cast<int>(meters_.size()); ++i) {
    // A meter never drawn (nullopt) always counts as changed.
    if (drawn_[i] != Face(i)) changed.push_back(i);
  }
  return changed;
}

bool TMeterBridge::TakeStatusChanged() {
  return std::exchange(statusChanged_, false);
}

bool TMeterBridge::ClickClip(int index) {
  TMeterBallistics& b = meters_.at(index).ballistics;
  const bool lit = b.Clip();
  b.ClearClip();
  return lit;
}

std::string TMeterBridge::ValueText(int index) const {
  const TMeterBallistics& b = meters_.at(index).ballistics;
  if (silent_) return std::string(kCardSilentText) + (b.Clip() ? ", clipped" : "");
  std::string text = "peak " + LevelText(b.PeakDb()) + " dB, RMS " + LevelText(b.RmsDb()) + " dB";
  return b.Clip() ? text + ", clipped" : text;
}

TMeterBridgeState ReadMeterBridgeState(const std::string& registryPath) {
  TMeterBridgeState state;
  reg::TRegistry registry(registryPath);
  registry.RootKey = reg::HKEY_LOCAL_MACHINE;
  if (registry.OpenKeyReadOnly(faderon::kLastStateKey)) {
    // When no value comes back, the defaults stand.
    if (const auto value = registry.ReadBinaryData(kMeterStateValue, kMeterStateSize)) {
      const std::uint32_t flags = le::Get32(value->data());
      state.open = (flags & kOpenBit) != 0;
      if (flags & kPlacedBit) {
        // Left and top are stored unsigned and read back through int32, so negative screen places
        // come back negative.
        state.place =
            std::pair{static_cast<int>(static_cast<std::int32_t>(le::Get32(&(*value)[4]))),
                      static_cast<int>(static_cast<std::int32_t>(le::Get32(&(*value)[8])))};
      }
    }
  }
  registry.CloseKey();
  return state;
}

void SaveMeterBridgeState(const std::string& registryPath, const TMeterBridgeState& state) {
  reg::TRegistry registry(registryPath);
  registry.RootKey = reg::HKEY_LOCAL_MACHINE;
  if (!registry.OpenKey(faderon::kLastStateKey, true)) return;
  std::array<std::uint8_t, kMeterStateSize> value{};
  le::Put32(&value[0], (state.open ? kOpenBit : 0) | (state.place ? kPlacedBit : 0));
  // Without a place, both position words are written as zero and the placed bit stays clear.
  const auto [left, top] = state.place.value_or(std::pair{0, 0});
  le::Put32(&value[4], static_cast<std::uint32_t>(left));
  le::Put32(&value[8], static_cast<std::uint32_t>(top));
  registry.WriteBinaryData(kMeterStateValue, value.data(), value.size());
  registry.CloseKey();
}

}  // namespace console
