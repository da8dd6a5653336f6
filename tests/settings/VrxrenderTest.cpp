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
#include "engine/EngineRig.h"

namespace {

namespace fs = std::filesystem;
using engine_test::Db;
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
  std::ofstream(At("bad.state")) << "vrxcard-state 2\nnonsense 1\n";
  std::ofstream(At("bad.fdn")) << "not a settings file";
  const struct {
    std::string args;
    int status;
    std::string says;
  } cases[] = {
      {"--wave " + At("a48.wav"), 2, "no output named"},
      {"--out1 " + At("o.wav"), 2, "no input named"},
      {"--wave " + At("missing.wav") + " --out1 " + At("o.wav"), 1, At("missing.wav")},
      {"--wave " + At("bad.fdn") + " --out1 " + At("o.wav"), 1, "cannot read " + At("bad.fdn")},
      {"--wave " + At("a48.wav") + " --mod " + At("b44.wav") + " --out1 " + At("o.wav"), 1,
       At("a48.wav") + " is 48000 Hz, " + At("b44.wav") + " is 44100 Hz"},
      {"--codec-mic " + At("b44.wav") + " --out1 " + At("o.wav"), 1, "takes a mono file"},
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
  EXPECT_EQ(Render("--help").status, 0);
}

}  // namespace
