// What arrives on the engine's inputs cannot break it: NaN and infinities
// are heard as silence, so none reaches a filter or a feedback path.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/EngineRig.h"

namespace {

using engine_test::EngineRig;

// Every effect, the four-band equalizer and every pitch shifter running,
// every strip sending to every bus, IN2 and the codec listening.
engine::Settings EverythingOn() {
  engine::Settings s;
  for (auto& strip : s.strips) {
    strip.sends = {0.5f, 0.5f, 0.5f};
    strip.pitch = 1.5f;
  }
  s.eq.mode = engine::EqMode::kFourBand;
  s.eq.lowShelf = {200, 6};
  s.eq.lowPeak = {500, -6};
  s.eq.highPeak = {2000, 9};
  s.eq.highShelf = {8000, -3};
  s.effects.reverb = {.on = true, .t60 = 3, .lowT60 = 3, .diffusion = 0.5f, .level = 0.5f};
  s.effects.chorus = {.on = true, .depthMs = 5, .feedback = 0.5f, .level = 0.5f};
  s.effects.echo = {.on = true, .delayMs = 30, .feedback = 0.9f};
  s.effects.space = {.on = true, .feedback = 0.7f, .fourSpeakers = true};
  return s;
}

// A burst of NaN and both infinities into every input channel at once: no
// output sample is ever anything but a finite number, and every output is
// what it would be had the burst been silence.
TEST(EngineInputGuard, NanAndInfinityOnEveryInputAreHeardAsSilence) {
  constexpr int kFrames = 4800, kBurstFrom = 1000, kBurstFrames = 300, kBlock = 256;
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  const auto sine = engine_test::Sine(440, 0.3, kFrames);
  auto burst = sine, silenced = sine;
  for (int i = kBurstFrom; i < kBurstFrom + kBurstFrames; ++i) {
    burst[i] = bad[i % 3];
    silenced[i] = 0;
  }
  for (const auto in2 : {engine::In2Source::kAnalog, engine::In2Source::kCodec}) {
    SCOPED_TRACE(in2 == engine::In2Source::kCodec ? "IN2 from the codec" : "IN2 analog");
    engine::Settings settings = EverythingOn();
    settings.in2Source = in2;
    EngineRig hit, reference;
    for (EngineRig* rig : {&hit, &reference}) {
      rig->Engine().Apply(settings, engine::Transition::kJump);
      for (const auto& port : rig->Engine().Ports().InputNames()) {
        rig->Feed(port, rig == &hit ? burst : silenced);
      }
      rig->Run(kFrames, kBlock);
    }
    for (const auto& port : hit.Engine().Ports().OutputNames()) {
      const auto& out = hit.Out(port);
      const auto firstBad =
          std::find_if(out.begin(), out.end(), [](float x) { return !std::isfinite(x); });
      EXPECT_EQ(firstBad, out.end()) << port << " at frame " << firstBad - out.begin();
      EXPECT_EQ(out, reference.Out(port)) << port;
      EXPECT_GT(engine_test::Peak(out, kBurstFrom + kBurstFrames), 0.01f) << port << " sounds on";
    }
  }
}

// One bad sample anywhere in a block of an odd size (within the block's
// first run of samples, at a run's edge, in the short tail) is heard as
// silence as a burst is. (At power-on nothing in the path keeps a memory, so
// one pair of engines plays every case.)
TEST(EngineInputGuard, ALoneBadSampleAnywhereInABlockIsHeardAsSilence) {
  constexpr int kBlock = 37, kFrames = 3 * kBlock;
  const auto sine = engine_test::Sine(440, 0.3, kFrames);
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  EngineRig hit({48000, kBlock, 0, false}), reference({48000, kBlock, 0, false});
  for (const int at : {0, 15, 16, 31, 32, 36}) {
    for (const float x : bad) {
      SCOPED_TRACE("frame " + std::to_string(at) + " of the block: " + std::to_string(x));
      auto played = sine, silenced = sine;
      played[kBlock + at] = x;
      silenced[kBlock + at] = 0;
      hit.Feed("wave", played);
      reference.Feed("wave", silenced);
      hit.Run(kFrames, kBlock);
      reference.Run(kFrames, kBlock);
      EXPECT_EQ(hit.Out("out1_l"), reference.Out("out1_l"));
    }
  }
}

}  // namespace
