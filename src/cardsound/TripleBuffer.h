// One writer hands whole values to one reader without locks: the writer
// fills the back slot and publishes it, the reader takes the newest one.
#pragma once

#include <array>
#include <atomic>

namespace card {

template <typename T>
class TripleBuffer {
 public:
  // Writer side.
  T& Back() { return slots_[back_]; }
  void Publish() { back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex; }

  // Reader side: true when a value newer than Front() was taken.
  bool Take() {
    if ((middle_.load(std::memory_order_relaxed) & kFresh) == 0) return false;
    front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
    return true;
  }
  const T& Front() const { return slots_[front_]; }

 private:
  static constexpr int kIndex = 3;
  static constexpr int kFresh = 4;
  std::array<T, 3> slots_{};
  int back_ = 0;
  int front_ = 1;
  std::atomic<int> middle_{2};
};

}  // namespace card
