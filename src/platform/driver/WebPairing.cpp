/*
 * Keeps the browser remote's two small state files in one folder: a pairing token and a one-line
 * record of the bound address and port. Writers create the folder chain first, then replace the
 * file whole with owner-only permissions. Readers take only the first line and treat a missing,
 * unreadable or malformed file as absent. SameSecret compares a presented token with the stored
 * one.
 */
#include "platform/driver/WebPairing.h"

#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/driver/AtomicFile.h"

namespace drv {

namespace {

constexpr const char* kTokenFile = "/web-token";
constexpr const char* kServedFile = "/web-served";
constexpr std::size_t kTokenBytes = 16;

std::optional<std::string> FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

// Makes `folder` and its parents as the user's own (0700 for the new ones).
bool MakeFolder(const std::string& folder, std::string* error) {
  // Creates each prefix in turn, skipping the leading slash: for /a/b the loop makes /a, then
  // /a/b, where find returns npos and substr keeps the whole path. A folder that already exists is
  // accepted as it is, with its mode unchanged.
  for (std::size_t at = 1; at != std::string::npos;) {
    at = folder.find('/', at + 1);
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = "cannot make " + part + ": " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

bool WriteText(const std::string& folder, const char* file, const std::string& text,
               std::string* error) {
  if (!MakeFolder(folder, error)) return false;
  return WriteFileAtomically(folder + file, std::span<const char>(text.data(), text.size()), error,
                             0600);
}

}  // namespace

std::string WebStateFolder() {
  // A relative XDG_STATE_HOME is ignored. Without HOME, the home from the password entry is used,
  // and failing that /tmp.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
    return std::string(state) + "/vrxcardd";
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') {
    const passwd* user = ::getpwuid(::getuid());
    home = user != nullptr ? user->pw_dir : "/tmp";
  }
  return std::string(home) + "/.local/state/vrxcardd";
}

std::optional<std::string> ReadWebToken(const std::string& folder) {
  auto token = FirstLine(folder + kTokenFile);
  // A line shorter than kTokenBytes characters counts as no token; NewWebToken writes twice that
  // many.
  if (!token || token->size() < kTokenBytes) return std::nullopt;
  return token;
}

std::optional<std::string> NewWebToken(const std::string& folder, std::string* error) {
  unsigned char bytes[kTokenBytes];
  if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
    *error = std::string("no random bytes for a token: ") + std::strerror(errno);
    return std::nullopt;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  // Each byte becomes two lowercase hex digits, high nibble first: 0xA7 gives a7, so 16 bytes give
  // 32 characters.
  for (unsigned char b : bytes) {
    token += kHex[b >> 4];
    token += kHex[b & 15];
  }
  if (!WriteText(folder, kTokenFile, token + "\n", error)) return std::nullopt;
  return token;
}

bool WriteWebServed(const std::string& folder, const WebServed& served, std::string* error) {
  return WriteText(folder, kServedFile, served.address + " " + std::to_string(served.port) + "\n",
                   error);
}

std::optional<WebServed> ReadWebServed(const std::string& folder) {
  auto line = FirstLine(folder + kServedFile);
  if (!line) return std::nullopt;
  std::istringstream in(*line);
  WebServed served;
  unsigned port = 0;
  // The address is the first whitespace-separated word. A missing or non-numeric port, 0, or
  // anything above 65535 makes the record invalid.
  if (!(in >> served.address >> port) || port == 0 || port > 65535) return std::nullopt;
  served.port = std::uint16_t(port);
  return served;
}

void RemoveWebServed(const std::string& folder) {
  ::unlink((folder + kServedFile).c_str());
}

bool SameSecret(const std::string& a, const std::string& b) {
  unsigned char differ = a.size() == b.size() ? 0 : 1;
  // The index modulo b's size keeps reads inside b when a is longer, and every byte of a is
  // visited whatever matches; a length mismatch is already recorded in differ.
  for (std::size_t i = 0; i < a.size(); ++i) differ |= a[i] ^ b[i % (b.empty() ? 1 : b.size())];
  // An empty stored secret never matches, not even an empty one presented.
  return differ == 0 && !b.empty();
}

}  // namespace drv
