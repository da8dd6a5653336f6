// One bound codec control: its details record and four values.
#pragma once

#include <array>
#include <cstdint>

#include "platform/mixer/Mixer.h"

namespace device {

using MixerValues = std::array<std::uint32_t, 4>;

class TMixerItem {
 public:
  static constexpr std::uint32_t kMaxValues = 4;

  explicit TMixerItem(mix::HMIXER mixer);
  TMixerItem(const TMixerItem&) = delete;
  TMixerItem& operator=(const TMixerItem&) = delete;

  // Reads the control's values; on failure `out` gets the values as they were.
  void ReadValues(MixerValues& out);
  // False when the card refused them; the values held stay as they were.
  bool WriteValues(const MixerValues& in);

  // Binds the control; false (and left as it was) when it needs more values
  // than an item holds.
  bool Bind(mix::DWORD controlId, mix::DWORD channels, mix::DWORD multipleItems);
  mix::DWORD ControlId() const { return details_.dwControlID; }

 private:
  mix::HMIXER mixer_;
  mix::MIXERCONTROLDETAILS details_;
  MixerValues values_{};
};

}  // namespace device
