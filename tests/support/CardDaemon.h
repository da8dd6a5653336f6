// Starts the built vrxcardd on a socket in a fresh temporary folder and stops
// it again; for tests and benchmarks.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/driver/ServiceClient.h"

extern char** environ;

namespace testing_support {

// Where one of a started program's standard streams goes.
struct Redirect {
  int fd;
  std::string path;
  int flags = O_WRONLY | O_CREAT | O_TRUNC;
};

// Starts `argv` (argv[0] the program's path) with those streams redirected;
// the process id, or -1.
inline pid_t SpawnProgram(std::vector<std::string> argv, const std::vector<Redirect>& redirects) {
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (const Redirect& r : redirects) {
    posix_spawn_file_actions_addopen(&actions, r.fd, r.path.c_str(), r.flags, 0600);
  }
  pid_t pid = -1;
  if (::posix_spawn(&pid, pointers[0], &actions, nullptr, pointers.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

class CardDaemon {
 public:
  CardDaemon() {
    char pattern[] = "/tmp/faderon-card-XXXXXX";
    dir_ = ::mkdtemp(pattern);
  }
  ~CardDaemon() {
    Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string Socket() const { return dir_ + "/vrxaudio.sock"; }
  std::string StateFile() const { return dir_ + "/card.state"; }

  // Starts the program and waits (bounded) until it answers; false when it
  // ended or never answered.
  bool Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"--socket", Socket()};
    args.insert(args.end(), extra.begin(), extra.end());
    pid_ = Spawn(args, ErrorFile());
    if (pid_ <= 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (drv::ServiceClient::Connect(Socket(), nullptr)) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = 0;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Ends the program with `signal` and returns its exit status (-1 when
  // killed); a program that does not end in time is killed.
  int Stop(int signal = SIGTERM) {
    if (pid_ == 0) return exitStatus_;
    ::kill(pid_, signal);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = 0;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exitStatus_;
  }

  int ExitStatus() const { return exitStatus_; }
  pid_t Pid() const { return pid_; }
  std::string Folder() const { return dir_; }
  // Where the program's standard error goes.
  std::string ErrorFile() const { return dir_ + "/vrxcardd.err"; }

  // Starts vrxcardd with `args`, standard error appended to `errorFile`;
  // the process id, or -1.
  static pid_t Spawn(std::vector<std::string> args, const std::string& errorFile) {
    args.insert(args.begin(), FADERON_BUILD_DIR "/vrxcardd");
    return SpawnProgram(std::move(args), {{2, errorFile, O_WRONLY | O_CREAT | O_APPEND}});
  }

 private:
  std::string dir_;
  pid_t pid_ = 0;
  int exitStatus_ = 0;
};

}  // namespace testing_support
