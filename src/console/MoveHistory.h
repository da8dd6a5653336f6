// The user's own moves on the console, to take back and bring again. A move
// is what one press of the user's (a mouse button or a key) brings about:
// every card write it makes and the console's own state it changes (solo,
// shown strips). Changes from other programs are no moves; a move whose values
// another program changed since is passed over, with a note.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <vector>

#include "console/SoloMute.h"
#include "device/CardPort.h"
#include "skin/StripTable.h"

namespace console {

// What a move may change besides the card.
struct TConsoleState {
  std::uint8_t soloOwner = kNoSolo;
  TSoloMute::TMuteTable muteTable;
  skin::TStripTable strips{};
  friend bool operator==(const TConsoleState&, const TConsoleState&) = default;
};

class TMoveHistory {
 public:
  static constexpr std::size_t kMaxSteps = 100;

  struct THooks {
    std::function<TConsoleState()> read;
    std::function<void(const TConsoleState&)> restore;
    // After the card was written: the controls show it again.
    std::function<void()> refresh;
  };
  TMoveHistory(device::TCardPort& port, THooks hooks, std::ostream& notes);

  // A press of the user's: what came before it is one move.
  void GestureStarts();
  // Ends the move at hand, as for a file loaded without a press.
  void EndStep() { GestureStarts(); }
  // Forgets every move (a new card).
  void Clear();
  // The card port tells of each write here.
  void Record(const device::TPortWrite& write);

  // True when a move was taken back / brought again.
  bool Undo();
  bool Redo();
  std::size_t UndoCount() const { return undo_.size(); }
  std::size_t RedoCount() const { return redo_.size(); }

  // While one lives, writes are not the user's (notifications, taking back).
  class TPause {
   public:
    explicit TPause(TMoveHistory& h) : h_(h), was_(h.paused_) { h_.paused_ = true; }
    ~TPause() { h_.paused_ = was_; }
    TPause(const TPause&) = delete;
    TPause& operator=(const TPause&) = delete;

   private:
    TMoveHistory& h_;
    bool was_;
  };

 private:
  struct TStep {
    std::vector<device::TPortWrite> writes;  // one per value: first before, last after
    TConsoleState before;
    TConsoleState after;
    bool Empty() const { return writes.empty() && before == after; }
  };
  enum class Way { Back, Again };

  void Open();
  void Close();
  bool Replay(std::deque<TStep>& from, std::deque<TStep>& to, Way way);
  bool StillAsLeft(const TStep& step, Way way);
  void Apply(const TStep& step, Way way);

  device::TCardPort& port_;
  THooks hooks_;
  std::ostream& notes_;
  TStep open_;
  std::deque<TStep> undo_;
  std::deque<TStep> redo_;
  bool paused_ = false;
};

}  // namespace console
