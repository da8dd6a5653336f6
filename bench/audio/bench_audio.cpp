// A parameter written through vrxcardd until the card's output changes, on a
// private JACK server (dummy backend): in audio time (frames from the write
// to the first changed sample) and in wall time, both against the server's
// period. The goal is the next period: the write lands during one block and
// the following block already carries it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "device/vrx64.h"
#include "support/CardDaemon.h"
#include "support/JackTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Plays a constant into the card and watches what comes back: once armed,
// the first sample that differs from the level held before marks the change.
class Probe {
 public:
  static constexpr float kInput = 0.5f;

  explicit Probe(const std::string& server) {
    player_ = testing_support::OpenClient("player", server);
    listener_ = testing_support::OpenClient("probe", server);
    if (player_ == nullptr || listener_ == nullptr) return;
    play_ = jack_port_register(player_, "play", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    hear_ = jack_port_register(listener_, "hear", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(player_, Play, this);
    jack_set_process_callback(listener_, Hear, this);
    ok_ = jack_activate(player_) == 0 && jack_activate(listener_) == 0 &&
          jack_connect(player_, "player:play", "VRX64:wave_l") == 0 &&
          jack_connect(listener_, "VRX64:out1_l", "probe:hear") == 0;
  }
  ~Probe() {
    for (jack_client_t* c : {listener_, player_}) {
      if (c != nullptr) jack_client_close(c);
    }
  }
  bool Ok() const { return ok_; }
  std::uint32_t Period() const { return jack_get_buffer_size(listener_); }
  std::uint32_t Rate() const { return jack_get_sample_rate(listener_); }

  // Starts looking for a change; answers the server's frame time now.
  jack_nframes_t Arm() {
    changed_ = false;
    armed_ = true;
    return jack_frame_time(listener_);
  }
  bool Changed() const { return changed_; }
  jack_nframes_t ChangedFrame() const { return changedFrame_; }
  Clock::time_point ChangedAt() const { return changedAt_; }

 private:
  static int Play(jack_nframes_t frames, void* self) {
    auto& p = *static_cast<Probe*>(self);
    std::fill_n(static_cast<float*>(jack_port_get_buffer(p.play_, frames)), frames, kInput);
    return 0;
  }
  static int Hear(jack_nframes_t frames, void* self) {
    auto& p = *static_cast<Probe*>(self);
    const auto* in = static_cast<const float*>(jack_port_get_buffer(p.hear_, frames));
    if (!p.armed_) {
      p.held_ = in[frames - 1];
      return 0;
    }
    for (jack_nframes_t i = 0; i < frames; ++i) {
      if (std::fabs(in[i] - p.held_) > 1e-6f) {
        p.changedFrame_ = jack_last_frame_time(p.listener_) + i;
        p.changedAt_ = Clock::now();
        p.armed_ = false;
        p.changed_ = true;
        break;
      }
    }
    return 0;
  }

  jack_client_t* player_ = nullptr;
  jack_client_t* listener_ = nullptr;
  jack_port_t* play_ = nullptr;
  jack_port_t* hear_ = nullptr;
  bool ok_ = false;
  float held_ = 0;  // the audio thread's own
  std::atomic<bool> armed_{false};
  std::atomic<bool> changed_{false};
  jack_nframes_t changedFrame_ = 0;
  Clock::time_point changedAt_;
};

// The Wave fader moved between its rest and one step below, with the pans
// centred.
std::uint32_t WaveMix(bool down) {
  return (down ? 127u : 128u) << 16 | 64 << 8 | 64;
}

void BM_ParameterWriteUntilHeard(benchmark::State& state) {
  testing_support::JackServer server(testing_support::JackServer::UniqueName("bench"));
  if (!server.Start()) return state.SkipWithError("jackd did not start");
  ::setenv("JACK_DEFAULT_SERVER", server.Name().c_str(), 1);
  testing_support::CardDaemon daemon;
  if (!daemon.Start({"--audio", "jack"})) return state.SkipWithError("vrxcardd did not start");
  auto client = drv::ServiceClient::Connect(daemon.Socket(), nullptr);
  if (!client) return state.SkipWithError("no connection to vrxcardd");
  drv::SetDriverOverride(&client->Driver());
  device::TVrx64 link;
  link.Open();
  link.SetParam(device::dpWaveMix, WaveMix(false));
  Probe probe(server.Name());
  if (!probe.Ok()) return state.SkipWithError("the probe did not join");

  const double period = probe.Period();
  double frames = 0, worstFrames = 0, wall = 0, worstWall = 0;
  bool down = false;
  for (auto _ : state) {
    state.PauseTiming();
    std::this_thread::sleep_for(30ms);  // the last change's ramp is over
    state.ResumeTiming();
    down = !down;
    const jack_nframes_t armedAt = probe.Arm();
    const auto started = Clock::now();
    link.SetParam(device::dpWaveMix, WaveMix(down));
    if (!testing_support::WaitFor([&] { return probe.Changed(); }, 2s)) {
      state.SkipWithError("the output did not change");
      break;
    }
    const double f = static_cast<std::int32_t>(probe.ChangedFrame() - armedAt);
    const double w = std::chrono::duration<double>(probe.ChangedAt() - started).count();
    frames += f;
    wall += w;
    worstFrames = std::max(worstFrames, f);
    worstWall = std::max(worstWall, w);
  }
  drv::SetDriverOverride(nullptr);
  const double n = static_cast<double>(state.iterations());
  const double periodSeconds = period / probe.Rate();
  state.counters["period_frames"] = period;
  state.counters["audio_frames"] = frames / n;
  state.counters["audio_periods"] = frames / n / period;
  state.counters["audio_periods_worst"] = worstFrames / period;
  state.counters["wall_ms"] = wall / n * 1e3;
  state.counters["wall_periods"] = wall / n / periodSeconds;
  state.counters["wall_periods_worst"] = worstWall / periodSeconds;
}
BENCHMARK(BM_ParameterWriteUntilHeard)
    ->Iterations(60)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
