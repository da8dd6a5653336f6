/*
 * Builds a Windows bitmap font in two layers. BuildFnt lays out one FNT version 2 resource: a
 * 118-byte header, a 225-entry character table, the glyph bitmaps, then the face name. BuildFon
 * puts that resource and a font directory into a minimal NE library behind a DOS stub. Bytes is
 * the little-endian writer both use. Fields that depend on later layout are written as zero and
 * patched afterwards, so the patch positions must match the field order in WriteFntHeader.
 * BuildFon computes every table offset first, writes the headers from those numbers, then pads to
 * each offset before appending a resource.
 */
#include "FonWriter.h"

#include <algorithm>
#include <array>
#include <map>
#include <stdexcept>
#include <string>

namespace fontbuild {
namespace {

// The character table covers 0x20 to 0xFF, which is 224 entries.
constexpr int kFirstChar = 0x20;
constexpr int kLastChar = 0xFF;
constexpr int kResolution = 96;
constexpr std::size_t kFntHeaderSize = 118;     // version 2
// The directory entry copies FNT bytes 0 to 112, which run through dfFace and stop before
// dfBitsPointer.
constexpr std::size_t kFontDirEntrySize = 113;  // the FNT header up to dfBitsPointer
constexpr std::uint16_t kFnt2 = 0x0200;
constexpr std::uint16_t kRtFontDir = 0x8007;
constexpr std::uint16_t kRtFont = 0x8008;
// Resource offsets and lengths are stored shifted right by this amount, in 16-byte units.
constexpr int kAlignShift = 4;  // resources start on 16-byte boundaries
// The NE header sits at file offset 0x80. WriteDosStub pads up to it and stores it at 0x3C.
constexpr std::size_t kNeOffset = 0x80;

// Grows a byte vector little-endian: U32(0x12345678) appends 78 56 34 12.
class Bytes {
 public:
  std::size_t Size() const { return data_.size(); }
  void U8(unsigned v) { data_.push_back(static_cast<std::uint8_t>(v)); }
  void U16(unsigned v) { U8(v & 0xFF), U8((v >> 8) & 0xFF); }
  void U32(std::uint32_t v) { U16(v & 0xFFFF), U16(v >> 16); }
  // Writes exactly `field` bytes, truncating s or padding it with zeros. CString therefore writes
  // s plus one zero, and Pascal writes a length byte before s.
  void Text(const std::string& s, std::size_t field) {
    for (std::size_t i = 0; i < field; ++i) U8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
  }
  void CString(const std::string& s) { Text(s, s.size() + 1); }
  void Pascal(const std::string& s) {
    U8(static_cast<unsigned>(s.size()));
    Text(s, s.size());
  }
  void Append(const std::vector<std::uint8_t>& more) {
    data_.insert(data_.end(), more.begin(), more.end());
  }
  void PadTo(std::size_t size) { data_.resize(std::max(size, data_.size()), 0); }
  // Patch16 and Patch32 overwrite bytes that must already exist.
  void Patch16(std::size_t at, unsigned v) {
    data_[at] = v & 0xFF;
    data_[at + 1] = (v >> 8) & 0xFF;
  }
  void Patch32(std::size_t at, std::uint32_t v) {
    Patch16(at, v & 0xFFFF);
    Patch16(at + 2, v >> 16);
  }
  const std::vector<std::uint8_t>& Data() const { return data_; }

 private:
  std::vector<std::uint8_t> data_;
};

// A code missing from the map falls back to '?'. at() throws std::out_of_range if '?' is absent
// too, and the parser refuses such sources.
const Glyph& GlyphFor(const FontSource& font, int code) {
  const auto found = font.glyphs.find(static_cast<std::uint8_t>(code));
  return found != font.glyphs.end() ? found->second : font.glyphs.at('?');
}

// A glyph as FNT keeps it: byte columns of 8 pixels, each column top to bottom.
std::vector<std::uint8_t> GlyphBits(const Glyph& g) {
  std::vector<std::uint8_t> bits;
  // A glyph of width 10 has (10+7)/8 = 2 columns. Column 0 holds pixels 0-7 of every row, then
  // column 1 holds pixels 8-9 in its top two bits.
  for (int column = 0; column < (g.width + 7) / 8; ++column)
    for (const std::string& row : g.rows) {
      unsigned byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        const int x = column * 8 + bit;
        // The leftmost pixel of a column is bit 0x80.
        if (x < g.width && row[x] == '#') byte |= 0x80u >> bit;
      }
      bits.push_back(static_cast<std::uint8_t>(byte));
    }
  return bits;
}

int Points(const FontSource& font) {
  // Explicit points win. Otherwise the pixel height is converted at 96 dpi with rounding: height
  // 11 gives (792+48)/96 = 8.
  return font.points ? font.points : (font.height * 72 + kResolution / 2) / kResolution;
}

// The write order fixes the offsets that BuildFnt patches: dfSize at 2, dfFace at 105 and
// dfBitsOffset at 113.
void WriteFntHeader(Bytes& out, const FontSource& font, int maxWidth, int widthBytes) {
  out.U16(kFnt2);
  out.U32(0);  // dfSize, patched
  out.Text(font.copyright, 60);
  out.U16(0);  // raster
  out.U16(static_cast<unsigned>(Points(font)));
  out.U16(kResolution);
  out.U16(kResolution);
  out.U16(static_cast<unsigned>(font.ascent));
  out.U16(0);                       // internal leading: the cell height is the character height
  out.U16(0);                       // external leading
  out.U8(0), out.U8(0), out.U8(0);  // italic, underline, strike-out
  out.U16(400);
  out.U8(0);   // ANSI (windows-1252)
  out.U16(0);  // variable pitch: no common width
  out.U16(static_cast<unsigned>(font.height));
  out.U8(0x21);  // variable pitch, Swiss family
  // The average width is taken from 'x', or from '?' when there is no 'x'.
  out.U16(static_cast<unsigned>(GlyphFor(font, 'x').width));
  out.U16(static_cast<unsigned>(maxWidth));
  out.U8(kFirstChar);
  out.U8(kLastChar);
  // The default and break characters are stored relative to the first character.
  out.U8('?' - kFirstChar);
  out.U8(' ' - kFirstChar);
  out.U16(static_cast<unsigned>(widthBytes));
  out.U32(0);  // dfDevice
  out.U32(0);  // dfFace, patched
  out.U32(0);  // dfBitsPointer
  out.U32(0);  // dfBitsOffset, patched
  out.U8(0);
}

}  // namespace

std::vector<std::uint8_t> BuildFnt(const FontSource& font) {
  constexpr int kCount = kLastChar - kFirstChar + 1;
  // Each glyph of the source is stored once; codes without one share '?'.
  const std::size_t bitsOffset = kFntHeaderSize + (kCount + 1) * 4;
  std::map<std::uint8_t, std::size_t> offsets;
  Bytes bits;
  int maxWidth = 0;
  // The map runs in ascending code order, so bitmaps are laid out by code. Each offset counts from
  // the start of the FNT.
  for (const auto& [code, glyph] : font.glyphs) {
    offsets[code] = bitsOffset + bits.Size();
    bits.Append(GlyphBits(glyph));
    maxWidth = std::max(maxWidth, glyph.width);
  }
  Bytes out;
  // bits.Size()/height is the total number of byte columns. The +1 and &~1 round it up to even: 7
  // gives 8, and 8 stays 8.
  WriteFntHeader(out, font, maxWidth, static_cast<int>((bits.Size() / font.height + 1) & ~1u));
  // Character table, with one spare entry after the last character.
  for (int code = kFirstChar; code <= kLastChar; ++code) {
    const auto own = offsets.find(static_cast<std::uint8_t>(code));
    out.U16(static_cast<unsigned>(GlyphFor(font, code).width));
    // A code without its own glyph points at the '?' bitmap, and GlyphFor gives it the matching
    // '?' width.
    out.U16(static_cast<unsigned>(own != offsets.end() ? own->second : offsets.at('?')));
  }
  // The spare entry has width 0 and points just past the last bitmap.
  out.U16(0);
  out.U16(static_cast<unsigned>(bitsOffset + bits.Size()));
  out.Append(bits.Data());
  const std::size_t faceOffset = out.Size();
  out.CString(font.family);
  // Character offsets are written as 16-bit fields, so nothing past 0xFFFF could be addressed.
  if (out.Size() > 0xFFFF)
    throw std::runtime_error("the font is too large for an FNT version 2 file");
  out.Patch32(2, static_cast<std::uint32_t>(out.Size()));
  out.Patch32(105, static_cast<std::uint32_t>(faceOffset));
  out.Patch32(113, static_cast<std::uint32_t>(bitsOffset));
  return out.Data();
}

namespace {

// The directory holds a count, the resource number 1 that BuildFon gives the font as 0x8001, the
// FNT header through dfFace, then an empty device name and the family.
std::vector<std::uint8_t> BuildFontDir(const std::vector<std::uint8_t>& fnt,
                                       const FontSource& font) {
  Bytes out;
  out.U16(1);  // one font
  out.U16(1);  // its resource number
  out.Append({fnt.begin(), fnt.begin() + kFontDirEntrySize});
  out.CString("");  // device
  out.CString(font.family);
  return out.Data();
}

void WriteDosStub(Bytes& out) {
  static constexpr std::array<std::uint8_t, 14> kCode = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09,
                                                         0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
  out.Text("MZ", 2);
  // For 0x80 bytes this gives 128 bytes in the last 512-byte page and 1 page. The 4 header
  // paragraphs are 64 bytes.
  out.U16(kNeOffset % 512);
  out.U16((kNeOffset + 511) / 512);
  out.U16(0);  // relocations
  out.U16(4);  // header paragraphs
  out.U16(0);  // min alloc
  out.U16(0xFFFF);
  out.U16(0), out.U16(0xB8);  // ss:sp
  out.U16(0);                 // checksum
  out.U16(0), out.U16(0);     // cs:ip
  out.U16(0x40);              // relocation table: a new-style executable follows
  out.U16(0);
  // The NE header offset lives at 0x3C.
  out.PadTo(0x3C);
  out.U32(kNeOffset);
  for (const auto b : kCode) out.U8(b);
  out.Text("This is a Windows font file.\r\n$", 31);
  out.PadTo(kNeOffset);
}

std::size_t Align(std::size_t n) {
  // Rounds up to a multiple of 16: 1030 gives 1040, and 1040 stays 1040.
  return (n + (1u << kAlignShift) - 1) & ~((std::size_t{1} << kAlignShift) - 1);
}

}  // namespace

std::vector<std::uint8_t> BuildFon(const FontSource& font) {
  const auto fnt = BuildFnt(font);
  const auto fontDir = BuildFontDir(fnt, font);
  const std::string module = "LUMETRA";
  const std::string description = "FONTRES 100," + std::to_string(kResolution) + "," +
                                  std::to_string(kResolution) + " : " + font.family + " " +
                                  std::to_string(Points(font));
  // Tables after the 64-byte NE header, at offsets relative to it.
  const std::size_t resTab = 0x40;
  // The resource table takes 53 bytes. That is the 2-byte shift, two type blocks of 8 header bytes
  // plus one 12-byte entry, a 2-byte end of types, "FONTDIR" as an 8-byte Pascal string and a
  // closing zero.
  const std::size_t resTabSize = 2 + 2 * (8 + 12) + 2 + 8 + 1;
  const std::size_t residentTab = resTab + resTabSize;
  // The resident names hold the module name as a Pascal string, its 2-byte ordinal and an end
  // zero.
  const std::size_t residentSize = 1 + module.size() + 2 + 1;
  const std::size_t moduleTab = residentTab + residentSize;
  // There are no module references, so that table is empty and the import names, a single zero
  // byte, start at the same place.
  const std::size_t importTab = moduleTab;
  const std::size_t entryTab = importTab + 1;
  // Only the non-resident table offset counts from the start of the file, hence kNeOffset. The
  // entry table before it is 2 zero bytes.
  const std::size_t nonResident = kNeOffset + entryTab + 2;
  const std::size_t nonResidentSize = 1 + description.size() + 2 + 1;
  // Resource offsets are stored shifted by 4, so each resource must start on a 16-byte boundary.
  const std::size_t fontDirAt = Align(nonResident + nonResidentSize);
  const std::size_t fontAt = Align(fontDirAt + fontDir.size());

  Bytes out;
  WriteDosStub(out);
  out.Text("NE", 2);
  out.U8(5), out.U8(10);  // linker version
  out.U16(static_cast<unsigned>(entryTab));
  out.U16(2);
  out.U32(0);                          // CRC
  out.U16(0x8000);                     // a library module
  out.U16(0), out.U16(0), out.U16(0);  // auto data segment, heap, stack
  out.U32(0), out.U32(0);              // cs:ip, ss:sp
  out.U16(0), out.U16(0);              // segments, module references
  out.U16(static_cast<unsigned>(nonResidentSize));
  // The segment table has no entries and shares the resource table's offset.
  out.U16(static_cast<unsigned>(resTab));  // segment table (empty)
  out.U16(static_cast<unsigned>(resTab));
  out.U16(static_cast<unsigned>(residentTab));
  out.U16(static_cast<unsigned>(moduleTab));
  out.U16(static_cast<unsigned>(importTab));
  out.U32(static_cast<std::uint32_t>(nonResident));
  out.U16(0);            // movable entries
  out.U16(kAlignShift);  // segment alignment
  out.U16(0);            // resource segments
  out.U8(2);             // Windows
  out.U8(0);
  out.U16(0), out.U16(0), out.U16(0);  // fast-load area, swap area
  out.U16(0x030A);                     // Windows 3.10

  const std::size_t resTabStart = out.Size();
  out.U16(kAlignShift);
  // Each entry holds its offset and length in 16-byte units, flags, an id and two reserved words.
  const auto nameInfo = [&](std::size_t at, std::size_t size, unsigned id) {
    out.U16(static_cast<unsigned>(at >> kAlignShift));
    out.U16(static_cast<unsigned>(Align(size) >> kAlignShift));
    out.U16(0x1C30);  // moveable, pure, preload, discardable
    out.U16(id);
    out.U16(0), out.U16(0);
  };
  // The high bit marks a numeric type. The block holds one resource and 4 reserved bytes.
  out.U16(kRtFontDir), out.U16(1), out.U32(0);
  // An id without the high bit is the offset of its name within this table: 53 - 9 = 44, where the
  // "FONTDIR" string begins.
  nameInfo(fontDirAt, fontDir.size(), static_cast<unsigned>(resTabSize - 9));  // named "FONTDIR"
  out.U16(kRtFont), out.U16(1), out.U32(0);
  nameInfo(fontAt, fnt.size(), 0x8001);
  out.U16(0);
  out.Pascal("FONTDIR");
  out.U8(0);
  // Stops resTabSize and the written table from drifting apart, which would shift every later
  // offset.
  if (out.Size() - resTabStart != resTabSize) throw std::logic_error("resource table size");

  out.Pascal(module);
  out.U16(0);
  out.U8(0);
  out.U8(0);             // imported names: none
  out.U8(0), out.U8(0);  // entry table: none
  out.Pascal(description);
  out.U16(0);
  out.U8(0);
  out.PadTo(fontDirAt);
  out.Append(fontDir);
  out.PadTo(fontAt);
  out.Append(fnt);
  // The file length is rounded to 16 so the font's length in units stays within the file.
  out.PadTo(Align(out.Size()));
  return out.Data();
}

}  // namespace fontbuild
