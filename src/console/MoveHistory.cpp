#include "console/MoveHistory.h"

#include <algorithm>
#include <ostream>

namespace console {

TMoveHistory::TMoveHistory(device::TCardPort& port, THooks hooks, std::ostream& notes)
    : port_(port), hooks_(std::move(hooks)), notes_(notes) {}

void TMoveHistory::Open() {
  open_ = TStep{};
  open_.before = hooks_.read();
}

// A move that changed something joins the history; a new move forgets what
// was taken back.
void TMoveHistory::Close() {
  open_.after = hooks_.read();
  if (open_.Empty()) return;
  undo_.push_back(std::move(open_));
  if (undo_.size() > kMaxSteps) undo_.pop_front();
  redo_.clear();
}

void TMoveHistory::GestureStarts() {
  if (paused_) return;
  Close();
  Open();
}

void TMoveHistory::Clear() {
  undo_.clear();
  redo_.clear();
  Open();
}

void TMoveHistory::Record(const device::TPortWrite& write) {
  if (paused_) return;
  auto same = [&](const device::TPortWrite& w) { return w.key == write.key; };
  const auto known = std::find_if(open_.writes.begin(), open_.writes.end(), same);
  if (known == open_.writes.end()) {
    open_.writes.push_back(write);
  } else {
    known->after = write.after;
  }
}

bool TMoveHistory::Undo() {
  return Replay(undo_, redo_, Way::Back);
}

bool TMoveHistory::Redo() {
  return Replay(redo_, undo_, Way::Again);
}

// Takes the newest move of `from` that still stands as it was left; those
// another program changed since are dropped.
bool TMoveHistory::Replay(std::deque<TStep>& from, std::deque<TStep>& to, Way way) {
  // A move at hand is a move of its own: taking back starts from it.
  if (!paused_) Close();
  bool done = false;
  while (!from.empty() && !done) {
    TStep step = std::move(from.back());
    from.pop_back();
    if (!StillAsLeft(step, way)) {
      notes_ << "faderon: passing over a move " << (way == Way::Back ? "to take back" : "to redo")
             << ": another program has changed its values since\n";
      continue;
    }
    Apply(step, way);
    to.push_back(std::move(step));
    done = true;
  }
  Open();
  return done;
}

bool TMoveHistory::StillAsLeft(const TStep& step, Way way) {
  return std::all_of(step.writes.begin(), step.writes.end(), [&](const device::TPortWrite& w) {
    return port_.Read(w.key) == (way == Way::Back ? w.after : w.before);
  });
}

void TMoveHistory::Apply(const TStep& step, Way way) {
  TPause pause(*this);
  if (way == Way::Back) {
    for (auto w = step.writes.rbegin(); w != step.writes.rend(); ++w)
      port_.Write(w->key, w->before);
  } else {
    for (const device::TPortWrite& w : step.writes) port_.Write(w.key, w.after);
  }
  hooks_.restore(way == Way::Back ? step.before : step.after);
  hooks_.refresh();
}

}  // namespace console
