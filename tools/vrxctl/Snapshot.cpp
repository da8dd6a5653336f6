/*
 * Turns the words after snapshot into one request to the card service. Store, recall and name
 * carry a slot number checked by Slot, and list asks for the service's text and prints it slot by
 * slot. Ask makes a vanished service, or an answer that is not ok, a runtime_error carrying the
 * service's text. Words of the wrong shape throw UsageError, so every request that returns ends
 * with status 0.
 */
#include "vrxctl/Snapshot.h"

#include <charconv>
#include <iostream>
#include <stdexcept>
#include <string>

#include "cardmodel/SnapshotControl.h"
#include "device/CardControlClient.h"
#include "settings/Snapshots.h"
#include "vrxctl/FieldCommands.h"

namespace vrxctl {

namespace {

constexpr const char* kShape = "snapshot takes store N, recall N, list or name N [NAME]";

// `3` gives 3, while `0`, anything above kSnapshotSlots, `3x` (stopped early, caught by the end
// check) or a number too large for int are all refused.
std::uint8_t Slot(std::string_view text) {
  int slot = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), slot);
  if (ec != std::errc{} || end != text.data() + text.size() || slot < 1 ||
      slot > drv::kSnapshotSlots) {
    throw UsageError("the snapshot must be from 1 to " + std::to_string(drv::kSnapshotSlots) +
                     ", not \"" + std::string(text) + "\"");
  }
  return static_cast<std::uint8_t>(slot);
}

drv::SnapshotAnswer Ask(drv::ServiceClient& client, const drv::SnapshotRequest& request) {
  const auto answer = drv::AskSnapshot(client, request);
  if (!answer) throw std::runtime_error("the card service went away");
  if (!answer->ok) throw std::runtime_error(answer->text);
  return *answer;
}

void PrintList(const std::string& text) {
  // The text is parsed by the settings code. Lines are numbered from 1 while the list is indexed
  // from 0, and an empty name adds nothing after stored or empty.
  const auto list = settings::ParseSnapshotList(text);
  if (!list) throw std::runtime_error("the card service answered no list of snapshots");
  for (int slot = 1; slot <= drv::kSnapshotSlots; ++slot) {
    const settings::TSnapshotSlot& s = (*list)[std::size_t(slot - 1)];
    std::cout << slot << ' ' << (s.filled ? "stored" : "empty")
              << (s.name.empty() ? "" : " " + s.name) << '\n';
  }
}

}  // namespace

int Snapshot(drv::ServiceClient& client, const std::vector<std::string_view>& a) {
  const std::string_view word = a.empty() ? std::string_view() : a[0];
  if (word == "list" && a.size() == 1) {
    PrintList(Ask(client, {drv::kSnapshotList, 0, {}}).text);
  } else if ((word == "store" || word == "recall") && a.size() == 2) {
    Ask(client, {word == "store" ? drv::kSnapshotStore : drv::kSnapshotRecall, Slot(a[1]), {}});
  } else if (word == "name" && (a.size() == 2 || a.size() == 3)) {
    // Without NAME an empty name is sent, which is how a snapshot's name is taken away.
    Ask(client, {drv::kSnapshotName, Slot(a[1]), a.size() == 3 ? std::string(a[2]) : ""});
  } else {
    throw UsageError(kShape);
  }
  return 0;
}

}  // namespace vrxctl
