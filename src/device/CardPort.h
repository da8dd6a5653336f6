// The console's one way to the card and its codec. It also holds the echo
// flag: a write "ignoring its echo" raises the flag immediately before the
// write, and the next driver notification or codec change report is dropped.
// The flag is a single Boolean, not a counter: two such writes in a row drop
// one notification.
#pragma once

#include <cstdint>
#include <functional>

#include "device/DeviceParams.h"
#include "device/MixerItem.h"
#include "device/VRXCodecMixer.h"
#include "device/vrx64.h"

namespace device {

// One value of the card a write can change: a parameter, a voice channel's
// item or a codec item.
struct TCardKey {
  enum class Target { Param, VcItem, CodecItem };
  Target target = Target::Param;
  int channel = -1;  // voice channels only
  std::uint32_t id = 0;
  friend bool operator==(const TCardKey&, const TCardKey&) = default;
};

// A write as the card took it: the value before and the value read back after
// (a parameter or voice-channel item holds values[0] only).
struct TPortWrite {
  TCardKey key;
  MixerValues before{};
  MixerValues after{};
};

class TCardPort {
 public:
  // codec may be absent (no codec mixer on this card).
  TCardPort(TVrx64& vrx, TVRXCodecMixer* codec) : vrx_(vrx), codec_(codec) {}

  // ---- Device parameters and voice channels ----
  std::uint32_t GetParam(std::uint32_t param) { return vrx_.GetParam(param); }
  // The echo comes back as a notification and sets the controls again.
  void SetParam(std::uint32_t param, std::uint32_t value) {
    Observed({TCardKey::Target::Param, -1, param}, [&] { vrx_.SetParam(param, value); });
  }
  // The caller already shows the value: its echo is dropped.
  void SetParamIgnoringEcho(std::uint32_t param, std::uint32_t value) {
    IgnoreNextNotification = true;
    SetParam(param, value);
  }
  void SetVcParam(int channel, std::uint32_t item, std::uint32_t value) {
    Observed({TCardKey::Target::VcItem, channel, item},
             [&] { vrx_.SetVcParam(static_cast<std::uint16_t>(channel), item, value); });
  }
  void SetVcParamIgnoringEcho(int channel, std::uint32_t item, std::uint32_t value) {
    IgnoreNextNotification = true;
    SetVcParam(channel, item, value);
  }
  VcStateBlock GetVcState(int channel) {
    VcStateBlock block{};
    vrx_.GetVcState(static_cast<std::uint16_t>(channel), block);
    return block;
  }
  CardInfoRecord GetCardInfo() {
    CardInfoRecord record{};
    vrx_.GetCardInfo(record);
    return record;
  }

  // ---- What the card has ----
  int VcCount() const { return vrx_.VcCount; }
  bool MidiRoutingAvail() const { return vrx_.MidiRoutingAvail; }
  bool DigitalInAvail() const { return vrx_.DigitalInAvail; }

  // ---- The codec mixer ----
  bool CodecPresent() const { return codec_ != nullptr && codec_->Present; }
  // nullptr when the card has no codec mixer.
  TVRXCodecMixer* Codec() { return CodecPresent() ? codec_ : nullptr; }
  void SetCodecItem(int item, const MixerValues& values) {
    if (!CodecPresent()) return;
    Observed({TCardKey::Target::CodecItem, -1, static_cast<std::uint32_t>(item)},
             [&] { codec_->SetItem(item, values); });
  }
  void SetCodecItemIgnoringEcho(int item, const MixerValues& values) {
    IgnoreNextNotification = true;
    SetCodecItem(item, values);
  }
  MixerValues GetCodecItem(int item) {
    MixerValues values{};
    if (CodecPresent()) codec_->GetItem(item, values);
    return values;
  }

  // ---- Any value by its key ----
  MixerValues Read(const TCardKey& key) {
    switch (key.target) {
      case TCardKey::Target::Param:
        return {GetParam(key.id)};
      case TCardKey::Target::VcItem:
        return {VcItemValue(DecodeVcState(GetVcState(key.channel)), key.id)};
      case TCardKey::Target::CodecItem:
        return GetCodecItem(static_cast<int>(key.id));
    }
    return {};
  }
  // A write whose echo comes back.
  void Write(const TCardKey& key, const MixerValues& values) {
    switch (key.target) {
      case TCardKey::Target::Param:
        return SetParam(key.id, values[0]);
      case TCardKey::Target::VcItem:
        return SetVcParam(key.channel, key.id, values[0]);
      case TCardKey::Target::CodecItem:
        return SetCodecItem(static_cast<int>(key.id), values);
    }
  }
  // Told of every write, after it, with the values around it (the console's
  // history of moves); unset, writes cost no reads.
  std::function<void(const TPortWrite&)> OnWrite;

  // ---- The echo flag ----
  // True once: answers whether the notification at hand is to be dropped,
  // and clears the flag when it was set.
  bool TakeIgnoreFlag() {
    const bool set = IgnoreNextNotification;
    IgnoreNextNotification = false;
    return set;
  }
  bool IgnoreNextNotification = false;

 private:
  template <class F>
  void Observed(const TCardKey& key, F write) {
    if (!OnWrite) return write();
    const MixerValues before = Read(key);
    write();
    OnWrite({key, before, Read(key)});
  }

  TVrx64& vrx_;
  TVRXCodecMixer* codec_;
};

}  // namespace device
