// Fuzzes the two settings-file readers: any bytes give a result without
// reading out of bounds, and a file read completely writes back to bytes that
// read the same.
#include <cstddef>
#include <cstdint>
#include <span>

#include "settings/SettingsFile.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

bool SameRecord(const settings::TSettingsRecord& a, const settings::TSettingsRecord& b) {
  return a.mix == b.mix && a.voices == b.voices && a.strips == b.strips && a.solo == b.solo &&
         a.codec == b.codec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  for (bool readCodec : {true, false}) {
    const settings::TReadResult result = settings::ReadSettings(bytes, readCodec);
    Check(result.Ok() == (result.reached == settings::TReadStage::kComplete));
    Check(result.recognized || result.reached == settings::TReadStage::kNothing);
    if (!result.Ok() || result.record.format != settings::TFileFormat::kMXT2) continue;
    const auto again = settings::ReadSettings(settings::WriteSettings(result.record), readCodec);
    Check(again.Ok() && SameRecord(again.record, result.record));
  }
  return 0;
}
