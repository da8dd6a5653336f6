// The browser remote: the page's static files over HTTP and its WebSocket,
// both by libwebsockets, on one TCP port, served from the service's own loop.
// The service takes the connections itself (its listening socket and one
// epoll set of the connections are what the loop watches) and hands each to
// the library; no browser connected, nothing runs.
//
// Safety: the WebSocket takes no foreign Origin and no Host but the names of
// this machine the port is bound to (against DNS rebinding); served beyond
// loopback, a browser must present the pairing token of the state folder;
// at most kMaxBrowsers at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "card/CardService.h"
#include "card/SimCard.h"
#include "service/WebHub.h"

struct lws;
struct lws_context;
struct lws_vhost;

namespace vrxcardd {

// The page's files: share/faderon/web beside an installed program, else
// the source tree's.
std::string WebRoot();

struct WebSettings {
  std::string bind = "127.0.0.1";
  std::uint16_t port = 0;   // 0: any free one
  std::string root;         // the page's files
  std::string stateFolder;  // where the pairing token is
};

class WebService {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kMaxBrowsers = 16;
  // Connections not yet a browser's WebSocket (page loads, handshakes).
  static constexpr std::size_t kMaxConnections = 64;
  // A browser that lets this much wait unread is closed.
  static constexpr std::size_t kMaxQueued = 256;

  // Nullptr with the reason in `error`.
  static std::unique_ptr<WebService> Open(const WebSettings& settings, card::SimCard& card,
                                          card::CardCaps caps, card::MeterSource meters,
                                          std::string* error);
  ~WebService();
  WebService(const WebService&) = delete;
  WebService& operator=(const WebService&) = delete;

  std::uint16_t Port() const { return port_; }
  // The loop watches both: new connections, and data on the connections.
  int ListenFd() const { return listenFd_; }
  int ConnectionsFd() const { return epollFd_; }
  void Accept();
  void Service();
  std::optional<Clock::time_point> Tick();
  // The library's calls on a connection of the service's.
  static int Callback(lws* wsi, int reason, void* in, std::size_t len);

 private:
  struct Browser;
  WebService(const WebSettings& settings, card::SimCard& card, card::CardCaps caps,
             card::MeterSource meters);
  int OnEvent(lws* wsi, int reason, void* in, std::size_t len);
  // Why the request is refused; empty when its Host (and Origin) are ours.
  std::string CheckRequest(lws* wsi, bool webSocket) const;
  void Queue(int id, const std::string& text);
  int Write(lws* wsi, Browser& browser);

  WebSettings settings_;
  WebHub hub_;
  std::set<std::string> hostNames_;  // the names this machine is reached by here
  bool tokenNeeded_ = false;
  int listenFd_ = -1;
  int epollFd_ = -1;
  std::uint16_t port_ = 0;
  lws_context* context_ = nullptr;
  lws_vhost* vhost_ = nullptr;
  std::map<int, Browser*> browsers_;  // by id: the established WebSockets
  int nextId_ = 1;
  std::size_t connections_ = 0;
  Clock::time_point nextHousekeeping_{};
};

}  // namespace vrxcardd
