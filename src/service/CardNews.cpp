/*
 * ChangeNews sets a flag from the card's change listener; on Tick it diffs a fresh Snapshot
 * against the values last told, hands only differing addresses to tell and waits kCoalesce before
 * telling again. MeterNews polls the meter source and passes a reading on only when its window
 * number differs from the last one told.
 */
#include "service/CardNews.h"

namespace vrxcardd {

ChangeNews::ChangeNews(card::SimCard& card, const CardAddresses& addresses)
    : addresses_(addresses) {
  listening_ = card.AddChangeListener([this] { changed_ = true; });
}

std::optional<ChangeNews::Clock::time_point> ChangeNews::Tick(Clock::time_point now, bool listened,
                                                              const Tell& tell) {
  if (!changed_) return std::nullopt;
  // Too soon after the last telling: the change stays pending and its due time is returned.
  if (now < nextTelling_) return nextTelling_;
  changed_ = false;
  // With nobody listening the change is dropped and told_ keeps the older values, so a later
  // telling diffs against them.
  if (!listened) return std::nullopt;
  CardAddresses::Values values = addresses_.Snapshot();
  CardAddresses::Values changed;
  for (const auto& [address, value] : values) {
    auto before = told_.find(address);
    if (before == told_.end() || before->second != value) changed[address] = value;
  }
  told_ = std::move(values);
  nextTelling_ = now + kCoalesce;
  if (!changed.empty()) tell(changed);
  return std::nullopt;
}

std::optional<card::MeterReading> MeterNews::Take(Clock::time_point now, Clock::time_point& next) {
  if (now < nextLook_) {
    next = nextLook_;
    return std::nullopt;
  }
  std::optional<card::MeterReading> reading = meters_();
  if (!reading || reading->window == 0) {
    nextLook_ = now + kPeriod;  // nothing sounds
    reading.reset();
  } else if (reading->window == windowTold_) {
    nextLook_ = now + kLook;
    reading.reset();
  } else {
    // The next window is looked for kEarly before one period ends, then every kLook.
    nextLook_ = now + kPeriod - kEarly;
    windowTold_ = reading->window;
  }
  next = nextLook_;
  return reading;
}

}  // namespace vrxcardd
