// A field of the card as the console's controls show it (drv::FindField),
// read from and written to the simulated card; OSC and the MIDI controllers
// move fields through these.
#pragma once

#include "card/SimCard.h"
#include "cardmodel/MixFields.h"

namespace card {

long ReadField(const SimCard& card, const drv::FieldRef& field);
// Read-modify-write of the value that holds the field, so that the other
// fields in it stay; the card may clamp.
void WriteField(SimCard& card, const drv::FieldRef& field, long shown);

}  // namespace card
