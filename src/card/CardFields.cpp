/*
 * Reads and writes one field of the simulated card through the value that holds it: a
 * voice-channel item when the field names a channel, otherwise a device parameter.
 */
#include "card/CardFields.h"

namespace card {

namespace {

// The parameter or voice-channel item that holds the field.
std::uint32_t Holder(const SimCard& card, const drv::FieldRef& field) {
  return (field.channel ? card.VcItem(*field.channel, field.slot) : card.Param(field.slot))
      .value_or(0);
}

}  // namespace

long ReadField(const SimCard& card, const drv::FieldRef& field) {
  return field.Shown(Holder(card, field));
}

void WriteField(SimCard& card, const drv::FieldRef& field, long shown) {
  // A holder the card lacks reads as 0 here, so the write starts from zero.
  const std::uint32_t value = field.With(Holder(card, field), shown);
  if (field.channel) {
    card.WriteVc(*field.channel, field.slot, value);
  } else {
    card.WriteParam(field.slot, value);
  }
}

}  // namespace card
