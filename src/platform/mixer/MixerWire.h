// Mixer calls over the card service's socket: the client's device and the
// service's decoder of the same calls.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/mixer/Mixer.h"

namespace drv {
class ServiceClient;
}

namespace mix {

// At most this many detail values or controls travel in one call.
constexpr std::size_t kMaxWireItems = 256;

class ServiceMixer : public IMixerDevice {
 public:
  explicit ServiceMixer(drv::ServiceClient& client) : client_(client) {}
  UINT NumDevs() override;
  MMRESULT DevCaps(UINT id, MIXERCAPSA& caps) override;
  MMRESULT OpenMixer(UINT id, win::HWND window, HMIXER& mixer) override;
  MMRESULT LineInfo(HMIXER mixer, DWORD query, MIXERLINEA& line) override;
  MMRESULT LineControls(HMIXER mixer, DWORD lineId, std::vector<MIXERCONTROLA>& controls) override;
  MMRESULT GetDetails(HMIXER mixer, DWORD controlId, DWORD channels, DWORD items,
                      std::vector<DWORD>& values) override;
  MMRESULT SetDetails(HMIXER mixer, DWORD controlId, DWORD channels, DWORD items,
                      const std::vector<DWORD>& values) override;
  MMRESULT CloseMixer(HMIXER mixer) override;

 private:
  drv::ServiceClient& client_;
};

// Runs one encoded mixer call on `device`; false when the call is malformed.
bool ServeMixerCall(IMixerDevice& device, std::span<const std::uint8_t> in,
                    std::vector<std::uint8_t>& out);

}  // namespace mix
