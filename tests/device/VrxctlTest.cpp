// vrxctl against a running vrxcardd: the commands, their output and their
// exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>

#include "device/CardDaemon.h"
#include "device/VrxctlRun.h"

namespace {

using testing_support::Ctl;
using testing_support::ReadFile;
using testing_support::Watch;

TEST(Vrxctl, SetGetInfoAndWatchSeeTheSameCard) {
  testing_support::CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  Watch watch(daemon);
  ASSERT_TRUE(watch.Started());
  // The watcher says so once it listens.
  ASSERT_TRUE(watch.WaitFor("watching")) << watch.Errors();

  EXPECT_EQ(Ctl(daemon.Socket(), "set dpOut1Level 0x1414").status, 0);
  testing_support::CtlResult get = Ctl(daemon.Socket(), "get 53");
  EXPECT_EQ(get.status, 0);
  EXPECT_EQ(get.out, "5140\n");
  testing_support::CtlResult info = Ctl(daemon.Socket(), "info --json");
  EXPECT_NE(info.out.find("\"name\": \"dpOut1Level\", \"offsets\": [79, 80], \"value\": 5140"),
            std::string::npos)
      << info.out;
  EXPECT_TRUE(watch.WaitFor("kind 1 arg 53: parameter 53 dpOut1Level = 5140")) << watch.Output();

  EXPECT_EQ(Ctl(daemon.Socket(), "clip 57 1 2").status, 0);
  EXPECT_TRUE(watch.WaitFor("kind 4 arg 57: clip in parameter 57: peaks 1 / 2 (output)"));
  EXPECT_EQ(Ctl(daemon.Socket(), "codec set \"Mic Boost\" 1 0 0 0").status, 0);
  EXPECT_EQ(Ctl(daemon.Socket(), "codec get 19").out, "1 0 0 0\n");
  EXPECT_TRUE(watch.WaitFor("item 19 Mic Boost = 1 0 0 0"));

  EXPECT_EQ(watch.End(SIGINT), 0);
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
  Watch watch(daemon);
  ASSERT_TRUE(watch.Started());
  ASSERT_TRUE(watch.WaitFor("watching")) << watch.Errors();
  daemon.Stop(SIGKILL);
  const std::optional<int> status = watch.End();
  ASSERT_TRUE(status) << "the watch hung";
  EXPECT_EQ(*status, 1);
  EXPECT_NE(watch.Errors().find("went away"), std::string::npos) << watch.Errors();
}

}  // namespace
