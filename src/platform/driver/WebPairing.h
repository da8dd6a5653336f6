// What the card service's browser remote keeps in the service's state
// folder: the pairing token a browser beyond this machine must present, and
// where the remote is served, so that `vrxctl web` can say both.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace drv {

// $XDG_STATE_HOME/vrxcardd, else ~/.local/state/vrxcardd (no trailing slash).
std::string WebStateFolder();

// The token in `folder`; nullopt when there is none (or it cannot be read).
std::optional<std::string> ReadWebToken(const std::string& folder);
// A fresh random token written into `folder` (made when missing, closed to
// others); nullopt with the reason in `error`.
std::optional<std::string> NewWebToken(const std::string& folder, std::string* error);

// Where the remote is served: the bound address and the port.
struct WebServed {
  std::string address;
  std::uint16_t port = 0;
};
bool WriteWebServed(const std::string& folder, const WebServed& served, std::string* error);
std::optional<WebServed> ReadWebServed(const std::string& folder);
void RemoveWebServed(const std::string& folder);

// Equal texts, compared in a time that does not depend on where they differ.
bool SameSecret(const std::string& a, const std::string& b);

}  // namespace drv
