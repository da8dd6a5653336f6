// How large the console is drawn: a whole number of screen pixels per skin
// pixel, so that the skin and its bitmap font stay sharp. `--scale N` chooses
// it, else the Scale value in the settings store, else the desktop's logical
// dpi. The face's font does not grow with the desktop's fonts: between two
// whole factors the console keeps the smaller one's size.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace faderon {

inline constexpr int kMaxScale = 4;

// The nearest whole multiple of 96 dpi (144 and 192 give 2, 288 gives 3),
// from 1 to kMaxScale.
int ScaleForDpi(int dpi);

// A whole number from 1 to kMaxScale written in decimal; nullopt otherwise.
std::optional<int> ParseScale(const std::string& text);

// The store's Scale value (a string); nullopt when it is missing or, told
// through `complain`, not a scale.
std::optional<int> ReadStoredScale(reg::TRegistry& registry,
                                   const std::function<void(const std::string&)>& complain);

// The option over the store over the dpi.
int ChooseScale(std::optional<int> option, std::optional<int> stored, int dpi);

// The console's command line without the program's name: its options taken
// out, the rest (the settings file) left in order.
struct TCommandLine {
  std::vector<std::string> args;
  std::optional<int> scale;
  bool meters = false;  // --meters: open the meter bridge
  std::string error;    // why the line is refused; empty when it is not
};
TCommandLine ParseCommandLine(std::vector<std::string> args);

}  // namespace faderon
