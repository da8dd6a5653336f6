// Start-up of the real console, from exec to its first painted frame, beside
// an empty frameless Qt window of the size the console opened with (a first
// start: the default strips): each a process of its own on
// the same display (an Xvfb of this run's own, or Qt's offscreen platform
// where Xvfb is missing), started in turns in one run. Both report their
// first frame on standard output and end; the peak memory is the process's
// largest resident size. Counters: "time_vs_empty", "cpu_vs_empty" (the
// processor time of the whole run, steadier on a busy machine) and
// "peak_vs_empty" are the console's figures as ratios of the empty window's;
// the figures of both are given in ms and MiB.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kStartTimeoutMs = 30000;
constexpr const char* kFirstFrame = "first frame ";

struct Measure {
  double seconds = 0;     // exec to first frame, on the clock
  double cpuSeconds = 0;  // the whole run's processor time, less swayed by a busy machine
  double peakMiB = 0;
  std::string size;  // of the window, as "WxH"
};

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Waits until `fd` has something to read or `deadline` passes.
bool WaitReadable(int fd, Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(left.count())) > 0;
}

// Reads from `fd` until a whole line starting with `text` has arrived, or
// the deadline or the end; the rest of that line.
std::optional<std::string> ReadLineAfter(int fd, const std::string& text,
                                         Clock::time_point deadline) {
  std::string got;
  char buffer[256];
  for (;;) {
    const std::size_t at = got.find(text);
    const std::size_t end = at == std::string::npos ? at : got.find('\n', at);
    if (end != std::string::npos) return got.substr(at + text.size(), end - at - text.size());
    if (!WaitReadable(fd, deadline)) return std::nullopt;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

// The environment of the calling process with `overrides` ("NAME=value") in place.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& o : overrides) replaced |= o.rfind(name + "=", 0) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Starts `args` with its standard output on `outFd` (and, when set, `extraFd`
// as its descriptor 3); standard error is dropped. The process id, or -1.
pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env, int outFd,
            int extraFd = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, extraFd >= 0 ? 3 : STDOUT_FILENO);
  if (extraFd >= 0)
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const std::vector<char*> argv = Pointers(args);
  const std::vector<char*> envp = Pointers(env);
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The display both programs run on, and a private home for the console's
// settings, its file types and its single-instance name.
class Desktop {
 public:
  Desktop() {
    std::string dir = (fs::temp_directory_path() / "faderon-startup-XXXXXX").string();
    home_ = ::mkdtemp(dir.data()) ? dir : "";
    for (const char* sub : {"config", "data", "runtime"}) fs::create_directories(home_ / sub);
    fs::permissions(home_ / "runtime", fs::perms::owner_all);
    StartXvfb();
  }
  ~Desktop() {
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  std::vector<std::string> Environment() const {
    std::vector<std::string> env{
        "FADERON_QUIT_AT_FIRST_FRAME=1",
        "VRX_DRIVER=embedded",
        "QT_ENABLE_HIGHDPI_SCALING=0",
        "XDG_CONFIG_HOME=" + (home_ / "config").string(),
        "XDG_DATA_HOME=" + (home_ / "data").string(),
        "XDG_RUNTIME_DIR=" + (home_ / "runtime").string(),
    };
    if (display_) {
      env.push_back("QT_QPA_PLATFORM=xcb");
      env.push_back("DISPLAY=:" + *display_);
    } else {
      // The console's single-instance name follows DISPLAY: a name of this
      // run's own keeps it apart from any other console of this user.
      env.push_back("QT_QPA_PLATFORM=offscreen");
      env.push_back("DISPLAY=:startup-bench-" + std::to_string(::getpid()));
    }
    return env;
  }
  const char* Kind() const { return display_ ? "Xvfb" : "offscreen"; }

 private:
  // Xvfb picks a free display itself and writes its number on descriptor 3.
  void StartXvfb() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    server_ = Spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
                    EnvironmentWith({}), fds[1], fds[1]);
    ::close(fds[1]);
    std::string number;
    char c;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (server_ > 0 && WaitReadable(fds[0], deadline) && ::read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = number;
  }

  fs::path home_;
  pid_t server_ = -1;
  std::optional<std::string> display_;
};

// Starts the program and waits for its first frame and its end.
std::optional<Measure> Start(const Desktop& desktop, std::vector<std::string> args) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const auto t0 = Clock::now();
  const pid_t pid = Spawn(std::move(args), EnvironmentWith(desktop.Environment()), fds[1]);
  ::close(fds[1]);
  const std::optional<std::string> size =
      pid > 0 ? ReadLineAfter(fds[0], kFirstFrame, t0 + std::chrono::milliseconds(kStartTimeoutMs))
              : std::nullopt;
  const auto t1 = Clock::now();
  ::close(fds[0]);
  if (pid <= 0) return std::nullopt;
  if (!size) ::kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  if (!size) return std::nullopt;
  return Measure{std::chrono::duration<double>(t1 - t0).count(),
                 Seconds(usage.ru_utime) + Seconds(usage.ru_stime),
                 static_cast<double>(usage.ru_maxrss) / 1024.0, *size};
}

void BM_StartToFirstFrame(benchmark::State& state) {
  const Desktop desktop;
  const std::vector<std::string> console{FADERON_PROGRAM};
  // One start of each first, so that neither pays for a cold file cache;
  // the console's tells the empty window's size.
  const std::optional<Measure> warmUp = Start(desktop, console);
  const std::string size = warmUp ? warmUp->size : "";
  const std::size_t x = size.find('x');
  if (x == std::string::npos) {
    state.SkipWithError("the console did not show its first frame");
    return;
  }
  const std::vector<std::string> empty{EMPTY_WINDOW_PROGRAM, size.substr(0, x), size.substr(x + 1)};
  if (!Start(desktop, empty)) {
    state.SkipWithError("the empty window did not show its first frame");
    return;
  }
  Measure sumConsole;
  Measure sumEmpty;
  int turn = 0;
  for (auto _ : state) {
    // In turns, so that a busy machine weighs on both alike.
    const bool emptyFirst = turn++ % 2 == 0;
    const auto first = Start(desktop, emptyFirst ? empty : console);
    const auto second = Start(desktop, emptyFirst ? console : empty);
    if (!first || !second) {
      state.SkipWithError("a program did not show its first frame");
      return;
    }
    const Measure& c = emptyFirst ? *second : *first;
    const Measure& e = emptyFirst ? *first : *second;
    for (auto [sum, one] : {std::pair{&sumConsole, &c}, std::pair{&sumEmpty, &e}}) {
      sum->seconds += one->seconds;
      sum->cpuSeconds += one->cpuSeconds;
      sum->peakMiB += one->peakMiB;
    }
    state.SetIterationTime(c.seconds);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["time_vs_empty"] = sumConsole.seconds / sumEmpty.seconds;
  state.counters["cpu_vs_empty"] = sumConsole.cpuSeconds / sumEmpty.cpuSeconds;
  state.counters["peak_vs_empty"] = sumConsole.peakMiB / sumEmpty.peakMiB;
  state.counters["console_ms"] = 1000 * sumConsole.seconds / n;
  state.counters["empty_ms"] = 1000 * sumEmpty.seconds / n;
  state.counters["console_MiB"] = sumConsole.peakMiB / n;
  state.counters["empty_MiB"] = sumEmpty.peakMiB / n;
  state.SetLabel(std::string(desktop.Kind()) + " " + size);
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
