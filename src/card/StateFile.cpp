#include "card/StateFile.h"

#include "platform/driver/AtomicFile.h"

namespace card {

namespace {

// A state file is a few kilobytes; anything far larger is not one.
constexpr std::size_t kMaxStateBytes = 1 << 20;

}  // namespace

StateFileResult LoadStateFile(SimCard& card, const std::string& path, std::string* error) {
  std::string text;
  switch (drv::ReadRegularFile(path, kMaxStateBytes, text, error)) {
    case drv::ReadResult::kMissing:
      return StateFileResult::kMissing;
    case drv::ReadResult::kRead:
      return card.LoadState(text, error) ? StateFileResult::kLoaded : StateFileResult::kRefused;
    case drv::ReadResult::kRefused:
      break;
  }
  return StateFileResult::kRefused;
}

}  // namespace card
