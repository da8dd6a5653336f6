// vrxrender over generated sound files: a card state is heard as its law
// says, and every mistake a user can make is named.
#include <sndfile.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "card/SimCard.h"
#include "support/EngineRig.h"

namespace {

namespace fs = std::filesystem;
using engine_test::Db;
using engine_test::Fundamental;
using engine_test::Rms;
using engine_test::Sine;

const std::string kRender = std::string(FADERON_BUILD_DIR) + "/vrxrender";

struct Result {
  int status;
  std::string output;  // standard output and error
};

Result Render(const std::string& args) {
  Result r{-1, {}};
  FILE* pipe = popen((kRender + " " + args + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return r;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) r.output += buffer;
  const int status = pclose(pipe);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

void WriteWav(const fs::path& path, const std::vector<float>& mono, int rate, int channels = 1) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << path;
  std::vector<float> frames;
  for (float x : mono) frames.insert(frames.end(), channels, x);
  sf_writef_float(f, frames.data(), static_cast<sf_count_t>(mono.size()));
  sf_close(f);
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One channel of a rendered stereo file.
std::vector<float> ReadChannel(const fs::path& path, int channel) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<float> frames(static_cast<std::size_t>(info.frames) * info.channels);
  sf_readf_float(f, frames.data(), info.frames);
  sf_close(f);
  std::vector<float> x;
  for (std::size_t i = channel; i < frames.size(); i += info.channels) x.push_back(frames[i]);
  return x;
}

class Vrxrender : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(FADERON_BUILD_DIR) / "test-vrxrender" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  std::string At(const char* name) const { return (dir_ / name).string(); }
  // A state file: the MIDI strip at unity, the synth routed as given.
  std::string MidiState(std::uint32_t routing) const {
    card::SimCard card;
    card.WriteParam(16, 127u << 16 | 64u << 8 | 64u);
    card.WriteParam(50, routing);
    std::ofstream(At("card.state")) << card.SaveState();
    return At("card.state");
  }
  fs::path dir_;
};

// A state with Wave at -6 dB panned half right and towards the rear, Out2
// at -10 dB and Out1's left channel down 3 dB: each output as the law says.
TEST_F(Vrxrender, PlaysACardStateAsItsLawSays) {
  card::SimCard card;
  card.WriteParam(58, 116u << 16 | 96u << 8 | 96u);  // volume -6 dB, pans 96/96
  card.WriteParam(53, 0xFD00);                       // Out1 left -3, right 0
  card.WriteParam(55, 0xF6F6);                       // Out2 -10
  std::ofstream(At("card.state")) << card.SaveState();
  const auto in = Sine(1000, 0.25, 9600);
  WriteWav(At("in.wav"), in, 48000);

  const Result r = Render("--state " + At("card.state") + " --wave " + At("in.wav") + " --out1 " +
                          At("out1.wav") + " --out2 " + At("out2.wav"));
  ASSERT_EQ(r.status, 0) << r.output;
  // Corners at pans 96/96: FL 16, FR 32, RL 32, RR 64 (of 64).
  const struct {
    const char* file;
    int channel;
    double db;
  } expected[] = {{"out1.wav", 0, -6 - 12.04 - 3},
                  {"out1.wav", 1, -6 - 6.02},
                  {"out2.wav", 0, -6 - 6.02 - 10},
                  {"out2.wav", 1, -6 - 10}};
  for (const auto& e : expected) {
    const auto out = ReadChannel(At(e.file), e.channel);
    ASSERT_EQ(out.size(), in.size()) << e.file;
    EXPECT_NEAR(Db(Rms(out, 4800, 4800) / Rms(in, 4800, 4800)), e.db, 0.01)
        << e.file << " channel " << e.channel;
  }
  EXPECT_FALSE(fs::exists(At("rec.wav")));
}

TEST_F(Vrxrender, NamesEveryMistake) {
  WriteWav(At("a48.wav"), Sine(1000, 0.1, 480), 48000);
  WriteWav(At("b44.wav"), Sine(1000, 0.1, 441), 44100, 2);
  WriteWav(At("three.wav"), Sine(1000, 0.1, 480), 48000, 3);
  std::ofstream(At("bad.state")) << "vrxcard-state 2\nnonsense 1\n";
  std::ofstream(At("bad.fdn")) << "not a settings file";
  fs::create_directories(At("folder.wav"));
  fs::create_symlink(At("a48.wav"), At("symlink.wav"));
  fs::create_hard_link(At("a48.wav"), At("hardlink.wav"));
  const std::string a48 = ReadBytes(At("a48.wav"));
  const struct {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"--wave " + At("a48.wav"), 2, "no output named"},
      {"--out1 " + At("o.wav"), 2, "no input named"},
      {"--wave " + At("missing.wav") + " --out1 " + At("o.wav"), 1,
       "vrxrender: cannot open " + At("missing.wav") + ": there is no such file\n"},
      {"--wave " + At("folder.wav") + " --out1 " + At("o.wav"), 1,
       "vrxrender: cannot open " + At("folder.wav") + ": it is a folder\n"},
      {"--wave " + At("bad.fdn") + " --out1 " + At("o.wav"), 1,
       "vrxrender: cannot read " + At("bad.fdn") +
           ": it is not a sound file in a format libsndfile reads\n"},
      {"--codec-mic " + At("b44.wav") + " --out1 " + At("o.wav"), 1,
       "; --codec-mic takes a mono file\n"},
      {"--wave " + At("three.wav") + " --out1 " + At("o.wav"), 1,
       At("three.wav") + " has 3 channels; --wave takes mono or stereo\n"},
      // An output that is one of the run's own files, by any name, is refused
      // before anything is written.
      {"--wave " + At("a48.wav") + " --out1 " + At("a48.wav"), 2,
       "--out1 " + At("a48.wav") + " is also the input of --wave: it would be overwritten"},
      {"--wave " + At("a48.wav") + " --out2 " + At("symlink.wav"), 2,
       "is also the input of --wave"},
      {"--wave " + At("hardlink.wav") + " --rec " + At("a48.wav"), 2,
       "is also the input of --wave"},
      {"--wave " + At("a48.wav") + " --out1 " + (dir_ / "." / "a48.wav").string(), 2,
       "is also the input of --wave"},
      {"--wave " + At("a48.wav") + " --state " + At("bad.state") + " --codec-rec " +
           At("bad.state"),
       2, "is also the input of --state"},
      {"--wave " + At("a48.wav") + " --out1 " + At("o.wav") + " --out2 " + At("./o.wav"), 2,
       "--out2 writes the same file as --out1"},
      {"--wave " + At("a48.wav") + " --tail -1 --out1 " + At("o.wav"), 2,
       "--tail takes seconds, from 0 to 3600"},
      {"--wave " + At("a48.wav") + " --tail 2s --out1 " + At("o.wav"), 2,
       "--tail takes seconds, from 0 to 3600"},
      {"--wave " + At("a48.wav") + " --out1 " + At("o.wav") + " --tail", 2,
       "--tail takes seconds, from 0 to 3600"},
      {"--wave " + At("a48.wav") + " --loud x --out1 " + At("o.wav"), 2, "unknown option --loud"},
      {"--wave " + At("a48.wav") + " --state " + At("none.state") + " --out1 " + At("o.wav"), 1,
       "no state file"},
      {"--wave " + At("a48.wav") + " --state " + At("bad.state") + " --out1 " + At("o.wav"), 1,
       "cannot use the state file " + At("bad.state")},
      {"--wave " + At("a48.wav") + " --settings " + At("bad.fdn") + " --out1 " + At("o.wav"), 1,
       At("bad.fdn")},
      {"--wave " + At("a48.wav") + " --out1 " + At("no/such/dir/o.wav"), 1, "cannot write"},
      {"--wave", 2, "needs a file"},
  };
  for (const auto& c : cases) {
    const Result r = Render(c.args);
    EXPECT_EQ(r.status, c.status) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_FALSE(fs::exists(At("o.wav"))) << "no output from a failed run";
  EXPECT_EQ(ReadBytes(At("a48.wav")), a48) << "the input is untouched";
  EXPECT_EQ(Render("--help").status, 0);
}

// A 0.1 s burst into IN2 with its echo on (110 ms, each repeat 0.45 times
// the one before): by default the outputs ring on until silence and end with
// the last block that sounds; --tail sets the tail's length exactly.
TEST_F(Vrxrender, LetsTheSoundRingOutPastTheInputsEnd) {
  card::SimCard card;
  card.WriteParam(52, 2);     // IN2: the analog input
  card.WriteParam(23, 127);   // IN2's echo send
  card.WriteParam(24, 20);    // echo delay: 10 + 5 x 20 ms
  card.WriteParam(25, 64);    // echo feedback
  card.WriteParam(45, 0x04);  // echo on
  std::ofstream(At("card.state")) << card.SaveState();
  constexpr int kInput = 4800;
  WriteWav(At("burst.wav"), Sine(1000, 0.5, kInput), 48000);
  const std::string args =
      "--state " + At("card.state") + " --in2 " + At("burst.wav") + " --out1 " + At("out1.wav");

  Result r = Render(args);
  ASSERT_EQ(r.status, 0) << r.output;
  auto out = ReadChannel(At("out1.wav"), 0);
  EXPECT_GT(out.size(), kInput + 48000u) << "the repeats are heard for over a second";
  EXPECT_LT(out.size(), kInput + 4 * 48000u) << "and end in silence within a few";
  EXPECT_GE(engine_test::Peak(out, static_cast<int>(out.size()) - 1024), 1e-6f)
      << "the quiet end is left out";

  const struct {
    const char* tail;
    std::size_t frames;
  } exact[] = {{"0", kInput}, {"0.5", kInput + 24000}, {"10", kInput + 480000}};
  for (const auto& e : exact) {
    r = Render(args + " --tail " + e.tail);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(ReadChannel(At("out1.wav"), 0).size(), e.frames) << "--tail " << e.tail;
  }
}

// An input at another rate than the first is resampled to it, and said
// once: a 1 kHz sine at 44.1 kHz plays at 1 kHz and its level at 48 kHz.
TEST_F(Vrxrender, ResamplesInputsToTheFirstInputsRate) {
  card::SimCard card;
  card.WriteParam(58, 128u << 16 | 64u << 8 | 64u);  // Wave at unity, centred
  std::ofstream(At("card.state")) << card.SaveState();
  WriteWav(At("quiet48.wav"), std::vector<float>(480), 48000);
  const auto sine = Sine(1000, 0.25, 44100, 44100);
  WriteWav(At("sine44.wav"), sine, 44100, 2);
  const Result r = Render("--state " + At("card.state") + " --mod " + At("quiet48.wav") +
                          " --wave " + At("sine44.wav") + " --tail 0 --out1 " + At("out1.wav"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "vrxrender: resampling to 48000 Hz, the rate of " + At("quiet48.wav") + ": " +
                          At("sine44.wav") + " (44100 Hz)\n");
  SF_INFO info{};
  SNDFILE* f = sf_open(At("out1.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr);
  sf_close(f);
  EXPECT_EQ(info.samplerate, 48000);
  const auto out = ReadChannel(At("out1.wav"), 0);
  EXPECT_EQ(out.size(), 48000u);
  EXPECT_NEAR(Fundamental(out, 12000, 4096), 1000.0, 1.0);
  EXPECT_NEAR(Db(Rms(out, 4800, 38400) / Rms(sine, 4800, 35280)), 0.0, 0.05);
}

// A MIDI file of one track, by default at 480 ticks per quarter: its events
// as given (delta time first), an end of track added.
std::string MidiFileBytes(std::vector<std::uint8_t> track, std::uint16_t division = 480) {
  for (std::uint8_t b : {0x00, 0xFF, 0x2F, 0x00}) track.push_back(b);
  std::string bytes = "MThd";
  for (int b : {0, 0, 0, 6, 0, 0, 0, 1, division >> 8, division & 0xFF}) {
    bytes += static_cast<char>(b);
  }
  bytes += "MTrk";
  const auto size = static_cast<std::uint32_t>(track.size());
  for (int shift : {24, 16, 8, 0}) bytes += static_cast<char>(size >> shift & 0xFF);
  bytes.append(track.begin(), track.end());
  return bytes;
}

// At a quarter of 0.25 s: a flute's A4 for a quarter, a rest, then E5 (by
// running status) for a quarter.
const std::vector<std::uint8_t> kTwoNotes = {
    0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90,  // tempo 250000 us
    0x00, 0xC0, 73,                            // flute
    0x00, 0x90, 69,   110,                     // A4 on
    0x83, 0x60, 0x80, 69,   0,                 // 480 ticks later off
    0x83, 0x60, 0x90, 76,   110,               // 480 later E5 on
    0x83, 0x60, 76,   0,                       // off (a note-on at velocity 0)
};

TEST_F(Vrxrender, PlaysAMidiFileIntoTheSynthAsRouted) {
  std::ofstream(At("notes.mid"), std::ios::binary) << MidiFileBytes(kTwoNotes);
  for (std::uint32_t routing : {1u, 3u}) {
    const Result r = Render("--state " + MidiState(routing) + " --midi " + At("notes.mid") +
                            " --out1 " + At("out1.wav"));
    ASSERT_EQ(r.status, 0) << r.output;
    const auto out = ReadChannel(At("out1.wav"), 0);
    // The last event at 0.75 s, and two seconds for the release; FluidSynth's
    // player times events to its 64-frame blocks.
    ASSERT_NEAR(static_cast<double>(out.size()), 48000 * 11 / 4, 64) << "routing " << routing;
    if (routing == 3) {
      EXPECT_EQ(engine_test::Peak(out), 0.0f);
      continue;
    }
    EXPECT_NEAR(Fundamental(out, 2400, 4096), 440.0, 2.2);
    EXPECT_NEAR(Fundamental(out, 26400, 4096), 659.26, 3.3) << "the second note at 0.5 s";
  }
}

// A bend's 14 bits arrive whole: 0x3000 (low seven bits 0, high 0x60) is a
// semitone up at the synth's default range of two.
TEST_F(Vrxrender, BendsAsTheFileSays) {
  std::ofstream(At("bent.mid"), std::ios::binary) << MidiFileBytes({
      0x00, 0xC0, 73,           // flute
      0x00, 0xE0, 0x00, 0x60,   // bend
      0x00, 0x90, 69, 110,      // A4 on
      0x83, 0x60, 0x80, 69, 0,  // off half a second later
  });
  const Result r =
      Render("--state " + MidiState(1) + " --midi " + At("bent.mid") + " --out1 " + At("out1.wav"));
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NEAR(Fundamental(ReadChannel(At("out1.wav"), 0), 2400, 4096), 466.16, 2.3);
}

TEST_F(Vrxrender, NamesWhatIsWrongWithAMidiFileOrSoundFont) {
  std::ofstream(At("notes.mid"), std::ios::binary) << MidiFileBytes(kTwoNotes);
  std::ofstream(At("text.mid")) << "not a MIDI file";
  std::string cut = MidiFileBytes(kTwoNotes);
  cut.resize(cut.size() - 10);
  std::ofstream(At("cut.mid"), std::ios::binary) << cut;
  std::ofstream(At("orphan.mid"), std::ios::binary) << MidiFileBytes({0x00, 69, 100});
  // 25 frames a second, 40 ticks a frame.
  std::ofstream(At("smpte.mid"), std::ios::binary) << MidiFileBytes({0x00, 0x90, 69, 110}, 0xE728);
  // At the slowest tempo a note 2^28 - 1 ticks in: years away.
  std::ofstream(At("endless.mid"), std::ios::binary) << MidiFileBytes(
      {0x00, 0xFF, 0x51, 0x03, 0xFF, 0xFF, 0xFF, 0x8F, 0xFF, 0xFF, 0x7F, 0x90, 69, 110});
  WriteWav(At("192k.wav"), Sine(1000, 0.1, 1920), 192000);
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"--midi " + At("missing.mid"),
       "cannot open " + At("missing.mid") + ": there is no such file"},
      {"--midi " + At("text.mid"), At("text.mid") + ": it is not a MIDI file"},
      // The reasons are FluidSynth's words.
      {"--midi " + At("cut.mid"), At("cut.mid") + ": Unexpected end of file"},
      {"--midi " + At("orphan.mid"), At("orphan.mid") + ": "},
      {"--midi " + At("smpte.mid"), At("smpte.mid") + ": File uses SMPTE timing"},
      {"--midi " + At("endless.mid"), At("endless.mid") + " plays longer than an hour"},
      {"--wave " + At("192k.wav") + " --midi " + At("notes.mid"), "not at 192000 Hz"},
      {"--midi " + At("notes.mid") + " --soundfont " + At("none.sf2"),
       "no SoundFont file " + At("none.sf2")},
      {"--midi " + At("notes.mid") + " --soundfont " + At("text.mid"), "is not a SoundFont"},
  };
  for (const auto& c : cases) {
    const Result r = Render(c.args + " --out1 " + At("o.wav"));
    EXPECT_EQ(r.status, 1) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
  }
  EXPECT_FALSE(fs::exists(At("o.wav"))) << "no output from a failed run";
}

}  // namespace
