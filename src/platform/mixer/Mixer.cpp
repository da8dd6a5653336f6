/*
 * Provides the Windows multimedia mixer calls on top of an IMixerDevice picked afresh on every
 * call. An override set with SetMixerOverride comes first; otherwise the chosen transport selects
 * the embedded device or a ServiceMixer built on the shared service client. Each entry point
 * checks the caller's structures (sizes, flags, counts) before passing plain values to the device.
 * Results are copied back into the caller's arrays only after their counts match.
 */
#include "platform/mixer/Mixer.h"

#include <cstring>
#include <memory>

#include "platform/driver/Transport.h"
#include "platform/mixer/MixerWire.h"

namespace mix {

namespace {

// embedded and override are stored without ownership. service is owned, and serviceClient records
// which client it was built on.
struct Mixers {
  IMixerDevice* embedded = nullptr;
  IMixerDevice* override = nullptr;
  drv::ServiceClient* serviceClient = nullptr;
  std::unique_ptr<ServiceMixer> service;
};

Mixers& TheMixers() {
  static Mixers mixers;
  return mixers;
}

IMixerDevice* ChosenMixer() {
  Mixers& mixers = TheMixers();
  if (mixers.override != nullptr) return mixers.override;
  switch (drv::ChosenTransport()) {
    case drv::Transport::Embedded:
      return mixers.embedded;
    case drv::Transport::Service: {
      drv::ServiceClient* client = drv::SharedServiceClient();
      if (client == nullptr) return nullptr;
      // Pointers are compared: a different client object gets a new ServiceMixer, and the old one
      // is destroyed. The same client reuses the existing one.
      if (mixers.serviceClient != client) {
        mixers.service = std::make_unique<ServiceMixer>(*client);
        mixers.serviceClient = client;
      }
      return mixers.service.get();
    }
    case drv::Transport::None:
      break;
  }
  return nullptr;
}

// How many detail values a details record describes.
DWORD ValueCount(const MIXERCONTROLDETAILS& details) {
  // With multiple items there is one value per channel per item, so 2 channels and 3 items give 6
  // values. Otherwise there is one per channel.
  return details.cMultipleItems > 0 ? details.cChannels * details.cMultipleItems
                                    : details.cChannels;
}

bool DetailsUsable(const MIXERCONTROLDETAILS* details) {
  // Each value must be one DWORD. Channels, items and their product are each bounded by
  // kMaxWireItems, which limits how much the memcpy calls below move.
  return details != nullptr && details->cbStruct == kMixerControlDetailsSize &&
         details->cbDetails == sizeof(DWORD) && details->paDetails != nullptr &&
         details->cChannels > 0 && details->cChannels <= kMaxWireItems &&
         details->cMultipleItems <= kMaxWireItems && ValueCount(*details) <= kMaxWireItems;
}

}  // namespace

UINT mixerGetNumDevs() {
  IMixerDevice* device = ChosenMixer();
  // With no device, reports zero mixers rather than an error.
  return device != nullptr ? device->NumDevs() : 0;
}

MMRESULT mixerGetDevCapsA(UINT deviceId, MIXERCAPSA* caps, UINT size) {
  IMixerDevice* device = ChosenMixer();
  if (device == nullptr) return MMSYSERR_NODRIVER;
  if (caps == nullptr || size < sizeof(MIXERCAPSA)) return MMSYSERR_INVALPARAM;
  return device->DevCaps(deviceId, *caps);
}

MMRESULT mixerOpen(HMIXER* mixer, UINT deviceId, DWORD callback, DWORD instance, DWORD flags) {
  (void)instance;
  IMixerDevice* device = ChosenMixer();
  if (device == nullptr) return MMSYSERR_NODRIVER;
  if (mixer == nullptr) return MMSYSERR_INVALPARAM;
  // Only a window callback is passed on. Any other callback kind becomes window 0, and instance is
  // not used.
  win::HWND window = (flags & CALLBACK_WINDOW) != 0 ? callback : 0;
  return device->OpenMixer(deviceId, window, *mixer);
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) {
  IMixerDevice* device = ChosenMixer();
  if (device == nullptr) return MMSYSERR_NODRIVER;
  if (line == nullptr || line->cbStruct != sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
  // Only the query bits of flags reach the device; the object-type bits are dropped.
  return device->LineInfo(mixer, flags & MIXER_GETLINEINFOF_QUERYMASK, *line);
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags) {
  IMixerDevice* device = ChosenMixer();
  if (device == nullptr) return MMSYSERR_NODRIVER;
  if (controls == nullptr || controls->cbStruct != kMixerLineControlsSize ||
      controls->cbmxctrl != sizeof(MIXERCONTROLA)) {
    return MMSYSERR_INVALPARAM;
  }
  // Only the query for all of a line's controls is served. By-ID or by-type queries return
  // MMSYSERR_INVALFLAG.
  if ((flags & MIXER_GETLINEINFOF_QUERYMASK) != MIXER_GETLINECONTROLSF_ALL) {
    return MMSYSERR_INVALFLAG;
  }
  std::vector<MIXERCONTROLA> found;
  MMRESULT result = device->LineControls(mixer, controls->dwLineID, found);
  if (result != MMSYSERR_NOERROR) return result;
  // The caller's array holds exactly cControls records.
  if (found.size() != controls->cControls) return MMSYSERR_INVALPARAM;
  // A count of zero needs no array.
  if (!found.empty() && controls->pamxctrl == nullptr) return MMSYSERR_INVALPARAM;
  for (std::size_t i = 0; i < found.size(); ++i) controls->pamxctrl[i] = found[i];
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  IMixerDevice* device = ChosenMixer();
  if (device == nullptr) return MMSYSERR_NODRIVER;
  // flags must equal one of these two values exactly; any other query or combination is refused.
  if (flags != MIXER_GETCONTROLDETAILSF_VALUE && flags != MIXER_OBJECTF_HMIXER) {
    return MMSYSERR_INVALFLAG;
  }
  if (!DetailsUsable(details)) return MMSYSERR_INVALPARAM;
  std::vector<DWORD> values;
  MMRESULT result = device->GetDetails(mixer, details->dwControlID, details->cChannels,
                                       details->cMultipleItems, values);
  if (result != MMSYSERR_NOERROR) return result;
  // A device answering with a different number of values counts as an error, so the caller's array
  // is neither overrun nor left partly filled.
  if (values.size() != ValueCount(*details)) return MMSYSERR_ERROR;
  std::memcpy(details->paDetails, values.data(), values.size() * sizeof(DWORD));
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags) {
  IMixerDevice* device = ChosenMixer();
  if (device == nullptr) return MMSYSERR_NODRIVER;
  if (flags != MIXER_SETCONTROLDETAILSF_VALUE && flags != MIXER_OBJECTF_HMIXER) {
    return MMSYSERR_INVALFLAG;
  }
  if (!DetailsUsable(details)) return MMSYSERR_INVALPARAM;
  // The caller's ValueCount values are copied out before the device sees them.
  std::vector<DWORD> values(ValueCount(*details));
  std::memcpy(values.data(), details->paDetails, values.size() * sizeof(DWORD));
  return device->SetDetails(mixer, details->dwControlID, details->cChannels,
                            details->cMultipleItems, values);
}

MMRESULT mixerClose(HMIXER mixer) {
  IMixerDevice* device = ChosenMixer();
  return device != nullptr ? device->CloseMixer(mixer) : MMSYSERR_NODRIVER;
}

void SetEmbeddedMixer(IMixerDevice* device) {
  // The pointer is stored, not owned; the device must stay alive while it is set.
  TheMixers().embedded = device;
}

IMixerDevice* EmbeddedMixer() {
  return TheMixers().embedded;
}

void SetMixerOverride(IMixerDevice* device) {
  // An override takes precedence over the transport on every later call until it is set back to
  // nullptr.
  TheMixers().override = device;
}

}  // namespace mix
