// Snapshots: eight numbered slots, each a settings file with a name, to
// store the mix in and recall it from at once. The card service keeps them
// for every program; a program on a card of its own keeps them the same way.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cardmodel/SnapshotControl.h"
#include "device/CardPort.h"
#include "platform/driver/ServiceClient.h"
#include "settings/MixerSettings.h"

namespace settings {

constexpr int kSnapshotSlots = drv::kSnapshotSlots;
// Longer names are refused: a menu entry and a line of a list hold them.
constexpr std::size_t kMaxSnapshotName = 40;

struct TSnapshotSlot {
  bool filled = false;
  std::string name;
  friend bool operator==(const TSnapshotSlot&, const TSnapshotSlot&) = default;
};
using TSnapshotList = std::array<TSnapshotSlot, kSnapshotSlots>;

// $XDG_DATA_HOME/faderon/Snapshots/ (else ~/.local/share/faderon/Snapshots/),
// with the trailing separator.
std::string DefaultSnapshotFolder();

// The slots as files in one folder: slot N is "N.fdn", the names are the
// lines "N NAME" of "names". Every file is written to a temporary name and
// renamed into place; the folder is made on the first store.
class TSnapshotStore {
 public:
  explicit TSnapshotStore(std::string folder) : folder_(std::move(folder)) {}

  // Each answers empty when done, else why not.
  std::string Store(int slot, device::TCardPort& port);
  std::string Name(int slot, std::string_view name);
  TSnapshotList List() const;
  // The slot's settings file; empty, with why, for an empty slot.
  std::vector<std::uint8_t> Read(int slot, std::string* why) const;

 private:
  std::string FileOf(int slot) const;
  std::array<std::string, kSnapshotSlots> Names() const;

  std::string folder_;
};

// Sends a slot's settings file to the card through `port`, as a loaded file
// (the card's voice channels and codec; the strips and solo are the
// console's own). Empty when sent, else why not; nothing is sent from a file
// that does not read whole.
std::string ApplySnapshot(const std::vector<std::uint8_t>& file, device::TCardPort& port,
                          ILoadObserver& observer);

// A request as the keeper of the snapshots answers it, on the card behind
// `port`.
drv::SnapshotAnswer AnswerSnapshot(TSnapshotStore& store, device::TCardPort& port,
                                   const drv::SnapshotRequest& request);

// The list's text on the wire, and back; nullopt for a text that is no list.
std::string FormatSnapshotList(const TSnapshotList& list);
std::optional<TSnapshotList> ParseSnapshotList(std::string_view text);

// The snapshots as a program reaches them: the card service's while it is
// the card, else a store of the program's own in `folder` on `port`.
class TSnapshots {
 public:
  TSnapshots(drv::ServiceClient* service, device::TCardPort& port,
             std::string folder = DefaultSnapshotFolder())
      : service_(service), port_(port), store_(std::move(folder)) {}
  drv::SnapshotAnswer Ask(const drv::SnapshotRequest& request);

 private:
  drv::ServiceClient* service_;
  device::TCardPort& port_;
  TSnapshotStore store_;
};

}  // namespace settings
