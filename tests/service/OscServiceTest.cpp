// vrxcardd served over OSC on 127.0.0.1: values set and read by OSC are the
// card's, as vrxctl sees them, and bad messages change nothing.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/osc/OscSocket.h"
#include "support/CardDaemon.h"
#include "support/VrxctlRun.h"

namespace {

using testing_support::Ctl;
using testing_support::ReadFile;

// A message's arguments when all are ints.
std::optional<std::vector<std::int32_t>> Ints(const osc::Message& message) {
  // Stops at the first argument that is not an int32 and gives nullopt. A message with no
  // arguments gives an empty vector, not nullopt.
  std::vector<std::int32_t> values;
  for (const osc::Arg& arg : message.args) {
    const auto* value = std::get_if<std::int32_t>(&arg);
    if (value == nullptr) return std::nullopt;
    values.push_back(*value);
  }
  return values;
}

// A vrxcardd with OSC on a free port, and a client socket beside it.
class OscCard : public ::testing::Test {
 protected:
  void SetUp() override {
    // Port 0 lets the card pick a free port, which it prints to its error file; the regex takes
    // the number from there.
    ASSERT_TRUE(daemon_.Start({"--osc", "0"}));
    const std::regex said("OSC is served on UDP 127\\.0\\.0\\.1 port ([0-9]+)");
    std::smatch port;
    const std::string errors = ReadFile(daemon_.ErrorFile());
    ASSERT_TRUE(std::regex_search(errors, port, said)) << errors;
    std::string error;
    // The client also binds port 0, so the system picks its port, and the card's replies come back
    // to it.
    client_ = osc::OscSocket::Open("127.0.0.1", 0, &error);
    ASSERT_NE(client_, nullptr) << error;
    // The printed digits are parsed with stoi and narrowed to a 16-bit port.
    auto card = osc::PeerAt("127.0.0.1", std::uint16_t(std::stoi(port[1])));
    ASSERT_TRUE(card);
    card_ = *card;
  }

  // A failing ASSERT here returns only from this helper, so the calling test goes on to its next
  // line.
  void Send(const std::string& path, std::vector<osc::Arg> args = {}) {
    ASSERT_TRUE(client_->Send(card_, {path, std::move(args)}));
  }

  std::optional<osc::Message> Next() { return Next(*client_); }
  // The next message from the card to `socket`, waiting at most `timeout`.
  static std::optional<osc::Message> Next(
      osc::OscSocket& socket, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    // Waits against one deadline. Each round tries Receive, and when nothing came it polls the
    // socket for the time left, so the total wait stays within timeout however often poll wakes.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      // A datagram that arrives but does not parse ends the wait with nullopt, since its message
      // is empty.
      if (auto datagram = socket.Receive()) return datagram->message;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{socket.Fd(), POLLIN, 0};
      ::poll(&fd, 1, int(left.count()));
    }
  }

  // The card's answer to a query of `path`: its ints.
  std::optional<std::vector<std::int32_t>> QueryAll(const std::string& path) {
    // Sending the path with no arguments is a query. A reply on any other path, /vrx/error
    // included, gives nullopt.
    Send(path);
    auto reply = Next();
    if (!reply || reply->path != path) return std::nullopt;
    return Ints(*reply);
  }
  // Its one int.
  std::optional<std::int32_t> Query(const std::string& path) {
    // Codec pairs and any reply of more than one int give nullopt here; QueryAll reads those.
    auto values = QueryAll(path);
    if (!values || values->size() != 1) return std::nullopt;
    return values->front();
  }

  // vrxctl's output is returned as printed, trailing newline included.
  std::string Get(const std::string& what) { return Ctl(daemon_.Socket(), "get " + what).out; }

  // The port a socket listens on.
  static std::int32_t PortOf(const osc::OscSocket& socket) {
    // getsockname fills in the bound address. sin_port is in network byte order, hence ntohs.
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    ::getsockname(socket.Fd(), reinterpret_cast<sockaddr*>(&bound), &length);
    return ntohs(bound.sin_port);
  }
  // Subscribes (to `path`, naming `listener`'s port when given); the card
  // answers there with that port.
  void Subscribe(const std::string& path, osc::OscSocket* listener = nullptr) {
    // Naming a listener sends its port as one int and waits for the answer on the listener;
    // otherwise the answer is awaited on client_. Either way, the answer must carry exactly the
    // port of the socket that heard it.
    Send(path, listener ? std::vector<osc::Arg>{PortOf(*listener)} : std::vector<osc::Arg>{});
    osc::OscSocket& hears = listener ? *listener : *client_;
    auto answer = Next(hears);
    ASSERT_TRUE(answer) << path << ": no answer";
    EXPECT_EQ(answer->path, path);
    EXPECT_EQ(Ints(*answer), std::vector<std::int32_t>{PortOf(hears)}) << path;
  }

  struct BadMessage {
    const char* path;
    std::vector<osc::Arg> args;
    const char* reason;  // a part of the error's text
  };
  // The card answers on /vrx/error with the reason.
  void ExpectRefused(const BadMessage& c) {
    // The error must come on /vrx/error with exactly one string argument that contains the reason.
    Send(c.path, c.args);
    auto reply = Next();
    ASSERT_TRUE(reply) << c.path << ": no reply";
    EXPECT_EQ(reply->path, "/vrx/error") << c.path;
    ASSERT_EQ(reply->args.size(), 1u) << c.path;
    const auto* reason = std::get_if<std::string>(&reply->args[0]);
    ASSERT_NE(reason, nullptr) << c.path;
    EXPECT_NE(reason->find(c.reason), std::string::npos) << c.path << ": " << *reason;
  }

  // daemon_ is declared before data_, so it is built first and its folder is ready when data_
  // reads it. The daemon is only started in SetUp, after the variable is set.
  testing_support::CardDaemon daemon_;
  // The service's snapshots are this test's own.
  testing_support::ScopedEnv data_{"XDG_DATA_HOME", daemon_.Folder() + "/data"};
  std::unique_ptr<osc::OscSocket> client_;
  // Filled in SetUp with the address and the port the card printed.
  osc::Peer card_;
};

// A snapshot stored by vrxctl is recalled by OSC; an empty slot or a number
// that is no slot is refused with the reason.
TEST_F(OscCard, ASnapshotIsRecalledByOsc) {
  // 0x0A0A holds 10 in both bytes of the pair. The query confirms it before the snapshot is
  // stored.
  Send("/vrx/param/dpOut2Level", {std::int32_t(0x0A0A)});
  ASSERT_EQ(Query("/vrx/param/dpOut2Level"), 0x0A0A);
  ASSERT_EQ(Ctl(daemon_.Socket(), "snapshot store 2").status, 0);
  Send("/vrx/param/dpOut2Level", {std::int32_t(0)});
  // The level was just set to 0, so the next query reads 0x0A0A only if the recall restored it.
  Send("/vrx/snapshot/recall", {std::int32_t(2)});
  EXPECT_EQ(Query("/vrx/param/dpOut2Level"), 0x0A0A);
  // Slot 3 was never stored, 9 is past the eight slots, and no argument at all is refused like a
  // bad number.
  const BadMessage cases[] = {
      {"/vrx/snapshot/recall", {std::int32_t(3)}, "snapshot 3 is empty"},
      {"/vrx/snapshot/recall", {std::int32_t(9)}, "takes one int, 1 to 8"},
      {"/vrx/snapshot/recall", {}, "takes one int, 1 to 8"},
  };
  for (const auto& c : cases) ExpectRefused(c);
}

TEST_F(OscCard, AParamSetByOscIsTheCardsAndAQueryRepliesWithIt) {
  Send("/vrx/param/dpOut1Level", {std::int32_t(0x1414)});
  // The query is answered after the set, so the set has been served.
  EXPECT_EQ(Query("/vrx/param/dpOut1Level"), 0x1414);
  // vrxctl prints decimal: 0x1414 is 20 × 256 + 20 = 5140.
  EXPECT_EQ(Get("dpOut1Level"), "5140\n");

  // A value set through vrxctl is what an OSC query then reads.
  ASSERT_EQ(Ctl(daemon_.Socket(), "set dpReverbLevel 40").status, 0);
  EXPECT_EQ(Query("/vrx/param/dpReverbLevel"), 40);
}

TEST_F(OscCard, AFieldChangesOnlyItselfAndAQueryShowsItAsTheConsoleDoes) {
  // dpWaveMix 0x643F20 holds volume 0x64, pan 0x3F and fb 0x20 in its three low bytes. Each wave
  // step below changes one byte, and the expected value keeps the others.
  ASSERT_EQ(Ctl(daemon_.Socket(), "set dpWaveMix 0x643F20").status, 0);
  // Voice 1's vcMix 0x203040 carries 0x30 = 48 and 0x40 = 64, which the volume step expects to
  // find kept as pan L/R and pan F/B.
  ASSERT_EQ(Ctl(daemon_.Socket(), "vc-set 1 vcMix 0x203040").status, 0);
  const struct {
    const char* path;
    std::int32_t value;
    const char* read;
    std::string expected;  // in what vrxctl reads
  } steps[] = {
      {"/vrx/strip/wave/volume", 108, "get dpWaveMix", std::to_string(108 << 16 | 0x3F20) + "\n"},
      {"/vrx/strip/wave/pan", 40, "get dpWaveMix",
       std::to_string(108 << 16 | 40 << 8 | 0x20) + "\n"},
      {"/vrx/strip/wave/fb", 64, "get dpWaveMix", std::to_string(108 << 16 | 40 << 8 | 64) + "\n"},
      {"/vrx/strip/wave/mute", 1, "get dpWaveMute", "1\n"},
      {"/vrx/strip/in2/echo", 80, "get dpIn2EchoSend", "80\n"},
      {"/vrx/strip/midi/reverb", 127, "get dpMidiReverbSend", "127\n"},
      {"/vrx/out/1/level", -6, "get dpOut1Level", std::to_string(250 << 8 | 250) + "\n"},
      // The balance and the level share the pair; each keeps the other.
      {"/vrx/out/1/pan", 6, "get dpOut1Level", std::to_string(250 << 8 | 210) + "\n"},
      {"/vrx/out/1/level", 0, "get dpOut1Level", std::to_string(0 << 8 | 213) + "\n"},
      {"/vrx/out/2/level", 14, "get dpOut2Level", std::to_string(14 << 8 | 14) + "\n"},
      {"/vrx/out/2/mute", 1, "get dpOut2Mute", "1\n"},
      {"/vrx/vc/1/volume", 100, "vc-get 1", "(volume 100, pan L/R 48, pan F/B 64)"},
      {"/vrx/vc/1/chorus", 128, "vc-get 1", "vcChorusSend 128\n"},
      {"/vrx/vc/1/pitch", 39, "vc-get 1", "position 39)"},
      {"/vrx/vc/1/pitch", 0, "vc-get 1", "vcPitch 16384 (0x00004000, position 0)"},
  };
  // Steps run in order and build on each other. The wave pan of 40 keeps the volume of 108 set
  // before it, and the out 1 level of -6 reads as 250 (256 − 6) in both bytes until the pan
  // changes only the low one.
  for (const auto& step : steps) {
    Send(step.path, {step.value});
    // Each value must read back through OSC as sent, and vrxctl must show it in the expected
    // place.
    EXPECT_EQ(Query(step.path), step.value) << step.path;
    const std::string read = Ctl(daemon_.Socket(), step.read).out;
    EXPECT_NE(read.find(step.expected), std::string::npos) << step.path << ": " << read;
  }
}

// Control surfaces send floats from 0 to 1 for a field's whole range.
TEST_F(OscCard, AFloatSetsAFieldAcrossItsRange) {
  // Each float is scaled onto the field's range and rounded to the nearest value. Wave volume
  // (0..128) at 0.5 gives 64; out 1 level (-86..20) at 0.5 gives -86 + 53 = -33; pan (0..24) at
  // 0.25 gives 6; pitch (0..39) at 0.5 gives 19.5, rounded to 20; and mute (0..1) turns 0.4 into 0
  // and 0.6 into 1.
  const struct {
    const char* path;
    float unit;
    std::int32_t shown;
  } cases[] = {
      {"/vrx/strip/wave/volume", 0.0f, 0},   {"/vrx/strip/wave/volume", 1.0f, 128},
      {"/vrx/strip/wave/volume", 0.5f, 64},  {"/vrx/strip/midi/volume", 0.5f, 64},
      {"/vrx/strip/midi/volume", 1.0f, 127}, {"/vrx/out/1/level", 0.0f, -86},
      {"/vrx/out/1/level", 1.0f, 20},        {"/vrx/out/1/level", 0.5f, -33},
      {"/vrx/out/1/pan", 0.25f, 6},          {"/vrx/out/2/level", 1.0f, 14},
      {"/vrx/strip/wave/mute", 0.4f, 0},     {"/vrx/strip/wave/mute", 0.6f, 1},
      {"/vrx/vc/1/pitch", 0.5f, 20},         {"/vrx/vc/1/pitch", 1.0f, 39},
      {"/vrx/strip/in2/echo", 0.001f, 0},    {"/vrx/strip/in2/echo", 0.999f, 127},
  };
  for (const auto& c : cases) {
    // The float goes out as an OSC float argument, and the query answers with the int the card
    // keeps.
    Send(c.path, {c.unit});
    EXPECT_EQ(Query(c.path), c.shown) << c.path << " " << c.unit;
  }
  // Out 2 level at 1.0 lands on 14, the top of -92..14, and is stored in both bytes.
  EXPECT_EQ(Get("dpOut2Level"), std::to_string(14 << 8 | 14) + "\n");
}

TEST_F(OscCard, BadMessagesGetAnErrorAndChangeNothing) {
  // The reverb level is set to 40 first so that any message wrongly taken would show against it.
  // info captures the whole state for comparison afterwards.
  ASSERT_EQ(Ctl(daemon_.Socket(), "set dpReverbLevel 40").status, 0);
  const std::string before = Ctl(daemon_.Socket(), "info").out;
  // Ranges differ by field: wave volume 0..128, midi volume 0..127, out 1 level -86..20, out 2
  // level -92..14, pan 0..24 and vc pitch 0..39. Addresses fail on an empty name, a trailing part,
  // a strip with no field, voice 0 or 8, and output 3.
  const BadMessage cases[] = {
      {"/vrx/nothing", {}, "no address /vrx/nothing"},
      {"/vrx/param/dpNothing", {std::int32_t(1)}, "no address"},
      {"/vrx/param/", {std::int32_t(1)}, "no address"},
      {"/vrx/param/dpReverbLevel", {std::string("1")}, "takes one int or nothing"},
      {"/vrx/param/dpReverbLevel", {1.0f}, "takes one int or nothing"},
      {"/vrx/strip/wave/volume", {std::string("1")}, "takes one int, one float from 0 to 1"},
      {"/vrx/param/dpReverbLevel", {std::int32_t(1), std::int32_t(2)}, "takes one int"},
      {"/vrx/param/dpReverbLevel", {std::int32_t(-1)}, "does not take -1"},
      {"/vrx/param/dpReverbLevel", {std::int32_t(1000)}, "does not take 1000"},
      {"/vrx/param/dpOut1Level/x", {}, "no address"},
      {"/vrx/strip/bass/volume", {std::int32_t(1)}, "no address"},
      {"/vrx/strip/midi/mute", {std::int32_t(1)}, "no address"},
      {"/vrx/strip/wave/volume/x", {std::int32_t(1)}, "no address"},
      {"/vrx/strip/wave", {std::int32_t(1)}, "no address"},
      {"/vrx/vc/0/volume", {std::int32_t(1)}, "no address"},
      {"/vrx/vc/8/volume", {std::int32_t(1)}, "no address"},
      {"/vrx/out/3/level", {std::int32_t(0)}, "no address"},
      {"/vrx/strip/wave/volume", {std::int32_t(129)}, "from 0 to 128, not 129"},
      {"/vrx/strip/midi/volume", {std::int32_t(128)}, "from 0 to 127, not 128"},
      {"/vrx/strip/wave/mute", {std::int32_t(2)}, "from 0 to 1, not 2"},
      {"/vrx/out/1/level", {std::int32_t(21)}, "from -86 to 20, not 21"},
      {"/vrx/out/2/level", {std::int32_t(-93)}, "from -92 to 14, not -93"},
      {"/vrx/out/1/pan", {std::int32_t(25)}, "from 0 to 24, not 25"},
      {"/vrx/vc/1/pan", {1.5f}, "takes a float from 0 to 1, not 1.5"},
      {"/vrx/strip/wave/volume", {-0.01f}, "takes a float from 0 to 1, not -0.01"},
      {"/vrx/out/1/level", {std::numeric_limits<float>::quiet_NaN()}, "not nan"},
      {"/vrx/strip/wave/volume", {0.5f, 0.5f}, "takes one int, one float"},
      {"/vrx/vc/1/pitch", {std::int32_t(40)}, "from 0 to 39, not 40"},
      {"/vrx/subscribe", {std::int32_t(0)}, "takes nothing or a port to send to (1 to 65535)"},
      {"/vrx/subscribe", {std::string("9000")}, "takes nothing or a port to send to"},
      {"/vrx/meters", {std::int32_t(70000)}, "takes nothing or a port to send to"},
  };
  for (const BadMessage& c : cases) ExpectRefused(c);
  EXPECT_EQ(Get("dpReverbLevel"), "40\n");
  // Comparing info before and after shows that no case changed anything vrxctl reports.
  EXPECT_EQ(Ctl(daemon_.Socket(), "info").out, before);
}

// The ints of each message from the card to `address` until `quiet` passes
// without one.
std::vector<std::vector<std::int32_t>> HeardAll(osc::OscSocket& socket, const std::string& address,
                                                std::chrono::milliseconds quiet) {
  // Reads until poll sees nothing for quiet, or for at most 1000 datagrams. Unparsed datagrams and
  // messages to other paths are skipped but still count toward the bound, and messages with a
  // non-int argument are dropped.
  std::vector<std::vector<std::int32_t>> heard;
  for (int bound = 0; bound < 1000; ++bound) {
    pollfd fd{socket.Fd(), POLLIN, 0};
    if (::poll(&fd, 1, int(quiet.count())) <= 0) break;
    auto datagram = socket.Receive();
    if (!datagram || !datagram->message || datagram->message->path != address) continue;
    if (auto values = Ints(*datagram->message)) heard.push_back(*values);
  }
  return heard;
}

// Of the messages with one int, the ints.
std::vector<std::int32_t> Heard(osc::OscSocket& socket, const std::string& address,
                                std::chrono::milliseconds quiet) {
  // Messages with more or fewer than one int are left out.
  std::vector<std::int32_t> values;
  for (const auto& message : HeardAll(socket, address, quiet)) {
    if (message.size() == 1) values.push_back(message.front());
  }
  return values;
}

TEST_F(OscCard, ASubscriberHearsEveryChangeCoalesced) {
  // client_ subscribes from its own port, so updates come back to it.
  Subscribe("/vrx/subscribe");

  ASSERT_EQ(Ctl(daemon_.Socket(), "strip wave volume 90").status, 0);
  // Listening ends after 300 ms of quiet, so exactly one message for the one change means no
  // repeat followed it.
  EXPECT_EQ(Heard(*client_, "/vrx/strip/wave/volume", std::chrono::milliseconds(300)),
            std::vector<std::int32_t>{90});

  // A burst of writes: the subscriber hears at most one message per 20 ms,
  // the last value among them.
  std::string error;
  auto writer = osc::OscSocket::Open("127.0.0.1", 0, &error);
  ASSERT_NE(writer, nullptr) << error;
  // took runs from the first write to the end of the 300 ms quiet, so the bound below is generous:
  // 420 ms allows 1 + 21 = 22 messages for the 100 writes.
  const auto start = std::chrono::steady_clock::now();
  for (std::int32_t level = 1; level <= 100; ++level) {
    ASSERT_TRUE(writer->Send(card_, {"/vrx/param/dpReverbLevel", {level}}));
    // Spread over about 100 ms, so that the writes are served in many rounds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto heard = Heard(*client_, "/vrx/param/dpReverbLevel", std::chrono::milliseconds(300));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  ASSERT_FALSE(heard.empty());
  // The last value heard is the last one written, so coalescing does not lose the final change.
  EXPECT_EQ(heard.back(), 100);
  EXPECT_LE(long(heard.size()), 1 + took.count() / 20) << "in " << took.count() << " ms";
}

// oscsend sends from a port it does not listen on: the subscription names
// the port of the same host that hears the changes (oscdump's).
TEST_F(OscCard, ASubscriptionCanNameThePortThatHears) {
  std::string error;
  // The listener binds its own port, and the subscription sent from client_ names that port.
  auto listener = osc::OscSocket::Open("127.0.0.1", 0, &error);
  ASSERT_NE(listener, nullptr) << error;
  Subscribe("/vrx/subscribe", listener.get());

  ASSERT_EQ(Ctl(daemon_.Socket(), "strip wave volume 91").status, 0);
  EXPECT_EQ(Heard(*listener, "/vrx/strip/wave/volume", std::chrono::milliseconds(300)),
            std::vector<std::int32_t>{91});
  // Nothing reaches client_ within 100 ms, so updates go only to the named port.
  EXPECT_FALSE(Next(*client_, std::chrono::milliseconds(100))) << "the sender's port hears nothing";

  // Replies and errors to a sender of that host reach the listener too.
  Send("/vrx/strip/wave/volume");
  Send("/vrx/strip/wave/volume", {std::int32_t(500)});
  auto reply = Next(*listener);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->path, "/vrx/strip/wave/volume");
  EXPECT_EQ(Ints(*reply), std::vector<std::int32_t>{91});
  auto error_reply = Next(*listener);
  ASSERT_TRUE(error_reply);
  EXPECT_EQ(error_reply->path, "/vrx/error");
}

TEST_F(OscCard, ACodecItemSetByOscIsTheCardsAndAQueryRepliesWithIt) {
  // vrxctl names Wave Vol with a space and quotes it, while the OSC address puts an underscore in
  // its place. vrxctl always prints four numbers, with the unused ones as 0.
  const struct {
    const char* address;
    std::vector<std::int32_t> values;
    const char* item;  // as vrxctl names it
    const char* read;  // what vrxctl codec get prints then
  } steps[] = {
      {"/vrx/codec/Master", {40000, 30000}, "Master", "40000 30000 0 0\n"},
      {"/vrx/codec/Wave_Vol", {1, 65535}, "\"Wave Vol\"", "1 65535 0 0\n"},
      {"/vrx/codec/MasterMute", {1}, "MasterMute", "1 0 0 0\n"},
      {"/vrx/codec/WaveInMux", {0, 0, 1, 0}, "WaveInMux", "0 0 1 0\n"},
      {"/vrx/codec/Mon_Vol", {1234}, "\"Mon Vol\"", "1234 0 0 0\n"},
  };
  for (const auto& step : steps) {
    // The ints are copied into OSC arguments in the same count and order.
    Send(step.address, {step.values.begin(), step.values.end()});
    // The query must answer with the same count of ints that was set.
    EXPECT_EQ(QueryAll(step.address), step.values) << step.address;
    EXPECT_EQ(Ctl(daemon_.Socket(), std::string("codec get ") + step.item).out, step.read)
        << step.address;
  }
  ASSERT_EQ(Ctl(daemon_.Socket(), "codec set LineInGain 7 8 0 0").status, 0);
  // Set from vrxctl with four numbers, a two-value item answers OSC with just its two.
  EXPECT_EQ(QueryAll("/vrx/codec/LineInGain"), (std::vector<std::int32_t>{7, 8}));
}

TEST_F(OscCard, ABadCodecMessageGetsAnErrorAndChangesNothing) {
  ASSERT_EQ(Ctl(daemon_.Socket(), "codec set Master 100 200 0 0").status, 0);
  ASSERT_EQ(Ctl(daemon_.Socket(), "codec set WaveInMux 0 1 0 0").status, 0);
  // Master takes exactly two ints of 0..65535, so one or three ints, a float, 65536 or -1 is
  // refused. WaveInMux is a selector that takes four values of 0..1 with one set, so all zeros or
  // a 2 is refused. A space in the address makes no address.
  const BadMessage cases[] = {
      {"/vrx/codec/Nothing", {}, "no address"},
      {"/vrx/codec/Wave Vol", {}, "no address"},
      {"/vrx/codec/", {}, "no address"},
      {"/vrx/codec/Master", {std::int32_t(1)}, "takes 2 ints or nothing"},
      {"/vrx/codec/Master", {std::int32_t(1), std::int32_t(2), std::int32_t(3)}, "takes 2 ints"},
      {"/vrx/codec/Master", {std::int32_t(1), 2.0f}, "takes 2 ints"},
      {"/vrx/codec/Master", {std::int32_t(1), std::int32_t(65536)}, "from 0 to 65535, not 65536"},
      {"/vrx/codec/Master", {std::int32_t(-1), std::int32_t(1)}, "not -1"},
      {"/vrx/codec/WaveInMux",
       {std::int32_t(0), std::int32_t(0), std::int32_t(0), std::int32_t(0)},
       "a selector needs one set"},
      {"/vrx/codec/WaveInMux",
       {std::int32_t(0), std::int32_t(2), std::int32_t(0), std::int32_t(0)},
       "from 0 to 1, not 2"},
  };
  for (const BadMessage& c : cases) ExpectRefused(c);
  // The values vrxctl set before the cases are unchanged.
  EXPECT_EQ(Ctl(daemon_.Socket(), "codec get Master").out, "100 200 0 0\n");
  EXPECT_EQ(Ctl(daemon_.Socket(), "codec get WaveInMux").out, "0 1 0 0\n");
}

TEST_F(OscCard, ASubscriberHearsACodecChange) {
  Subscribe("/vrx/subscribe");
  ASSERT_EQ(Ctl(daemon_.Socket(), "codec set Aux1InVol 500 600 0 0").status, 0);
  // HeardAll keeps both ints of the codec pair, which Heard would drop.
  EXPECT_EQ(HeardAll(*client_, "/vrx/codec/Aux1InVol", std::chrono::milliseconds(300)),
            (std::vector<std::vector<std::int32_t>>{{500, 600}}));
}

// Without a sound server the card is silent: a meter subscriber is taken
// and hears nothing, not even an error.
TEST_F(OscCard, AMeterSubscriberHearsNothingWhileTheCardIsSilent) {
  // poll returning 0 means its 300 ms passed with no datagram, neither meter data nor an error.
  Subscribe("/vrx/meters");
  pollfd fd{client_->Fd(), POLLIN, 0};
  EXPECT_EQ(::poll(&fd, 1, 300), 0);
  ASSERT_EQ(Ctl(daemon_.Socket(), "set dpReverbLevel 20").status, 0);
  EXPECT_EQ(::poll(&fd, 1, 300), 0) << "a meter subscriber does not hear the card's changes";
}

TEST_F(OscCard, AtMostEightSubscribe) {
  std::vector<std::unique_ptr<osc::OscSocket>> subscribers;
  std::string error;
  // Nine fresh sockets subscribe one after another. The first eight get the /vrx/subscribe answer
  // and the ninth gets /vrx/error.
  for (int i = 0; i < 9; ++i) {
    subscribers.push_back(osc::OscSocket::Open("127.0.0.1", 0, &error));
    osc::OscSocket* subscriber = subscribers.back().get();
    ASSERT_NE(subscriber, nullptr) << error;
    ASSERT_TRUE(subscriber->Send(card_, {"/vrx/subscribe", {}}));
    auto first = Next(*subscriber);
    ASSERT_TRUE(first) << "subscriber " << i + 1;
    EXPECT_EQ(first->path, i < 8 ? "/vrx/subscribe" : "/vrx/error") << "subscriber " << i + 1;
  }
  // Renewing is no new subscriber.
  Send("/vrx/subscribe");
  auto renewal = Next();
  ASSERT_TRUE(renewal);
  EXPECT_EQ(renewal->path, "/vrx/error") << "a ninth peer is still refused";
  // The first subscriber subscribes again and is answered, so a renewal takes no new place.
  ASSERT_TRUE(subscribers[0]->Send(card_, {"/vrx/subscribe", {}}));
  auto renewed = Next(*subscribers[0]);
  ASSERT_TRUE(renewed);
  EXPECT_EQ(renewed->path, "/vrx/subscribe");
}

// What vrxctl osc-info lists is what the card answers.
TEST_F(OscCard, EveryListedFieldIsServed) {
  const std::string listed = Ctl(daemon_.Socket(), "osc-info").out;
  std::istringstream lines(listed);
  int fields = 0;
  for (std::string line; std::getline(lines, line);) {
    // Only lines that begin with /vrx/ and carry " [int|float]" are fields; the address is the
    // text up to the first space.
    if (!line.starts_with("/vrx/") || line.find(" [int|float]") == std::string::npos) continue;
    std::string address = line.substr(0, line.find(' '));
    if (address.starts_with("/vrx/param/")) continue;
    // A voice slot written as N becomes 7, so /vrx/vc/N/volume is queried as /vrx/vc/7/volume; 0
    // and 8 are refused elsewhere.
    if (auto n = address.find("/N/"); n != std::string::npos) address.replace(n, 3, "/7/");
    // Query needs a reply on the same path with one int, so each listed field must answer a bare
    // query that way.
    EXPECT_TRUE(Query(address)) << address;
    ++fields;
  }
  // At least one field must be found; otherwise the listing was not parsed at all.
  EXPECT_GT(fields, 0) << listed;
}

// The socket's programs are served while OSC datagrams pour in.
TEST_F(OscCard, AFloodLeavesTheSocketClientsServed) {
  std::string error;
  auto flooder = osc::OscSocket::Open("127.0.0.1", 0, &error);
  ASSERT_NE(flooder, nullptr) << error;
  std::atomic<bool> flooding = true;
  // The flood thread checks flooding on each round and stops after 10 s if it is never cleared.
  std::thread flood([&] {
    // Bounded: it stops when vrxctl is done, at the latest after 10 s.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; flooding && std::chrono::steady_clock::now() < end; ++i) {
      // i % 100 keeps every value within the reverb level's range, so each datagram is a valid
      // set; Send's result is not checked.
      flooder->Send(card_, {"/vrx/param/dpReverbLevel", {std::int32_t(i % 100)}});
    }
  });
  // Both vrxctl calls run while the flood is going on.
  const testing_support::CtlResult set = Ctl(daemon_.Socket(), "set dpChorusLevel 33");
  const std::string got = Get("dpChorusLevel");
  flooding = false;
  // The thread is joined before any check, since a std::thread that is still joinable at
  // destruction calls std::terminate.
  flood.join();
  EXPECT_EQ(set.status, 0);
  EXPECT_EQ(got, "33\n");
}

// Each case starts a fresh card that must fail to start. Status 2 means a port word that is
// missing, not a number or past 65535; status 1 means a bind address that is not numeric or that
// the card cannot take.
TEST(OscOptions, ABadPortOrAddressStopsTheStartWithTheReason) {
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"--osc", "65536"}, 2, "--osc takes a UDP port of 0 to 65535"},
      {{"--osc", "x"}, 2, "--osc takes a UDP port"},
      {{"--osc"}, 2, "--osc needs a UDP port"},
      {{"--osc", "0", "--osc-bind", "localhost"}, 1, "\"localhost\" is no numeric IP address"},
      {{"--osc", "0", "--osc-bind", "192.0.2.1"}, 1, "cannot take UDP port 0 on 192.0.2.1"},
  };
  for (const auto& c : cases) {
    testing_support::CardDaemon daemon;
    EXPECT_FALSE(daemon.Start(c.args));
    EXPECT_EQ(daemon.ExitStatus(), c.status) << c.says;
    const std::string said = ReadFile(daemon.ErrorFile());
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
}

// Not OSC at all: refused, and the card still serves.
TEST_F(OscCard, AGarbledDatagramIsRefused) {
  // sizeof counts the trailing NUL, so 8 raw bytes go out through sendto, bypassing
  // OscSocket::Send.
  const char garbage[] = "not osc";
  ASSERT_EQ(::sendto(client_->Fd(), garbage, sizeof(garbage), 0,
                     reinterpret_cast<const sockaddr*>(&card_.address), card_.length),
            ssize_t(sizeof(garbage)));
  auto reply = Next();
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->path, "/vrx/error");
  // A query after it is still answered, so the card kept serving.
  EXPECT_TRUE(Query("/vrx/param/dpOut1Level"));
}

}  // namespace
