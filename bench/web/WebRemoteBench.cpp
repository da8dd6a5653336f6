// The browser remote's costs, in one process: the service's part (WebService
// on loopback, served from a loop of its own as vrxcardd serves it) and a
// browser's (a libwebsockets client). A change from the page to the card and
// its answer back; the processor time of the service's loop while one
// browser takes the meters; and the same loop with the remote open and no
// browser. Budgets: under 10 ms median for the change; at most 1 % of a core
// for the meters; nothing measurable without a browser.
#include <benchmark/benchmark.h>
#include <libwebsockets.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "card/SimCard.h"
#include "service/WebService.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double ThreadSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Meters as a sounding card hands them: a new window every 50 ms.
card::MeterSource SoundingMeters() {
  const auto start = Clock::now();
  return [start]() -> std::optional<card::MeterReading> {
    card::MeterReading reading;
    reading.sampleRate = 48000;
    reading.window = 1 + std::uint64_t((Clock::now() - start) / 50ms);
    return reading;
  };
}

// The card and its remote, served on a thread of their own until destroyed;
// the loop's processor time is kept.
class Service {
 public:
  explicit Service(card::MeterSource meters) {
    char pattern[] = "/tmp/faderon-web-bench-XXXXXX";
    folder_ = ::mkdtemp(pattern);
    std::string error;
    web_ = vrxcardd::WebService::Open({"127.0.0.1", 0, vrxcardd::WebRoot(), folder_}, card_, {},
                                      std::move(meters), &error);
    if (!web_) throw std::runtime_error(error);
    thread_ = std::thread([this] { Run(); });
  }
  ~Service() {
    const std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    thread_.join();
    web_.reset();
    ::close(stop_);
    std::filesystem::remove_all(folder_);
  }
  std::uint16_t Port() const { return web_->Port(); }
  double LoopSeconds() const { return loopSeconds_.load(); }

 private:
  void Run() {
    const double start = ThreadSeconds();
    for (;;) {
      pollfd fds[] = {
          {stop_, POLLIN, 0}, {web_->ListenFd(), POLLIN, 0}, {web_->ConnectionsFd(), POLLIN, 0}};
      const auto due = web_->Tick();
      const int timeout =
          due ? int(std::max<long>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count()))
              : -1;
      if (::poll(fds, 3, timeout) < 0) break;
      if (fds[0].revents != 0) break;
      if (fds[1].revents & POLLIN) web_->Accept();
      if (fds[2].revents & POLLIN) web_->Service();
      loopSeconds_ = ThreadSeconds() - start;
    }
  }

  std::string folder_;
  card::SimCard card_;
  std::unique_ptr<vrxcardd::WebService> web_;
  int stop_ = ::eventfd(0, EFD_CLOEXEC);
  std::atomic<double> loopSeconds_{0};
  std::thread thread_;
};

// A browser's WebSocket: sends text, counts what it hears.
class Browser {
 public:
  explicit Browser(std::uint16_t port) {
    static const lws_protocols kProtocols[] = {{"vrx", &Callback, 0, 1 << 16, 0, nullptr, 0},
                                               {nullptr, nullptr, 0, 0, 0, nullptr, 0}};
    lws_set_log_level(LLL_ERR, nullptr);
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = kProtocols;
    info.gid = -1;
    info.uid = -1;
    info.user = this;
    context_ = lws_create_context(&info);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    lws_client_connect_info connect{};
    connect.context = context_;
    connect.address = "127.0.0.1";
    connect.port = port;
    connect.path = "/ws";
    connect.host = host.c_str();
    connect.protocol = "vrx";
    connect.pwsi = &wsi_;
    lws_client_connect_via_info(&connect);
    ServeUntil([this] { return open_ || failed_; });
    if (!open_) throw std::runtime_error("the remote does not take the WebSocket");
  }
  ~Browser() { lws_context_destroy(context_); }

  void Send(std::string text) {
    out_.push_back(std::move(text));
    lws_callback_on_writable(wsi_);
  }
  // Serves the connection until `done` holds (or 2 s have gone).
  template <typename Done>
  void ServeUntil(Done done) {
    const auto end = Clock::now() + 2s;
    while (!done() && Clock::now() < end) lws_service(context_, 0);
  }
  std::size_t Messages() const { return messages_; }
  const std::string& Last() const { return heard_; }

 private:
  static int Callback(lws* wsi, lws_callback_reasons reason, void*, void* in, std::size_t len) {
    auto* self = static_cast<Browser*>(lws_context_user(lws_get_context(wsi)));
    switch (reason) {
      case LWS_CALLBACK_CLIENT_ESTABLISHED:
        self->open_ = true;
        break;
      case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
      case LWS_CALLBACK_CLIENT_CLOSED:
        self->failed_ = true;
        break;
      case LWS_CALLBACK_CLIENT_RECEIVE:
        self->heard_.assign(static_cast<const char*>(in), len);
        ++self->messages_;
        break;
      case LWS_CALLBACK_CLIENT_WRITEABLE:
        if (!self->out_.empty()) {
          const std::string& text = self->out_.front();
          std::vector<unsigned char> frame(LWS_PRE + text.size());
          std::memcpy(frame.data() + LWS_PRE, text.data(), text.size());
          lws_write(wsi, frame.data() + LWS_PRE, text.size(), LWS_WRITE_TEXT);
          self->out_.erase(self->out_.begin());
          if (!self->out_.empty()) lws_callback_on_writable(wsi);
        }
        break;
      default:
        break;
    }
    return 0;
  }

  lws_context* context_ = nullptr;
  lws* wsi_ = nullptr;
  bool open_ = false;
  bool failed_ = false;
  std::vector<std::string> out_;
  std::string heard_;
  std::size_t messages_ = 0;
};

// A fader moved on the page: the change sent, then read back from the card.
void BM_ChangeFromThePageToTheCard(benchmark::State& state) {
  Service service({});
  Browser browser(service.Port());
  int value = 0;
  for (auto _ : state) {
    value = (value + 1) % 128;
    const std::string wanted = "\"value\":[" + std::to_string(value) + "]";
    const std::size_t before = browser.Messages();
    browser.Send(R"({"op":"set","address":"/vrx/strip/wave/volume","value":)" +
                 std::to_string(value) + "}");
    browser.Send(R"({"op":"get","address":"/vrx/strip/wave/volume"})");
    browser.ServeUntil([&] {
      return browser.Messages() > before && browser.Last().find(wanted) != std::string::npos;
    });
    if (browser.Last().find(wanted) == std::string::npos) state.SkipWithError("no answer");
  }
}
BENCHMARK(BM_ChangeFromThePageToTheCard)->Unit(benchmark::kMillisecond)->UseRealTime();

// The service loop's processor time as a share of a core, over each second:
// with one browser taking the meters, and with the remote open but no browser.
void MeasureLoop(benchmark::State& state, bool browserOnMeters) {
  Service service(SoundingMeters());
  std::unique_ptr<Browser> browser;
  if (browserOnMeters) {
    browser = std::make_unique<Browser>(service.Port());
    browser->Send(R"({"op":"meters","on":true})");
  }
  double cpu = 0, wall = 0;
  std::size_t frames = 0;
  for (auto _ : state) {
    const double cpu0 = service.LoopSeconds();
    const std::size_t frames0 = browser ? browser->Messages() : 0;
    const auto start = Clock::now();
    const auto end = start + 1s;
    if (browser) {
      browser->ServeUntil([&] { return Clock::now() >= end; });
    } else {
      std::this_thread::sleep_until(end);
    }
    wall += std::chrono::duration<double>(Clock::now() - start).count();
    cpu += service.LoopSeconds() - cpu0;
    frames += browser ? browser->Messages() - frames0 : 0;
  }
  state.counters["core_percent"] = 100.0 * cpu / wall;
  if (browser) state.counters["frames_per_s"] = double(frames) / wall;
}

void BM_MeterStreamToOneBrowser(benchmark::State& state) {
  MeasureLoop(state, true);
}
BENCHMARK(BM_MeterStreamToOneBrowser)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemoteOpenNoBrowser(benchmark::State& state) {
  MeasureLoop(state, false);
}
BENCHMARK(BM_RemoteOpenNoBrowser)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
