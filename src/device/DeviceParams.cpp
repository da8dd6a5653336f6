/*
 * Maps device parameters and voice-channel items to and from names, using the position in fixed
 * name tables. Also wraps the rounding rule and the pitch switch conversions.
 */
#include "device/DeviceParams.h"

#include <cmath>

#include "cardmodel/MixFields.h"
#include "cardmodel/ParamNames.h"

namespace device {

namespace {

using drv::kParamNames;
// The shared table needs one entry per parameter number, since a number is used directly as an
// index.
static_assert(drv::kParamNameCount == kDeviceParamCount);

// The order must follow the VcItem enum, because the index is the item number.
constexpr std::array<std::string_view, kVcItemCount> kVcItemNames{"vcMix", "vcMute", "vcReverbSend",
                                                                  "vcChorusSend", "vcPitch"};

template <std::size_t N>
std::optional<std::uint32_t> IndexOf(const std::array<std::string_view, N>& names,
                                     std::string_view name) {
  // An empty name never matches, so the unnamed parameter numbers, whose names are empty, are
  // never found by name.
  if (name.empty()) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i] == name) return static_cast<std::uint32_t>(i);
  }
  return std::nullopt;
}

}  // namespace

std::string_view DeviceParamName(std::uint32_t param) {
  return param < kDeviceParamCount ? kParamNames[param] : std::string_view{};
}

std::optional<std::uint32_t> DeviceParamByName(std::string_view name) {
  return IndexOf(kParamNames, name);
}

std::string_view VcItemName(std::uint32_t item) {
  return item < kVcItemCount ? kVcItemNames[item] : std::string_view{};
}

std::optional<std::uint32_t> VcItemByName(std::string_view name) {
  return IndexOf(kVcItemNames, name);
}

// For example, 2.5 gives 2, 3.5 gives 4 and -0.5 gives 0.
std::int64_t RoundEven(long double value) {
  // The default rounding mode rounds halves to even.
  return static_cast<std::int64_t>(std::nearbyintl(value));
}

std::uint32_t SwitchValueToPitch(int position) {
  return drv::PitchOfPosition(position);
}

int PitchToSwitchValue(std::uint32_t pitch) {
  return drv::PositionOfPitch(pitch);
}

}  // namespace device
