// The driver link to the VRX64 card: opens "vrxaudio.drv" and exchanges small
// parameter blocks with it by driver messages.
#pragma once

#include <array>
#include <cstdint>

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

 private:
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
