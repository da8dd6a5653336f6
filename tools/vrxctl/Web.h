// vrxctl web: how to open the card's browser remote: its address with the
// pairing token, as text and as a QR code for a phone's camera.
#pragma once

#include <string_view>
#include <vector>

namespace vrxctl {

// The exit status; `args` follow the word "web".
int RunWeb(const std::vector<std::string_view>& args);

}  // namespace vrxctl
