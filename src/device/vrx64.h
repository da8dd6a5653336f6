// The driver link to the VRX64 card: opens "vrxaudio.drv" and exchanges small
// parameter blocks with it by driver messages.
//
// Once the card's notifications reach the link (RegisterAllNotify), it keeps
// a copy of the card's parameters and of its voice channels' state: a value is
// read once, a parameter write takes the value the card kept from the write's
// own answer, and a notification of a parameter or voice channel, seen as it
// is posted, makes the next read ask the card again. A change of one field of
// a packed parameter then costs its write alone; a voice channel's write
// carries no state back, so it makes its channel's next read ask the card.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "cardmodel/ParamNames.h"
#include "device/DeviceParams.h"
#include "device/ServiceKeeper.h"
#include "platform/driver/Driver.h"
#include "platform/win/WinMsg.h"

namespace device {

// The kinds registered by RegisterAllNotify, in slot order.
constexpr std::array<std::uint32_t, 5> kRegisteredKinds{nkParameter, nkClip, nkReserved, nkClock,
                                                        nkVoiceChannel};

class TVrx64 {
 public:
  TVrx64() = default;
  // Cancels the five registrations and closes the driver.
  ~TVrx64();
  TVrx64(const TVrx64&) = delete;
  TVrx64& operator=(const TVrx64&) = delete;

  bool Open();
  void GetCardInfo(CardInfoRecord& record);
  bool SetParam(std::uint32_t param, std::uint32_t value);
  std::uint32_t GetParam(std::uint32_t param);
  bool SetVcParam(std::uint16_t channel, std::uint32_t item, std::uint32_t value);
  void GetVcState(std::uint16_t channel, VcStateBlock& state);
  bool RegisterNotify(win::HWND window, std::uint32_t kind, std::uint32_t& slot);
  bool RegisterAllNotify(win::HWND window);
  std::uint32_t GetVcCount();
  void ReadCardCaps();

  std::uint8_t VcCount = 0;
  bool DigitalInAvail = false;
  bool MidiRoutingAvail = false;
  // Off: every read asks the card, as a link without notifications does
  // (for measuring what the copy saves). On by default.
  void KeepCopy(bool keep);
  // True while reads are answered from the copy.
  bool CopyActive() const { return copyActive_; }

 private:
  // The copy of the card's parameters; an empty entry is asked of the card.
  std::optional<std::uint32_t> Kept(std::uint32_t param);
  void Keep(std::uint32_t param, std::uint32_t value);
  void Forget(std::uint32_t param);
  // The same for each voice channel's state block.
  std::optional<VcStateBlock> KeptVc(std::uint16_t channel);
  void KeepVc(std::uint16_t channel, const VcStateBlock& state);
  void ForgetVc(std::uint32_t channel);
  // Takes in what the card already sent; false (and the copy dropped) when
  // the card is gone.
  bool TakeInNotifications();
  void DropCopy();
  void Heard(win::HWND window, win::UINT msg, win::WPARAM kind, win::LPARAM arg);
  std::array<std::optional<std::uint32_t>, drv::kParamNameCount> copy_{};
  // One entry per voice channel while the copy is active and the channels'
  // notifications are heard; empty otherwise.
  std::vector<std::optional<VcStateBlock>> vcCopy_;
  bool keepCopy_ = true;
  bool heard_ = false;    // of every parameter and peak register that changes
  bool heardVc_ = false;  // of every voice-channel item that changes
  bool copyActive_ = false;
  win::PostWatch notifications_{
      [this](win::HWND w, win::UINT m, win::WPARAM k, win::LPARAM a) { Heard(w, m, k, a); }};

  drv::HDRVR driver_ = 0;
  std::uint32_t instance_ = 0;
  std::array<std::uint32_t, 5> registrations_{};
  win::HWND registeredWindow_ = 0;

  // After the card service came back: the old instance and registrations
  // went with the old one.
  void Relink();
  TServiceLink link_{[this] { Relink(); }};
};

}  // namespace device
