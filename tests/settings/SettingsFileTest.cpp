// The ".fdn" readers and writer as pure code: exact bytes, every refusal with
// its message, and how much of a broken file was read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "settings/FdnBuilder.h"
#include "settings/MixerSettings.h"
#include "settings/SettingsFile.h"

using settings::ReadSettings;
using settings::TFileFormat;
using settings::TReadStage;
using settings::TSettingsRecord;
using testing_support::OldFile;

namespace {

// Checks the MXT2 layout at fixed offsets. The 4-byte magic comes first, then 111 mix bytes
// (4–114), "VCHL" with a count byte at 119, and 12 bytes per voice channel from 120. After those
// come "STAB" with 15 strip bytes, "SOLO" with one byte, and "CMTB" with a 2-byte length and 112
// codec bytes. With 7 channels STAB lands at 120 + 84 = 204, and the file is 234 + 112 = 346 bytes
// with a codec or 234 without.
TEST(SettingsWriter, FileLayoutIsByteExact) {
  const struct {
    bool codec;
    std::size_t size;
  } cases[] = {{true, 346}, {false, 234}};
  for (const auto& c : cases) {
    TSettingsRecord rec = testing_support::SampleRecord(7, c.codec);
    const auto bytes = settings::WriteSettings(rec);
    ASSERT_EQ(bytes.size(), c.size) << c.codec;
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, 4), "MXT2");
    EXPECT_EQ(0, std::memcmp(bytes.data() + 4, rec.mix.data(), 111));
    EXPECT_EQ(text.substr(115, 4), "VCHL");
    EXPECT_EQ(bytes[119], 7);
    for (int ch = 0; ch < 7; ++ch) {
      // Channel ch starts at 120 + 12 * ch, so channel 6 spans 192–203 and ends just before "STAB"
      // at 204.
      EXPECT_EQ(0, std::memcmp(bytes.data() + 120 + 12 * ch, rec.voices[ch].data(), 12)) << ch;
    }
    EXPECT_EQ(text.substr(204, 4), "STAB");
    EXPECT_EQ(0, std::memcmp(bytes.data() + 208, rec.strips.data(), 15));
    EXPECT_EQ(text.substr(223, 4), "SOLO");
    EXPECT_EQ(bytes[227], rec.solo);
    EXPECT_EQ(text.substr(228, 4), "CMTB");
    // The length is little-endian, low byte first: 112 when the codec block follows, 0 when the
    // file ends right after it.
    EXPECT_EQ(bytes[232] | bytes[233] << 8, c.codec ? 112 : 0);
    if (c.codec) {
      EXPECT_EQ(0, std::memcmp(bytes.data() + 234, rec.codec->data(), 112));
    }
  }
}

// Round-trips 0, 5 and 7 voice channels, each with and without a codec, and reads with the codec
// flag set so a present codec block is taken back.
TEST(SettingsWriter, WhatIsWrittenReadsBackTheSame) {
  for (std::size_t voices : {0u, 5u, 7u}) {
    for (bool codec : {true, false}) {
      const TSettingsRecord rec = testing_support::SampleRecord(voices, codec);
      const auto bytes = settings::WriteSettings(rec);
      const auto back = ReadSettings(bytes, true);
      ASSERT_TRUE(back.Ok()) << back.error;
      EXPECT_EQ(back.reached, TReadStage::kComplete);
      EXPECT_EQ(back.record.mix, rec.mix);
      EXPECT_EQ(back.record.voices, rec.voices);
      EXPECT_EQ(back.record.strips, rec.strips);
      EXPECT_EQ(back.record.solo, rec.solo);
      EXPECT_EQ(back.record.codec, rec.codec);
    }
  }
  // No voice channels: the count byte 0 is followed directly by "STAB".
  const auto none = settings::WriteSettings(testing_support::SampleRecord(0, false));
  EXPECT_EQ(none[119], 0);
  // With no channels STAB moves from 204 to 120, so every later chunk is found through the count
  // byte rather than at a fixed offset.
  EXPECT_EQ(std::string(none.begin() + 120, none.begin() + 124), "STAB");
}

// Copies each character of text as one byte, with no terminator added.
std::vector<std::uint8_t> Bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// A current-format file with one span of bytes replaced.
std::vector<std::uint8_t> Patched(std::size_t at, std::string_view text) {
  // Uses the 7-channel, codec-carrying 346-byte file, so the offsets from FileLayoutIsByteExact
  // apply; the copy overwrites in place and never changes the size.
  auto bytes = settings::WriteSettings(testing_support::SampleRecord(7, true));
  std::copy(text.begin(), text.end(), bytes.begin() + at);
  return bytes;
}

// The current format with the STAB and SOLO chunks swapped.
std::vector<std::uint8_t> SoloBeforeStab() {
  auto bytes = settings::WriteSettings(testing_support::SampleRecord(7, true));
  // Keeps bytes 0–203, then appends SOLO (223–227), STAB (204–222) and everything from CMTB at
  // 228. The result is still 346 bytes with only the order changed.
  std::vector<std::uint8_t> out(bytes.begin(), bytes.begin() + 204);
  out.insert(out.end(), bytes.begin() + 223, bytes.begin() + 228);  // SOLO chunk
  out.insert(out.end(), bytes.begin() + 204, bytes.begin() + 223);  // STAB chunk
  out.insert(out.end(), bytes.begin() + 228, bytes.end());
  return out;
}

// Each case gives both the message and the last stage read in full before the refusal. A bad tag
// at 115 leaves only the mix read (kMix), while a bad magic reads nothing and gets the plain
// message without the corrupted prefix. SOLO before STAB fails as "STAB chunk not found", so
// chunks must appear in their fixed order. In old files a mix length of 113 and one of 0xFFFFFFFF
// are both refused as too long, and reading stops at kNothing.
TEST(SettingsReader, MalformedFilesAreRefusedWithTheirMessage) {
  const std::string corrupt = "fdn file corrupted - ";
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string message;
    TReadStage reached;
  } cases[] = {
      {"empty", {}, "This is not a valid mixer file", TReadStage::kNothing},
      {"three bytes", Bytes("MXT"), "This is not a valid mixer file", TReadStage::kNothing},
      {"wrong magic", Patched(0, "MXT3"), "This is not a valid mixer file", TReadStage::kNothing},
      {"lower-case magic", Patched(0, "mxt2"), "This is not a valid mixer file",
       TReadStage::kNothing},
      {"a bitmap", Bytes("BM6\x10\x0e\0\0\0\0\0"), "This is not a valid mixer file",
       TReadStage::kNothing},
      {"VCHL missing", Patched(115, "VCHX"), corrupt + "VCHL chunk not found", TReadStage::kMix},
      {"STAB missing", Patched(204, "stab"), corrupt + "STAB chunk not found", TReadStage::kVoices},
      {"SOLO missing", Patched(223, "SOL0"), corrupt + "SOLO chunk not found", TReadStage::kStrips},
      {"CMTB missing", Patched(228, "CMTA"), corrupt + "CMTB chunk not found", TReadStage::kSolo},
      {"SOLO before STAB", SoloBeforeStab(), corrupt + "STAB chunk not found", TReadStage::kVoices},
      {"old: VCHL missing", OldFile().Chunk(1, "VCHX").Bytes(), corrupt + "VCHL chunk not found",
       TReadStage::kMix},
      {"old: VRCH missing", OldFile().Chunk(2, "VRCX").Bytes(), corrupt + "VRCH chunk not found",
       TReadStage::kMix},
      {"old: STAB missing", OldFile().Chunk(9, "STAX").Bytes(), corrupt + "STAB chunk not found",
       TReadStage::kVoices},
      {"old: 33 voice channels", OldFile().Voices(33).Bytes(), corrupt + "wrong nr. of vc",
       TReadStage::kMix},
      {"old: mix block of 113", OldFile().MixLength(113).Bytes(), corrupt + "mix block too long",
       TReadStage::kNothing},
      {"old: mix block of 4 GiB", OldFile().MixLength(0xFFFFFFFF).Bytes(),
       corrupt + "mix block too long", TReadStage::kNothing},
      {"old: vc block of 13", OldFile().VcLength(13).Bytes(), corrupt + "vc block too long",
       TReadStage::kMix},
      {"old: strip table of 30", OldFile().StripLength(30).Bytes(),
       corrupt + "strip table too long", TReadStage::kVoices},
  };
  for (const auto& c : cases) {
    const auto result = ReadSettings(c.bytes, true);
    // Message and stage are checked separately, so a case that fails at the right point with the
    // wrong words still shows up.
    EXPECT_EQ(result.error, c.message) << c.name;
    EXPECT_EQ(result.reached, c.reached) << c.name;
  }
}

// Every prefix of a good file is refused with the early-end message, and says
// which part it broke off in; nothing is read past the end.
TEST(SettingsReader, TruncatedFilesEndWithAClearMessage) {
  // Tail 119 cuts right after "VCHL", before the count, and 132 cuts inside channel 1's bytes;
  // both end "inside" the chunk. A cut exactly at a tag's offset, such as 115, ends "before" it.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::pair<std::size_t, std::string>> boundaries;  // cut here: message tail
  } cases[] = {
      {"MXT2",
       settings::WriteSettings(testing_support::SampleRecord(7, true)),
       {{4, "file ends inside the mix values"},
        {115, "file ends before the VCHL chunk"},
        {119, "file ends inside the VCHL chunk"},
        {132, "file ends inside the VCHL chunk"},
        {204, "file ends before the STAB chunk"},
        {208, "file ends inside the STAB chunk"},
        {223, "file ends before the SOLO chunk"},
        {227, "file ends inside the SOLO chunk"},
        {228, "file ends before the CMTB chunk"},
        {232, "file ends inside the CMTB chunk"},
        {234, "file ends inside the CMTB chunk"}}},
      {"MXTB",
       OldFile().Bytes(),
       {{4, "file ends inside the mix block"},
        {8, "file ends inside the mix block"},
        {120, "file ends before the VCHL chunk"},
        {124, "file ends inside the VCHL chunk"},
        {128, "file ends before the VRCH chunk"},
        {132, "file ends inside the VRCH chunk"},
        {136, "file ends inside the VRCH chunk"},
        {128 + 7 * 20, "file ends before the STAB chunk"},
        {132 + 7 * 20, "file ends inside the STAB chunk"},
        {136 + 7 * 20, "file ends inside the STAB chunk"}}},
  };
  for (const auto& c : cases) {
    for (const auto& [cut, tail] : c.boundaries) {
      // The prefix holds exactly cut bytes, so a cut of 204 keeps everything through the last
      // voice channel.
      const std::vector<std::uint8_t> prefix(c.bytes.begin(), c.bytes.begin() + cut);
      EXPECT_EQ(ReadSettings(prefix, true).error, "fdn file corrupted - " + tail)
          << c.name << " cut at " << cut;
    }
    // Starts at 4 because shorter prefixes lack a whole magic and get "This is not a valid mixer
    // file" instead. Stops one byte short, so every proper prefix must fail as an early end.
    for (std::size_t cut = 4; cut < c.bytes.size(); ++cut) {
      const std::vector<std::uint8_t> prefix(c.bytes.begin(), c.bytes.begin() + cut);
      const auto result = ReadSettings(prefix, true);
      EXPECT_TRUE(result.error.starts_with("fdn file corrupted - file ends"))
          << c.name << " cut at " << cut << ": " << result.error;
    }
    // The whole file reads, so each failure above comes from truncation alone.
    EXPECT_TRUE(ReadSettings(c.bytes, true).Ok()) << c.name;
  }
}

TEST(SettingsReader, CodecPartIsReadOnlyWhenACodecTakesIt) {
  const auto full = settings::WriteSettings(testing_support::SampleRecord(7, true));
  // The cut at 232 ends right after "CMTB", with no length bytes at all.
  const std::vector<std::uint8_t> cut(full.begin(), full.begin() + 232);
  // Without a codec mixer nothing after "CMTB" is read.
  const auto without = ReadSettings(cut, false);
  // With the codec flag false, this cut is still accepted: nothing after the tag is needed or
  // read.
  EXPECT_TRUE(without.Ok()) << without.error;
  EXPECT_FALSE(without.record.codec);
  // Even a full file yields no codec when the flag is false.
  EXPECT_FALSE(ReadSettings(full, false).record.codec);
  // A length other than 0 still means the 112-byte block.
  auto odd = full;
  // Changes the length's low byte from 112 to 5. The reader still takes 112 bytes from offset 234.
  odd[232] = 5;
  const auto five = ReadSettings(odd, true);
  ASSERT_TRUE(five.Ok());
  ASSERT_TRUE(five.record.codec);
  EXPECT_EQ(0, std::memcmp(five.record.codec->data(), full.data() + 234, 112));
}

// An old MXTB file's FX word becomes the FX strip width, as in the cases: 119 gives 117, 0 gives
// 0, and 1 gives 255. TakeStripTable writes into a table the caller already holds.
TEST(SettingsReader, OldFilesConvertTheirStripTable) {
  const struct {
    std::uint16_t fxWord;
    std::uint8_t fxWidth;
  } cases[] = {{119, 117}, {0, 0}, {1, 255}};
  for (const auto& c : cases) {
    const auto result = ReadSettings(OldFile().FxWord(c.fxWord).Bytes(), true);
    ASSERT_TRUE(result.Ok()) << result.error;
    EXPECT_EQ(result.record.format, TFileFormat::kMXTB);
    skin::TStripTable table{};
    // Filling with 99 shows which entries TakeStripTable leaves alone.
    table.fill(99);
    settings::TakeStripTable(result.record, table);
    EXPECT_EQ(table[skin::kStripFX], c.fxWidth) << c.fxWord;
    EXPECT_EQ(table[skin::kStripMaster], 99);  // kept
    EXPECT_EQ(table[skin::kStripCodec], 0);    // old files never show the codec strip
    // The 12 record-strip widths 40–51 come straight from the old file's strip table (see
    // oldStrips[1] == 41 below).
    for (int i = 0; i < 12; ++i) EXPECT_EQ(table[skin::kStripRec + i], 40 + i);
  }
}

// Old blocks shorter than their full size are accepted. The missing tail of each is zero: mix
// bytes from 50, voice bytes 6–11, and old strip entries from index 2.
TEST(SettingsReader, ShortOldBlocksAreZeroPadded) {
  const auto result =
      ReadSettings(OldFile().MixLength(50).VcLength(6).StripLength(4).Bytes(), true);
  ASSERT_TRUE(result.Ok()) << result.error;
  const auto& rec = result.record;
  EXPECT_EQ(rec.mix[49], testing_support::MixByte(49));
  // ASSERT stops at the first nonzero byte instead of reporting every later one.
  for (std::size_t i = 50; i < rec.mix.size(); ++i) ASSERT_EQ(rec.mix[i], 0) << i;
  // The 7 channels come from the old file's own count, even though each block is short.
  ASSERT_EQ(rec.voices.size(), 7u);
  EXPECT_EQ(rec.voices[0][5], testing_support::VoiceByte(0, 5));
  for (std::size_t i = 6; i < 12; ++i) EXPECT_EQ(rec.voices[0][i], 0) << i;
  EXPECT_EQ(rec.oldStrips[1], 41);
  EXPECT_EQ(rec.oldStrips[2], 0);
}

}  // namespace
