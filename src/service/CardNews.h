// What every remote tells its listeners, apart from how it says it: the
// card's values that changed since they were last told (at most once per
// kCoalesce), and each new window of the card's meters as it comes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "card/CardService.h"
#include "card/SimCard.h"
#include "service/CardAddresses.h"

namespace vrxcardd {

class ChangeNews {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kCoalesce{20};
  using Tell = std::function<void(const CardAddresses::Values& changed)>;

  ChangeNews(card::SimCard& card, const CardAddresses& addresses);

  // From now on the news is what differs from the card as it is now.
  void Start(CardAddresses::Values now) { told_ = std::move(now); }
  // Tells `tell` what changed when it is due and someone listens; answers
  // when it wants to be called again (nullopt: only when something happens).
  std::optional<Clock::time_point> Tick(Clock::time_point now, bool listened, const Tell& tell);

 private:
  const CardAddresses& addresses_;
  CardAddresses::Values told_;
  bool changed_ = false;
  Clock::time_point nextTelling_{};
  // Last, so the card stops calling before the members it reaches go.
  card::ListenerHandle listening_;
};

class MeterNews {
 public:
  using Clock = std::chrono::steady_clock;
  // The card measures its meters over windows this long.
  static constexpr std::chrono::milliseconds kPeriod{50};
  // The next window is looked for this much before it is due, then every
  // kLook until it came: it ends with a period of the sound server, not to
  // the millisecond.
  static constexpr std::chrono::milliseconds kEarly{10};
  static constexpr std::chrono::milliseconds kLook{4};

  explicit MeterNews(card::MeterSource meters) : meters_(std::move(meters)) {}

  // The newest window when it is due and not yet told; `next` is when to
  // look again.
  std::optional<card::MeterReading> Take(Clock::time_point now, Clock::time_point& next);
  bool Measured() const { return bool(meters_); }

 private:
  card::MeterSource meters_;
  std::uint64_t windowTold_ = 0;
  Clock::time_point nextLook_{};
};

}  // namespace vrxcardd
