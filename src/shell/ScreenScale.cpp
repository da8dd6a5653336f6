/*
 * Turns the screen's dpi, the stored Scale string and the command line into one whole drawing
 * scale. The store and the option both go through ParseScale, so both accept the same texts, and
 * ChooseScale only ranks results already checked.
 */
#include "shell/ScreenScale.h"

#include <algorithm>
#include <charconv>

#include "console/ConsoleNames.h"

namespace faderon {

namespace {

constexpr int kBaseDpi = 96;
constexpr const char* kScaleOption = "--scale";
constexpr const char* kScaleValue = "Scale";

std::string ScaleRange() {
  return "a whole number from 1 to " + std::to_string(kMaxScale);
}

}  // namespace

int ScaleForDpi(int dpi) {
  // Adding half of 96 rounds to the nearest factor, halves up: 120 dpi gives 168/96 = 1. 0 dpi
  // gives 0, clamped to 1, and 480 gives 5, clamped to 4.
  return std::clamp((dpi + kBaseDpi / 2) / kBaseDpi, 1, kMaxScale);
}

std::optional<int> ParseScale(const std::string& text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // from_chars skips no spaces and takes no plus sign, so " 2" and "+2" fail and "2x" fails on the
  // leftover; "-1" parses but fails the range.
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  if (value < 1 || value > kMaxScale) return std::nullopt;
  return value;
}

std::optional<int> ReadStoredScale(reg::TRegistry& registry,
                                   const std::function<void(const std::string&)>& complain) {
  registry.RootKey = reg::HKEY_LOCAL_MACHINE;
  std::optional<std::string> text;
  if (registry.OpenKeyReadOnly(kLastStateKey)) text = registry.ReadString(kScaleValue);
  // Closed even when the open failed; a missing key or value ends silently.
  registry.CloseKey();
  if (!text) return std::nullopt;
  const std::optional<int> scale = ParseScale(*text);
  if (!scale) {
    complain("the stored Scale \"" + *text + "\" is not " + ScaleRange() +
             "; the screen's dpi decides");
  }
  return scale;
}

int ChooseScale(std::optional<int> option, std::optional<int> stored, int dpi) {
  if (option) return *option;
  if (stored) return *stored;
  return ScaleForDpi(dpi);
}

TCommandLine ParseCommandLine(std::vector<std::string> args) {
  TCommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::optional<std::string> value;
    if (arg == "--meters") {
      line.meters = true;
      continue;
    }
    // Both "--scale 3" and "--scale=3" are taken, and a repeated option overrides the earlier one.
    // The first bad value ends the parse with the rest unread.
    if (arg == kScaleOption) {
      if (i + 1 == args.size()) {
        line.error = std::string(kScaleOption) + " needs " + ScaleRange();
        return line;
      }
      value = args[++i];
    } else if (arg.starts_with(std::string(kScaleOption) + "=")) {
      value = arg.substr(std::string(kScaleOption).size() + 1);
    } else {
      line.args.push_back(arg);
      continue;
    }
    line.scale = ParseScale(*value);
    if (!line.scale) {
      line.error =
          std::string(kScaleOption) + " takes " + ScaleRange() + ", not \"" + *value + "\"";
      return line;
    }
  }
  return line;
}

}  // namespace faderon
