// vrxcardd with and without a JACK server: the --audio modes, the client and
// its ports, the server's rate on the card's clock, a server that comes, goes
// and comes back, and the card's sound following its controls.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>

#include "platform/osc/OscSocket.h"
#include "support/CardDaemon.h"
#include "support/CardOnJack.h"
#include "support/JackTestSupport.h"
#include "support/VrxctlRun.h"

namespace {

using namespace std::chrono_literals;
using testing_support::CardDaemon;
using testing_support::Ctl;
using testing_support::ReadFile;
using testing_support::WaitFor;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != text.npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The card's external clock rate as `vrxctl info --json` shows it; -1 when
// vrxctl fails.
long ExtClock(const CardDaemon& daemon) {
  const auto info = Ctl(daemon.Socket(), "info --json");
  if (info.status != 0) return -1;
  const std::string key = "\"extClockHz\": ";
  auto at = info.out.find(key);
  return at == info.out.npos ? -1 : std::stol(info.out.substr(at + key.size()));
}

// The ports of client `name` on the server, in the server's order.
std::vector<std::string> PortsOf(jack_client_t* client, const std::string& name) {
  std::vector<std::string> ports;
  const char** found = jack_get_ports(client, ("^" + name + ":").c_str(), nullptr, 0);
  for (auto p = found; p != nullptr && *p != nullptr; ++p) ports.emplace_back(*p);
  jack_free(found);
  return ports;
}

std::vector<std::string> Stereo(const std::string& client,
                                std::initializer_list<const char*> names) {
  std::vector<std::string> ports;
  for (const char* name : names) {
    ports.push_back(client + ":" + name + "_l");
    ports.push_back(client + ":" + name + "_r");
  }
  return ports;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class CardSoundService : public testing_support::CardOnJack {
 protected:
  CardSoundService() : CardOnJack("card") {}
  bool WaitSaid(const std::string& part, std::size_t times, std::chrono::milliseconds timeout) {
    return WaitFor([&] { return Count(Said(), part) >= times; }, timeout);
  }
};

TEST_F(CardSoundService, JackModeWithoutAServerRefusesToStart) {
  EXPECT_FALSE(daemon_.Start({"--audio", "jack"}));
  EXPECT_EQ(daemon_.ExitStatus(), 1);
  EXPECT_NE(Said().find("vrxcardd: --audio jack: no JACK server \"" + server_.Name() +
                        "\" is running; start the JACK server first, or use --audio auto"),
            std::string::npos)
      << Said();
}

TEST_F(CardSoundService, AutoModeWithoutAServerServesTheCardSilently) {
  ASSERT_TRUE(daemon_.Start({"--audio", "auto", "--ext-clock", "32000"}));
  EXPECT_EQ(ExtClock(daemon_), 32000) << "the card's own external clock stays";
  EXPECT_EQ(Count(Said(), "no JACK server \"" + server_.Name() +
                              "\" is running; silent, trying again every 5 s"),
            1u)
      << Said();
  EXPECT_EQ(Ctl(daemon_.Socket(), "meters --once").out,
            "the card is silent (no sound server is running it)\n");
  EXPECT_EQ(Ctl(daemon_.Socket(), "meters --json").out, "{\"sounding\": false}\n");
}

TEST_F(CardSoundService, BadSoundOptionsAreRefusedWithAReason) {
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
  const std::vector<PortCase> cases = {
      {{},
       "VRX64",
       Stereo("VRX64",
              {"wave", "mod", "vc1", "vc2", "vc3", "vc4", "vc5", "vc6", "vc7", "in2_analog",
               "in2_coax", "in2_optical", "codec_wave", "codec_in1", "codec_cd"}) +
           std::vector<std::string>{"VRX64:codec_mic", "VRX64:codec_beeper",
                                    "VRX64:codec_monitor"} +
           Stereo("VRX64", {"out1", "out2", "rec", "codec_rec"}) +
           std::vector<std::string>{"VRX64:midi_in", "VRX64:control_in", "VRX64:control_out"}},
      // The codec's ports stay: the engine's port table does not depend on it.
      {{"--voices", "1", "--no-digital", "--no-codec", "--jack-name", "Card2"},
       "Card2",
       Stereo("Card2",
              {"wave", "mod", "vc1", "in2_analog", "codec_wave", "codec_in1", "codec_cd"}) +
           std::vector<std::string>{"Card2:codec_mic", "Card2:codec_beeper",
                                    "Card2:codec_monitor"} +
           Stereo("Card2", {"out1", "out2", "rec", "codec_rec"}) +
           std::vector<std::string>{"Card2:midi_in", "Card2:control_in", "Card2:control_out"}},
      {{"--audio", "off"}, "VRX64", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.client + " " + std::to_string(c.args.size()) + " options");
    CardDaemon daemon;
    ASSERT_TRUE(daemon.Start(c.args));
    EXPECT_EQ(PortsOf(probe, c.client), c.ports);
    EXPECT_EQ(ExtClock(daemon), c.ports.empty() ? 0 : 48000);
    EXPECT_EQ(daemon.Stop(), 0);
    EXPECT_TRUE(PortsOf(probe, c.client).empty()) << "the client left with the service";
  }
  jack_client_close(probe);
}

// A second service on a socket the first answers leaves before it makes
// any sound: no client of its own ever appears on the server.
TEST_F(CardSoundService, ASecondServiceOnAnAnsweredSocketLeavesBeforeJoining) {
  ASSERT_TRUE(server_.Start());
  ASSERT_TRUE(daemon_.Start({"--audio", "jack"}));
  jack_client_t* probe = testing_support::OpenClient("probe", server_.Name());
  ASSERT_NE(probe, nullptr);
  const std::string said = daemon_.Folder() + "/second.err";
  const pid_t second = CardDaemon::Spawn({"--socket", daemon_.Socket(), "--audio", "jack"}, said);
  ASSERT_GT(second, 0);
  int status = 0;
  ASSERT_TRUE(WaitFor([&] { return ::waitpid(second, &status, WNOHANG) == second; }));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(ReadFile(said),
            "vrxcardd: a card service already answers at " + daemon_.Socket() + "\n");
  const char** ports = jack_get_ports(probe, nullptr, nullptr, 0);
  std::vector<std::string> clients;
  for (auto p = ports; p != nullptr && *p != nullptr; ++p) {
    const std::string client = std::string(*p).substr(0, std::string(*p).find(':'));
    if (client != "system" && std::ranges::find(clients, client) == clients.end()) {
      clients.push_back(client);
    }
  }
  jack_free(ports);
  jack_client_close(probe);
  EXPECT_EQ(clients, std::vector<std::string>{"VRX64"});
  EXPECT_EQ(ExtClock(daemon_), 48000) << "the first service goes on";
}

TEST_F(CardSoundService, AServerThatComesGoesAndComesBackIsFollowed) {
  ASSERT_TRUE(daemon_.Start());
  ASSERT_TRUE(server_.Start());
  EXPECT_TRUE(WaitSaid("joined the JACK server", 1, 8s)) << Said();
  EXPECT_EQ(ExtClock(daemon_), 48000);

  server_.Stop();
  EXPECT_TRUE(WaitSaid("went away", 1, 2s)) << Said();
  EXPECT_TRUE(WaitFor([&] { return ExtClock(daemon_) == 0; }, 2s));

  ASSERT_TRUE(server_.Start(44100));
  EXPECT_TRUE(WaitSaid("joined the JACK server", 2, 8s)) << Said();
  EXPECT_EQ(ExtClock(daemon_), 44100);
  EXPECT_EQ(Count(Said(), "went away"), 1u);
  EXPECT_EQ(Count(Said(), "no JACK server"), 1u) << "said at the start only";
  EXPECT_EQ(daemon_.Stop(), 0);
}

// Every port `port` is connected to, sorted.
std::vector<std::string> PeersOf(jack_client_t* probe, const std::string& port) {
  std::vector<std::string> peers;
  jack_port_t* p = jack_port_by_name(probe, port.c_str());
  if (p == nullptr) return peers;
  const char** found = jack_port_get_all_connections(probe, p);
  for (auto n = found; n != nullptr && *n != nullptr; ++n) peers.emplace_back(*n);
  jack_free(found);
  std::sort(peers.begin(), peers.end());
  return peers;
}

// Out1's pair goes to the speakers as the card joins, unless told otherwise.
TEST_F(CardSoundService, Out1ConnectsItselfAsTheCardJoins) {
  ASSERT_TRUE(server_.Start());
  jack_client_t* probe = testing_support::OpenClient("probe", server_.Name());
  ASSERT_NE(probe, nullptr);
  using Peers = std::vector<std::string>;
  const struct {
    std::vector<std::string> args;
    Peers left, right;
  } cases[] = {
      {{}, {"system:playback_1"}, {"system:playback_2"}},
      {{"--connect-out1", "system:playback_2,system:playback_1"},
       {"system:playback_2"},
       {"system:playback_1"}},
      {{"--no-auto-connect"}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "default" : c.args.front());
    CardDaemon daemon;
    ASSERT_TRUE(daemon.Start(c.args));
    const auto connected = [&] {
      return PeersOf(probe, "VRX64:out1_l") == c.left && PeersOf(probe, "VRX64:out1_r") == c.right;
    };
    EXPECT_TRUE(WaitFor(connected, 5s)) << ReadFile(daemon.ErrorFile());
    std::this_thread::sleep_for(200ms);  // nothing more comes later
    EXPECT_TRUE(connected());
    for (const char* port : {"VRX64:out2_l", "VRX64:wave_l", "VRX64:rec_l"})
      EXPECT_EQ(PeersOf(probe, port), Peers{}) << port;
    EXPECT_EQ(daemon.Stop(), 0);
  }
  EXPECT_FALSE(CardDaemon().Start({"--connect-out1", "system:playback_1"}))
      << "one port is not a pair";
  jack_client_close(probe);
}

// Connections the user makes are kept with the card's state and made again
// by the next service; one to a port that is gone then is said and skipped,
// and still kept for later.
TEST_F(CardSoundService, ConnectionsMadeByHandComeBackAfterARestart) {
  ASSERT_TRUE(server_.Start());
  std::optional<testing_support::Listener> listener;
  listener.emplace(server_.Name());
  ASSERT_TRUE(listener->Ok());
  jack_client_t* probe = testing_support::OpenClient("probe", server_.Name());
  ASSERT_NE(probe, nullptr);
  const std::vector<std::string> args{"--state", daemon_.StateFile()};
  ASSERT_TRUE(daemon_.Start(args));
  ASSERT_TRUE(WaitSaid("joined the JACK server", 1, 5s));
  ASSERT_TRUE(WaitFor([&] { return !PeersOf(probe, "VRX64:out1_r").empty(); }, 5s));
  ASSERT_TRUE(listener->Connect("listener:play", "VRX64:wave_l"));
  ASSERT_TRUE(listener->Connect("VRX64:out2_r", "listener:hear"));
  ASSERT_TRUE(listener->Disconnect("VRX64:out1_r", "system:playback_2"));
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string state = ReadFile(daemon_.StateFile());
        return state.find("link wave_l listener:play\n") != state.npos &&
               state.find("link out2_r listener:hear\n") != state.npos &&
               state.find("link out1_r") == state.npos;
      },
      5s))
      << ReadFile(daemon_.StateFile());
  EXPECT_EQ(daemon_.Stop(), 0);

  const auto restored = [&] {
    return PeersOf(probe, "VRX64:wave_l") == std::vector<std::string>{"listener:play"} &&
           PeersOf(probe, "VRX64:out2_r") == std::vector<std::string>{"listener:hear"} &&
           PeersOf(probe, "VRX64:out1_l") == std::vector<std::string>{"system:playback_1"} &&
           PeersOf(probe, "VRX64:out1_r").empty();
  };
  ASSERT_TRUE(daemon_.Start(args));
  EXPECT_TRUE(WaitFor(restored, 5s)) << ReadFile(daemon_.ErrorFile());
  EXPECT_EQ(daemon_.Stop(), 0);

  // The listener is gone when the card comes back: its two are skipped.
  listener.reset();
  ASSERT_TRUE(daemon_.Start(args));
  EXPECT_TRUE(WaitSaid("not connected, a port is missing", 1, 5s)) << Said();
  EXPECT_EQ(PeersOf(probe, "VRX64:out1_l"), std::vector<std::string>{"system:playback_1"});
  std::this_thread::sleep_for(500ms);  // a state written meanwhile still keeps them
  EXPECT_EQ(daemon_.Stop(), 0);
  EXPECT_EQ(Count(Said(), "a port is missing"), 1u);
  const std::string state = ReadFile(daemon_.StateFile());
  EXPECT_NE(state.find("link wave_l listener:play\n"), state.npos) << "kept for later";
  jack_client_close(probe);
}

// A mix triple with both pans centred: every corner at unity.
std::string Mix(std::uint32_t volume) {
  return std::to_string(volume << 16 | 64 << 8 | 64);
}

// The peak heard once a change has settled (the ramp and the blocks under
// way), over 100 ms of the server's time: what was heard meanwhile is dropped.
float SettledPeak(testing_support::Listener& listener) {
  listener.WaitAudio(0.1);
  listener.TakePeak();
  listener.WaitAudio(0.1);
  return listener.TakePeak();
}

float Db(float linear) {
  return 20 * std::log10(linear);
}

// The number after `key` in `text`; NaN when it is not there.
float NumberAfter(const std::string& text, const std::string& key) {
  auto at = text.find(key);
  return at == text.npos ? NAN : std::stof(text.substr(at + key.size()));
}

// A sine played into the Wave strip and heard on out1_l while vrxctl moves
// the strip's controls; then played loud into Wave and IN2 until the card
// reports both kinds of clip to a watching client.
TEST_F(CardSoundService, TheSoundFollowsTheCardsControlsAndReportsItsClips) {
  ASSERT_TRUE(server_.Start());
  ASSERT_TRUE(daemon_.Start({"--audio", "jack"}));
  testing_support::Watch watch(daemon_);
  ASSERT_TRUE(watch.WaitFor("watching")) << watch.Errors();
  testing_support::Listener listener(server_.Name());
  ASSERT_TRUE(listener.Ok());
  ASSERT_TRUE(listener.Connect("listener:play", "VRX64:wave_l"));
  ASSERT_TRUE(listener.Connect("listener:play", "VRX64:wave_r"));
  ASSERT_TRUE(listener.Connect("VRX64:out1_l", "listener:hear"));
  auto set = [&](const std::string& param, const std::string& value) {
    return Ctl(daemon_.Socket(), "set " + param + " " + value).status == 0;
  };

  ASSERT_TRUE(set("dpWaveMix", Mix(128)));
  const float unity = SettledPeak(listener);
  ASSERT_GT(unity, 0.01f) << "the Wave input is heard on out1";
  // The fader's rest (128) is unity, each step below it 0.5 dB less.
  const struct {
    std::uint32_t volume;
    float db;
  } faders[] = {{127, -0.5f}, {108, -10.0f}, {64, -32.0f}, {1, -63.5f}};
  for (const auto& f : faders) {
    SCOPED_TRACE("volume " + std::to_string(f.volume));
    ASSERT_TRUE(set("dpWaveMix", Mix(f.volume)));
    EXPECT_NEAR(Db(SettledPeak(listener)) - Db(unity), f.db, 0.1);
  }
  ASSERT_TRUE(set("dpWaveMix", Mix(128)));
  ASSERT_TRUE(set("dpWaveMute", "1"));
  EXPECT_EQ(SettledPeak(listener), 0.0f) << "a muted strip is digital silence";
  ASSERT_TRUE(set("dpWaveMute", "0"));
  EXPECT_NEAR(Db(SettledPeak(listener)), Db(unity), 0.1);

  // The strip's meter reads the sine as played: its peak and its RMS.
  const std::string meters = Ctl(daemon_.Socket(), "meters --once --json").out;
  const float played = testing_support::Listener::kLevel;
  EXPECT_NEAR(NumberAfter(meters, "\"wave\": {\"peak\": ["), Db(played), 0.1) << meters;
  EXPECT_NEAR(NumberAfter(meters, "\"rms\": ["), Db(played / std::sqrt(2.0f)), 0.1) << meters;

  listener.SetLevel(4.0f);
  ASSERT_TRUE(listener.Connect("listener:play", "VRX64:in2_analog_l"));
  EXPECT_TRUE(watch.WaitFor("clip in parameter 57: peaks 0 / 32767 (output)", 5s))
      << watch.Output();
  EXPECT_TRUE(watch.WaitFor("clip in parameter 20: peaks 32767 / 0 (input)", 5s)) << watch.Output();
  // Clipping all along is reported at most once per 50 ms of each kind.
  const std::size_t before = Count(watch.Output(), "(output)");
  std::this_thread::sleep_for(1s);
  EXPECT_LE(Count(watch.Output(), "(output)") - before, 21u);

  // Xruns come from the machine's load, not the card: told, not judged.
  std::cout << "xruns during the run: " << listener.Xruns() << std::endl;
  RecordProperty("xruns", static_cast<int>(listener.Xruns()));
}

// A keyboard on midi_in plays the synth into the MIDI strip; routed nowhere
// it is silent.
TEST_F(CardSoundService, MidiInPlaysTheSynthAsRouted) {
  ASSERT_TRUE(server_.Start());
  ASSERT_TRUE(daemon_.Start({"--audio", "jack"}));
  testing_support::Listener listener(server_.Name());
  ASSERT_TRUE(listener.Ok());
  ASSERT_TRUE(listener.Connect("listener:midi_play", "VRX64:midi_in"));
  ASSERT_TRUE(listener.Connect("VRX64:out1_l", "listener:hear"));
  ASSERT_TRUE(WaitSaid("the synth plays the SoundFont", 1, 5s)) << Said();
  const struct {
    const char* routing;
    bool heard;
  } cases[] = {{"1", true}, {"3", false}, {"1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("routing ") + c.routing);
    ASSERT_EQ(Ctl(daemon_.Socket(), std::string("set dpMidiRouting ") + c.routing).status, 0);
    const float peak = SettledPeak(listener);
    if (c.heard) {
      EXPECT_GT(peak, 0.001f);
    } else {
      EXPECT_EQ(peak, 0.0f);
    }
  }
}

// An echo that would ring for many seconds (IN2's echo send only, at the
// longest delay and the most feedback) ends when the card's sound starts
// afresh: when the block size changes, and when the server comes back at
// the same rate.
TEST_F(CardSoundService, ASoundStartedAfreshPlaysNoTailOfTheOldOne) {
  ASSERT_TRUE(server_.Start());
  ASSERT_TRUE(daemon_.Start({"--audio", "jack"}));
  const std::pair<const char*, const char*> settings[] = {
      {"dpIn2Source", "2"},     {"dpIn2Mix", "0"},      {"dpIn2Post", "0"},
      {"dpIn2EchoSend", "127"}, {"dpEchoDelay", "127"}, {"dpEchoFeedback", "127"},
      {"dpConfig", "4"},
  };
  for (const auto& [param, value] : settings) {
    ASSERT_EQ(Ctl(daemon_.Socket(), std::string("set ") + param + " " + value).status, 0) << param;
  }
  jack_client_t* control = testing_support::OpenClient("control", server_.Name());
  ASSERT_NE(control, nullptr);
  const struct {
    const char* what;
    std::function<bool()> restart;
  } cases[] = {
      {"the block size changes",
       [&] {
         return jack_set_buffer_size(control, 512) == 0 &&
                WaitSaid("the JACK server's blocks are now 512 frames", 1, 5s);
       }},
      {"the server comes back at its rate",
       [&] {
         jack_client_close(control);
         server_.Stop();
         return server_.Start() && WaitSaid("joined the JACK server", 2, 8s);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      testing_support::Listener listener(server_.Name());
      ASSERT_TRUE(listener.Ok());
      ASSERT_TRUE(listener.Connect("listener:play", "VRX64:in2_analog_l"));
      ASSERT_TRUE(listener.Connect("listener:play", "VRX64:in2_analog_r"));
      ASSERT_TRUE(listener.Connect("VRX64:out1_l", "listener:hear"));
      std::this_thread::sleep_for(700ms);
      listener.SetLevel(0);
      ASSERT_GT(SettledPeak(listener), 0.05f) << "the echo rings on after its input stopped";
    }
    ASSERT_TRUE(c.restart()) << Said();
    testing_support::Listener after(server_.Name());
    ASSERT_TRUE(after.Ok());
    ASSERT_TRUE(after.Connect("VRX64:out1_l", "listener:hear"));
    EXPECT_EQ(SettledPeak(after), 0.0f);
  }
}

// A stretch of sound's steepest bend (its largest second difference) and
// its longest run of exact zeros.
struct Shape {
  double bend = 0;
  std::size_t zeros = 0;
};

Shape ShapeOf(const std::vector<float>& x, std::size_t from, std::size_t to) {
  Shape shape;
  std::size_t run = 0;
  for (std::size_t i = from; i < to; ++i) {
    run = x[i] == 0.0f ? run + 1 : 0;
    shape.zeros = std::max(shape.zeros, run);
    if (i >= from + 2) {
      shape.bend = std::max(shape.bend, std::fabs(double{x[i]} - 2.0 * x[i - 1] + x[i - 2]));
    }
  }
  return shape;
}

// A sine plays into the Wave strip (sends open to the reverb and chorus, an
// equalizer with gains away from flat) while vrxctl switches the equalizer's
// modes, effects and the strip's pitch, one change after another. Around
// each change, out1_l's steepest bend stays within twice what it makes
// standing still before or after, and no run of digital silence appears. A
// stretch the server broke (an xrun, a missed block) has steps of its own:
// that change is tried again.
TEST_F(CardSoundService, ChangesWhileTheCardSoundsAreHeardWithoutAClick) {
  ASSERT_TRUE(server_.Start());
  ASSERT_TRUE(daemon_.Start({"--audio", "jack"}));
  testing_support::Listener recorder(server_.Name(), 40);
  ASSERT_TRUE(recorder.Ok());
  recorder.SetLevel(0.25f);
  ASSERT_TRUE(recorder.Connect("listener:play", "VRX64:wave_l"));
  ASSERT_TRUE(recorder.Connect("listener:play", "VRX64:wave_r"));
  ASSERT_TRUE(recorder.Connect("VRX64:out1_l", "listener:hear"));
  auto set = [&](const std::string& param, std::uint32_t value) {
    return Ctl(daemon_.Socket(), "set " + param + " " + std::to_string(value)).status == 0;
  };
  const std::pair<const char*, std::uint32_t> setup[] = {
      {"dpConfig", 0},          {"dpWaveMix", 128u << 16 | 64 << 8 | 64},
      {"dpWaveReverbSend", 96}, {"dpWaveChorusSend", 96},
      {"dpReverbLevel", 96},    {"dpChorusLevel", 96},
      {"dpEq2GainLow", 100},    {"dpEq2GainHigh", 30},
      {"dpEq4GainLowMid", 110}, {"dpEq4GainHighMid", 20},
      {"dpWavePitch", 0x10000},
  };
  for (const auto& [param, value] : setup) ASSERT_TRUE(set(param, value)) << param;

  constexpr std::uint32_t kEqOn = 0x10, kEq4Band = 0x08, kReverb = 0x20, kChorus = 0x40;
  const struct {
    const char* what;
    const char* param;
    std::uint32_t from, to;
  } changes[] = {
      {"equalizer on (2-band)", "dpConfig", 0, kEqOn},
      {"equalizer 2-band to 4-band", "dpConfig", kEqOn, kEqOn | kEq4Band},
      {"equalizer 4-band to 2-band", "dpConfig", kEqOn | kEq4Band, kEqOn},
      {"equalizer off", "dpConfig", kEqOn, 0},
      {"reverb on", "dpConfig", 0, kReverb},
      {"reverb off", "dpConfig", kReverb, 0},
      {"chorus on", "dpConfig", 0, kChorus},
      {"chorus off", "dpConfig", kChorus, 0},
      {"pitch in", "dpWavePitch", 0x10000, 0x18000},
      {"pitch out", "dpWavePitch", 0x18000, 0x10000},
  };
  // Long enough for every glide (tens of ms) to end, and for a still stretch.
  const auto stillBefore = 120ms, after = 300ms, stillAfter = 100ms;
  const std::size_t rate = static_cast<std::size_t>(recorder.Rate());
  const std::size_t stillAfterFrames = rate * stillAfter.count() / 1000;
  std::this_thread::sleep_for(300ms);  // the setup's own glides end
  std::ostringstream clicks;
  int unjudged = 0;
  for (const auto& c : changes) {
    bool judged = false;
    for (int attempt = 0; attempt < 3 && !judged; ++attempt) {
      if (attempt > 0) {
        ASSERT_TRUE(set(c.param, c.from)) << c.what;
        std::this_thread::sleep_for(after);
      }
      const std::uint64_t breaks = recorder.Breaks();
      const std::size_t from = recorder.Written();
      std::this_thread::sleep_for(stillBefore);
      const std::size_t changedAt = recorder.Written();
      ASSERT_TRUE(set(c.param, c.to)) << c.what;
      std::this_thread::sleep_for(after);
      const std::size_t to = recorder.Written();
      ASSERT_FALSE(recorder.Full()) << "the recording's room ran out";
      std::this_thread::sleep_for(20ms);  // an xrun is told after its block
      if (recorder.Breaks() != breaks) continue;
      judged = true;
      const auto& x = recorder.Heard();
      const Shape before = ShapeOf(x, from, changedAt);
      const Shape settled = ShapeOf(x, to - stillAfterFrames, to);
      const Shape moved = ShapeOf(x, from, to);
      ASSERT_GT(std::max(before.bend, settled.bend), 1e-4) << c.what << ": the sine is heard";
      const double allowed = 2 * std::max(before.bend, settled.bend);
      const std::size_t silence = std::max<std::size_t>({before.zeros, settled.zeros, 1});
      if (moved.bend > allowed || moved.zeros > silence) {
        clicks << c.what << ": bend " << moved.bend << " (still " << before.bend << ", "
               << settled.bend << "), zeros " << moved.zeros << " (still " << silence << ")\n";
      }
    }
    if (!judged) ++unjudged;
  }
  EXPECT_EQ(clicks.str(), "");
  // Xruns come from the machine's load, not the card: told, not judged.
  std::cout << "changes not judged (the server broke each try): " << unjudged
            << ", breaks: " << recorder.Breaks() << std::endl;
  RecordProperty("unjudged", unjudged);
  EXPECT_LT(unjudged, static_cast<int>(std::size(changes))) << "no change could be judged";
}

// Over OSC, a meter subscriber hears each point of a sounding card (one with
// one voice channel here) as four dBFS floats, at most once per 50 ms.
TEST_F(CardSoundService, AnOscMeterSubscriberHearsEachPointWhileTheCardSounds) {
  ASSERT_TRUE(server_.Start());
  ASSERT_TRUE(daemon_.Start({"--audio", "jack", "--voices", "1", "--osc", "0"}));
  std::smatch port;
  const std::string said = Said();
  ASSERT_TRUE(std::regex_search(said, port, std::regex("OSC is served on UDP \\S+ port ([0-9]+)")))
      << said;
  const auto card = osc::PeerAt("127.0.0.1", std::uint16_t(std::stoi(port[1])));
  ASSERT_TRUE(card);
  std::string error;
  auto client = osc::OscSocket::Open("127.0.0.1", 0, &error);
  ASSERT_NE(client, nullptr) << error;
  ASSERT_TRUE(client->Send(*card, {"/vrx/meters", {}}));

  std::map<std::string, int> heard;  // messages by address
  const auto start = std::chrono::steady_clock::now();
  const auto listening = 1s;
  for (auto now = start; now - start < listening; now = std::chrono::steady_clock::now()) {
    pollfd fd{client->Fd(), POLLIN, 0};
    ::poll(&fd, 1, 50);
    auto datagram = client->Receive();
    if (!datagram || !datagram->message) continue;
    const osc::Message& m = *datagram->message;
    if (m.path == "/vrx/meters") continue;  // the subscription's answer: the port that hears
    ++heard[m.path];
    ASSERT_EQ(m.args.size(), 4u) << m.path;
    for (const osc::Arg& arg : m.args) {
      const float* db = std::get_if<float>(&arg);
      ASSERT_NE(db, nullptr) << m.path;
      EXPECT_TRUE(*db >= -120.0f && *db <= 0.0f) << m.path << " " << *db;
    }
  }
  std::vector<std::string> points;
  for (const auto& [address, count] : heard) {
    points.push_back(address);
    // A window every 50 ms on average (ending with a period of the server,
    // so one may be shorter), and the one already measured at the start.
    EXPECT_LE(count, 2 + listening / 50ms) << address;
  }
  EXPECT_EQ(points,
            (std::vector<std::string>{"/vrx/meters/in2", "/vrx/meters/midi", "/vrx/meters/mod",
                                      "/vrx/meters/out1", "/vrx/meters/out2", "/vrx/meters/rec",
                                      "/vrx/meters/vc1", "/vrx/meters/wave"}));
  EXPECT_GE(heard["/vrx/meters/out1"], 5) << "the levels keep coming";
}

}  // namespace
