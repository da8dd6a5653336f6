// vrxctl store and restore against running vrxcardd cards: a stored card
// comes back on a fresh one, and every failure says why on standard error.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/CardDaemon.h"

namespace {

// Holds the exit status (-1 if vrxctl did not exit normally), the captured standard output, and
// the standard error text.
struct Result {
  int status;
  std::string out;
  std::string err;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs vrxctl with `args` (shell words) on the card at `socket`.
Result Ctl(const testing_support::CardDaemon& card, const std::string& args) {
  // Standard error goes to a file next to this card's state file; `2>` overwrites it on every
  // call, so err holds only this run's messages.
  const std::string errFile = card.StateFile() + ".err";
  // args is pasted in unquoted, so the shell splits it into words.
  const std::string command = std::string(FADERON_BUILD_DIR "/vrxctl --socket ") + card.Socket() +
                              " " + args + " 2>" + errFile;
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) out.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out, ReadAll(errFile)};
}

// Everything vrxctl shows of a card with five voice channels.
std::string Everything(const testing_support::CardDaemon& card) {
  // Builds one comparable fingerprint from info, vc-get 1–5 and codec get 0–19. Two cards match
  // only if everything vrxctl shows is the same.
  std::string all = Ctl(card, "info").out;
  for (int vc = 1; vc <= 5; ++vc) all += Ctl(card, "vc-get " + std::to_string(vc)).out;
  for (int item = 0; item < 20; ++item) all += Ctl(card, "codec get " + std::to_string(item)).out;
  return all;
}

class VrxctlStoreTest : public ::testing::Test {
 protected:
  // The file name carries the process id, and TearDown removes it even after a failed assertion.
  void TearDown() override { std::filesystem::remove(file_); }
  std::string file_ = std::filesystem::temp_directory_path() /
                      ("faderon-store-" + std::to_string(::getpid()) + ".fdn");
};

TEST_F(VrxctlStoreTest, StoredCardComesBackOnAFreshCard) {
  testing_support::CardDaemon saved;
  ASSERT_TRUE(saved.Start({"--voices", "5"}));
  for (const char* change :
       {"set dpOut1Level 0x0A14", "set dpMidiMix 0x641E5A", "set dpConfig 0x30", "set 31 3",
        "vc-set 3 vcPitch 0x18000", "vc-set 5 vcMute 1", "codec set Master 1000 2000 0 0",
        "codec set WaveInMux 0 0 1 0"}) {
    ASSERT_EQ(Ctl(saved, change).status, 0) << change;
  }
  const std::string before = Everything(saved);
  const Result store = Ctl(saved, "store " + file_);
  ASSERT_EQ(store.status, 0) << store.err;
  // Five voice channels and the codec settings.
  EXPECT_EQ(std::filesystem::file_size(file_), 346u - 2 * 12);

  testing_support::CardDaemon fresh;
  ASSERT_TRUE(fresh.Start({"--voices", "5"}));
  // If the fresh card already matched, the restore would prove nothing.
  ASSERT_NE(Everything(fresh), before);
  const Result restore = Ctl(fresh, "restore --progress " + file_);
  ASSERT_EQ(restore.status, 0) << restore.err;
  // Progress counts from 0/82 in steps of one, one line each, up to 82/82.
  EXPECT_TRUE(restore.out.starts_with("progress 0/82\nprogress 1/82\n")) << restore.out;
  EXPECT_TRUE(restore.out.ends_with("progress 82/82\n")) << restore.out;
  EXPECT_EQ(Everything(fresh), before);
  // Without --progress a restore is quiet.
  EXPECT_EQ(Ctl(fresh, "restore " + file_).out, "");
}

// A file cut inside its codec part is refused before anything is sent.
TEST_F(VrxctlStoreTest, ACutFileChangesNothingOnTheCard) {
  testing_support::CardDaemon saved;
  ASSERT_TRUE(saved.Start({"--voices", "5"}));
  for (const char* change : {"set dpMidiMix 0x641E5A", "codec set Master 1000 2000 0 0"}) {
    ASSERT_EQ(Ctl(saved, change).status, 0) << change;
  }
  ASSERT_EQ(Ctl(saved, "store " + file_).status, 0);
  // 322 − 50 = 272 bytes are left. The codec block starts at 322 − 112 = 210, so the cut falls
  // inside it.
  std::filesystem::resize_file(file_, std::filesystem::file_size(file_) - 50);

  testing_support::CardDaemon fresh;
  ASSERT_TRUE(fresh.Start({"--voices", "5"}));
  const std::string before = Everything(fresh);
  const Result restore = Ctl(fresh, "restore --progress " + file_);
  EXPECT_EQ(restore.status, 1);
  // No progress lines and an unchanged card show the whole file is checked before the first value
  // is sent.
  EXPECT_EQ(restore.out, "") << "no progress for a file that is not sent";
  EXPECT_EQ(restore.err,
            "vrxctl: " + file_ + ": fdn file corrupted - file ends inside the CMTB chunk\n");
  EXPECT_EQ(Everything(fresh), before);
}

// Exit status 1 marks a file that cannot be opened, read or created; status 2 marks wrong
// arguments.
TEST_F(VrxctlStoreTest, FailuresSayWhyAndExitNonZero) {
  testing_support::CardDaemon card;
  ASSERT_TRUE(card.Start());
  // The file exists and opens, but it does not start with the mixer magic.
  std::ofstream(file_) << "BM not a mixer file";
  const struct {
    std::string args;
    int status;
    std::string message;
  } cases[] = {
      {"restore /nonexistent/mixer.fdn", 1, "Could not open file"},
      {"restore " + file_, 1, "This is not a valid mixer file"},
      {"store /nonexistent/mixer.fdn", 1, "Could not create file"},
      {"restore", 2, "restore takes [--progress] FILE"},
      {"store a b", 2, "store takes FILE"},
  };
  for (const auto& c : cases) {
    const Result r = Ctl(card, c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
}

}  // namespace
