// The field commands: one field of a strip, a voice channel or an output as
// the console's controls show it, written by read-modify-write of the packed
// parameter so that the other fields stay (an output's level keeps its
// balance, its balance keeps the level).
// Without a value the command prints the field.
//   strip midi|in2|wave|mod volume|pan|pan-fb|mute|reverb|chorus|echo V
//   vc N volume|pan|pan-fb|mute|reverb|chorus V      (N = 1 for VC1)
//   out 1|2 level|pan|mute V                        (pan 0..24, 12 centre)
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "device/vrx64.h"

namespace vrxctl {

// Words that do not make a command; the text says which and why, in a line.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool IsFieldCommand(std::string_view command);

// The field a command without a value names, as the command writes it
// ("108", "on", "-6").
std::string ReadFieldCommand(device::TVrx64& link, std::span<const std::string_view> words);

// Runs one field command (its words, the command first). Empty when the card
// kept what was written; else what it kept instead, in a line.
std::string RunFieldCommand(device::TVrx64& link, std::span<const std::string_view> words);

}  // namespace vrxctl
