// vrxctl against a running vrxcardd: the commands, their output and their
// exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/CardDaemon.h"
#include "support/VrxctlRun.h"

namespace {

using testing_support::Ctl;
using testing_support::ReadFile;
using testing_support::Watch;

// The watch must report "watching" before the first write so that no notification is missed. The
// set written as 0x1414 then reads back from get as 5140, and info lists the same value at offsets
// 79 and 80.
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

  // The clip report reaches the watch as kind 4. The codec item is set by its name and read by its
  // number 19, which is the same item.
  EXPECT_EQ(Ctl(daemon.Socket(), "clip 57 1 2").status, 0);
  EXPECT_TRUE(watch.WaitFor("kind 4 arg 57: clip in parameter 57: peaks 1 / 2 (output)"));
  EXPECT_EQ(Ctl(daemon.Socket(), "codec set \"Mic Boost\" 1 0 0 0").status, 0);
  EXPECT_EQ(Ctl(daemon.Socket(), "codec get 19").out, "1 0 0 0\n");
  EXPECT_TRUE(watch.WaitFor("item 19 Mic Boost = 1 0 0 0"));

  // An interrupt is the watch's normal way to end, so the exit status is 0.
  EXPECT_EQ(watch.End(SIGINT), 0);
}

TEST(Vrxctl, ExitCodesSayWhatWentWrong) {
  testing_support::CardDaemon daemon;
  // Status 1 covers a service that is not running or a card that refuses or changes the value;
  // status 2 covers words that do not parse or are out of range, such as 4294967296, which is one
  // more than the 32-bit maximum, and 65536, one more than the 16-bit maximum.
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
      {"vc-get 8", 2},
      {"vc-set 1 vcTune 1", 2},
      {"clip 53 1 2", 1},
      {"clip 57 65536 0", 2},
      {"clock 0", 2},
      {"codec get 20", 2},
      {"codec set 0 1 2 3 4 5", 2},
      {"codec set WaveInMux 0 0 0 0", 1},  // refused by the card: no input at all
      {"info --xml", 2},
      {"frobnicate", 2},
      {"clock off", 0},
      {"set dpSampleRate 12345", 1},  // the card keeps a rate it has
      {"set dpEq4GainLow 100", 0},    // kept as the code in both bytes
      {"set dpOut1Level 0x3030", 1},  // clamped to the loudest level
      {"vc-set 7 vcPitch 0x20000", 0},
      {"strip wave volume", 0},
      {"restore /nonexistent/nosuch.fdn", 1},
  };
  // Each case is a separate vrxctl run against the same service, so earlier cases may have changed
  // values that later cases meet.
  for (const auto& c : cases) EXPECT_EQ(Ctl(daemon.Socket(), c.args).status, c.status) << c.args;
}

// The field commands change one field of a packed value and keep the rest.
TEST(Vrxctl, FieldCommandsChangeOneFieldAndKeepTheOthers) {
  testing_support::CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  const std::string& socket = daemon.Socket();
  // The starting value holds volume 0x64 in bits 16–23, pan 0x3F in bits 8–15 and pan-fb 0x20 in
  // bits 0–7. For example, "volume 108" gives 108 << 16 | 0x3F20 = 7094048, with the lower two
  // fields unchanged.
  ASSERT_EQ(Ctl(socket, "set dpWaveMix 0x643F20").status, 0);
  const struct {
    const char* command;
    const char* read;
    std::string expected;
  } steps[] = {
      {"strip wave volume 108", "get dpWaveMix", std::to_string(108 << 16 | 0x3F20) + "\n"},
      {"strip wave pan 40", "get dpWaveMix", std::to_string(108 << 16 | 40 << 8 | 0x20) + "\n"},
      {"strip wave pan-fb 64", "get dpWaveMix", std::to_string(108 << 16 | 40 << 8 | 64) + "\n"},
      {"strip wave mute on", "get dpWaveMute", "1\n"},
      {"strip in2 echo 80", "get dpIn2EchoSend", "80\n"},
      {"out 1 level -6", "get dpOut1Level", std::to_string(250 << 8 | 250) + "\n"},
      {"out 1 pan 6", "get dpOut1Level", std::to_string(250 << 8 | 210) + "\n"},
      {"out 1 level 14", "get dpOut1Level", std::to_string(14 << 8 | 220) + "\n"},  // still at 6
      {"out 2 mute on", "get dpOut2Mute", "1\n"},
      {"out 1 level -86", "get dpOut1Level", std::to_string(170 << 8 | 170) + "\n"},
      {"out 2 level 14", "get dpOut2Level", std::to_string(14 << 8 | 14) + "\n"},
  };
  for (const auto& step : steps) {
    const testing_support::CtlResult r = Ctl(socket, step.command, true);
    EXPECT_EQ(r.status, 0) << step.command << ": " << r.out;
    // Each step is checked by reading the whole packed value back, so a field the command should
    // have kept would show up as changed.
    EXPECT_EQ(Ctl(socket, step.read).out, step.expected) << step.command;
  }
  // 0x203040 holds volume 0x20, pan 0x30 (48) and pan-fb 0x40 (64). After "volume 100", the
  // readout keeps 48 and 64.
  ASSERT_EQ(Ctl(socket, "vc-set 2 vcMix 0x203040").status, 0);
  ASSERT_EQ(Ctl(socket, "vc 2 volume 100").status, 0);
  EXPECT_NE(Ctl(socket, "vc-get 2").out.find("volume 100, pan L/R 48, pan F/B 64"),
            std::string::npos)
      << Ctl(socket, "vc-get 2").out;
}

// Without a value a field command prints the field as it would write it.
TEST(Vrxctl, AFieldCommandWithoutAValuePrintsTheField) {
  testing_support::CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  const std::string& socket = daemon.Socket();
  const struct {
    const char* write;
    const char* read;
    const char* printed;
  } cases[] = {
      {"strip wave volume 108", "strip wave volume", "108\n"},
      {"strip wave mute on", "strip wave mute", "on\n"},
      {"vc 7 pan-fb 12", "vc 7 pan-fb", "12\n"},
      {"out 2 level -6", "out 2 level", "-6\n"},
      {"out 1 pan 3", "out 1 pan", "3\n"},
  };
  // The value is printed in the form the command accepts: on/off for mute and signed levels for
  // outputs, such as -6 rather than 250.
  for (const auto& c : cases) {
    ASSERT_EQ(Ctl(socket, c.write).status, 0) << c.write;
    const testing_support::CtlResult r = Ctl(socket, c.read, true);
    EXPECT_EQ(r.status, 0) << c.read;
    EXPECT_EQ(r.out, c.printed) << c.read;
  }
}

// Voice channels count from 1 everywhere; an old script's 0 still means VC1
// and is told so.
TEST(Vrxctl, VoiceChannelsCountFromOneAndAnOldZeroStillWorks) {
  testing_support::CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  const std::string& socket = daemon.Socket();
  ASSERT_EQ(Ctl(socket, "vc 1 reverb 77").status, 0);
  EXPECT_NE(Ctl(socket, "vc-get 1").out.find("vcReverbSend 77\n"), std::string::npos);
  ASSERT_EQ(Ctl(socket, "vc-set 7 vcChorusSend 9").status, 0);
  EXPECT_EQ(Ctl(socket, "vc 7 chorus").out, "9\n");
  // The 0 is still written to VC1, as the later reading of 5 shows; the exit status stays 0 and
  // the output carries only the notice.
  const testing_support::CtlResult old = Ctl(socket, "vc-set 0 vcReverbSend 5", true);
  EXPECT_EQ(old.status, 0);
  EXPECT_EQ(old.out,
            "vrxctl: voice channel 0 is the old numbering of VC1; channels count from 1 now "
            "(1 = VC1)\n");
  EXPECT_EQ(Ctl(socket, "vc 1 reverb").out, "5\n");
}

// A stereo codec item takes its two values, as OSC has it; four still do.
TEST(Vrxctl, CodecSetTakesTheValuesAnItemHas) {
  testing_support::CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  const std::string& socket = daemon.Socket();
  // Two values fill the item's first two fields, and the other two read back as 0.
  ASSERT_EQ(Ctl(socket, "codec set Master 1000 2000", true).status, 0);
  EXPECT_EQ(Ctl(socket, "codec get Master").out, "1000 2000 0 0\n");
  ASSERT_EQ(Ctl(socket, "codec set Master 3000 4000 0 0").status, 0);
  EXPECT_EQ(Ctl(socket, "codec get Master").out, "3000 4000 0 0\n");
}

// A file that cannot be opened says why.
TEST(Vrxctl, ARestoreOfAFileThatCannotBeOpenedSaysWhy) {
  testing_support::CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  const testing_support::CtlResult r =
      Ctl(daemon.Socket(), "restore /nonexistent/nosuch.fdn", true);
  // Status 1, with the system's error text in parentheses after the path.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "vrxctl: /nonexistent/nosuch.fdn: Could not open file (No such file or directory)\n");
}

// A mistake in the words gets one line naming it and the way to the help.
TEST(Vrxctl, MistakesGetOneLineAndThePointerToTheHelp) {
  testing_support::CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  const struct {
    const char* args;
    std::string said;
  } cases[] = {
      {"frobnicate", "vrxctl: unknown command \"frobnicate\" (see vrxctl --help)\n"},
      {"strip wave volume 200",
       "vrxctl: volume must be from 0 to 128, not \"200\" (see vrxctl --help)\n"},
      {"strip midi mute on", "vrxctl: the midi strip has no mute (see vrxctl --help)\n"},
      {"strip bass volume 1",
       "vrxctl: no strip \"bass\" (midi, in2, wave or mod) (see vrxctl --help)\n"},
      {"vc 0 volume 1",
       "vrxctl: the voice channel must be from 1 to 7, not \"0\" (see vrxctl --help)\n"},
      {"out 3 level 0", "vrxctl: the output must be from 1 to 2, not \"3\" (see vrxctl --help)\n"},
      {"out 1 level 21",
       "vrxctl: the level must be from -86 to 20, not \"21\" (see vrxctl --help)\n"},
      {"out 2 level -93",
       "vrxctl: the level must be from -92 to 14, not \"-93\" (see vrxctl --help)\n"},
      {"strip wave mute maybe", "vrxctl: mute is on or off, not \"maybe\" (see vrxctl --help)\n"},
      {"out 1 pan 25", "vrxctl: pan must be from 0 to 24, not \"25\" (see vrxctl --help)\n"},
      {"out 1 balance 3",
       "vrxctl: no output field \"balance\" (level, pan or mute) (see vrxctl --help)\n"},
      {"vc 1 pitch 3",
       "vrxctl: no voice-channel field \"pitch\" (volume, pan, pan-fb, mute, reverb or chorus) "
       "(see vrxctl --help)\n"},
      {"vc-set 1 vcMix 200",
       "vrxctl: vcMix packs volume, pan L/R and pan F/B, each from 0 to 128 (0x808080 at most), "
       "not 200; \"vc N volume V\" sets one (see vrxctl --help)\n"},
      {"vc-set 1 vcReverbSend 129",
       "vrxctl: the send must be a number from 0 to 128, not \"129\" (see vrxctl --help)\n"},
      {"get 68",
       "vrxctl: no parameter \"68\" (0 to 67 or a name like dpOut1Level) (see vrxctl --help)\n"},
      {"vc-get 8",
       "vrxctl: the voice channel must be from 1 to 7, not \"8\" (see vrxctl --help)\n"},
      {"strip wave", "vrxctl: strip takes NAME FIELD [VALUE] (see vrxctl --help)\n"},
  };
  // Every mistake exits with 2 and prints one line. The two outputs have different level ranges:
  // -86 to 20 for output 1 and -92 to 14 for output 2.
  for (const auto& c : cases) {
    const testing_support::CtlResult r = Ctl(daemon.Socket(), c.args, true);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out, c.said) << c.args;
  }
}

// The service's snapshots from the shell: every vrxctl (every client) sees
// the same eight, kept as settings files in the service's data folder.
TEST(Vrxctl, SnapshotsAreStoredNamedListedAndRecalled) {
  testing_support::CardDaemon daemon;
  const std::string folder = daemon.Folder() + "/data";
  // Set before Start so the service keeps its snapshots under this folder, in faderon/Snapshots,
  // one .fdn file per stored slot.
  const testing_support::ScopedEnv data("XDG_DATA_HOME", folder);
  ASSERT_TRUE(daemon.Start());
  const std::string& socket = daemon.Socket();
  ASSERT_EQ(Ctl(socket, "set dpOut1Level 0x1414").status, 0);
  ASSERT_EQ(Ctl(socket, "snapshot store 1").status, 0);
  ASSERT_EQ(Ctl(socket, "snapshot name 1 \"Live set\"").status, 0);
  ASSERT_EQ(Ctl(socket, "snapshot name 4 Encore").status, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/faderon/Snapshots/1.fdn"));
  // All eight slots are listed, stored or empty; a name follows when one is given, and an empty
  // slot (4) can still take a name.
  EXPECT_EQ(Ctl(socket, "snapshot list").out,
            "1 stored Live set\n2 empty\n3 empty\n4 empty Encore\n5 empty\n6 empty\n7 empty\n"
            "8 empty\n");
  ASSERT_EQ(Ctl(socket, "set dpOut1Level 0x3030").status, 1);  // clamped, but changed
  const testing_support::CtlResult recalled = Ctl(socket, "snapshot recall 1", true);
  EXPECT_EQ(recalled.status, 0) << recalled.out;
  // The recall brings back 5140 (0x1414), which replaces the clamped value.
  EXPECT_EQ(Ctl(socket, "get dpOut1Level").out, "5140\n");

  const struct {
    const char* args;
    int status;
    const char* said;
  } refusals[] = {
      {"snapshot recall 2", 1, "vrxctl: snapshot 2 is empty (store one first)\n"},
      {"snapshot recall 9", 2,
       "vrxctl: the snapshot must be from 1 to 8, not \"9\" (see vrxctl --help)\n"},
      {"snapshot store", 2,
       "vrxctl: snapshot takes store N, recall N, list or name N [NAME] (see "
       "vrxctl --help)\n"},
  };
  // An empty slot is a refusal by the service (status 1), while a slot outside 1 to 8 or a missing
  // number is a word mistake (status 2).
  for (const auto& r : refusals) {
    const testing_support::CtlResult got = Ctl(socket, r.args, true);
    EXPECT_EQ(got.status, r.status) << r.args;
    EXPECT_EQ(got.out, r.said) << r.args;
  }
}

TEST(Vrxctl, AWriteTheCardClampedSaysWhatItKept) {
  testing_support::CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  const testing_support::CtlResult r = Ctl(daemon.Socket(), "set dpSampleRate 12345", true);
  EXPECT_EQ(r.status, 1);
  // A clamp gives status 1 and one line that names the kept value, the parameter by number and
  // name, and the value asked for.
  EXPECT_TRUE(r.out.starts_with("vrxctl: the card kept ")) << r.out;
  EXPECT_NE(r.out.find("for parameter 47 dpSampleRate, not 12345\n"), std::string::npos) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  EXPECT_NE(Ctl(daemon.Socket(), "get dpSampleRate").out, "12345\n");
}

TEST(Vrxctl, VersionAndASocketWithoutAPath) {
  const auto run = [](const std::string& args) {
    // vrxctl is run directly with stderr merged into the pipe, so the error lines count in `out`;
    // the loop reads until fread returns 0.
    const std::string command = FADERON_BUILD_DIR "/vrxctl " + args + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) out.append(buffer, n);
    const int status = ::pclose(pipe);
    return testing_support::CtlResult{WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
  };
  const testing_support::CtlResult version = run("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("vrxctl ")) << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);
  // --socket with no path, followed by another option, or given an empty path is a word mistake:
  // status 2 and one line.
  for (const char* args : {"--socket", "--socket --version", "--socket '' get 53"}) {
    const testing_support::CtlResult r = run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(r.out.starts_with("vrxctl: ")) << args << ": " << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << args << ": " << r.out;
  }
}

TEST(Vrxctl, AWatchWhoseServiceVanishesSaysSoAndFails) {
  testing_support::CardDaemon daemon;
  ASSERT_TRUE(daemon.Start());
  Watch watch(daemon);
  ASSERT_TRUE(watch.Started());
  ASSERT_TRUE(watch.WaitFor("watching")) << watch.Errors();
  daemon.Stop(SIGKILL);
  // End is called without a signal here, so the watch has to end by itself; an empty result means
  // it did not end in time.
  const std::optional<int> status = watch.End();
  ASSERT_TRUE(status) << "the watch hung";
  EXPECT_EQ(*status, 1);
  EXPECT_NE(watch.Errors().find("went away"), std::string::npos) << watch.Errors();
}

}  // namespace
