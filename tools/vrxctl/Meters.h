// `vrxctl meters`: the card's sound levels, live in the terminal or once.
#pragma once

#include <csignal>
#include <string_view>
#include <vector>

#include "platform/driver/ServiceClient.h"

namespace vrxctl {

// `args` after the command word: --once, --json. Live until `stop` is set;
// answers the exit status; throws std::invalid_argument for an unknown option.
int Meters(drv::ServiceClient& client, const std::vector<std::string_view>& args,
           const volatile std::sig_atomic_t& stop);

}  // namespace vrxctl
