// Every change of a setting is heard without a click: a steady sine plays
// while each setting moves, at several rates and periods, and the output's
// steepest bend (its largest second difference) stays within twice what the
// output makes standing still before or after the change. No run of digital
// silence appears that the settings do not ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/EngineRig.h"

namespace {

using engine::EqMode;
using engine::ReverbKind;
using engine::Settings;
using engine_test::EngineRig;

using Edit = void (*)(Settings&);

// The sine: 2 kHz, faded in over 10 ms so that its start makes no bend of its own.
constexpr double kHz = 2000, kAmplitude = 0.1, kFadeIn = 0.01;
// The change comes once a shifter switched in from the start sounds (after its 50 ms window).
constexpr double kChangeAt = 0.055, kWindowFrom = 0.045, kLength = 0.12;  // seconds
const char* const kChecked[] = {"out1_l", "out1_r", "out2_l", "out2_r"};

std::vector<float> FadedSine(int rate, int frames) {
  std::vector<float> x(frames);
  for (int i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double fade = t < kFadeIn ? 0.5 - 0.5 * std::cos(std::numbers::pi * t / kFadeIn) : 1.0;
    x[i] = static_cast<float>(kAmplitude * fade * std::sin(2 * std::numbers::pi * kHz * t));
  }
  return x;
}

// Where the change is heard: the wave strip (sends open to the reverb and
// chorus) and IN2, muted, whose pre-fader echo send feeds the echo.
Settings Base() {
  Settings s;
  auto& wave = s.strips[engine::kWave];
  wave.sends = {0.5f, 0.5f, 0};
  auto& in2 = s.strips[engine::kIn2];
  in2.mute = true;
  in2.sends = {0, 0, 0.7f};
  s.effects.reverb = {.t60 = 1, .lowT60 = 1, .predelayMs = 5, .level = 0.5f};
  s.effects.reverb.delayMs = 60;
  s.effects.reverb.feedback = 0.5f;
  s.effects.chorus = {.delayMs = 8, .depthMs = 2, .rateHz = 1, .feedback = 0.3f, .level = 0.5f};
  s.effects.echo = {.delayMs = 50, .feedback = 0.5f};
  s.effects.space = {.delayMs = 10, .feedback = 0.3f, .fourSpeakers = true};
  s.eq.lowShelf = {100, 0};
  s.eq.lowPeak = {1000, 0};
  s.eq.highPeak = {3000, 0};
  s.eq.highShelf = {4000, 0};
  return s;
}

void NoChange(Settings&) {}
void TwoBand(Settings& s) {
  s.eq.mode = EqMode::kTwoBand;
}
void FourBand(Settings& s) {
  s.eq.mode = EqMode::kFourBand;
  s.eq.lowPeak.db = 6;
  s.eq.highPeak.db = -6;
}
void ReverbOn(Settings& s) {
  s.effects.reverb.on = true;
}
void DelayProgram(Settings& s) {
  s.effects.reverb.on = true;
  s.effects.reverb.kind = ReverbKind::kDelay;
}
void ChorusOn(Settings& s) {
  s.effects.chorus.on = true;
}
void EchoOn(Settings& s) {
  s.effects.echo.on = true;
}
void SpaceOn(Settings& s) {
  s.effects.space.on = true;
}
void TwoSpeakers(Settings& s) {
  SpaceOn(s);
  s.effects.space.fourSpeakers = false;
}
// Out1 near full scale, where the soft clip bends the sine and the hard limit does not.
void Loud(Settings& s) {
  s.out1 = {9, 9, false};
}
void LoudSoft(Settings& s) {
  Loud(s);
  s.clip = engine::ClipMode::kSoft;
}
void PitchUp(Settings& s) {
  s.strips[engine::kWave].pitch = 1.5f;
}

struct Change {
  const char* name;
  Edit from;  // on top of Base()
  Edit to;    // on top of `from`
};

// clang-format off
const Change kChanges[] = {
    {"equalizer off to 2-band (flat)", NoChange, TwoBand},
    {"equalizer 2-band to 4-band", TwoBand, FourBand},
    {"equalizer 4-band to 2-band", FourBand, TwoBand},
    {"equalizer 4-band to off", FourBand, [](Settings& s) { s.eq.mode = EqMode::kOff; }},
    {"equalizer off to 4-band", NoChange, FourBand},
    {"low shelf gain", FourBand, [](Settings& s) { s.eq.lowShelf.db = 9; }},
    {"low peak gain", FourBand, [](Settings& s) { s.eq.lowPeak.db = -9; }},
    {"high peak gain", FourBand, [](Settings& s) { s.eq.highPeak.db = 9; }},
    {"high shelf gain", FourBand, [](Settings& s) { s.eq.highShelf.db = 9; }},
    {"low shelf frequency", [](Settings& s) { FourBand(s); s.eq.lowShelf.db = 9; },
     [](Settings& s) { s.eq.lowShelf.hz = 500; }},
    {"low peak frequency", FourBand, [](Settings& s) { s.eq.lowPeak.hz = 2000; }},
    {"high peak frequency", FourBand, [](Settings& s) { s.eq.highPeak.hz = 2000; }},
    {"high shelf frequency", [](Settings& s) { FourBand(s); s.eq.highShelf.db = 9; },
     [](Settings& s) { s.eq.highShelf.hz = 8000; }},
    {"2-band gain", TwoBand, [](Settings& s) { s.eq.highShelf.db = -9; }},
    {"reverb on", NoChange, ReverbOn},
    {"reverb off", ReverbOn, [](Settings& s) { s.effects.reverb.on = false; }},
    {"reverb program", ReverbOn,
     [](Settings& s) { s.effects.reverb.t60 = 3; s.effects.reverb.predelayMs = 25; }},
    {"reverb to delay program", ReverbOn, DelayProgram},
    {"delay to pan delay program", DelayProgram,
     [](Settings& s) { s.effects.reverb.kind = ReverbKind::kPingPong; }},
    {"delay program off", DelayProgram, [](Settings& s) { s.effects.reverb.on = false; }},
    {"delay program time", DelayProgram, [](Settings& s) { s.effects.reverb.delayMs = 90; }},
    {"reverb level", ReverbOn, [](Settings& s) { s.effects.reverb.level = 1; }},
    {"chorus on", NoChange, ChorusOn},
    {"chorus off", ChorusOn, [](Settings& s) { s.effects.chorus.on = false; }},
    {"chorus program", ChorusOn,
     [](Settings& s) { s.effects.chorus = {true, 20, 6, 0.5f, 0.6f, 0.5f}; }},
    {"chorus delay", ChorusOn, [](Settings& s) { s.effects.chorus.delayMs = 15; }},
    {"chorus level", ChorusOn, [](Settings& s) { s.effects.chorus.level = 0.1f; }},
    {"echo on", NoChange, EchoOn},
    {"echo off", EchoOn, [](Settings& s) { s.effects.echo.on = false; }},
    {"echo time", EchoOn, [](Settings& s) { s.effects.echo.delayMs = 80; }},
    {"echo feedback", EchoOn, [](Settings& s) { s.effects.echo.feedback = 0.9f; }},
    {"vspace on", NoChange, SpaceOn},
    {"vspace off", SpaceOn, [](Settings& s) { s.effects.space.on = false; }},
    {"vspace time", SpaceOn, [](Settings& s) { s.effects.space.delayMs = 30; }},
    {"vspace four to two speakers", SpaceOn, TwoSpeakers},
    {"vspace two to four speakers", TwoSpeakers,
     [](Settings& s) { s.effects.space.fourSpeakers = true; }},
    {"clip mode hard to soft", Loud, LoudSoft},
    {"clip mode soft to hard", LoudSoft, [](Settings& s) { s.clip = engine::ClipMode::kHard; }},
    {"pitch in", NoChange, PitchUp},
    {"pitch out", PitchUp, [](Settings& s) { s.strips[engine::kWave].pitch = 1; }},
    {"pitch factor", PitchUp, [](Settings& s) { s.strips[engine::kWave].pitch = 0.75f; }},
    {"volume", NoChange, [](Settings& s) { s.strips[engine::kWave].volume = 0.3f; }},
    {"mute", NoChange, [](Settings& s) { s.strips[engine::kWave].mute = true; }},
    {"pan", NoChange, [](Settings& s) { s.strips[engine::kWave].corners = {2, 0, 0.5f, 0}; }},
    {"output level", NoChange, [](Settings& s) { s.out1 = {0.2f, 2, false}; }},
};
// clang-format on

struct Shape {
  double bend = 0;  // largest second difference
  int zeros = 0;    // longest run of exact zeros
};

Shape ShapeOf(const std::vector<float>& x, int from) {
  Shape shape;
  int run = 0;
  for (std::size_t i = from; i < x.size(); ++i) {
    run = x[i] == 0.0f ? run + 1 : 0;
    shape.zeros = std::max(shape.zeros, run);
    if (i >= static_cast<std::size_t>(from) + 2) {
      shape.bend = std::max(shape.bend, std::fabs(double{x[i]} - 2.0 * x[i - 1] + x[i - 2]));
    }
  }
  return shape;
}

// The outputs of an engine playing the sine, with `first` applied before it
// starts and `then` (if any) applied at kChangeAt.
std::vector<std::vector<float>> Play(int rate, int period, const Settings& first,
                                     const Settings* then) {
  EngineRig rig({rate, period, 0, false});
  rig.Engine().Apply(first, engine::Transition::kJump);
  const int frames = static_cast<int>(kLength * rate);
  const auto sine = FadedSine(rate, frames);
  rig.Feed("wave", sine);
  rig.Feed("in2_analog", sine);
  // Settings change between periods, as a sound server's blocks come.
  const int changeAt = static_cast<int>(kChangeAt * rate) / period * period;
  rig.Size(frames);
  rig.RunRange(0, changeAt, period);
  if (then != nullptr) rig.Engine().Apply(*then);
  rig.RunRange(changeAt, frames, period);
  std::vector<std::vector<float>> outs;
  for (const char* name : kChecked) outs.push_back(rig.Out(name));
  return outs;
}

TEST(EngineGlide, EveryChangeIsHeardWithoutAClick) {
  std::ostringstream clicks;
  for (const int rate : {44100, 48000, 96000, 192000}) {
    const int window = static_cast<int>(kWindowFrom * rate);
    std::map<Edit, std::vector<std::vector<float>>> stillFrom;
    for (const Change& change : kChanges) {
      Settings before = Base();
      change.from(before);
      Settings after = before;
      change.to(after);
      // Standing still, the period makes no difference.
      auto known = stillFrom.find(change.from);
      if (known == stillFrom.end()) {
        known = stillFrom.emplace(change.from, Play(rate, 256, before, nullptr)).first;
      }
      const auto& stillBefore = known->second;
      const auto stillAfter = Play(rate, 256, after, nullptr);
      for (const int period : {16, 64, 256, 4096}) {
        const auto moved = Play(rate, period, before, &after);
        for (std::size_t o = 0; o < std::size(kChecked); ++o) {
          const Shape a = ShapeOf(stillBefore[o], window), b = ShapeOf(stillAfter[o], window);
          const Shape m = ShapeOf(moved[o], window);
          const double allowed = 2 * std::max(a.bend, b.bend);
          const int silence = std::max(a.zeros, b.zeros);
          if (m.bend > allowed || m.zeros > silence) {
            clicks << change.name << " at " << rate << " Hz, period " << period << ", "
                   << kChecked[o] << ": bend " << m.bend << " (still " << a.bend << ", " << b.bend
                   << "), zeros " << m.zeros << " (still " << silence << ")\n";
          }
        }
      }
    }
  }
  EXPECT_EQ(clicks.str(), "");
}

// Settings applied now (before any sound) hold from the first sample: an
// impulse's echoes and delay repeats land at their full size at once.
TEST(EngineGlide, SettingsAppliedNowHoldFromTheFirstSample) {
  constexpr int kRate = 48000, kDelay = 480;  // 10 ms
  Settings s;
  auto& in2 = s.strips[engine::kIn2];
  in2.mute = true;
  in2.sends = {0.5f, 0, 0.9f};
  s.effects.echo = {.on = true, .delayMs = 10, .feedback = 0.5f};
  s.effects.reverb.on = true;
  s.effects.reverb.kind = ReverbKind::kDelay;
  s.effects.reverb.delayMs = 10;
  s.effects.reverb.feedback = 0.5f;
  s.effects.reverb.level = 1;
  s.eq.mode = EqMode::kTwoBand;            // the returns join after it
  EngineRig rig({kRate, 4096, 0, false});  // a long first block, as a file renderer's
  rig.Engine().Apply(s, engine::Transition::kJump);
  std::vector<float> impulse(4 * kDelay, 0.0f);
  impulse[0] = 0.5f;
  rig.Feed("in2_analog", impulse);
  rig.Run(4 * kDelay, 4096);
  const auto& out = rig.Out("out1_l");
  // The echo (send 0.9) and the delay program (send 0.5) repeat together.
  constexpr double kFirst = 0.5 * (0.9 + 0.5);
  EXPECT_NEAR(out[kDelay], kFirst, 1e-6);
  EXPECT_NEAR(out[2 * kDelay], kFirst * 0.5, 1e-6);
  EXPECT_NEAR(out[3 * kDelay], kFirst * 0.25, 1e-6);
}

}  // namespace
