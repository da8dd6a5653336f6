// vrxcardd started on demand: the service manager hands it a listening socket
// (LISTEN_PID, LISTEN_FDS, descriptor 3) and the card answers there.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/driver/SocketActivation.h"

namespace {

const std::string kVrxcardd = FADERON_BUILD_DIR "/vrxcardd";
const std::string kVrxctl = FADERON_BUILD_DIR "/vrxctl";

TEST(SocketActivation, OnlyAHandoverMeantForThisProcessCounts) {
  const struct {
    const char* pid;
    const char* fds;
    int fd;
    bool error;
  } cases[] = {
      {nullptr, nullptr, -1, false},  // started by hand
      {nullptr, "1", -1, false},
      {"999", "1", -1, false},  // meant for the parent that started
                                // us
      {"12x", "1", -1, false},
      {"42", "0", -1, false},
      {"42", "1", 3, false},
      {"42", "2", -1, true},
      {"42", nullptr, -1, true},
      {"42", "one", -1, true},
      {"42", "-1", -1, true},
  };
  for (const auto& c : cases) {
    const drv::THandover h = drv::ParseHandover(c.pid, c.fds, 42);
    const std::string where = std::string(c.pid ? c.pid : "-") + " " + (c.fds ? c.fds : "-");
    EXPECT_EQ(h.fd, c.fd) << where;
    EXPECT_EQ(!h.error.empty(), c.error) << where << ": " << h.error;
  }
}

class SocketFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/faderon-activate-XXXXXX";
    dir_ = ::mkdtemp(pattern);
    socket_ = dir_ + "/vrxaudio.sock";
  }
  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove_all(dir_);
  }

  int ListenAt(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
  }

  // Starts `argv` as the service manager would: `fd` as descriptor 3 and
  // the two variables naming the new process.
  void StartHandingOver(int fd, std::vector<std::string> argv) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fd, 3);
      ::setenv("LISTEN_FDS", "1", 1);
      ::setenv("LISTEN_PID", std::to_string(::getpid()).c_str(), 1);
      ::unsetenv("VRX_SOCKET");
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(fd);
  }

  // vrxctl's exit status for `command` at our socket, retried while the
  // service is still starting (bounded: a socket nobody serves would leave
  // vrxctl waiting for its answer).
  int CtlStatus(const std::string& command) {
    const std::string line =
        "timeout 5 " + kVrxctl + " --socket " + socket_ + " " + command + " >/dev/null 2>&1";
    int status = -1;
    for (int attempt = 0; attempt < 40; ++attempt) {
      status = WEXITSTATUS(std::system(line.c_str()));
      if (status == 0 || status == 124) break;  // 124: timed out
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return status;
  }

  // Ends the started program with SIGTERM; its exit status.
  int StopStarted() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits (bounded) for the started program to end by itself; its exit status.
  int WaitStarted() {
    int status = 0;
    for (int i = 0; i < 200 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_;
  std::string socket_;
  pid_t pid_ = 0;
};

TEST_F(SocketFixture, TheServiceAnswersOnTheHandedOverSocketAndLeavesItsFile) {
  // --socket names another path: the handed-over socket wins.
  StartHandingOver(ListenAt(socket_), {kVrxcardd, "--socket", dir_ + "/unused.sock"});
  EXPECT_EQ(CtlStatus("set dpOut1Level 0x1410"), 0);
  EXPECT_EQ(CtlStatus("get dpOut1Level"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/unused.sock"));
  EXPECT_EQ(StopStarted(), 0);
  EXPECT_TRUE(std::filesystem::exists(socket_)) << "the socket file belongs to the manager";
}

TEST_F(SocketFixture, AHandedOverDescriptorThatIsNoListeningSocketIsRefused) {
  const std::string file = dir_ + "/plain";
  int fd = ::open(file.c_str(), O_CREAT | O_RDWR, 0600);
  StartHandingOver(fd, {kVrxcardd, "--socket", socket_});
  EXPECT_EQ(WaitStarted(), 1);
  EXPECT_FALSE(std::filesystem::exists(socket_));
}

TEST_F(SocketFixture, SystemdSocketActivateStartsTheServiceOnDemand) {
  if (std::system("command -v systemd-socket-activate >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "systemd-socket-activate is not installed";
  pid_ = ::fork();
  if (pid_ == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 2);
    ::execlp("systemd-socket-activate", "systemd-socket-activate", "-l", socket_.c_str(),
             kVrxcardd.c_str(), nullptr);
    ::_exit(127);
  }
  EXPECT_EQ(CtlStatus("info"), 0);
  EXPECT_EQ(StopStarted(), 0);
}

}  // namespace
