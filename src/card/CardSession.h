// One program's view of the card: its driver (messages and blocks) and its
// codec mixer device. The embedded card and each client of the card service
// get one.
#pragma once

#include "card/SimCard.h"
#include "platform/driver/Driver.h"
#include "platform/mixer/Mixer.h"

namespace card {

class CardSession : public drv::IDriverDevice, public mix::IMixerDevice {
 public:
  CardSession(SimCard& card, Poster poster);
  ~CardSession() override;
  CardSession(const CardSession&) = delete;
  CardSession& operator=(const CardSession&) = delete;

  SimCard& Card() { return card_; }
  bool HoldsHandles() const { return card_.SessionHoldsHandles(session_); }

  // Driver. Messages whose first parameter is not this instance's value, or
  // whose blocks are missing or short, are answered 0 and change nothing.
  drv::DWORD Open() override;
  drv::LRESULT Message(drv::DWORD instance, drv::UINT msg, drv::DWORD p1, drv::DWORD p2,
                       std::vector<drv::VdmBlock>& blocks) override;
  void Close(drv::DWORD instance) override;

  // Mixer: device 0 is the codec, when the card has one.
  mix::UINT NumDevs() override;
  mix::MMRESULT DevCaps(mix::UINT id, mix::MIXERCAPSA& caps) override;
  mix::MMRESULT OpenMixer(mix::UINT id, win::HWND window, mix::HMIXER& mixer) override;
  mix::MMRESULT LineInfo(mix::HMIXER mixer, mix::DWORD query, mix::MIXERLINEA& line) override;
  mix::MMRESULT LineControls(mix::HMIXER mixer, mix::DWORD lineId,
                             std::vector<mix::MIXERCONTROLA>& controls) override;
  mix::MMRESULT GetDetails(mix::HMIXER mixer, mix::DWORD controlId, mix::DWORD channels,
                           mix::DWORD items, std::vector<mix::DWORD>& values) override;
  mix::MMRESULT SetDetails(mix::HMIXER mixer, mix::DWORD controlId, mix::DWORD channels,
                           mix::DWORD items, const std::vector<mix::DWORD>& values) override;
  mix::MMRESULT CloseMixer(mix::HMIXER mixer) override;

 private:
  drv::LRESULT BlockMessage(drv::DWORD instance, drv::UINT msg, drv::DWORD address,
                            std::vector<drv::VdmBlock>& blocks);

  SimCard& card_;
  int session_;
};

}  // namespace card
