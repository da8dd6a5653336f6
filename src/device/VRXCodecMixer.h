// The card's codec through the mixer service: finds the device "Windows
// Sound System Mixer", binds twenty known controls to fixed items by their
// short names, and packs them into the 112-byte codec settings block.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "device/MixerItem.h"
#include "device/ServiceKeeper.h"
#include "platform/mixer/Mixer.h"
#include "platform/win/WinMsg.h"

namespace device {

constexpr int kCodecItemCount = 20;
constexpr std::uint8_t kNoCodecItem = 255;
constexpr std::size_t kCodecBlockSize = 112;
using CodecSettingsBlock = std::array<std::uint8_t, kCodecBlockSize>;

constexpr const char* kCodecDeviceName = "Windows Sound System Mixer";
constexpr const char* kCodecOpenError = "Could not open Codec driver";

// Lets the application handle all pending window messages.
using MessagePump = std::function<void()>;

// The load gauge that ApplySettings advances.
class ILoadGauge {
 public:
  virtual ~ILoadGauge() = default;
  virtual void AddProgress(int amount) = 0;
};

// The twenty control short names, by item.
extern const std::array<const char*, kCodecItemCount> kCodecItemNames;

class TVRXCodecMixer {
 public:
  TVRXCodecMixer();
  // Frees the items and closes the mixer.
  ~TVRXCodecMixer();
  TVRXCodecMixer(const TVRXCodecMixer&) = delete;
  TVRXCodecMixer& operator=(const TVRXCodecMixer&) = delete;

  bool OpenMixer(win::HWND window);
  void MapControls();
  void MapLineControls(const mix::MIXERLINEA& line);
  static std::uint8_t ItemIndexOf(const char* shortName);
  void GetItem(int item, MixerValues& values);
  // False when the item is not mapped or the card refused the values.
  bool SetItem(int item, const MixerValues& values);
  std::uint8_t ItemOfControl(mix::DWORD controlId) const;
  void GetSettings(CodecSettingsBlock& block);
  // Each item goes through `write` when given (the console's card port,
  // which tells the history of moves), else straight to SetItem.
  using ItemWriter = std::function<void(int item, const MixerValues& values)>;
  void ApplySettings(const CodecSettingsBlock& block, const MessagePump& pump, ILoadGauge& gauge,
                     const ItemWriter& write = {});
  void StepGauge(const MessagePump& pump, ILoadGauge& gauge);

  mix::HMIXER MixerHandle() const { return mixer_; }
  bool Present = false;

  // Shows an error to the user; the window toolkit sets its message dialog
  // here. Until then errors go to standard error.
  std::function<void(const std::string&)> ShowError;

 private:
  mix::HMIXER mixer_ = 0;
  mix::UINT deviceId_ = 0;
  mix::DWORD destinationCount_ = 0;
  mix::MIXERCAPSA caps_;
  mix::DWORD connectionCount_ = 0;
  std::array<std::unique_ptr<TMixerItem>, kCodecItemCount> items_;
  win::HWND window_ = 0;

  // After the card service came back: the old handle went with the old one.
  void Relink();
  TServiceLink link_{[this] { Relink(); }};
};

}  // namespace device
