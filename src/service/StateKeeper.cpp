/*
 * Loads the card's saved state at start, moving a damaged file aside when asked to. After that, it
 * writes the state back shortly after each change. StateKeeper listens for card changes, marks
 * itself dirty and sets a deadline; Tick saves once the deadline has passed, and returns the next
 * deadline for the loop to wait on. A failed write keeps the state dirty and retries every five
 * seconds, and reports the failure once and the recovery once.
 */
#include "service/StateKeeper.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "card/StateFile.h"
#include "platform/driver/AtomicFile.h"

namespace vrxcardd {

namespace {

constexpr auto kSaveDelay = std::chrono::milliseconds(200);
constexpr auto kRetryDelay = std::chrono::seconds(5);

// A name beside `path` that holds no file yet, for a damaged state file.
std::string AsideName(const std::string& path) {
  std::string aside = path + ".damaged";
  // Tries .damaged, then .damaged.2, .damaged.3 and so on, until access finds no file.
  for (int n = 2; ::access(aside.c_str(), F_OK) == 0; ++n) {
    aside = path + ".damaged." + std::to_string(n);
  }
  return aside;
}

}  // namespace

bool LoadState(card::SimCard& card, const card::CardOptions& options, const std::string& path,
               bool reset) {
  std::string error;
  drv::RemoveDeadWritersTemporaries(path);
  // Tried on a card of its own first: a file refused halfway leaves the
  // service's card at power-on.
  card::SimCard trial(options);
  // Only kRefused counts as failure, so every other result is accepted.
  if (card::LoadStateFile(trial, path, &error) != card::StateFileResult::kRefused) {
    return card::LoadStateFile(card, path, &error) != card::StateFileResult::kRefused;
  }
  if (!reset) {
    std::cerr << "vrxcardd: cannot use the state file " << path << ": " << error
              << "\nvrxcardd: move it aside (mv " << path << ' ' << AsideName(path)
              << ") or start with --state-reset, which does that and starts the card at "
                 "power-on\n";
    return false;
  }
  const std::string aside = AsideName(path);
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    std::cerr << "vrxcardd: cannot move the state file " << path
              << " aside: " << std::strerror(errno) << '\n';
    return false;
  }
  std::cerr << "vrxcardd: the state file " << path << " was damaged (" << error
            << "); it is kept as " << aside << " and the card starts at power-on\n";
  return true;
}

StateKeeper::StateKeeper(card::SimCard& card, std::string path)
    : card_(card), path_(std::move(path)) {
  if (!path_.empty()) listening_ = card_.AddChangeListener([this] { MarkDirty(); });
}

void StateKeeper::MarkDirty() {
  if (path_.empty()) return;  // nothing to keep, so nothing ever falls due
  // Set only by the first change since the last save, so steady changes cannot keep postponing it:
  // changes at 0 and 150 ms are saved once, at 200 ms.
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
  // Marked dirty again so Tick retries at the new deadline.
  failing_ = dirty_ = true;
  dueAt_ = Clock::now() + kRetryDelay;
  return false;
}

}  // namespace vrxcardd
