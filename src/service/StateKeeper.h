// The card's state file: read at the start, kept on disk while the service runs.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "card/SimCard.h"

namespace vrxcardd {

// A missing file is a fresh card; an unreadable or bad one stops the start,
// so that it is never overwritten, unless `reset` moves it aside first.
bool LoadState(card::SimCard& card, const card::CardOptions& options, const std::string& path,
               bool reset);

// Keeps the card's state on disk a moment after it changed. A failed write
// is said once and retried quietly until it works again.
class StateKeeper {
 public:
  using Clock = std::chrono::steady_clock;
  StateKeeper(card::SimCard& card, std::string path);
  void MarkDirty();
  // Writes what is due; answers when it wants to be called again.
  std::optional<Clock::time_point> Tick();
  // True when the state is on disk.
  bool Save();

 private:
  card::SimCard& card_;
  std::string path_;
  bool dirty_ = false;
  bool failing_ = false;
  Clock::time_point dueAt_;
  // Last, so the card stops calling before the members it reaches go.
  card::ListenerHandle listening_;
};

}  // namespace vrxcardd
