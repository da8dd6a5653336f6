// The simulated card's device parameters: what each accepts, its power-on
// value, and how the card-information record and the voice-channel state
// block hold them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "cardmodel/ParamNames.h"
#include "platform/driver/DriverProtocol.h"

namespace card {

constexpr std::uint32_t kParamCount = 68;
constexpr std::uint32_t kVcItemCount = 5;
constexpr std::uint32_t kMaxVoices = 32;

// Parameters with a meaning of their own to the card.
enum Param : std::uint32_t {
  kConfig = drv::ParamNumber("dpConfig"),
  kSampleRate = drv::ParamNumber("dpSampleRate"),
  kExtSync = drv::ParamNumber("dpExtSync"),
  kAutoSync = drv::ParamNumber("dpAutoSync"),
  kMidiRouting = drv::ParamNumber("dpMidiRouting"),
  kIn2Source = drv::ParamNumber("dpIn2Source"),
};

// Peak registers: read-only to writes, filled by clip reports.
constexpr std::uint32_t kPeakParams[] = {20, 21, 28, 57};

struct CardCaps {
  bool digitalIn = true;
  bool midiRouting = true;
};

// The value the card keeps when `value` is written to parameter `param`:
// clamped into range, or nullopt when the card ignores
// the write. Clock parameters are the card's own business and are not
// handled here.
std::optional<std::uint32_t> AcceptParam(std::uint32_t param, std::uint32_t value,
                                         const CardCaps& caps);
std::uint32_t PowerOnValue(std::uint32_t param, const CardCaps& caps);
bool IsPeakParam(std::uint32_t param);

// The same for a voice-channel item.
std::optional<std::uint32_t> AcceptVcItem(std::uint32_t item, std::uint32_t value);
std::uint32_t PowerOnVcItem(std::uint32_t item);

// Writes the parameter fields of the card-information record.
void FillRecordParams(std::span<const std::uint32_t, kParamCount> params,
                      std::span<std::uint8_t, drv::kCardInfoSize> record);
// The voice-channel state block from its five item values.
void FillVcState(std::span<const std::uint32_t, kVcItemCount> items,
                 std::span<std::uint8_t, drv::kVcStateSize> block);

}  // namespace card
