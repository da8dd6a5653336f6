// The card's driver protocol, as the console's driver link asks and the
// simulated card answers: message numbers, the blocks they carry (numbers
// little-endian), notification registrations and kinds, and the layout of the
// card-information record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/driver/Driver.h"
#include "platform/win/WinMsg.h"

namespace drv {

enum DriverMessage : UINT {
  kDrvOpenInstance = 0x42BF,  // p1 1; answers the instance
  kDrvVcCount = 0x42C5,       // answers the number of voice channels
  kDrvRegister = 0x42EE,      // RegisterBlock; answers the registration
  kDrvCancel = 0x42EF,        // p2 the registration
  kDrvSetParam = 0x42F0,      // SetParamBlock; the value the card kept comes back in it
  kDrvGetParam = 0x42F1,      // GetParamBlock, answered in place
  kDrvCardInfo = 0x42F2,      // the card-information record, its size in its first word
  kDrvSetVc = 0x42F3,         // SetVcBlock
  kDrvGetVc = 0x42F4,         // VcRequestBlock; the state block goes to its reply address
};

// Byte offsets of each block's fields (32-bit unless said) and its size.
// Reserved fields are sent as 0.
struct RegisterBlock {
  static constexpr DWORD kSize = 12;
  static constexpr std::size_t kWindow = 0, kReserved = 4, kKind = 8;  // kind | kRegisterTag
};
struct SetParamBlock {
  static constexpr DWORD kSize = 8;
  static constexpr std::size_t kParam = 0, kValue = 4;
};
// The value is written over the parameter's number.
struct GetParamBlock {
  static constexpr DWORD kSize = 4;
  static constexpr std::size_t kParam = 0;
};
struct SetVcBlock {
  static constexpr DWORD kSize = 10;
  static constexpr std::size_t kChannel = 0 /* 16-bit */, kItem = 2, kValue = 6;
};
struct VcRequestBlock {
  static constexpr DWORD kSize = 14;
  static constexpr std::size_t kChannel = 0 /* 16-bit */, kReserved = 2, kLength = 6,
                               kReply = 10;  // the 16:16 address of the state block
};
constexpr DWORD kCardInfoSize = 111;
constexpr DWORD kVcStateSize = 12;
// A voice channel's state: the mix's three bytes, then one byte for each of
// mute and the two sends, then the 32-bit pitch. Bytes 0-1 are not used.
struct VcStateFields {
  static constexpr std::size_t kVolume = 2, kPanLR = 3, kPanFB = 4, kMute = 5, kReverb = 6,
                               kChorus = 7, kPitch = 8;
};

// A registration's kind word carries this tag in its high half.
constexpr std::uint32_t kRegisterTag = 0x10000;
// What a driver answers to a registration it refuses (besides 0).
constexpr std::uint32_t kRegistrationFailed = 0xFFFFFFFF;

// Kinds of the card's notifications (wParam of WM_VRX_NOTIFY).
enum NotifyKind : std::uint32_t {
  nkParameter = 1,     // lParam: the parameter
  nkClock = 2,         // lParam: the external clock's rate in Hz, 0 when it went
  nkClip = 4,          // lParam: the peak register
  nkVoiceChannel = 8,  // lParam: channel | item << 16
  nkReserved = 32,     // registered, never sent
};

// Delivers a card's notification to a window of the program that registered it.
using Poster = std::function<void(win::HWND, win::UINT, win::WPARAM, win::LPARAM)>;

// ---- The card-information record ---------------------------------------

// Where a parameter lies in the record: `width` bytes, little-endian, of the
// value shifted right by `shift`. A parameter may have several fields.
struct RecordField {
  std::uint8_t offset;
  std::uint8_t param;
  std::uint8_t shift;
  std::uint8_t width;
};
std::span<const RecordField> RecordFields();

using CardInfoBytes = std::span<const std::uint8_t, kCardInfoSize>;
// A parameter's value as its fields hold it (0 for one the record lacks).
std::uint32_t RecordParam(CardInfoBytes record, std::uint32_t param);

// The record's fields that are no parameter: 16-bit words unless said.
constexpr std::size_t kInfoSize = 0;          // 32-bit: the record's size, set by the asker
constexpr std::size_t kInfoModel = 4;         // byte: 0 the "S" model, 1 the full card
constexpr std::size_t kInfoCaps = 8;          // capability bits
constexpr std::size_t kInfoExtClock = 71;     // the external clock's rate in Hz, 0 for none
constexpr std::size_t kInfoClockSource = 73;  // 0 while running on the external clock
constexpr std::uint16_t kCapMidiRouting = 0x0001;
constexpr std::uint16_t kCapDigitalIn = 0x0002;

}  // namespace drv
