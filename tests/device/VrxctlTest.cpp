// vrxctl against a running vrxcardd: the commands, their output and their
// exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "device/CardDaemon.h"

namespace {

struct Result {
  int status;
  std::string out;
};

// Runs vrxctl with `args` (shell words) and collects standard output.
Result Ctl(const std::string& socket, const std::string& args) {
  std::string command =
      std::string(FADERON_BUILD_DIR "/vrxctl --socket ") + socket + " " + args + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) out.append(buffer, n);
  int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Vrxctl, SetGetInfoAndWatchSeeTheSameCard) {
  testing_support::CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  std::string watchFile = daemon.StateFile() + ".watch";
  std::vector<std::string> args{FADERON_BUILD_DIR "/vrxctl", "--socket", daemon.Socket(), "watch"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, watchFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  pid_t watcher = 0;
  ASSERT_EQ(::posix_spawn(&watcher, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  // The watcher says so once it listens.
  auto waitFor = [&](const std::string& text) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ReadFile(watchFile).find(text) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ReadFile(watchFile).find(text) != std::string::npos;
  };
  ASSERT_TRUE(waitFor("watching"));

  EXPECT_EQ(Ctl(daemon.Socket(), "set dpOut1Level 0x1414").status, 0);
  Result get = Ctl(daemon.Socket(), "get 53");
  EXPECT_EQ(get.status, 0);
  EXPECT_EQ(get.out, "5140\n");
  Result info = Ctl(daemon.Socket(), "info --json");
  EXPECT_NE(info.out.find("\"name\": \"dpOut1Level\", \"offsets\": [79, 80], \"value\": 5140"),
            std::string::npos)
      << info.out;
  EXPECT_TRUE(waitFor("kind 1 arg 53: parameter 53 dpOut1Level = 5140")) << ReadFile(watchFile);

  EXPECT_EQ(Ctl(daemon.Socket(), "clip 57 1 2").status, 0);
  EXPECT_TRUE(waitFor("kind 4 arg 57: clip in parameter 57: peaks 1 / 2 (output)"));
  EXPECT_EQ(Ctl(daemon.Socket(), "codec set \"Mic Boost\" 1 0 0 0").status, 0);
  EXPECT_EQ(Ctl(daemon.Socket(), "codec get 19").out, "1 0 0 0\n");
  EXPECT_TRUE(waitFor("item 19 Mic Boost = 1 0 0 0"));

  ::kill(watcher, SIGINT);
  int status = 0;
  ::waitpid(watcher, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(Vrxctl, ExitCodesSayWhatWentWrong) {
  testing_support::CardDaemon daemon;
  EXPECT_EQ(Ctl(daemon.Socket(), "get 53").status, 1) << "no service running";
  ASSERT_TRUE(daemon.Start());
  const struct {
    const char* args;
    int status;
  } cases[] = {
      {"get 68", 2},
      {"get dpNothing", 2},
      {"set 53", 2},
      {"set 53 0x1G", 2},
      {"set 53 4294967296", 2},
      {"vc-get 7", 2},
      {"vc-set 0 vcTune 1", 2},
      {"clip 53 1 2", 1},
      {"clip 57 65536 0", 2},
      {"clock 0", 2},
      {"codec get 20", 2},
      {"codec set 0 1 2", 2},
      {"codec set WaveInMux 0 0 0 0", 1},  // refused by the card: no input at all
      {"info --xml", 2},
      {"frobnicate", 2},
      {"clock off", 0},
      {"vc-set 6 vcPitch 0x20000", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Ctl(daemon.Socket(), c.args).status, c.status) << c.args;
}

TEST(Vrxctl, AWatchWhoseServiceVanishesSaysSoAndFails) {
  testing_support::CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  std::string watchFile = daemon.StateFile() + ".watch";
  std::string errors = daemon.StateFile() + ".err";
  std::vector<std::string> args{FADERON_BUILD_DIR "/vrxctl", "--socket", daemon.Socket(), "watch"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, watchFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t watcher = 0;
  ASSERT_EQ(::posix_spawn(&watcher, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadFile(watchFile).find("watching") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  daemon.Stop(SIGKILL);
  int status = 0;
  while (::waitpid(watcher, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (::waitpid(watcher, &status, WNOHANG) == 0) {
    ::kill(watcher, SIGKILL);
    ::waitpid(watcher, &status, 0);
    FAIL() << "the watch hung";
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  EXPECT_NE(ReadFile(errors).find("went away"), std::string::npos) << ReadFile(errors);
}

}  // namespace
