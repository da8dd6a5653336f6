/*
 * Converts the .fdn settings file between bytes and a TSettingsRecord. TFdnStream is a
 * bounds-checked cursor that keeps the first failure's message; every later read then fails, so
 * readers can chain calls and stop at the first false. ReadSettings picks ReadOldFile or
 * ReadNewFile by the four-byte magic. Each reader advances result.reached after every complete
 * part, so a partly read record still shows how far it got. WriteSettings emits only the current
 * "MXT2" layout, chunk by chunk.
 */
#include "settings/SettingsFile.h"

#include <algorithm>
#include <array>

#include "platform/driver/LittleEndian.h"

namespace settings {

namespace {

constexpr std::string_view kMagicCurrent = "MXT2";
constexpr std::string_view kMagicOld = "MXTB";
constexpr std::uint16_t kCodecLength = device::kCodecBlockSize;

// A cursor over the file's bytes. Every read is bounded by what is left; the
// first failure keeps its message and makes every later read fail too.
class TFdnStream {
 public:
  explicit TFdnStream(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Fills `out` entirely, or fails with the early-end message naming `where`.
  bool Read(std::span<std::uint8_t> out, std::string_view where) {
    if (!error.empty()) return false;
    // pos_ never passes the end, so this subtraction cannot wrap. A short read copies nothing and
    // leaves the position unchanged.
    if (bytes_.size() - pos_ < out.size()) {
      return Fail(std::string(kMsgCorrupted) + "file ends inside " + std::string(where));
    }
    std::copy_n(bytes_.begin() + pos_, out.size(), out.begin());
    pos_ += out.size();
    return true;
  }

  // Little-endian unsigned number of sizeof(T) bytes.
  template <typename T>
  bool ReadNumber(T& value, std::string_view where) {
    std::uint8_t raw[sizeof(T)];
    if (!Read(raw, where)) return false;
    value = static_cast<T>(le::Get(raw));
    return true;
  }

  // Reads the next four bytes and compares them with `name`; true when the
  // chunk is not there (the message is kept). Chunks are never searched for.
  bool ChunkNameFalse(std::string_view name) {
    if (!error.empty()) return true;
    // The cursor advances past the four bytes even on a mismatch; the stored error then makes all
    // later reads fail anyway.
    if (bytes_.size() - pos_ < name.size()) {
      return !Fail(std::string(kMsgCorrupted) + "file ends before the " + std::string(name) +
                   " chunk");
    }
    const bool found = std::equal(name.begin(), name.end(), bytes_.begin() + pos_);
    pos_ += name.size();
    if (!found) Fail(std::string(kMsgCorrupted) + std::string(name) + " chunk not found");
    return !found;
  }

  bool Fail(std::string message) {
    error = std::move(message);
    return false;
  }

  std::string error;

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Reads a declared length and refuses one beyond `max` before anything of
// that length is read.
bool ReadLength(TFdnStream& s, std::uint32_t& length, std::uint32_t max, std::string_view where,
                std::string_view tooLong) {
  if (!s.ReadNumber(length, where)) return false;
  // Checking before the data is read keeps a hostile length from reading past the fixed buffers
  // the old reader fills.
  if (length > max) return s.Fail(std::string(kMsgCorrupted) + std::string(tooLong));
  return true;
}

void ReadNewFile(TFdnStream& s, bool readCodec, TReadResult& result) {
  TSettingsRecord& rec = result.record;
  rec.format = TFileFormat::kMXT2;
  if (!s.Read(rec.mix, "the mix values")) return;
  result.reached = TReadStage::kMix;

  std::uint8_t count = 0;
  // The channel count is a single byte, so a current file holds at most 255 voice blocks. Each
  // block is pushed only once it has been read whole.
  if (s.ChunkNameFalse("VCHL") || !s.ReadNumber(count, "the VCHL chunk")) return;
  for (int i = 0; i < count; ++i) {
    device::VcStateBlock block{};
    if (!s.Read(block, "the VCHL chunk")) return;
    rec.voices.push_back(block);
  }
  result.reached = TReadStage::kVoices;

  if (s.ChunkNameFalse("STAB") || !s.Read(rec.strips, "the STAB chunk")) return;
  result.reached = TReadStage::kStrips;

  if (s.ChunkNameFalse("SOLO") || !s.ReadNumber(rec.solo, "the SOLO chunk")) return;
  result.reached = TReadStage::kSolo;

  // Without a codec the chunk name alone is checked and the rest is ignored. The file still counts
  // as complete.
  if (s.ChunkNameFalse("CMTB")) return;
  if (readCodec) {
    std::uint16_t length = 0;
    if (!s.ReadNumber(length, "the CMTB chunk")) return;
    if (length != 0) {
      // The block is always 112 bytes, whatever else the length says.
      device::CodecSettingsBlock block{};
      if (!s.Read(block, "the CMTB chunk")) return;
      rec.codec = block;
    }
  }
  result.reached = TReadStage::kComplete;
}

void ReadOldFile(TFdnStream& s, TReadResult& result) {
  TSettingsRecord& rec = result.record;
  rec.format = TFileFormat::kMXTB;
  std::uint32_t length = 0;
  if (!ReadLength(s, length, kOldMixBlockMax, "the mix block", "mix block too long")) return;
  // Zero-initialised so that a short block is padded. With a length of 80, bytes 80 onward of
  // rec.mix stay 0.
  std::array<std::uint8_t, kOldMixBlockMax> mix{};
  if (!s.Read(std::span(mix).first(length), "the mix block")) return;
  std::copy_n(mix.begin(), rec.mix.size(), rec.mix.begin());
  result.reached = TReadStage::kMix;

  std::uint32_t count = 0;
  if (s.ChunkNameFalse("VCHL") || !s.ReadNumber(count, "the VCHL chunk")) return;
  if (count > kOldVcMax) {
    s.Fail(std::string(kMsgWrongVcCount));
    return;
  }
  // Each channel sits in its own VRCH chunk with a length of at most 12. A shorter block fills the
  // front of the zeroed VcStateBlock.
  for (std::uint32_t k = 1; k <= count; ++k) {
    device::VcStateBlock block{};
    if (s.ChunkNameFalse("VRCH") ||
        !ReadLength(s, length, kOldVcBlockMax, "the VRCH chunk", "vc block too long") ||
        !s.Read(std::span(block).first(length), "the VRCH chunk")) {
      return;
    }
    rec.voices.push_back(block);
  }
  result.reached = TReadStage::kVoices;

  std::array<std::uint8_t, kOldStripTableMax> strips{};
  if (s.ChunkNameFalse("STAB") ||
      !ReadLength(s, length, kOldStripTableMax, "the STAB chunk", "strip table too long") ||
      !s.Read(std::span(strips).first(length), "the STAB chunk")) {
    return;
  }
  for (std::size_t i = 0; i < rec.oldStrips.size(); ++i) {
    // The strip bytes are little-endian pairs. Bytes 0x05, 0x00 give the word 5, and unread bytes
    // past `length` give 0.
    rec.oldStrips[i] = le::Get16(&strips[2 * i]);
  }
  result.reached = TReadStage::kComplete;
}

void Put(std::vector<std::uint8_t>& out, std::string_view text) {
  out.insert(out.end(), text.begin(), text.end());
}

void Put(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

}  // namespace

TReadResult ReadSettings(std::span<const std::uint8_t> bytes, bool readCodec) {
  TReadResult result;
  TFdnStream s(bytes);
  std::array<std::uint8_t, 4> raw{};
  // The view aliases `raw`, so after the read it shows the four magic bytes without a copy.
  const std::string_view magic(reinterpret_cast<const char*>(raw.data()), raw.size());
  // Too short for a magic is no mixer file either.
  if (bytes.size() < raw.size() || !s.Read(raw, "the magic")) {
    s.Fail(std::string(kMsgNotMixerFile));
  } else if (magic == kMagicOld) {
    result.recognized = true;
    ReadOldFile(s, result);
  } else if (magic == kMagicCurrent) {
    result.recognized = true;
    ReadNewFile(s, readCodec, result);
  } else {
    s.Fail(std::string(kMsgNotMixerFile));
  }
  // An error from any reader, including a truncated last chunk, is copied here. An empty error is
  // the only success.
  result.error = s.error;
  return result;
}

std::vector<std::uint8_t> WriteSettings(const TSettingsRecord& record) {
  std::vector<std::uint8_t> out;
  Put(out, kMagicCurrent);
  Put(out, record.mix);
  Put(out, "VCHL");
  // The count is one byte: a card has far fewer channels.
  const std::size_t count = std::min<std::size_t>(record.voices.size(), 255);
  out.push_back(static_cast<std::uint8_t>(count));
  for (std::size_t i = 0; i < count; ++i) Put(out, record.voices[i]);
  Put(out, "STAB");
  Put(out, record.strips);
  Put(out, "SOLO");
  out.push_back(record.solo);
  Put(out, "CMTB");
  std::array<std::uint8_t, 2> length{};
  // A length of 0 tells the reader that no codec block follows. Otherwise the full fixed-size
  // block follows.
  le::Put16(length.data(), record.codec ? kCodecLength : 0);
  Put(out, length);
  if (record.codec) Put(out, *record.codec);
  return out;
}

}  // namespace settings
