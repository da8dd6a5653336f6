// vrxctl snapshot: the card service's eight snapshots.
#pragma once

#include <string_view>
#include <vector>

#include "platform/driver/ServiceClient.h"

namespace vrxctl {

// The words after "snapshot": store N, recall N, list, name N [NAME].
// Throws UsageError for words that make no command.
int Snapshot(drv::ServiceClient& client, const std::vector<std::string_view>& args);

}  // namespace vrxctl
