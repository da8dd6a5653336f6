/*
 * Builds whole BMP files in memory for a BmpKind, each a kPatternWidth by kPatternHeight picture
 * whose pixel (x, y) holds palette entry PatternIndex. BuildBmp takes the masks and colour table
 * from Tables and the rows from PixelData. It then puts the file header and the 12- or 40-byte
 * info header in front of them, using an offset derived from the table size. Every multi-byte
 * value is written least significant byte first through Put16 and Put32.
 */
#include "gdi/BmpBuilder.h"

#include <array>
#include <fstream>

namespace gdi::testing {
namespace {

// Colours that survive 5- and 6-bit channels exactly.
constexpr std::array<TColor, 4> kPalette = {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0),
                                            RGB(255, 255, 255)};

// 1-bit files cycle through two colours and the others through four; for example, x=3, y=1 with
// four colours gives 5 % 4 = 1, which is red.
int PatternIndex(int bits, int x, int y) {
  return (x + 2 * y) % (bits == 1 ? 2 : 4);
}

// Writes only the low 16 bits, low byte first; Put32 writes the low half and then the high half.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The 565 layout keeps 6 bits of green and 555 keeps 5 bits of each channel; red 255 packs to
// 0xF800 in 565 and to 0x7C00 in 555.
std::uint32_t Pack16(TColor c, bool rgb565) {
  const auto r = static_cast<std::uint32_t>(GetRValue(c));
  const auto g = static_cast<std::uint32_t>(GetGValue(c));
  const auto b = static_cast<std::uint32_t>(GetBValue(c));
  return rgb565 ? ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)
                : ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
}

std::vector<std::uint8_t> PlainRow(const BmpKind& kind, int y) {
  std::vector<std::uint8_t> row;
  std::uint32_t acc = 0;
  int accBits = 0;
  for (int x = 0; x < kPatternWidth; ++x) {
    const int index = PatternIndex(kind.bits, x, y);
    const TColor c = kPalette[index];
    // Indices are packed most significant first, and a byte is pushed each time 8 bits fill up, so
    // with 4 bits, pixels 0 and 1 share the first byte.
    if (kind.bits <= 8) {
      acc = (acc << kind.bits) | static_cast<std::uint32_t>(index);
      accBits += kind.bits;
      if (accBits == 8) row.push_back(static_cast<std::uint8_t>(acc)), acc = 0, accBits = 0;
    } else if (kind.bits == 16) {
      Put16(row, Pack16(c, kind.compression == 3));
    } else {
      row.insert(row.end(),
                 {static_cast<std::uint8_t>(GetBValue(c)), static_cast<std::uint8_t>(GetGValue(c)),
                  static_cast<std::uint8_t>(GetRValue(c))});
      if (kind.bits == 32) row.push_back(0);
    }
  }
  // A partly filled byte is shifted to its high end (five 1-bit pixels leave 5 bits, shifted left
  // by 3); the row is then padded to a multiple of 4 bytes, so a 24-bit row of 15 bytes becomes
  // 16.
  if (accBits > 0) row.push_back(static_cast<std::uint8_t>(acc << (8 - accBits)));
  while (row.size() % 4) row.push_back(0);
  return row;
}

// Run-length rows, one encoded run of one pixel per pixel.
std::vector<std::uint8_t> RleRow(const BmpKind& kind, int y) {
  std::vector<std::uint8_t> row;
  for (int x = 0; x < kPatternWidth; ++x) {
    const auto index = static_cast<std::uint8_t>(PatternIndex(kind.bits, x, y));
    // Each pixel is a run of count 1 followed by its value; for RLE4 the index sits in the high
    // nibble, the only one a one-pixel run uses.
    row.push_back(1);
    row.push_back(kind.bits == 4 ? static_cast<std::uint8_t>(index << 4) : index);
  }
  // A 0, 0 pair ends the line.
  row.insert(row.end(), {0, 0});
  return row;
}

std::vector<std::uint8_t> PixelData(const BmpKind& kind) {
  std::vector<std::uint8_t> data;
  for (int i = 0; i < kPatternHeight; ++i) {
    // Bottom-up files store the last picture row first.
    const int y = kind.topDown ? i : kPatternHeight - 1 - i;
    const auto row =
        kind.compression == 1 || kind.compression == 2 ? RleRow(kind, y) : PlainRow(kind, y);
    data.insert(data.end(), row.begin(), row.end());
  }
  // A 0, 1 pair after the last line marks the end of the bitmap.
  if (kind.compression == 1 || kind.compression == 2) data.insert(data.end(), {0, 1});
  return data;
}

std::vector<std::uint8_t> Tables(const BmpKind& kind) {
  std::vector<std::uint8_t> tables;
  // Bit-field files carry the red, green and blue masks of the 565 layout that Pack16 uses for
  // compression 3.
  if (kind.compression == 3) {
    for (const std::uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) Put32(tables, mask);
  }
  if (kind.bits > 8) return tables;
  // The table has 1 << bits entries that repeat the four palette colours, so 8 bits gives 256
  // entries; each entry is blue, green, red, with a zero byte added unless coreHeader is set.
  for (int i = 0; i < (1 << kind.bits); ++i) {
    const TColor c = kPalette[i % kPalette.size()];
    tables.insert(tables.end(),
                  {static_cast<std::uint8_t>(GetBValue(c)), static_cast<std::uint8_t>(GetGValue(c)),
                   static_cast<std::uint8_t>(GetRValue(c))});
    if (!kind.coreHeader) tables.push_back(0);
  }
  return tables;
}

}  // namespace

TColor PatternColor(const BmpKind& kind, int x, int y) {
  const TColor c = kPalette[PatternIndex(kind.bits, x, y)];
  // Only 16-bit files lose precision: 255 becomes 0xF8, and green becomes 0xFC in the 565 layout.
  if (kind.bits != 16) return c;
  const int greenMask = kind.compression == 3 ? 0xFC : 0xF8;
  return RGB(GetRValue(c) & 0xF8, GetGValue(c) & greenMask, GetBValue(c) & 0xF8);
}

std::vector<std::uint8_t> BuildBmp(const BmpKind& kind) {
  const auto tables = Tables(kind);
  const auto pixels = PixelData(kind);
  const std::uint32_t headerSize = kind.coreHeader ? 12 : 40;
  // Pixels start after the 14-byte file header, the info header and the tables; an 8-bit file with
  // the 40-byte header gives 14 + 40 + 256 * 4 = 1078.
  const auto offset = static_cast<std::uint32_t>(14 + headerSize + tables.size());
  std::vector<std::uint8_t> out = {'B', 'M'};
  Put32(out, offset + static_cast<std::uint32_t>(pixels.size()));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, headerSize);
  // A negative height marks top-down rows; the core header's 16-bit field keeps only the low half,
  // so -3 becomes 0xFFFD.
  const int height = kind.topDown ? -kPatternHeight : kPatternHeight;
  if (kind.coreHeader) {
    Put16(out, kPatternWidth);
    Put16(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(kind.bits));
  } else {
    Put32(out, kPatternWidth);
    Put32(out, static_cast<std::uint32_t>(height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(kind.bits));
    Put32(out, kind.compression);
    Put32(out, static_cast<std::uint32_t>(pixels.size()));
    // The four trailing 32-bit fields of the 40-byte header are written as zero.
    for (int i = 0; i < 4; ++i) Put32(out, 0);
  }
  out.insert(out.end(), tables.begin(), tables.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// Writes the bytes in binary mode through a temporary stream, which is closed at the end of the
// statement.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace gdi::testing
