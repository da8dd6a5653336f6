// The card's values by their OSC addresses: a parameter, a field as the
// console shows it, a codec item. Every remote (OSC, the browser's
// WebSocket) reads and writes the card through this one table, so they all
// take the same values and refuse the same mistakes with the same reasons.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "card/CardParams.h"
#include "card/SimCard.h"
#include "cardmodel/MixFields.h"
#include "platform/osc/OscSocket.h"

namespace vrxcardd {

class CardAddresses {
 public:
  // Where the answer to a query goes.
  using Reply = std::function<void(const osc::Message&)>;
  // Every value the card holds, by its address (a codec item has several).
  using Values = std::map<std::string, std::vector<std::int32_t>>;

  CardAddresses(card::SimCard& card, card::CardCaps caps);

  // Sets the value a message names (no argument: answers it through
  // `reply`). Empty when served; else why it was refused, and nothing changed.
  std::string Serve(const osc::Message& message, const Reply& reply);
  Values Snapshot() const;

 private:
  std::string Param(std::string_view name, const osc::Message& message, const Reply& reply);
  std::string Field(const drv::FieldRef& field, const osc::Message& message, const Reply& reply);
  std::string Codec(std::string_view name, const osc::Message& message, const Reply& reply);
  // The card's codec control of an item named as in its address; nullptr
  // when there is none.
  const card::CodecControl* CodecItem(std::string_view addressName) const;

  card::SimCard& card_;
  card::CardCaps caps_;
};

}  // namespace vrxcardd
