/*
 * Wraps one mixer control. The details record points at values_, so reads fill values_ and writes
 * send values_. Bind sets the control id and counts that both calls use.
 */
#include "device/MixerItem.h"

namespace device {

TMixerItem::TMixerItem(mix::HMIXER mixer) : mixer_(mixer) {
  details_.cbStruct = mix::kMixerControlDetailsSize;
  details_.cbDetails = sizeof(std::uint32_t);
  // The record holds a pointer into this object's own array, which is why copying is deleted.
  details_.paDetails = values_.data();
}

void TMixerItem::ReadValues(MixerValues& out) {
  mix::mixerGetControlDetailsA(mixer_, &details_,
                               mix::MIXER_GETCONTROLDETAILSF_VALUE | mix::MIXER_OBJECTF_HMIXER);
  // out takes values_ whatever the call returned, so a failed read gives the last values held.
  out = values_;
}

bool TMixerItem::WriteValues(const MixerValues& in) {
  const MixerValues before = values_;
  values_ = in;
  bool taken = mix::mixerSetControlDetails(mixer_, &details_,
                                           mix::MIXER_SETCONTROLDETAILSF_VALUE |
                                               mix::MIXER_OBJECTF_HMIXER) == mix::MMSYSERR_NOERROR;
  if (!taken) values_ = before;
  return taken;
}

bool TMixerItem::Bind(mix::DWORD controlId, mix::DWORD channels, mix::DWORD multipleItems) {
  // The product is taken in 64 bits so it cannot overflow. For example, 2 channels with 3 multiple
  // items need 6 values, which is more than 4, so Bind fails; 0 multiple items count as 1.
  std::uint64_t needed = std::uint64_t{channels} * (multipleItems > 0 ? multipleItems : 1);
  if (needed > kMaxValues) return false;
  details_.dwControlID = controlId;
  details_.cChannels = channels;
  details_.cMultipleItems = multipleItems;
  return true;
}

}  // namespace device
