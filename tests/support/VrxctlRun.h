// Runs the built vrxctl against a CardDaemon: one command and its output,
// or `vrxctl watch` in the background; for tests.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "support/CardDaemon.h"

namespace testing_support {

struct CtlResult {
  int status;
  std::string out;
};

// Runs vrxctl with `args` (shell words) and collects standard output, and
// standard error too when `withErrors`.
inline CtlResult Ctl(const std::string& socket, const std::string& args, bool withErrors = false) {
  std::string command = std::string(FADERON_BUILD_DIR "/vrxctl --socket ") + socket + " " + args +
                        (withErrors ? " 2>&1" : " 2>/dev/null");
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) out.append(buffer, n);
  int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Sets an environment variable (for the programs a test starts) until the
// end of the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// `vrxctl watch` on the daemon's card, its output and errors in files beside
// the card's state; killed if it still runs at the end.
class Watch {
 public:
  explicit Watch(const CardDaemon& daemon)
      : out_(daemon.StateFile() + ".watch"), err_(daemon.StateFile() + ".err") {
    pid_ = SpawnProgram({FADERON_BUILD_DIR "/vrxctl", "--socket", daemon.Socket(), "watch"},
                        {{1, out_}, {2, err_}});
  }
  ~Watch() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

  bool Started() const { return pid_ > 0; }
  std::string Output() const { return ReadFile(out_); }
  std::string Errors() const { return ReadFile(err_); }

  // Waits (at most `timeout`) until the output holds `text`.
  bool WaitFor(const std::string& text,
               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Output().find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Sends `signal` (0: none) and waits at most 10 s for the end: the exit
  // status (-1 when a signal ended it), or nullopt when it hung and was
  // killed.
  std::optional<int> End(int signal = 0) {
    if (signal != 0) ::kill(pid_, signal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return std::nullopt;  // the destructor kills
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string out_;
  std::string err_;
  pid_t pid_ = 0;
};

}  // namespace testing_support
