// The bitmap reader: the header check, and the pixel decoder behind it for
// whatever the check lets through.
#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <span>

#include "platform/gdi/BmpHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!gdi::CheckBmpHeader(std::span(data, size)).empty()) return 0;
  QImage image;
  image.loadFromData(data, static_cast<int>(size), "BMP");
  return 0;
}
