// The ".fdn" settings file as bytes and back: the record of one mixer setting,
// the writer of the current "MXT2" format and the readers of "MXT2" and of the
// older "MXTB" format. Pure code: no card, no window, no file system.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/DeviceParams.h"
#include "device/VRXCodecMixer.h"
#include "skin/StripTable.h"

namespace settings {

enum class TFileFormat { kMXT2, kMXTB };

// One mixer setting as a file holds it.
struct TSettingsRecord {
  TFileFormat format = TFileFormat::kMXT2;
  // The card-information record image (an old file's mix block, zero-padded).
  device::CardInfoRecord mix{};
  // One block per voice channel in the file, in channel order.
  std::vector<device::VcStateBlock> voices;
  // Current format: the strip table as the console keeps it.
  skin::TStripTable strips{};
  // Old format: its strip table of 16-bit words, zero-padded.
  skin::TOldStripTable oldStrips{};
  // Current format: the solo owner at save time (never applied on load).
  std::uint8_t solo = 0;
  // Current format: the codec settings when the codec mixer was there.
  std::optional<device::CodecSettingsBlock> codec;
};

// How far a reader got: every part up to this one is complete in the record.
// Voice-channel blocks are kept one by one as they are read, so a reader that
// stops among them leaves the complete ones in `voices`.
enum class TReadStage { kNothing, kMix, kVoices, kStrips, kSolo, kComplete };

struct TReadResult {
  TSettingsRecord record;
  TReadStage reached = TReadStage::kNothing;
  // The magic named a format; only then is anything sent to the card.
  bool recognized = false;
  // The message for the user; empty when the whole file was read.
  std::string error;
  // Why a file could not be opened or read, as the system says it.
  std::string reason;
  bool Ok() const { return error.empty(); }
};

// The system's own texts.
inline constexpr std::string_view kMsgCouldNotOpen = "Could not open file";
inline constexpr std::string_view kMsgCouldNotCreate = "Could not create file";
inline constexpr std::string_view kMsgNotMixerFile = "This is not a valid mixer file";
inline constexpr std::string_view kMsgCorrupted = "fdn file corrupted - ";
inline constexpr std::string_view kMsgWrongVcCount = "fdn file corrupted - wrong nr. of vc";

// What an old file may hold at most.
constexpr std::uint32_t kOldMixBlockMax = 112;
constexpr std::uint32_t kOldVcMax = 32;
constexpr std::uint32_t kOldVcBlockMax = 12;
constexpr std::uint32_t kOldStripTableMax = 28;

// The longest file either reader looks at; bytes after the layout are never
// read, so a longer file needs to be read no further than this.
constexpr std::size_t kLongestLayout = 4 + 111 + 4 + 1 + 255 * 12 + 4 + 15 + 4 + 1 + 4 + 2 + 112;

// Reads a file of either format; the format is chosen by its first four
// bytes. `readCodec` says whether a codec mixer is there to take the codec
// settings: without one nothing after the "CMTB" chunk name is read.
TReadResult ReadSettings(std::span<const std::uint8_t> bytes, bool readCodec);

// The current format, byte for byte: 346 bytes with seven voice channels and
// the codec settings, 234 without the codec.
std::vector<std::uint8_t> WriteSettings(const TSettingsRecord& record);

}  // namespace settings
