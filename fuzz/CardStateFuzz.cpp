// The --state reader: any bytes as a state file. What it accepts must save
// and load again to the same state.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "card/SimCard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  card::SimCard card({.extClockHz = 48000});
  if (!card.LoadState(std::string(reinterpret_cast<const char*>(data), size), nullptr)) return 0;
  const std::string saved = card.SaveState();
  card::SimCard again({.extClockHz = 48000});
  if (!again.LoadState(saved, nullptr) || again.SaveState() != saved) std::abort();
  return 0;
}
