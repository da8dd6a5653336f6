/*
 * Validates a BMP file's header fields and announced layout against the file's size before any
 * decoder sees it. CheckBmpHeader reads the file header and the bitmap header through a
 * little-endian Reader. It then runs the format, size and layout checks in that order and returns
 * the first fault as a sentence for the user. The layout check needs only the whole file's size,
 * so a caller may pass just the file's first bytes.
 */
#include "platform/gdi/BmpHeader.h"

#include <algorithm>
#include <cstdlib>

namespace gdi {
namespace {

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::uint32_t kCoreHeaderSize = 12;

enum Compression : std::uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3 };

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Little-endian and unchecked: callers must already know that at+1 (or at+3 for U32) lies inside
  // the span.
  std::uint32_t U16(std::size_t at) const { return bytes_[at] | (bytes_[at + 1] << 8); }
  std::uint32_t U32(std::size_t at) const {
    return U16(at) | (static_cast<std::uint32_t>(U16(at + 2)) << 16);
  }
  std::int32_t I32(std::size_t at) const { return static_cast<std::int32_t>(U32(at)); }

 private:
  std::span<const std::uint8_t> bytes_;
};

struct Header {
  std::uint32_t size = 0;
  std::int64_t width = 0;
  std::int64_t height = 0;  // negative: rows stored top-down
  std::uint32_t planes = 0;
  std::uint32_t bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t imageSize = 0;
  std::uint32_t coloursUsed = 0;
};

bool KnownHeaderSize(std::uint32_t size) {
  // The fixed sizes of the known bitmap header versions, from the 12-byte core header up to 124,
  // the largest, which kBmpHeadersSize allows for.
  return size == kCoreHeaderSize || size == 40 || size == 52 || size == 56 || size == 108 ||
         size == 124;
}

Header ReadHeader(const Reader& r) {
  Header h;
  h.size = r.U32(kFileHeaderSize);
  const std::size_t at = kFileHeaderSize + 4;
  // The core header stores width and height as unsigned 16-bit values, so its height is never
  // negative, and it carries no compression or palette count.
  if (h.size == kCoreHeaderSize) {
    h.width = r.U16(at);
    h.height = r.U16(at + 2);
    h.planes = r.U16(at + 4);
    h.bits = r.U16(at + 6);
    return h;
  }
  h.width = r.I32(at);
  h.height = r.I32(at + 4);
  h.planes = r.U16(at + 8);
  h.bits = r.U16(at + 10);
  h.compression = r.U32(at + 12);
  h.imageSize = r.U32(at + 16);
  h.coloursUsed = r.U32(at + 28);
  return h;
}

std::string CheckFormat(const Header& h) {
  if (h.planes != 1) return "it has an invalid number of colour planes";
  switch (h.bits) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    default:
      return "its colour depth of " + std::to_string(h.bits) + " bits is not supported";
  }
  // Run-length data is accepted only bottom-up, so a negative height with RLE compression is
  // refused.
  const bool fits = (h.compression == kRgb) ||
                    (h.compression == kRle8 && h.bits == 8 && h.height > 0) ||
                    (h.compression == kRle4 && h.bits == 4 && h.height > 0) ||
                    (h.compression == kBitfields && (h.bits == 16 || h.bits == 32));
  if (!fits) return "its compression is not supported";
  return {};
}

std::string CheckSize(const Header& h) {
  const std::int64_t rows = std::llabs(h.height);
  if (h.width <= 0 || rows == 0) return "its picture is empty";
  if (h.width > kMaxBitmapSide || rows > kMaxBitmapSide || h.width * rows > kMaxBitmapPixels)
    return "its picture is too large (" + std::to_string(h.width) + " x " + std::to_string(rows) +
           " pixels)";
  return {};
}

// Bytes between the info header and the pixels: colour masks and palette.
std::uint64_t TablesSize(const Header& h) {
  // Example: an 8-bit picture with a 40-byte header and coloursUsed 0 has 256 entries of 4 bytes,
  // so its tables end at 14 + 40 + 1024 = 1078.
  const std::uint64_t entry = h.size == kCoreHeaderSize ? 3 : 4;
  // Only the 40-byte header keeps its three 4-byte masks after itself; the larger headers hold
  // them inside.
  const std::uint64_t masks = (h.size == 40 && h.compression == kBitfields) ? 12 : 0;
  if (h.bits > 8) return masks;
  const std::uint64_t colours = h.coloursUsed ? h.coloursUsed : (1u << h.bits);
  return masks + colours * entry;
}

std::string CheckLayout(const Header& h, std::uint64_t pixelOffset, std::uint64_t fileSize) {
  if (h.bits <= 8 && h.coloursUsed > (1u << h.bits)) return "its colour table is too long";
  const std::uint64_t tablesEnd = kFileHeaderSize + h.size + TablesSize(h);
  if (tablesEnd > fileSize) return "the file is cut short";
  if (pixelOffset < kFileHeaderSize + h.size || pixelOffset >= fileSize ||
      (h.bits <= 8 && pixelOffset < tablesEnd))
    return "its pixel data offset is invalid";
  if (h.compression == kRle4 || h.compression == kRle8) {
    // Run-length data has no size of its own: the header must give it.
    if (h.imageSize == 0) return "the size of its compressed pixel data is missing";
    if (pixelOffset + h.imageSize > fileSize) return "the file is cut short";
    return {};
  }
  // Rows are padded to whole 4-byte words: 3 pixels at 24 bits are 72 bits, rounded up to 96,
  // which gives a 12-byte stride.
  const std::uint64_t stride = ((static_cast<std::uint64_t>(h.width) * h.bits + 31) / 32) * 4;
  if (pixelOffset + stride * static_cast<std::uint64_t>(std::llabs(h.height)) > fileSize)
    return "the file is cut short";
  return {};
}

}  // namespace

std::string CheckBmpHeader(std::span<const std::uint8_t> start, std::uint64_t fileSize) {
  // A start shorter than the headers can be is the whole file.
  start = start.first(static_cast<std::size_t>(std::min<std::uint64_t>(start.size(), fileSize)));
  // Eighteen bytes are needed to read the bitmap header's size field at offset 14.
  if (start.size() < kFileHeaderSize + 4) return "the file is too short to be a bitmap";
  if (start[0] != 'B' || start[1] != 'M') return "it is not a bitmap file";
  const Reader r(start);
  const std::uint32_t headerSize = r.U32(kFileHeaderSize);
  if (!KnownHeaderSize(headerSize)) return "its bitmap header is of an unknown kind";
  // From here on, every field that ReadHeader reads lies inside start.
  if (kFileHeaderSize + headerSize > start.size()) return "the file is cut short";
  const Header h = ReadHeader(r);
  for (const std::string& fault : {CheckFormat(h), CheckSize(h)})
    if (!fault.empty()) return fault;
  // Bytes 10 to 13 of the file header give the offset of the pixel data.
  return CheckLayout(h, r.U32(10), fileSize);
}

std::string CheckBmpHeader(std::span<const std::uint8_t> file) {
  return CheckBmpHeader(file, file.size());
}

}  // namespace gdi
