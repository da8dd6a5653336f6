/*
 * Prints the address of the service's browser remote with its pairing token. When that address can
 * be reached from other machines, it also prints it as a QR code drawn in the terminal. The token
 * is read from the web state folder or newly made there, and the served address and port are read
 * from the same folder. A wildcard bind is replaced by this machine's first non-loopback IPv4
 * address. The exit status is 0 on success, 1 when there is no token or no served remote, and 2
 * for wrong words.
 */
#include "vrxctl/Web.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <qrencode.h>

#include <iostream>
#include <memory>
#include <string>

#include "platform/driver/WebPairing.h"

namespace vrxctl {

namespace {

bool IsWildcard(const std::string& address) {
  return address == "0.0.0.0" || address == "::";
}

// An address of this machine that another one on the network can reach:
// the first IPv4 address that is not loopback.
std::string NetworkAddress() {
  ifaddrs* list = nullptr;
  std::string found;
  // When getifaddrs fails the empty string comes back, and RunWeb falls back to 127.0.0.1.
  if (::getifaddrs(&list) != 0) return found;
  for (ifaddrs* i = list; i != nullptr && found.empty(); i = i->ifa_next) {
    if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
    const in_addr a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr;
    if ((ntohl(a.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    found = text;
  }
  ::freeifaddrs(list);
  return found;
}

// The code in half-height blocks, two rows of modules a line, dark on light
// whatever the terminal's colours, with the quiet zone a reader needs.
void PrintQr(const std::string& text) {
  // Version 0 lets the library pick the smallest size that fits, with error correction level M,
  // 8-bit mode and case kept. When encoding fails nothing is printed, and the unique_ptr frees the
  // code with QRcode_free.
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(
      QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
  if (!code) return;
  constexpr int kQuiet = 2;
  const int size = code->width;
  auto dark = [&](int x, int y) {
    // Only the low bit of a module's byte marks it dark. Anything outside the code counts as
    // light, which is what draws the quiet zone.
    return x >= 0 && y >= 0 && x < size && y < size && (code->data[y * size + x] & 1) != 0;
  };
  // Each printed line covers rows y and y+1 with an upper, lower or full half block. A 25-module
  // code with the 2-module zone spans rows -2 to 26, giving 15 lines of 29 columns; the last
  // line's lower row lies outside and stays light.
  for (int y = -kQuiet; y < size + kQuiet; y += 2) {
    std::string line = "\x1b[30;47m";
    for (int x = -kQuiet; x < size + kQuiet; ++x) {
      const bool top = dark(x, y), bottom = dark(x, y + 1);
      line += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
    }
    std::cout << line << "\x1b[0m\n";
  }
}

}  // namespace

int RunWeb(const std::vector<std::string_view>& args) {
  const bool renew = args.size() == 1 && args[0] == "--new-token";
  if (!args.empty() && !renew) {
    std::cerr << "vrxctl: web takes nothing or --new-token (see vrxctl --help)\n";
    return 2;
  }
  const std::string folder = drv::WebStateFolder();
  std::string error;
  // --new-token skips the stored token, so a new one is always made, which is what shuts out
  // browsers paired with the old one.
  std::optional<std::string> token = renew ? std::nullopt : drv::ReadWebToken(folder);
  if (!token) token = drv::NewWebToken(folder, &error);
  if (!token) {
    std::cerr << "vrxctl: " << error << '\n';
    return 1;
  }
  if (renew) std::cout << "A new pairing token: browsers paired before must scan again.\n";
  const std::optional<drv::WebServed> served = drv::ReadWebServed(folder);
  if (!served) {
    std::cerr << "vrxctl: vrxcardd serves no remote; start it with --http PORT (and "
                 "--http-bind ADDRESS to reach it from the network)\n";
    return 1;
  }
  std::string host = IsWildcard(served->address) ? NetworkAddress() : served->address;
  if (host.empty()) host = "127.0.0.1";
  // IPv6 literals need brackets in a URL, so fe80::1 becomes [fe80::1].
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  const std::string url =
      "http://" + host + ":" + std::to_string(served->port) + "/#token=" + *token;
  std::cout << url << '\n';
  if (host.starts_with("127.") || host == "[::1]") {
    std::cout << "The remote is served on this machine only (vrxcardd --http-bind ADDRESS "
                 "serves it to the network).\n";
  } else {
    std::cout << "Open it on a phone in the same network, or scan:\n";
    PrintQr(url);
    std::cout << "Anyone with this address can change the card: share it only with people you "
                 "trust. vrxctl web --new-token shuts the others out.\n";
  }
  return 0;
}

}  // namespace vrxctl
