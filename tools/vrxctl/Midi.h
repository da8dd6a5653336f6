// `vrxctl midi`: the map of the MIDI controllers that move the card in
// vrxcardd, learning a binding by moving a controller, and forgetting one.
#pragma once

#include <csignal>
#include <string_view>
#include <vector>

#include "platform/driver/ServiceClient.h"

namespace vrxctl {

// `args` after the word midi: learn ADDRESS [--timeout SECONDS], map, or
// forget ADDRESS|CHANNEL CONTROLLER. A learn waits until `stop` is set at
// the latest. Answers the exit status; throws std::invalid_argument for
// words it does not take.
int Midi(drv::ServiceClient& client, const std::vector<std::string_view>& args,
         const volatile std::sig_atomic_t& stop);

}  // namespace vrxctl
