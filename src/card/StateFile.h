// A card state file read into a card: what `vrxcardd --state` keeps and
// `vrxrender --state` plays from.
#pragma once

#include <string>

#include "card/SimCard.h"

namespace card {

enum class StateFileResult { kLoaded, kMissing, kRefused };

// Reads the regular file at `path` (at most 1 MiB, never through a link)
// into the card. kRefused with the reason in `error` for a file that is not
// one, cannot be read or holds a line the card does not understand.
StateFileResult LoadStateFile(SimCard& card, const std::string& path, std::string* error);

}  // namespace card
