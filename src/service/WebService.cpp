/*
 * Serves the page's files and the browsers' WebSocket on one TCP port through libwebsockets (lws),
 * driven from the caller's epoll loop rather than an lws loop of its own. Open binds the listening
 * socket itself, works out the host names the page may be reached by, ensures a pairing token
 * exists and records where the page is served, then creates an lws context without a listener.
 * Accept hands new sockets to lws, and Service and Tick run lws without blocking. OnEvent checks
 * Host, Origin and the token, keeps one Browser per open WebSocket, passes whole text messages to
 * WebHub, and writes WebHub's queued replies one frame per writable callback.
 */
#include "service/WebService.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <vector>

#include "platform/driver/WebPairing.h"

namespace vrxcardd {

namespace {

// Any Service call pushes this deadline one second ahead. While connections exist, Tick services
// lws at least that often even without traffic.
constexpr auto kHousekeeping = std::chrono::seconds(1);
// When messages are still queued after a Service, Tick asks to be called again 5 ms later.
constexpr auto kFlushRetry = std::chrono::milliseconds(5);
// Each Accept takes at most 16 sockets. The rest wait in the listen backlog until the next call.
constexpr int kMaxAcceptsPerRound = 16;
constexpr int kServiceRounds = 4;
// A page's file goes out in one piece.
constexpr unsigned kServeBuffer = 64 * 1024;
// Codes of our own (4000-4999) for the page to tell the person why.
constexpr int kCloseNeedsToken = 4001;
// kWhy is indexed by code minus kCloseNeedsToken, so these codes must stay consecutive and in
// kWhy's order.
constexpr int kCloseTooMany = 4002;
constexpr int kCloseTooSlow = 4003;

// What lws keeps for each connection: ours is a pointer and a refusal.
struct Session {
  // Set to the Browser's id once the WebSocket is established. Until then it is 0 and finds no
  // Browser in the callbacks below.
  int browserId;
  int closeCode;  // nonzero: the connection is to be closed with it
};

std::string Lower(std::string text) {
  // Passing each byte as unsigned char keeps bytes above 127 from reaching tolower as negative
  // values.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string AddressText(const sockaddr* address) {
  // Gives numeric text, and an empty string for any family other than IPv4 and IPv6.
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET) {
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                sizeof text);
  } else if (address->sa_family == AF_INET6) {
    ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                sizeof text);
  }
  return text;
}

bool IsLoopback(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return (ntohl(reinterpret_cast<const sockaddr_in*>(&address)->sin_addr.s_addr) >> 24) == 127;
  }
  if (address.ss_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
    // An IPv4-mapped IPv6 address counts when its embedded IPv4 address starts with 127.
    return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
  }
  return false;
}

// The names a browser may reach this port by: the bound address, and for a
// wildcard every address of the machine; its own name; localhost on loopback.
std::set<std::string> HostNames(const sockaddr_storage& bound) {
  // IPv6 addresses are written without brackets. SplitHost strips the brackets from the Host
  // header, so the two compare equal.
  std::set<std::string> names{Lower(AddressText(reinterpret_cast<const sockaddr*>(&bound)))};
  const bool wildcard =
      (bound.ss_family == AF_INET &&
       reinterpret_cast<const sockaddr_in*>(&bound)->sin_addr.s_addr == htonl(INADDR_ANY)) ||
      (bound.ss_family == AF_INET6 &&
       IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_addr));
  if (IsLoopback(bound) || wildcard) names.insert({"localhost", "127.0.0.1", "::1"});
  if (wildcard) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
      for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // A wildcard bind can be reached by any interface's address, so each one is added.
        if (i->ifa_addr != nullptr) names.insert(Lower(AddressText(i->ifa_addr)));
      }
      ::freeifaddrs(list);
    }
  }
  char host[256] = {};
  // The machine's name and its ".local" form are accepted only when the bind is not loopback. A
  // name is read only if gethostname leaves a nonempty, terminated string.
  if (!IsLoopback(bound) && ::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') {
    names.insert(Lower(host));
    names.insert(Lower(host) + ".local");
  }
  // Drops the empty text that AddressText gives for families it cannot print.
  names.erase("");
  return names;
}

// The name and port of a Host header ("name:port", "[v6]:port").
std::optional<std::pair<std::string, std::string>> SplitHost(const std::string& host) {
  // Examples: "[::1]:8080" gives "::1" and "8080"; "localhost" gives "localhost" and an empty
  // port; "[::1]x" is refused.
  if (host.starts_with('[')) {
    const auto close = host.find(']');
    if (close == std::string::npos) return std::nullopt;
    const std::string rest = host.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(':')) return std::nullopt;
    return std::pair{host.substr(1, close - 1), rest.empty() ? "" : rest.substr(1)};
  }
  const auto colon = host.find(':');
  if (colon == std::string::npos) return std::pair{host, std::string()};
  return std::pair{host.substr(0, colon), host.substr(colon + 1)};
}

std::string Header(lws* wsi, lws_token_indexes token) {
  const int length = lws_hdr_total_length(wsi, token);
  // A missing header, and one longer than 1024 bytes, both come back empty.
  if (length <= 0 || length > 1024) return {};
  // lws_hdr_copy needs room for a terminator, which the resize then drops.
  std::string text(std::size_t(length) + 1, '\0');
  if (lws_hdr_copy(wsi, text.data(), length + 1, token) < 0) return {};
  text.resize(std::size_t(length));
  return text;
}

// Listens on `address` and `port`; -1 with the reason in `error`.
int Listen(const std::string& address, std::uint16_t port, sockaddr_storage& bound,
           std::string* error) {
  socklen_t length = 0;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&bound);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&bound);
  // Accepts only numeric addresses, trying IPv4 first. Port 0 leaves the choice to the system, and
  // Open reads the real port back.
  if (::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    length = sizeof *v4;
  } else if (::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    length = sizeof *v6;
  } else {
    *error = "\"" + address + "\" is no numeric IP address";
    return -1;
  }
  // Non-blocking, so Accept's accept4 loop ends as soon as nothing is waiting.
  const int fd = ::socket(bound.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  const int yes = 1;
  // SO_REUSEADDR lets a restarted service bind again while old connections linger in TIME_WAIT.
  if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&bound), length) != 0 || ::listen(fd, 16) != 0) {
    *error = "cannot take TCP port " + std::to_string(port) + " on " + address + ": " +
             std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

// The per-session pointer from lws is not used here. Callback finds the service through the
// context's user pointer.
int LwsCallback(lws* wsi, lws_callback_reasons reason, void* /*user*/, void* in, std::size_t len) {
  return WebService::Callback(wsi, int(reason), in, len);
}

// A chain of extra MIME types, .svg then .js. Browsers load module scripts only when they are
// served with a JavaScript type.
const lws_protocol_vhost_options kJsModules{nullptr, nullptr, ".js", "text/javascript"};
const lws_protocol_vhost_options kSvg{&kJsModules, nullptr, ".svg", "image/svg+xml"};

}  // namespace

std::string WebRoot() {
  std::error_code ec;
  // Looks for the installed web folder two levels above the program's own path. If that folder has
  // no index.html, it falls back to the build-time source folder.
  const auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  const auto installed = program.parent_path().parent_path() / "share/faderon/web";
  if (!ec && std::filesystem::exists(installed / "index.html", ec)) return installed.string();
  return FADERON_WEB_SOURCE_DIR;
}

// Owned through the raw pointer in browsers_. It is deleted on LWS_CALLBACK_CLOSED or in the
// destructor.
struct WebService::Browser {
  int id;
  lws* wsi;
  std::deque<std::string> out;
  std::string in;  // a message arriving in fragments
};

// WebHub never writes to a socket. Its Send only queues text, which the writable callback sends
// later.
WebService::WebService(const WebSettings& settings, card::SimCard& card, card::CardCaps caps,
                       card::MeterSource meters)
    : settings_(settings),
      hub_(
          card, caps, [this](int id, const std::string& text) { Queue(id, text); },
          std::move(meters)) {}

std::unique_ptr<WebService> WebService::Open(const WebSettings& settings, card::SimCard& card,
                                             card::CardCaps caps, card::MeterSource meters,
                                             std::string* error) {
  std::unique_ptr<WebService> web(new WebService(settings, card, caps, std::move(meters)));
  sockaddr_storage bound{};
  web->listenFd_ = Listen(settings.bind, settings.port, bound, error);
  if (web->listenFd_ < 0) return nullptr;
  socklen_t length = sizeof bound;
  ::getsockname(web->listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
  web->port_ =
      ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                        : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  web->hostNames_ = HostNames(bound);
  // Served beyond this machine, every browser pairs, wherever it runs.
  web->tokenNeeded_ = !IsLoopback(bound);
  web->epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (web->epollFd_ < 0) {
    *error = std::string("cannot watch the remote's connections: ") + std::strerror(errno);
    return nullptr;
  }
  // A token is made only when none can be read, so an existing pairing survives restarts.
  if (!drv::ReadWebToken(settings.stateFolder) && !drv::NewWebToken(settings.stateFolder, error)) {
    *error = "cannot keep the remote's pairing token: " + *error;
    return nullptr;
  }
  // Records the bind and port in the state folder. The destructor removes the record only when a
  // listening socket exists.
  if (!drv::WriteWebServed(settings.stateFolder, {settings.bind, web->port_}, error))
    return nullptr;

  lws_set_log_level(LLL_ERR, nullptr);
  // Static, because the context keeps pointers to these tables after Open returns.
  static const lws_protocols kProtocols[] = {
      {"http", &LwsCallback, sizeof(Session), 0, 0, nullptr, 0},
      {"vrx", &LwsCallback, sizeof(Session), WebHub::kMaxMessage, 0, nullptr, 0},
      {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
  static lws_http_mount mount{};
  mount.mountpoint = "/";
  mount.mountpoint_len = 1;
  mount.origin = web->settings_.root.c_str();
  mount.def = "index.html";
  mount.origin_protocol = LWSMPRO_FILE;
  mount.extra_mimetypes = &kSvg;
  lws_context_creation_info info{};
  // lws opens no port of its own; every socket comes in through Accept.
  info.port = CONTEXT_PORT_NO_LISTEN_SERVER;
  info.protocols = kProtocols;
  info.mounts = &mount;
  info.pt_serv_buf_size = kServeBuffer;
  info.gid = -1;
  info.uid = -1;
  // Callback uses this pointer to find the service for each event.
  info.user = web.get();
  info.options = LWS_SERVER_OPTION_DISABLE_OS_CA_CERTS;
  web->context_ = lws_create_context(&info);
  if (web->context_ == nullptr) {
    *error = "the remote's web server does not start";
    return nullptr;
  }
  // Accept hands its sockets to this vhost.
  web->vhost_ = lws_get_vhost_by_name(web->context_, "default");
  return web;
}

WebService::~WebService() {
  // The context is destroyed before the remaining Browsers are deleted and before the sockets are
  // closed.
  if (context_ != nullptr) lws_context_destroy(context_);
  for (auto& [id, browser] : browsers_) delete browser;
  if (epollFd_ >= 0) ::close(epollFd_);
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    drv::RemoveWebServed(settings_.stateFolder);
  }
}

void WebService::Accept() {
  for (int i = 0; i < kMaxAcceptsPerRound; ++i) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    // Over the limit, the socket is accepted only to be closed at once. connections_ counts every
    // lws connection, plain HTTP ones included.
    if (connections_ >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP;
    event.data.fd = fd;
    // Watched by the caller's epoll, so that its readiness wakes the loop. If epoll or lws cannot
    // take the socket, it is closed.
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0 ||
        lws_adopt_socket_vhost(vhost_, fd) == nullptr) {
      ::close(fd);
    }
  }
  // Serviced at once, so the new connection's handshake starts without waiting for the next event.
  Service();
}

void WebService::Service() {
  // Without waiting: the loop has seen what is ready. What a round makes
  // writable (a reply's body after its headers, the next frame) goes out in
  // the next ones at once, rather than at the next event.
  for (int round = 0; round < kServiceRounds; ++round) lws_service(context_, -1);
  nextHousekeeping_ = Clock::now() + kHousekeeping;
}

std::optional<WebService::Clock::time_point> WebService::Tick() {
  // The hub runs first, so anything it queues can go out in this same call.
  std::optional<Clock::time_point> next = hub_.Tick();
  const bool waiting = std::any_of(browsers_.begin(), browsers_.end(),
                                   [](const auto& b) { return !b.second->out.empty(); });
  const Clock::time_point now = Clock::now();
  // With no connection, only the hub's time matters and lws is not serviced.
  if (connections_ == 0) return next;
  if (waiting || now >= nextHousekeeping_) Service();
  const bool stillWaiting = std::any_of(browsers_.begin(), browsers_.end(),
                                        [](const auto& b) { return !b.second->out.empty(); });
  // Example: if a message is still queued at time T, the answer is T+5 ms; otherwise it is the
  // housekeeping deadline, or the hub's time if that is earlier.
  const Clock::time_point mine = stillWaiting ? now + kFlushRetry : nextHousekeeping_;
  return next ? std::min(*next, mine) : mine;
}

void WebService::Queue(int id, const std::string& text) {
  auto found = browsers_.find(id);
  // A message for a browser that is already gone is dropped.
  if (found == browsers_.end()) return;
  Browser& browser = *found->second;
  // When the queue is full, the new message is dropped. The connection is marked, and the writable
  // callback closes it with kCloseTooSlow.
  if (browser.out.size() >= kMaxQueued) {
    // It does not read: closed rather than kept with ever more waiting.
    static_cast<Session*>(lws_wsi_user(browser.wsi))->closeCode = kCloseTooSlow;
  } else {
    browser.out.push_back(text);
  }
  lws_callback_on_writable(browser.wsi);
}

std::string WebService::CheckRequest(lws* wsi, bool webSocket) const {
  const std::string host = Lower(Header(wsi, WSI_TOKEN_HOST));
  const auto parts = SplitHost(host);
  if (!parts) return "a malformed Host";
  // A Host without a port counts as port 80. Example: with port_ 8080, "localhost:8080" passes and
  // "localhost" does not.
  const std::string port = parts->second.empty() ? "80" : parts->second;
  if (!hostNames_.contains(parts->first) || port != std::to_string(port_)) {
    return "the Host " + host + " is not this card's";
  }
  if (!webSocket) return {};
  const std::string origin = Lower(Header(wsi, WSI_TOKEN_ORIGIN));
  if (!origin.empty() && origin != "http://" + host) return "a foreign Origin " + origin;
  return {};
}

int WebService::Callback(lws* wsi, int reason, void* in, std::size_t len) {
  lws_context* context = lws_get_context(wsi);
  // Events can arrive before the context's user pointer is reachable; those are answered with 0.
  auto* self = context != nullptr ? static_cast<WebService*>(lws_context_user(context)) : nullptr;
  if (self == nullptr) return 0;
  return self->OnEvent(wsi, reason, in, len);
}

int WebService::OnEvent(lws* wsi, int reason, void* in, std::size_t len) {
  auto* session = static_cast<Session*>(lws_wsi_user(wsi));
  switch (reason) {
    case LWS_CALLBACK_WSI_CREATE:
      ++connections_;
      return 0;
    case LWS_CALLBACK_WSI_DESTROY:
      if (connections_ > 0) --connections_;
      return 0;
    case LWS_CALLBACK_FILTER_HTTP_CONNECTION:
      // A nonzero return refuses the HTTP connection before it is served.
      return CheckRequest(wsi, false).empty() ? 0 : 1;
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION: {
      if (!CheckRequest(wsi, true).empty()) return 1;
      if (session == nullptr) return 1;
      session->browserId = 0;
      session->closeCode = 0;
      // The token file is read again for every handshake, so a new token applies without a
      // restart. A wrong token does not refuse the handshake: it marks the session, which is then
      // closed with code 4001 so the page can tell the person why.
      if (tokenNeeded_) {
        char given[128] = {};
        const char* token = lws_get_urlarg_by_name(wsi, "token=", given, sizeof given);
        const auto wanted = drv::ReadWebToken(settings_.stateFolder);
        if (token == nullptr || !wanted || !drv::SameSecret(token, *wanted)) {
          session->closeCode = kCloseNeedsToken;
        }
      }
      return 0;
    }
    case LWS_CALLBACK_ESTABLISHED: {
      // A connection marked for closing gets no Browser, so the hub never hears of it.
      if (session->closeCode == 0 && browsers_.size() >= kMaxBrowsers) {
        session->closeCode = kCloseTooMany;
      }
      if (session->closeCode != 0) {
        lws_callback_on_writable(wsi);
        return 0;
      }
      auto* browser = new Browser{nextId_++, wsi, {}, {}};
      session->browserId = browser->id;
      browsers_[browser->id] = browser;
      hub_.Open(browser->id);
      return 0;
    }
    case LWS_CALLBACK_RECEIVE: {
      auto found = browsers_.find(session->browserId);
      // Messages on a connection that is marked for closing, or that has no Browser, are ignored.
      if (session->closeCode != 0 || found == browsers_.end()) return 0;
      Browser& browser = *found->second;
      if (lws_frame_is_binary(wsi)) {
        static const char why[] = "text messages only";
        lws_close_reason(wsi, LWS_CLOSE_STATUS_UNACCEPTABLE_OPCODE,
                         reinterpret_cast<unsigned char*>(const_cast<char*>(why)), sizeof why - 1);
        return -1;
      }
      // The limit covers all fragments together. Example: 3000 bytes already buffered plus a
      // 1200-byte fragment makes 4200, and the connection is closed.
      if (browser.in.size() + len > WebHub::kMaxMessage) {
        static const char why[] = "a message is at most 4096 bytes";
        lws_close_reason(wsi, LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE,
                         reinterpret_cast<unsigned char*>(const_cast<char*>(why)), sizeof why - 1);
        return -1;
      }
      browser.in.append(static_cast<const char*>(in), len);
      // Waits until the final fragment of the message has fully arrived.
      if (!lws_is_final_fragment(wsi) || lws_remaining_packet_payload(wsi) != 0) return 0;
      // The clear leaves `in` empty and valid after the move, ready for the next message.
      const std::string text = std::move(browser.in);
      browser.in.clear();
      if (auto refusal = hub_.Receive(browser.id, text)) {
        // Cut to 120 bytes, because a WebSocket close frame carries at most 123 bytes of reason
        // after its 2-byte code.
        std::string why = refusal->substr(0, 120);
        lws_close_reason(wsi, LWS_CLOSE_STATUS_POLICY_VIOLATION,
                         reinterpret_cast<unsigned char*>(why.data()), why.size());
        return -1;
      }
      return 0;
    }
    case LWS_CALLBACK_SERVER_WRITEABLE: {
      if (session->closeCode != 0) {
        static const char* const kWhy[] = {"this remote needs its pairing token (vrxctl web)",
                                           "at most 16 browsers", "the browser reads too slowly"};
        // Example: kCloseTooMany (4002) minus 4001 picks index 1.
        const char* why = kWhy[session->closeCode - kCloseNeedsToken];
        lws_close_reason(wsi, lws_close_status(session->closeCode),
                         reinterpret_cast<unsigned char*>(const_cast<char*>(why)),
                         std::strlen(why));
        return -1;
      }
      auto found = browsers_.find(session->browserId);
      if (found == browsers_.end() || found->second->out.empty()) return 0;
      Browser& browser = *found->second;
      const std::string& text = browser.out.front();
      // lws needs LWS_PRE bytes of headroom in front of the payload.
      std::vector<unsigned char> frame(LWS_PRE + text.size());
      std::memcpy(frame.data() + LWS_PRE, text.data(), text.size());
      // A short write closes the connection, leaving the message at the queue's front.
      if (lws_write(wsi, frame.data() + LWS_PRE, text.size(), LWS_WRITE_TEXT) < int(text.size())) {
        return -1;
      }
      browser.out.pop_front();
      // Only one message goes out per writable callback, so another callback is requested while
      // the queue is not empty.
      if (!browser.out.empty()) lws_callback_on_writable(wsi);
      return 0;
    }
    case LWS_CALLBACK_CLOSED: {
      auto found = browsers_.find(session->browserId);
      // Only established browsers are found here. Refused and plain HTTP connections stop at this
      // check.
      if (found == browsers_.end()) return 0;
      hub_.Close(found->first);
      delete found->second;
      browsers_.erase(found);
      return 0;
    }
    default:
      // Everything else, including serving the mount's files, goes to the lws default HTTP
      // handling.
      return lws_callback_http_dummy(wsi, lws_callback_reasons(reason), session, in, len);
  }
}

}  // namespace vrxcardd
