// What each control of the console is called and what its value means, in the
// units the card's sound uses (the card's own laws, so the words and the sound
// never disagree): the tooltips and what assistive technology reads.
#pragma once

#include <cstdint>
#include <string>

#include "console/ControlGroups.h"
#include "device/CardPort.h"

namespace console {

// The value words of the card's laws, one decimal as the face shows them.
std::string GainText(float gain);               // "-10.0 dB", "off" for silence
std::string PairText(float left, float right);  // "-3.0 dB", or "L -3.0 dB R off"
std::string EqBandText(float hz, float db);     // "3.2 kHz +4.5 dB"

// Gives every control of the groups its OnDescribe, read from the card
// through the port when asked.
void DescribeControls(device::TCardPort& port, TConsoleControls& controls);

}  // namespace console
