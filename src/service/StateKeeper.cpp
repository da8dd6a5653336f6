#include "service/StateKeeper.h"

#include <iostream>

#include "card/StateFile.h"
#include "platform/driver/AtomicFile.h"

namespace vrxcardd {

namespace {

constexpr auto kSaveDelay = std::chrono::milliseconds(200);
constexpr auto kRetryDelay = std::chrono::seconds(5);

}  // namespace

bool LoadState(card::SimCard& card, const std::string& path) {
  std::string error;
  drv::RemoveDeadWritersTemporaries(path);
  if (card::LoadStateFile(card, path, &error) != card::StateFileResult::kRefused) return true;
  std::cerr << "vrxcardd: cannot use the state file " << path << ": " << error << '\n';
  return false;
}

StateKeeper::StateKeeper(card::SimCard& card, std::string path)
    : card_(card), path_(std::move(path)) {
  if (!path_.empty()) listening_ = card_.AddChangeListener([this] { MarkDirty(); });
}

void StateKeeper::MarkDirty() {
  if (path_.empty()) return;  // nothing to keep, so nothing ever falls due
  if (!dirty_) dueAt_ = Clock::now() + kSaveDelay;
  dirty_ = true;
}

std::optional<StateKeeper::Clock::time_point> StateKeeper::Tick() {
  if (dirty_ && Clock::now() >= dueAt_) Save();
  return dirty_ ? std::optional(dueAt_) : std::nullopt;
}

bool StateKeeper::Save() {
  if (path_.empty()) return true;
  std::string reason;
  if (drv::WriteFileAtomically(path_, card_.SaveState(), &reason)) {
    if (failing_) std::cerr << "vrxcardd: the state file " << path_ << " is written again\n";
    dirty_ = failing_ = false;
    return true;
  }
  if (!failing_) {
    std::cerr << "vrxcardd: " << reason << "; the card keeps its state and tries again\n";
  }
  failing_ = dirty_ = true;
  dueAt_ = Clock::now() + kRetryDelay;
  return false;
}

}  // namespace vrxcardd
