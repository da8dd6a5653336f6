// A private JACK server on the dummy backend and a small client that plays a
// sine and listens, for the sound tests. Each server has a name of its own,
// so that tests run side by side.
#pragma once

#include <fcntl.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testing_support {

inline bool WaitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline jack_client_t* OpenClient(const std::string& name, const std::string& server) {
  jack_status_t status{};
  return jack_client_open(name.c_str(),
                          static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status,
                          server.c_str());
}

class JackServer {
 public:
  // Unique among the tests running at once on this machine.
  static std::string UniqueName(const std::string& test) {
    static int count = 0;
    return "faderon-" + test + "-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
  }

  explicit JackServer(std::string name) : name_(std::move(name)) {
    ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
    // libjack reports each failed attempt to reach a server on its own.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
  }
  ~JackServer() {
    Stop();
    RemoveLeftovers();
  }

  const std::string& Name() const { return name_; }

  // Starts jackd and waits (bounded) until a client can join it. Realtime
  // scheduling where the user may have it (jackd goes on without it
  // elsewhere): without it, on a busy machine, the dummy backend misses its
  // own deadlines, at 64 frames even with no client at all.
  static constexpr int kPeriod = 256;
  bool Start(int rate = 48000) {
    // jackd's options, then its backend's.
    std::vector<std::string> args{"jackd", "-R", "-n", name_, "-d", "dummy"};
    args.insert(args.end(), {"-r", std::to_string(rate), "-p", std::to_string(kPeriod)});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (::posix_spawnp(&pid_, "jackd", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    if (pid_ == 0) return false;
    return WaitFor([this] {
      jack_client_t* probe = OpenClient("probe", name_);
      if (probe != nullptr) jack_client_close(probe);
      return probe != nullptr;
    });
  }

  void Stop() {
    if (pid_ == 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    if (!WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; })) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    pid_ = 0;
  }

 private:
  // libjack leaves a client's semaphores behind when its server ends first.
  void RemoveLeftovers() const {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ec)) {
      if (entry.path().filename().string().find("_" + name_ + "_") != std::string::npos) {
        std::filesystem::remove(entry.path(), ec);
      }
    }
  }

  std::string name_;
  pid_t pid_ = 0;
};

// Plays a 1 kHz sine of amplitude kLevel (or as set) on "play" and a
// note-on on "midi_play" every block, keeps the peak heard on "hear" (and,
// if asked, everything heard, up to `recordSeconds`), and counts the
// server's xruns and any block it was not given. At 48 kHz a period holds
// whole cycles, so the sampled peak is the sine's.
class Listener {
 public:
  static constexpr float kLevel = 0.5f;

  explicit Listener(const std::string& server, double recordSeconds = 0) {
    client_ = OpenClient("listener", server);
    if (client_ == nullptr) return;
    heard_.resize(static_cast<std::size_t>(recordSeconds * jack_get_sample_rate(client_)));
    play_ = jack_port_register(client_, "play", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    hear_ = jack_port_register(client_, "hear", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    midi_ = jack_port_register(client_, "midi_play", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    step_ = 2 * std::numbers::pi * 1000 / jack_get_sample_rate(client_);
    jack_set_process_callback(client_, Process, this);
    jack_set_xrun_callback(
        client_, [](void* self) { return ++static_cast<Listener*>(self)->xruns_, 0; }, this);
    jack_activate(client_);
  }
  ~Listener() {
    if (client_ != nullptr) jack_client_close(client_);
  }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  bool Ok() const { return client_ != nullptr; }
  jack_client_t* Client() const { return client_; }
  bool Connect(const std::string& from, const std::string& to) {
    return jack_connect(client_, from.c_str(), to.c_str()) == 0;
  }
  bool Disconnect(const std::string& from, const std::string& to) {
    return jack_disconnect(client_, from.c_str(), to.c_str()) == 0;
  }
  // The peak heard since the last call.
  float TakePeak() { return peak_.exchange(0); }
  void SetLevel(float level) { level_ = level; }
  std::uint64_t Xruns() const { return xruns_; }
  // The server's xruns and the blocks the listener was not given.
  std::uint64_t Breaks() const { return xruns_ + missed_; }
  int Rate() const { return static_cast<int>(jack_get_sample_rate(client_)); }
  // The samples recorded so far (the first Written() of Heard() are final).
  std::size_t Written() const { return std::min<std::size_t>(frames_, heard_.size()); }
  bool Full() const { return Written() == heard_.size(); }
  const std::vector<float>& Heard() const { return heard_; }
  // Waits (bounded) until `seconds` of the server's audio time have passed
  // through the listener: a loaded server may run behind the wall clock.
  bool WaitAudio(double seconds) {
    const auto due = frames_ + static_cast<std::uint64_t>(seconds * jack_get_sample_rate(client_));
    return WaitFor([&] { return frames_ >= due; }, std::chrono::seconds(5));
  }

 private:
  static int Process(jack_nframes_t frames, void* self) {
    auto& l = *static_cast<Listener*>(self);
    auto* out = static_cast<float*>(jack_port_get_buffer(l.play_, frames));
    const auto* in = static_cast<const float*>(jack_port_get_buffer(l.hear_, frames));
    float peak = 0;
    const float level = l.level_;
    for (jack_nframes_t i = 0; i < frames; ++i) {
      out[i] = level * static_cast<float>(std::sin(l.phase_));
      l.phase_ = std::fmod(l.phase_ + l.step_, 2 * std::numbers::pi);
      peak = std::max(peak, std::abs(in[i]));
    }
    // Raised only, so that a peak taken meanwhile is not brought back.
    for (float held = l.peak_.load(); peak > held && !l.peak_.compare_exchange_weak(held, peak);) {
    }
    void* midi = jack_port_get_buffer(l.midi_, frames);
    jack_midi_clear_buffer(midi);
    const jack_midi_data_t noteOn[] = {0x90, 0x3c, 0x64};
    jack_midi_event_write(midi, 0, noteOn, sizeof(noteOn));
    const jack_nframes_t now = jack_last_frame_time(l.client_);
    if (l.frames_ > 0 && now != l.next_) ++l.missed_;
    l.next_ = now + frames;
    const std::size_t at = l.Written();
    std::copy(in, in + std::min<std::size_t>(frames, l.heard_.size() - at),
              l.heard_.begin() + static_cast<std::ptrdiff_t>(at));
    l.frames_ += frames;
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* play_ = nullptr;
  jack_port_t* hear_ = nullptr;
  jack_port_t* midi_ = nullptr;
  double phase_ = 0;
  double step_ = 0;
  jack_nframes_t next_ = 0;
  std::vector<float> heard_;
  std::atomic<float> peak_{0};
  std::atomic<float> level_{kLevel};
  std::atomic<std::uint64_t> xruns_{0};
  std::atomic<std::uint64_t> missed_{0};
  // Frames processed; written after their samples are recorded.
  std::atomic<std::uint64_t> frames_{0};
};

}  // namespace testing_support
