// vrxcardd with and without a JACK server: the --audio modes, the client and
// its ports, the server's rate on the card's clock, and a server that comes,
// goes and comes back.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "audio/JackTestSupport.h"
#include "device/CardDaemon.h"

namespace {

using namespace std::chrono_literals;
using testing_support::CardDaemon;
using testing_support::JackServer;
using testing_support::WaitFor;

// Reads the whole file into one string; the tests use it on the daemon's error output.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Matches may overlap: the search resumes one character after each hit, so "aa" is counted twice
  // in "aaa".
  for (auto at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The card's external clock rate as `vrxctl info --json` shows it; -1 when
// vrxctl fails.
long ExtClock(const CardDaemon& daemon) {
  // FADERON_BUILD_DIR is joined to the literal at compile time; stderr is discarded so only the
  // JSON reaches the pipe.
  std::string command =
      FADERON_BUILD_DIR "/vrxctl --socket " + daemon.Socket() + " info --json 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), pipe)) out.append(buffer, n);
  // A nonzero status from pclose means vrxctl failed or ended abnormally, and the output is not
  // read at all.
  if (::pclose(pipe) != 0) return -1;
  const std::string key = "\"extClockHz\": ";
  auto at = out.find(key);
  // stol reads the digits right after the key and stops at the next non-digit, so "extClockHz":
  // 48000, gives 48000.
  return at == out.npos ? -1 : std::stol(out.substr(at + key.size()));
}

// The ports of client `name` on the server, in the server's order.
std::vector<std::string> PortsOf(jack_client_t* client, const std::string& name) {
  std::vector<std::string> ports;
  // The regular expression is anchored at the start, so only ports named with this client and a
  // colon match; no type or flag filter applies.
  const char** found = jack_get_ports(client, ("^" + name + ":").c_str(), nullptr, 0);
  for (auto p = found; p != nullptr && *p != nullptr; ++p) ports.emplace_back(*p);
  jack_free(found);
  return ports;
}

// Expands each name to the client's left and right port in that order: Stereo("C", {"a"}) gives
// C:a_l, C:a_r.
std::vector<std::string> Stereo(const std::string& client,
                                std::initializer_list<const char*> names) {
  std::vector<std::string> ports;
  for (const char* name : names) {
    ports.push_back(client + ":" + name + "_l");
    ports.push_back(client + ":" + name + "_r");
  }
  return ports;
}

// Joins two port lists so the expected order in each case can be built up piece by piece.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class CardSoundService : public ::testing::Test {
 protected:
  // The variable is process-wide, so daemons started later, also those made locally inside a test,
  // see this fixture's unique server name, which the checked messages quote.
  CardSoundService() : server_(JackServer::UniqueName("card")) {
    ::setenv("JACK_DEFAULT_SERVER", server_.Name().c_str(), 1);
  }
  std::string Said() const { return ReadFile(daemon_.ErrorFile()); }
  bool WaitSaid(const std::string& part, std::size_t times, std::chrono::milliseconds timeout) {
    // Counts rather than finds, so a test can wait for the second time a message already said once
    // appears.
    return WaitFor([&] { return Count(Said(), part) >= times; }, timeout);
  }

  JackServer server_;
  CardDaemon daemon_;
};

TEST_F(CardSoundService, JackModeWithoutAServerRefusesToStart) {
  // A missing server in jack mode ends with status 1, unlike the status 2 of bad options below.
  EXPECT_FALSE(daemon_.Start({"--audio", "jack"}));
  EXPECT_EQ(daemon_.ExitStatus(), 1);
  EXPECT_NE(Said().find("vrxcardd: --audio jack: no JACK server \"" + server_.Name() +
                        "\" is running; start the JACK server first, or use --audio auto"),
            std::string::npos)
      << Said();
}

TEST_F(CardSoundService, AutoModeWithoutAServerServesTheCardSilently) {
  // With no server, auto mode still starts and keeps the clock that --ext-clock set.
  ASSERT_TRUE(daemon_.Start({"--audio", "auto", "--ext-clock", "32000"}));
  EXPECT_EQ(ExtClock(daemon_), 32000) << "the card's own external clock stays";
  EXPECT_EQ(Count(Said(), "no JACK server \"" + server_.Name() +
                              "\" is running; silent, trying again every 5 s"),
            1u)
      << Said();
}

TEST_F(CardSoundService, BadSoundOptionsAreRefusedWithAReason) {
  // Each case starts a daemon of its own; all three must exit with status 2 and give the reason.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--audio", "loud"}, "vrxcardd: --audio is auto, jack or off, not loud"},
      {{"--audio"}, "vrxcardd: --audio needs auto, jack or off"},
      {{"--jack-name", ""}, "vrxcardd: --jack-name takes a name that is not empty"},
  };
  for (const auto& [args, reason] : cases) {
    SCOPED_TRACE(reason);
    CardDaemon daemon;
    EXPECT_FALSE(daemon.Start(args));
    EXPECT_EQ(daemon.ExitStatus(), 2);
    EXPECT_NE(ReadFile(daemon.ErrorFile()).find(reason), std::string::npos)
        << ReadFile(daemon.ErrorFile());
  }
}

TEST_F(CardSoundService, AServerTooFastForTheCardsClockLeavesItsOwn) {
  // 96000 Hz is above 65535, the most the external clock can show, so the daemon keeps the 32000
  // it was given and says why.
  ASSERT_TRUE(server_.Start(96000));
  ASSERT_TRUE(daemon_.Start({"--ext-clock", "32000"}));
  EXPECT_EQ(ExtClock(daemon_), 32000);
  EXPECT_NE(Said().find("the JACK server runs at 96000 Hz, beyond what the card's external "
                        "clock can show (65535 Hz)"),
            std::string::npos)
      << Said();
}

// The ports the card's options give, and the client name.
struct PortCase {
  std::vector<std::string> args;
  std::string client;
  std::vector<std::string> ports;
};

TEST_F(CardSoundService, AJoinedCardHasTheDesignsPortsAndTheServersClock) {
  ASSERT_TRUE(server_.Start());
  jack_client_t* probe = testing_support::OpenClient("probe", server_.Name());
  ASSERT_NE(probe, nullptr);
  // Ports are listed in the server's order: the default card has fifteen stereo pairs, three
  // single codec ports, four more pairs and MIDI; --voices 1, --no-digital and --no-codec drop
  // their ports, and --audio off makes no client.
  const std::vector<PortCase> cases = {
      {{},
       "VRX64",
       Stereo("VRX64",
              {"wave", "mod", "vc1", "vc2", "vc3", "vc4", "vc5", "vc6", "vc7", "in2_analog",
               "in2_coax", "in2_optical", "codec_wave", "codec_in1", "codec_cd"}) +
           std::vector<std::string>{"VRX64:codec_mic", "VRX64:codec_beeper",
                                    "VRX64:codec_monitor"} +
           Stereo("VRX64", {"out1", "out2", "rec", "codec_rec"}) +
           std::vector<std::string>{"VRX64:midi_in"}},
      {{"--voices", "1", "--no-digital", "--no-codec", "--jack-name", "Card2"},
       "Card2",
       Stereo("Card2", {"wave", "mod", "vc1", "in2_analog", "out1", "out2", "rec"}) +
           std::vector<std::string>{"Card2:midi_in"}},
      {{"--audio", "off"}, "VRX64", {}},
  };
  for (const auto& c : cases) {
    // The option count tells the two VRX64 cases apart.
    SCOPED_TRACE(c.client + " " + std::to_string(c.args.size()) + " options");
    CardDaemon daemon;
    ASSERT_TRUE(daemon.Start(c.args));
    EXPECT_EQ(PortsOf(probe, c.client), c.ports);
    // A joined card takes the server's 48000 Hz; with audio off no client exists and the clock
    // reads 0.
    EXPECT_EQ(ExtClock(daemon), c.ports.empty() ? 0 : 48000);
    EXPECT_EQ(daemon.Stop(), 0);
    // Once Stop returns 0, the client must already be gone from the server.
    EXPECT_TRUE(PortsOf(probe, c.client).empty()) << "the client left with the service";
  }
  jack_client_close(probe);
}

TEST_F(CardSoundService, AServerThatComesGoesAndComesBackIsFollowed) {
  // The daemon starts before the server, so it first says there is none and has to join later by
  // itself.
  ASSERT_TRUE(daemon_.Start());
  ASSERT_TRUE(server_.Start());
  EXPECT_TRUE(WaitSaid("joined the JACK server", 1, 8s)) << Said();
  EXPECT_EQ(ExtClock(daemon_), 48000);

  server_.Stop();
  EXPECT_TRUE(WaitSaid("went away", 1, 2s)) << Said();
  // With the server gone, the clock falls back to 0.
  EXPECT_TRUE(WaitFor([&] { return ExtClock(daemon_) == 0; }, 2s));

  // A new rate shows that the clock follows the server joined the second time.
  ASSERT_TRUE(server_.Start(44100));
  // Waits for a second join message, since the first one is still in the file.
  EXPECT_TRUE(WaitSaid("joined the JACK server", 2, 8s)) << Said();
  EXPECT_EQ(ExtClock(daemon_), 44100);
  // One went-away message and no further no-server message mean the retries in between said
  // nothing.
  EXPECT_EQ(Count(Said(), "went away"), 1u);
  EXPECT_EQ(Count(Said(), "no JACK server"), 1u) << "said at the start only";
  EXPECT_EQ(daemon_.Stop(), 0);
}

}  // namespace
