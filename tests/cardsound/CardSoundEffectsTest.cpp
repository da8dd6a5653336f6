// The effects as heard through the card's sound: reverb decay per program,
// the delay programs' and the echo's repeats, the chorus's sweep and level,
// pre and post sends, the returns' place around the equalizer and VSpace.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "card/SimCard.h"
#include "cardsound/CardSound.h"
#include "support/EngineRig.h"

namespace {

using engine_test::Db;
using engine_test::Rms;
using engine_test::Sine;

constexpr int kRate = 48000;

// Parameters.
constexpr std::uint32_t kWaveMix = 58, kModMix = 63, kIn2Mix = 17, kIn2Source = 52;
constexpr std::uint32_t kIn2Reverb = 18, kIn2Chorus = 19, kIn2Echo = 23;
constexpr std::uint32_t kEchoDelay = 24, kEchoFeedback = 25, kSpaceFeedback = 26, kSpaceDelay = 27,
                        kSpace24 = 29;
constexpr std::uint32_t kReverbLevel = 30, kReverbProgram = 31, kReverbTime = 32,
                        kReverbFeedback = 33;
constexpr std::uint32_t kChorusLevel = 34, kChorusProgram = 35, kChorusDelay = 36,
                        kChorusFeedback = 37, kChorusRate = 38, kChorusDepth = 39;
constexpr std::uint32_t kEffectsPost = 44, kConfig = 45;
constexpr std::uint32_t kEchoOn = 0x04, kEqOn = 0x10, kReverbOn = 0x20, kChorusOn = 0x40,
                        kSpaceOn = 0x80;

constexpr std::uint32_t Mix(std::uint32_t volume, std::uint32_t lr, std::uint32_t fb) {
  return volume << 16 | lr << 8 | fb;
}

std::vector<float> Impulse(int frames, int at, float value = 0.5f) {
  std::vector<float> x(frames, 0.0f);
  x[at] = value;
  return x;
}

// A card whose strips are all silent on the dry path (fader at 0), with the
// analog IN2 input selected: only what the sends feed is heard.
struct Bench {
  Bench() : sound(card, kRate, 64), rig(sound) {
    for (std::uint32_t mix : {kWaveMix, kModMix, kIn2Mix}) card.WriteParam(mix, Mix(0, 64, 64));
    for (std::uint32_t vc = 0; vc < card.VcCount(); ++vc) card.WriteVc(vc, 0, Mix(0, 64, 64));
    card.WriteParam(kIn2Source, 2);
    card.WriteParam(kReverbLevel, 127);
    card.WriteParam(kChorusLevel, 127);
  }
  // Writes before the first block take effect at once.
  void Set(std::initializer_list<std::pair<std::uint32_t, std::uint32_t>> writes) {
    for (auto [param, value] : writes) card.WriteParam(param, value);
    sound.Update();
  }
  card::SimCard card;
  card::CardSound sound;
  engine_test::SoundRig<card::CardSound> rig;
};

// x through an octave-wide band-pass at 1 kHz: the mid band whose decay the
// reverb time sets.
std::vector<double> MidBand(const std::vector<float>& x) {
  const double w = 2 * std::numbers::pi * 1000 / kRate, alpha = std::sin(w) / (2 * 1.41);
  const double a0 = 1 + alpha, b0 = alpha / a0, a1 = -2 * std::cos(w) / a0, a2 = (1 - alpha) / a0;
  std::vector<double> y(x.size());
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    y[i] = b0 * x[i] - b0 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x[i];
    y2 = y1;
    y1 = y[i];
  }
  return y;
}

// T60 from the energy decay curve (backward integral of the squared
// response): the time from -5 to -35 dB, times two.
double T60(const std::vector<double>& x) {
  std::vector<double> edc(x.size() + 1, 0.0);
  for (std::size_t i = x.size(); i-- > 0;) edc[i] = edc[i + 1] + x[i] * x[i];
  auto when = [&](double db) {
    const double level = edc[0] * std::pow(10.0, db / 10);
    std::size_t i = 0;
    while (i < x.size() && edc[i] > level) ++i;
    return static_cast<double>(i) / kRate;
  };
  return 2 * (when(-35) - when(-5));
}

// The decay the reverb programs document, from the time knob's code.
struct DecayCase {
  std::uint32_t program, time;
  double seconds;
};
const DecayCase kDecays[] = {
    {0, 0, 0.3}, {0, 127, 1.2}, {2, 64, 0.6 * std::pow(2.5 / 0.6, 64 / 127.0)},
    {3, 0, 1.0}, {4, 127, 6.0}, {5, 64, 0.5 * std::pow(4.0 / 0.5, 64 / 127.0)},
};

TEST(CardSoundReverb, DecayTimeFollowsProgramAndTimeKnob) {
  for (const DecayCase& c : kDecays) {
    Bench b;
    b.Set({{kConfig, kReverbOn},
           {kIn2Reverb, 127},
           {kReverbProgram, c.program},
           {kReverbTime, c.time},
           {kReverbFeedback, 64}});
    const int frames = static_cast<int>((c.seconds + 0.5) * kRate);
    b.rig.Feed("in2_analog", Impulse(frames, 0));
    b.rig.Run(frames);
    std::vector<float> response = b.rig.Out("out1_l");
    const auto& right = b.rig.Out("out1_r");
    for (int i = 0; i < frames; ++i) response[i] += right[i];
    EXPECT_NEAR(T60(MidBand(response)), c.seconds, 0.25 * c.seconds)
        << "program " << c.program << " time " << c.time;
  }
}

TEST(CardSoundReverb, OffIsDigitalSilenceOnTheReturn) {
  Bench b;
  b.Set({{kConfig, kChorusOn | kEchoOn}, {kIn2Reverb, 127}, {kReverbProgram, 3}});
  b.rig.Feed("in2_analog", Sine(440, 0.5, kRate / 2));
  b.rig.Run(kRate / 2);
  for (const char* port : {"out1_l", "out1_r", "out2_l", "out2_r"}) {
    EXPECT_EQ(engine_test::Peak(b.rig.Out(port)), 0.0f) << port;
  }
}

// The index of the largest magnitude in x[from, to).
int Loudest(const std::vector<float>& x, int from, int to) {
  int best = from;
  for (int i = from; i < to; ++i) {
    if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
  }
  return best;
}

// Delay programs: time code k repeats every 10 + 8 k ms. "Delay" keeps each
// side on its side; "Pan Delay" sends the sum left, then right, then left,
// each repeat times the feedback.
TEST(CardSoundReverb, DelayProgramsRepeatAtTheirTimeOnTheirSides) {
  constexpr std::uint32_t kTime = 20;  // 170 ms
  const int d = static_cast<int>(std::lround((10 + 8 * kTime) * kRate / 1000.0));
  const float feedback = 0.9f * 100 / 127;
  for (std::uint32_t program : {6u, 7u}) {
    Bench b;
    b.Set({{kConfig, kReverbOn},
           {kIn2Reverb, 127},
           {kReverbProgram, program},
           {kReverbTime, kTime},
           {kReverbFeedback, 100}});
    const int at = 100;
    b.rig.Feed("in2_analog_l", Impulse(4 * d, at, 0.5f));
    b.rig.Run(4 * d);
    const auto& left = b.rig.Out("out1_l");
    const auto& right = b.rig.Out("out1_r");
    if (program == 6) {
      EXPECT_EQ(Loudest(left, 0, at + d + d / 2), at + d);
      EXPECT_NEAR(left[at + d], 0.5f, 1e-5f);
      EXPECT_NEAR(left[at + 2 * d], 0.5f * feedback, 1e-5f);
      EXPECT_EQ(engine_test::Peak(right), 0.0f);
    } else {
      // The sum of both inputs: half the left impulse.
      EXPECT_NEAR(left[at + d], 0.25f, 1e-5f);
      EXPECT_NEAR(right[at + 2 * d], 0.25f * feedback, 1e-5f);
      EXPECT_NEAR(left[at + 3 * d], 0.25f * feedback * feedback, 1e-5f);
      EXPECT_EQ(right[at + d], 0.0f);
      EXPECT_EQ(left[at + 2 * d], 0.0f);
    }
  }
}

// Echo: delay code k repeats every 10 + 5 k ms, each repeat the feedback
// (0.9 k / 127) times the one before; the largest feedback still dies away.
TEST(CardSoundEcho, RepeatsAtItsDelayDecayingByTheFeedback) {
  struct Case {
    std::uint32_t delay, feedback;
  };
  for (const Case c : {Case{0, 64}, Case{30, 100}, Case{127, 127}}) {
    Bench b;
    b.Set(
        {{kConfig, kEchoOn}, {kIn2Echo, 127}, {kEchoDelay, c.delay}, {kEchoFeedback, c.feedback}});
    const int d = static_cast<int>(std::lround((10 + 5.0 * c.delay) * kRate / 1000));
    const double ratio = 0.9 * c.feedback / 127;
    const int repeats = c.feedback == 127 ? 40 : 3;
    const int at = 50, frames = at + (repeats + 1) * d + 10;
    b.rig.Feed("in2_analog", Impulse(frames, at));
    b.rig.Run(frames);
    const auto& out = b.rig.Out("out1_l");
    EXPECT_NEAR(Loudest(out, 0, at + d + d / 2), at + d, 1) << "delay " << c.delay;
    for (int n = 1; n <= repeats; ++n) {
      EXPECT_NEAR(out[at + n * d], 0.5 * std::pow(ratio, n - 1), 1e-4) << "repeat " << n;
    }
    if (c.feedback == 127) {
      EXPECT_LT(std::fabs(out[at + repeats * d]), 0.5 * 0.02) << "decays";
    }
  }
}

// Energy of x at `hz` (Goertzel), as an amplitude.
double AmplitudeAt(const std::vector<float>& x, int from, int count, double hz) {
  const double w = 2 * std::numbers::pi * hz / kRate;
  double re = 0, im = 0;
  for (int i = 0; i < count; ++i) {
    re += x[from + i] * std::cos(w * i);
    im -= x[from + i] * std::sin(w * i);
  }
  return 2 * std::hypot(re, im) / count;
}

TEST(CardSoundChorus, DepthSpreadsTheSpectrumAndLevelScalesTheReturn) {
  struct Case {
    std::uint32_t depth, level;
  };
  double steadyRms = 0;
  for (const Case c : {Case{0, 127}, Case{0, 64}, Case{127, 127}}) {
    Bench b;
    b.Set({{kConfig, kChorusOn},
           {kIn2Chorus, 127},
           {kChorusProgram, 1},
           {kChorusDepth, c.depth},
           {kChorusRate, 127},
           {kChorusFeedback, 0},
           {kChorusLevel, c.level}});
    const int frames = kRate;
    b.rig.Feed("in2_analog", Sine(1000, 0.5, frames));
    b.rig.Run(frames);
    const auto& out = b.rig.Out("out1_l");
    const int from = kRate / 2, count = kRate / 2;  // a whole number of 1 kHz periods
    const double rms = Rms(out, from, count);
    const double carrier = AmplitudeAt(out, from, count, 1000) / std::sqrt(2.0);
    const double spread = std::sqrt(std::max(0.0, rms * rms - carrier * carrier)) / rms;
    if (c.depth == 0) {
      EXPECT_LT(spread, 0.01) << "a fixed delay keeps the tone pure";
      if (c.level == 127) steadyRms = rms;
      if (c.level == 64) {
        EXPECT_NEAR(Db(rms / steadyRms), Db(64.0 / 127), 0.05);
      }
    } else {
      EXPECT_GT(spread, 0.3) << "the sweep moves energy off the tone";
    }
  }
}

// The rate at which the period of a steady tone x[from, from + count)
// swings: the strongest frequency, 0.05 to 5 Hz, of its periods (from its
// upward zero crossings) against time.
double SwingRate(const std::vector<float>& x, int from, int count) {
  std::vector<double> times, periods;
  double last = -1;
  for (int i = from + 1; i < from + count; ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      const double t = i - 1 + x[i - 1] / (x[i - 1] - x[i]);
      if (last >= 0) {
        times.push_back(t / kRate);
        periods.push_back(t - last);
      }
      last = t;
    }
  }
  double mean = 0;
  for (double p : periods) mean += p;
  mean /= static_cast<double>(periods.size());
  double best = 0, bestPower = -1;
  for (double hz = 0.05; hz <= 5; hz += 0.005) {
    double re = 0, im = 0;
    for (std::size_t i = 0; i < periods.size(); ++i) {
      re += (periods[i] - mean) * std::cos(2 * std::numbers::pi * hz * times[i]);
      im += (periods[i] - mean) * std::sin(2 * std::numbers::pi * hz * times[i]);
    }
    if (re * re + im * im > bestPower) {
      bestPower = re * re + im * im;
      best = hz;
    }
  }
  return best;
}

// Chorus 1's rate: 0.1 × 20^(r / 127) Hz.
TEST(CardSoundChorus, TheSweepRunsAtTheRateKnobsRate) {
  for (std::uint32_t rate : {80u, 110u, 127u}) {
    Bench b;
    b.Set({{kConfig, kChorusOn},
           {kIn2Chorus, 127},
           {kChorusProgram, 0},
           {kChorusDepth, 127},
           {kChorusRate, rate},
           {kChorusFeedback, 0}});
    const int frames = 5 * kRate;
    b.rig.Feed("in2_analog", Sine(1000, 0.5, frames));
    b.rig.Run(frames);
    const double expected = 0.1 * std::pow(20.0, rate / 127.0);
    EXPECT_NEAR(SwingRate(b.rig.Out("out1_l"), kRate, 4 * kRate), expected, 0.05 * expected)
        << "rate " << rate;
  }
}

// Flanger and Feedback with the sweep still: an impulse comes back at the
// delay again and again, each time the feedback times the last (a comb).
TEST(CardSoundChorus, FlangerAndFeedbackAreFeedbackCombs) {
  struct Case {
    std::uint32_t program, delay;
    double ms, feedbackMax;
  };
  for (const Case c : {Case{5, 127, 5.0, 0.9}, Case{4, 0, 5.0, 0.8}}) {
    Bench b;
    b.Set({{kConfig, kChorusOn},
           {kIn2Chorus, 127},
           {kChorusProgram, c.program},
           {kChorusDelay, c.delay},
           {kChorusDepth, 0},
           {kChorusFeedback, 127}});
    const int at = kRate / 4, d = static_cast<int>(c.ms * kRate / 1000);
    const int frames = at + 6 * (d + 1);
    b.rig.Feed("in2_analog", Impulse(frames, at));
    b.rig.Run(frames);
    const auto& out = b.rig.Out("out1_l");
    double previous = 0;
    for (int n = 1; n <= 5; ++n) {
      const int expected = at + n * d + (n - 1);  // the loop adds a sample each time round
      const int loudest = Loudest(out, expected - 3, expected + 4);
      EXPECT_NEAR(loudest, expected, 1) << "program " << c.program << " repeat " << n;
      double energy = 0;
      for (int i = expected - 3; i <= expected + 3; ++i) energy += out[i];
      if (n > 1) {
        EXPECT_NEAR(energy / previous, c.feedbackMax, 0.02) << "repeat " << n;
      }
      previous = energy;
    }
  }
}

// Wave with a pre send still feeds the bus with its fader at 0; with a post
// send it does not. The same for MOD and IN2 (whose echo send too).
TEST(CardSoundSends, PreFeedsWithTheFaderDownPostDoesNot) {
  struct Case {
    const char* port;
    std::uint32_t send, post, config;
  };
  const Case cases[] = {{"wave", 59, 41, kReverbOn},
                        {"mod", 65, 42, kChorusOn},
                        {"in2_analog", kIn2Echo, 43, kEchoOn},
                        {"in2_analog", kIn2Reverb, 43, kReverbOn}};
  for (const Case& c : cases) {
    for (std::uint32_t post : {0u, 1u}) {
      Bench b;
      b.Set({{kConfig, c.config},
             {c.send, 100},
             {c.post, post},
             {kReverbProgram, 6},
             {kReverbTime, 5},
             {kChorusProgram, 6},
             {kEchoDelay, 5}});
      b.rig.Feed(c.port, Sine(500, 0.5, kRate / 4));
      b.rig.Run(kRate / 4);
      const float peak = engine_test::Peak(b.rig.Out("out1_l"));
      if (post == 0) {
        EXPECT_GT(peak, 0.1f) << c.port << " send " << c.send;
      } else {
        EXPECT_EQ(peak, 0.0f) << c.port << " send " << c.send;
      }
    }
  }
}

// dpEffectsPost 1: the returns pass the equalizer (here a high shelf at
// -12 dB over the whole band); 0: they join after it, unchanged.
TEST(CardSoundReturns, EffectsPostRoutesThroughTheEqualizerOrPastIt) {
  double rms[2] = {};
  for (std::uint32_t post : {0u, 1u}) {
    Bench b;
    b.Set({{kConfig, kReverbOn | kEqOn},
           {10, 64 * 257},
           {11, 0},
           {12, 0},
           {13, 0},
           {kIn2Reverb, 127},
           {kReverbProgram, 6},
           {kReverbTime, 5},
           {kReverbFeedback, 0},
           {kEffectsPost, post}});
    b.rig.Feed("in2_analog", Sine(3000, 0.5, kRate / 2));
    b.rig.Run(kRate / 2);
    rms[post] = Rms(b.rig.Out("out1_l"), kRate / 4, kRate / 4);
  }
  EXPECT_NEAR(rms[0], 0.5 / std::sqrt(2.0), 0.01);
  EXPECT_NEAR(Db(rms[1] / rms[0]), -12.0, 0.5);
}

// VSpace widens the front of a left-only source (its delayed side reaches
// the right speaker) and, with four speakers, feeds the rear; with two the
// rear stays silent.
TEST(CardSoundSpace, WidensTheFrontAndWithFourSpeakersFeedsTheRear) {
  for (std::uint32_t four : {0u, 1u}) {
    Bench b;
    b.Set({{kConfig, kSpaceOn},
           {kWaveMix, Mix(128, 64, 0)},
           {kSpace24, four},
           {kSpaceDelay, 20},
           {kSpaceFeedback, 64}});
    b.rig.Feed("wave_l", Sine(500, 0.5, kRate / 4));
    b.rig.Run(kRate / 4);
    const double rear = Rms(b.rig.Out("out2_l"), kRate / 8, kRate / 8);
    const double frontRight = Rms(b.rig.Out("out1_r"), kRate / 8, kRate / 8);
    EXPECT_GT(frontRight, 0.05) << "the delayed side reaches the far front speaker";
    if (four == 1) {
      EXPECT_GT(rear, 0.1);
    } else {
      EXPECT_EQ(rear, 0.0);
    }
  }
}

}  // namespace
