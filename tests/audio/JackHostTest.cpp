// The JACK host on a private dummy server: sound passes through the
// processor, MIDI reaches it, the rate is reported, and a server that goes
// away is said once and joined again when it is back.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <limits>

#include "platform/audio/JackHost.h"
#include "support/JackTestSupport.h"

namespace {

using namespace std::chrono_literals;
using platform::audio::HostOptions;
using platform::audio::JackHost;
using testing_support::JackServer;
using testing_support::Listener;

// Passes wave_l to out1_l and keeps the last MIDI message.
class PassThrough : public platform::audio::Processor {
 public:
  platform::audio::PortNames Ports() const override {
    return {{"wave_l", "wave_r"}, {"out1_l", "out1_r"}, {"midi_in"}, {}};
  }
  void Prepare(std::uint32_t rate, std::uint32_t maxFrames) override {
    preparedRate = rate;
    preparedFrames = maxFrames;
    ++preparations;
  }
  void Midi(std::size_t port, std::uint32_t, std::span<const std::uint8_t> bytes) override {
    if (port == 0 && bytes.size() == 3) lastMidi = bytes[0] << 16 | bytes[1] << 8 | bytes[2];
  }
  void Process(const float* const* in, float* const* out, std::uint32_t frames) override {
    if (stallOnce.exchange(false)) std::this_thread::sleep_for(50ms);  // a block too late
    // Read as zero only where the thread flushes numbers below the normal range.
    volatile float tiny = std::numeric_limits<float>::denorm_min();
    denormalsFlushed = tiny * 1.0f == 0.0f;
    blockFrames = frames;
    std::copy_n(in[0], frames, out[0]);
    std::fill_n(out[1], frames, 0.0f);
  }

  std::atomic<std::uint32_t> preparedRate{0}, preparedFrames{0}, lastMidi{0};
  std::atomic<std::uint32_t> preparations{0}, blockFrames{0};
  std::atomic<bool> denormalsFlushed{false};
  std::atomic<bool> stallOnce{false};
};

class JackHostTest : public ::testing::Test {
 protected:
  JackHostTest() : server_(JackServer::UniqueName("host")) {
    options_.serverName = server_.Name();
    options_.retryPeriod = 200ms;
    options_.say = [this](const std::string& text) { said_.push_back(text); };
    options_.rateChanged = [this](std::uint32_t rate) { rates_.push_back(rate); };
  }

  // Runs the host's part of a service loop until `done` or the timeout:
  // asleep until the host's deadline or its wake descriptor.
  bool Serve(JackHost& host, const std::function<bool()>& done,
             std::chrono::milliseconds timeout = 5s) {
    auto deadline = JackHost::Clock::now() + timeout;
    for (;;) {
      auto next = host.Tick();
      if (done()) return true;
      auto now = JackHost::Clock::now();
      if (now > deadline) return false;
      auto left = std::chrono::ceil<std::chrono::milliseconds>(
          std::min(next.value_or(deadline), deadline) - now);
      pollfd fd{host.WakeFd(), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(std::max<long>(left.count(), 0)));
    }
  }

  std::size_t SaidCount(const std::string& part) const {
    return std::ranges::count_if(said_, [&](const auto& s) { return s.find(part) != s.npos; });
  }

  // The level the listener hears back through the host, served meanwhile,
  // once blocks of the graph before are through.
  float LevelThrough(JackHost& host, Listener& listener) {
    Serve(
        host, [] { return false; }, 50ms);
    listener.TakePeak();
    Serve(
        host, [] { return false; }, 300ms);
    return listener.TakePeak();
  }

  JackServer server_;
  HostOptions options_;
  PassThrough processor_;
  std::vector<std::string> said_;
  std::vector<std::uint32_t> rates_;
};

TEST_F(JackHostTest, SoundAndMidiPassTheProcessorAndXrunsAreCounted) {
  ASSERT_TRUE(server_.Start());
  JackHost host(processor_, options_);
  std::string error;
  ASSERT_TRUE(host.Join(&error)) << error;
  EXPECT_EQ(host.ClientName(), "VRX64");
  EXPECT_EQ(host.SampleRate(), 48000u);
  EXPECT_EQ(host.BufferSize(), std::uint32_t{JackServer::kPeriod});
  EXPECT_EQ(processor_.preparedRate, 48000u);
  EXPECT_EQ(processor_.preparedFrames, std::uint32_t{JackServer::kPeriod});
  EXPECT_EQ(rates_, std::vector<std::uint32_t>{48000});

  Listener listener(server_.Name());
  ASSERT_TRUE(listener.Ok());
  ASSERT_TRUE(listener.Connect("listener:play", "VRX64:wave_l"));
  ASSERT_TRUE(listener.Connect("VRX64:out1_l", "listener:hear"));
  ASSERT_TRUE(listener.Connect("listener:midi_play", "VRX64:midi_in"));
  EXPECT_NEAR(LevelThrough(host, listener), Listener::kLevel, 0.01);
  EXPECT_EQ(processor_.lastMidi, 0x903c64u);
  EXPECT_TRUE(processor_.denormalsFlushed) << "no feedback tail can stall the audio thread";
  // The dummy server misses deadlines of its own on a busy machine, so the
  // count is checked to grow by a block that is certainly late.
  const auto xrunsBefore = host.Xruns();
  processor_.stallOnce = true;
  LevelThrough(host, listener);
  EXPECT_GT(host.Xruns(), xrunsBefore) << "a late block is counted";

  // The other output is the processor's silence, not the input.
  ASSERT_TRUE(listener.Connect("VRX64:out1_r", "listener:hear"));
  ASSERT_EQ(jack_disconnect(listener.Client(), "VRX64:out1_l", "listener:hear"), 0);
  EXPECT_EQ(LevelThrough(host, listener), 0.0f);
  EXPECT_TRUE(host.Joined());
  EXPECT_EQ(said_.size(), 1u) << "joined once, and stayed";
}

TEST_F(JackHostTest, NoServerIsSaidOnceAndTriedAgainAfterThePeriod) {
  JackHost host(processor_, options_);
  std::string error;
  EXPECT_FALSE(host.Join(&error));
  EXPECT_NE(error.find("no JACK server \"" + server_.Name() + "\" is running"), error.npos)
      << error;
  EXPECT_FALSE(host.Joined());
  EXPECT_EQ(host.SampleRate(), 0u);

  auto before = JackHost::Clock::now();
  auto next = host.Tick();
  ASSERT_TRUE(next.has_value());
  EXPECT_GE(*next - before, options_.retryPeriod);
  EXPECT_LE(*next - before, options_.retryPeriod + 100ms);
  Serve(
      host, [] { return false; }, 700ms);  // a few more tries
  EXPECT_EQ(said_.size(), 1u);
  EXPECT_EQ(SaidCount("is running; silent, trying again every 200 ms"), 1u);
  EXPECT_TRUE(rates_.empty());
}

TEST_F(JackHostTest, AServerThatGoesAndComesBackIsJoinedAgainAtItsRate) {
  ASSERT_TRUE(server_.Start());
  JackHost host(processor_, options_);
  ASSERT_TRUE(Serve(host, [&] { return host.Joined(); }));
  server_.Stop();
  ASSERT_TRUE(Serve(host, [&] { return !host.Joined(); })) << "the host noticed";
  EXPECT_EQ(SaidCount("went away"), 1u);
  EXPECT_EQ(host.SampleRate(), 0u);
  Serve(
      host, [] { return false; }, 500ms);  // tries while it is gone say nothing
  const auto saidWhileGone = said_.size();

  ASSERT_TRUE(server_.Start(44100));
  auto back = JackHost::Clock::now();
  ASSERT_TRUE(Serve(host, [&] { return host.Joined(); }));
  EXPECT_LE(JackHost::Clock::now() - back, options_.retryPeriod + 500ms);
  EXPECT_EQ(said_.size(), saidWhileGone + 1);
  EXPECT_EQ(SaidCount("joined the JACK server"), 2u);
  EXPECT_EQ(host.SampleRate(), 44100u);
  EXPECT_EQ(processor_.preparedRate, 44100u);
  EXPECT_EQ(rates_, (std::vector<std::uint32_t>{48000, 0, 44100}));

  Listener listener(server_.Name());
  ASSERT_TRUE(listener.Ok());
  ASSERT_TRUE(listener.Connect("listener:play", "VRX64:wave_l"));
  ASSERT_TRUE(listener.Connect("VRX64:out1_l", "listener:hear"));
  EXPECT_NEAR(LevelThrough(host, listener), Listener::kLevel, 0.01);
}

// A new block size prepares the processor again, on the owner's loop, and
// the blocks have the new size; the connections stay as they were.
TEST_F(JackHostTest, ANewBlockSizePreparesTheProcessorAgainAndKeepsTheConnections) {
  ASSERT_TRUE(server_.Start());
  JackHost host(processor_, options_);
  std::string error;
  ASSERT_TRUE(host.Join(&error)) << error;
  Listener listener(server_.Name());
  ASSERT_TRUE(listener.Ok());
  ASSERT_TRUE(listener.Connect("listener:play", "VRX64:wave_l"));
  ASSERT_TRUE(listener.Connect("VRX64:out1_l", "listener:hear"));
  ASSERT_NEAR(LevelThrough(host, listener), Listener::kLevel, 0.01);
  ASSERT_EQ(processor_.preparations, 1u);

  constexpr std::uint32_t kNewPeriod = 512;
  ASSERT_EQ(jack_set_buffer_size(listener.Client(), kNewPeriod), 0);
  ASSERT_TRUE(Serve(host, [&] { return processor_.preparations == 2; }));
  EXPECT_EQ(processor_.preparedFrames, kNewPeriod);
  EXPECT_EQ(processor_.preparedRate, 48000u);
  EXPECT_EQ(host.BufferSize(), kNewPeriod);
  EXPECT_NEAR(LevelThrough(host, listener), Listener::kLevel, 0.01);
  EXPECT_EQ(processor_.blockFrames, kNewPeriod);
  EXPECT_TRUE(processor_.denormalsFlushed) << "also on the thread of the new activation";
  EXPECT_EQ(SaidCount("blocks are now 512 frames"), 1u);
  EXPECT_TRUE(host.Joined());
}

}  // namespace
