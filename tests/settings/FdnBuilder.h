// Settings records and old-format files for tests, with recognisable bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "settings/SettingsFile.h"
#include "skin/SkinGeometry.h"

namespace testing_support {

constexpr std::uint8_t MixByte(std::size_t offset) {
  return static_cast<std::uint8_t>(offset * 7 + 3);
}
constexpr std::uint8_t VoiceByte(std::size_t channel, std::size_t offset) {
  return static_cast<std::uint8_t>(channel * 16 + offset + 1);
}

// A current-format record with `voices` channels, with or without codec.
inline settings::TSettingsRecord SampleRecord(std::size_t voices, bool codec) {
  settings::TSettingsRecord rec;
  for (std::size_t i = 0; i < rec.mix.size(); ++i) rec.mix[i] = MixByte(i);
  for (std::size_t ch = 0; ch < voices; ++ch) {
    device::VcStateBlock block{};
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = VoiceByte(ch, i);
    rec.voices.push_back(block);
  }
  rec.strips = skin::DefaultStripWidths;
  rec.solo = 5;
  if (codec) {
    device::CodecSettingsBlock block{};
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 13 + 1);
    rec.codec = block;
  }
  return rec;
}

// An old "MXTB" file: a full mix block, seven voice channels, and an old
// strip table whose words 0..11 are 40..51 and word 13 is the FX word. Each
// setter changes one thing; a declared length beyond the buffers is written
// with fewer bytes behind it.
class OldFile {
 public:
  OldFile& MixLength(std::uint32_t n) { return Set(mixLength_, n); }
  OldFile& Voices(std::uint32_t n) { return Set(voices_, n); }
  OldFile& VcLength(std::uint32_t n) { return Set(vcLength_, n); }
  OldFile& StripLength(std::uint32_t n) { return Set(stripLength_, n); }
  OldFile& FxWord(std::uint16_t w) {
    fxWord_ = w;
    return *this;
  }
  // Chunk names by position: 0 the magic, 1 "VCHL", 2.. "VRCH", then "STAB".
  OldFile& Chunk(std::size_t index, std::string_view name) {
    renamed_.push_back({index, name});
    return *this;
  }

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out;
    std::size_t chunk = 0;
    Name(out, chunk++, "MXTB");
    Dword(out, mixLength_);
    for (std::size_t i = 0; i < std::min<std::uint32_t>(mixLength_, 200); ++i) {
      out.push_back(MixByte(i));
    }
    Name(out, chunk++, "VCHL");
    Dword(out, voices_);
    for (std::size_t ch = 0; ch < voices_; ++ch) {
      Name(out, chunk++, "VRCH");
      Dword(out, vcLength_);
      for (std::size_t i = 0; i < std::min<std::uint32_t>(vcLength_, 40); ++i) {
        out.push_back(VoiceByte(ch, i));
      }
    }
    Name(out, chunk++, "STAB");
    Dword(out, stripLength_);
    std::vector<std::uint8_t> table(40, 0);
    for (std::size_t w = 0; w < 12; ++w) table[2 * w] = static_cast<std::uint8_t>(40 + w);
    table[26] = static_cast<std::uint8_t>(fxWord_);
    table[27] = static_cast<std::uint8_t>(fxWord_ >> 8);
    out.insert(out.end(), table.begin(), table.begin() + std::min<std::uint32_t>(stripLength_, 40));
    return out;
  }

 private:
  OldFile& Set(std::uint32_t& field, std::uint32_t n) {
    field = n;
    return *this;
  }
  void Name(std::vector<std::uint8_t>& out, std::size_t index, std::string_view name) const {
    for (const auto& [at, other] : renamed_) {
      if (at == index) name = other;
    }
    out.insert(out.end(), name.begin(), name.end());
  }
  static void Dword(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }

  std::uint32_t mixLength_ = 112;
  std::uint32_t voices_ = 7;
  std::uint32_t vcLength_ = 12;
  std::uint32_t stripLength_ = 28;
  std::uint16_t fxWord_ = 119;
  std::vector<std::pair<std::size_t, std::string_view>> renamed_;
};

}  // namespace testing_support
