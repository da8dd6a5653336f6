// Every change of a setting is heard without a click: a steady sine plays
// while each setting moves, at several rates and periods, and the output's
// steepest bend (its largest second difference) stays within twice what the
// output makes standing still before or after the change. No run of digital
// silence appears that the settings do not ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/EngineRig.h"

namespace {

using engine::EqMode;
using engine::MidiRouting;
using engine::ReverbKind;
using engine::Settings;
using engine_test::EngineRig;

using Edit = void (*)(Settings&);

// The sine: 2 kHz, faded in over 10 ms so that its start makes no bend of its own.
constexpr double kHz = 2000, kAmplitude = 0.1, kFadeIn = 0.01;
// The change comes once a shifter switched in from the start sounds (after
// its 50 ms window), at the first period boundary from kChangeAt on; the
// output is checked from kWindowFrom to kAfterChange past the change.
constexpr double kChangeAt = 0.055, kWindowFrom = 0.045, kAfterChange = 0.05;  // seconds
const int kPeriods[] = {16, 64, 256, 4096};
constexpr int kStillPeriod = 256;  // standing still, the period makes no difference
const char* const kChecked[] = {"out1_l", "out1_r", "out2_l", "out2_r"};

std::vector<float> FadedSine(int rate, int frames) {
  auto x = engine_test::Sine(kHz, kAmplitude, frames, rate);
  for (int i = 0; i < frames && i < kFadeIn * rate; ++i) {
    x[i] *= static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * i / (kFadeIn * rate)));
  }
  return x;
}

// Where the change is heard: the wave strip (sends open to the reverb and
// chorus) and IN2, muted, whose pre-fader echo send feeds the echo. The
// synth, given a held note from the start, is off until a row routes it.
Settings Base() {
  Settings s;
  s.midiRouting = MidiRouting::kOff;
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
// The reverb's return and an equalizer that cuts the sine by 12 dB.
void ShapedReverb(Settings& s) {
  ReverbOn(s);
  s.effects.reverb.level = 1;
  FourBand(s);
  s.eq.highShelf = {1000, -12};
}
void TwoSpeakers(Settings& s) {
  SpaceOn(s);
  s.effects.space.fourSpeakers = false;
}
// Out1 near full scale from the echo's return alone, a quarter turn behind
// the sine, so that it peaks where the changes come (whole turns of the sine
// at most rates and periods): there the soft clip bends it and the hard
// limit does not.
void Loud(Settings& s) {
  s.strips[engine::kWave].mute = true;
  s.effects.echo = {.on = true, .delayMs = 10.125f, .feedback = 0};
  s.out1 = {13.5f, 13.5f, false};
}
void LoudSoft(Settings& s) {
  Loud(s);
  s.clip = engine::ClipMode::kSoft;
}
void PitchUp(Settings& s) {
  s.strips[engine::kWave].pitch = 1.5f;
}
// The synth's held note on the MIDI strip (heard on out1), or in the
// codec's Synth line heard through IN2 (on out2).
void Dream(Settings& s) {
  s.midiRouting = MidiRouting::kStrip;
  s.in2Source = engine::In2Source::kCodec;
  s.strips[engine::kMidi].corners = {1, 1, 0, 0};
  s.strips[engine::kIn2].mute = false;
  s.strips[engine::kIn2].corners = {0, 0, 1, 1};
}
void CoDec(Settings& s) {
  Dream(s);
  s.midiRouting = MidiRouting::kCodec;
}
void SynthOff(Settings& s) {
  Dream(s);
  s.midiRouting = MidiRouting::kOff;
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
    {"effect returns through the equalizer", ShapedReverb,
     [](Settings& s) { s.effects.returnsThroughEq = true; }},
    {"effect returns past the equalizer",
     [](Settings& s) { ShapedReverb(s); s.effects.returnsThroughEq = true; },
     [](Settings& s) { s.effects.returnsThroughEq = false; }},
    {"clip mode hard to soft", Loud, LoudSoft},
    {"clip mode soft to hard", LoudSoft, [](Settings& s) { s.clip = engine::ClipMode::kHard; }},
    {"pitch in", NoChange, PitchUp},
    {"pitch out", PitchUp, [](Settings& s) { s.strips[engine::kWave].pitch = 1; }},
    {"pitch factor", PitchUp, [](Settings& s) { s.strips[engine::kWave].pitch = 0.75f; }},
    {"volume", NoChange, [](Settings& s) { s.strips[engine::kWave].volume = 0.3f; }},
    {"mute", NoChange, [](Settings& s) { s.strips[engine::kWave].mute = true; }},
    {"pan", NoChange, [](Settings& s) { s.strips[engine::kWave].corners = {2, 0, 0.5f, 0}; }},
    {"output level", NoChange, [](Settings& s) { s.out1 = {0.2f, 2, false}; }},
    {"synth from the MIDI strip to the codec", Dream, CoDec},
    {"synth from the codec to the MIDI strip", CoDec, Dream},
    {"synth off", Dream, SynthOff},
    {"synth on (nothing held comes back)", SynthOff, Dream},
};
// clang-format on

struct Shape {
  double bend = 0;  // largest second difference
  int zeros = 0;    // longest run of exact zeros
};

// The shape of x[from, to).
Shape ShapeOf(const std::vector<float>& x, int from, int to) {
  Shape shape;
  int run = 0;
  for (int i = from; i < to; ++i) {
    run = x[i] == 0.0f ? run + 1 : 0;
    shape.zeros = std::max(shape.zeros, run);
    if (i >= from + 2) {
      shape.bend = std::max(shape.bend, std::fabs(double{x[i]} - 2.0 * x[i - 1] + x[i - 2]));
    }
  }
  return shape;
}

int ChangeFrame(int rate, int period) {
  const int at = static_cast<int>(kChangeAt * rate);
  return (at + period - 1) / period * period;
}

using Outputs = std::vector<std::vector<float>>;

// A flute (steady once it sounds), loud.
const std::vector<engine::MidiEvent> kHeldNote = {{0, 0xC0, 73, 0}, {0, 0x90, 69, 127}};

// One engine, at one rate and period, plays the sine (and the synth's held
// note) for row after row. Settings applied now (everything off, then the
// row's first settings) bring it back to rest as a fresh engine is: stopped
// effects cleared, filters and shifters empty, no notes held, no past to
// prime from.
class Player {
 public:
  Player(int rate, int period, int frames)
      : rig_({rate, period, 0, false}), period_(period), frames_(frames) {
    const auto sine = FadedSine(rate, frames);
    rig_.Feed("wave", sine);
    rig_.Feed("in2_analog", sine);
    rig_.Size(frames);
    synth_ = rig_.Engine().LoadSoundFont();
  }

  // Without it the synth's rows change nothing heard.
  const engine::SoundFontStatus& Synth() const { return synth_; }

  // The checked outputs with `first` applied before the sine starts and
  // `then` (if any) applied at frame `changeAt`, between periods as a sound
  // server's blocks come.
  Outputs Play(const Settings& first, const Settings* then = nullptr, int changeAt = 0) {
    Settings rest;
    rest.midiRouting = MidiRouting::kOff;
    rig_.Engine().Apply(rest, engine::Transition::kJump);
    rig_.Engine().Apply(first, engine::Transition::kJump);
    rig_.Send(kHeldNote);
    rig_.RunRange(0, changeAt, period_);
    if (then != nullptr) rig_.Engine().Apply(*then);
    rig_.RunRange(changeAt, frames_, period_);
    Outputs outs;
    for (const char* name : kChecked) outs.push_back(rig_.Out(name));
    return outs;
  }

 private:
  EngineRig rig_;
  int period_;
  int frames_;
  engine::SoundFontStatus synth_;
};

TEST(EngineGlide, EveryChangeIsHeardWithoutAClick) {
  std::ostringstream clicks;
  for (const int rate : {44100, 48000, 96000, 192000}) {
    const int window = static_cast<int>(kWindowFrom * rate);
    const int checked = static_cast<int>(kAfterChange * rate);
    std::vector<std::unique_ptr<Player>> moving;
    int longest = 0;
    for (const int period : kPeriods) {
      const int end = ChangeFrame(rate, period) + checked;
      moving.push_back(std::make_unique<Player>(rate, period, end));
      longest = std::max(longest, end);
    }
    Player still(rate, kStillPeriod, longest);
    if (!still.Synth().loaded) {
      std::cout << "at " << rate << " Hz the synth's rows hear no synth: " << still.Synth().message
                << "\n";
    }
    std::map<Edit, Outputs> stillFrom;
    for (const Change& change : kChanges) {
      Settings before = Base();
      change.from(before);
      Settings after = before;
      change.to(after);
      auto known = stillFrom.find(change.from);
      if (known == stillFrom.end())
        known = stillFrom.emplace(change.from, still.Play(before)).first;
      const Outputs& stillBefore = known->second;
      const Outputs stillAfter = still.Play(after);
      for (std::size_t p = 0; p < std::size(kPeriods); ++p) {
        const int changeAt = ChangeFrame(rate, kPeriods[p]);
        const int end = changeAt + checked;
        const Outputs moved = moving[p]->Play(before, &after, changeAt);
        for (std::size_t o = 0; o < std::size(kChecked); ++o) {
          const Shape a = ShapeOf(stillBefore[o], window, end);
          const Shape b = ShapeOf(stillAfter[o], window, end);
          const Shape m = ShapeOf(moved[o], window, end);
          const double allowed = 2 * std::max(a.bend, b.bend);
          const int silence = std::max(a.zeros, b.zeros);
          if (m.bend > allowed || m.zeros > silence) {
            clicks << change.name << " at " << rate << " Hz, period " << kPeriods[p] << ", "
                   << kChecked[o] << ": bend " << m.bend << " (still " << a.bend << ", " << b.bend
                   << "), zeros " << m.zeros << " (still " << silence << ")\n";
          }
        }
      }
    }
  }
  EXPECT_EQ(clicks.str(), "");
}

// The synth moves between its places by a straight crossfade of its fixed
// time, both places heard at once while it runs; switched off it fades out
// before its notes stop; a change during a crossfade waits for its end.
// The MIDI strip is heard on out1 only, the codec (through IN2) on out2
// only, and each against the same note played on the MIDI strip alone.
TEST(EngineGlide, TheSynthCrossfadesBetweenItsPlaces) {
  constexpr int kRate = 48000, kBlock = 64, kChange = 4800;  // 100 ms in
  const int fade = engine::FramesOf(engine::kMidiFadeSeconds, kRate);
  {
    engine::Engine probe({kRate, kBlock, 0, false});
    const engine::SoundFontStatus synth = probe.LoadSoundFont();
    if (!synth.loaded) GTEST_SKIP() << "no synth to move: " << synth.message;
  }
  // t: the crossfade's share done; at most 0 before the change, past 1 after it.
  using Gain = double (*)(double t);
  const Gain none = [](double) { return 0.0; };
  const Gain in = [](double t) { return std::clamp(t, 0.0, 1.0); };
  const Gain out = [](double t) { return std::clamp(1 - t, 0.0, 1.0); };
  struct Move {
    const char* name;
    MidiRouting from, to;
    engine::Transition transition;
    MidiRouting then;  // applied a third of the way through the crossfade
    Gain strip, codec;
    bool held;  // notes still sound at the end
  };
  constexpr auto kRamp = engine::Transition::kRamp;
  constexpr auto kStrip = MidiRouting::kStrip, kCodec = MidiRouting::kCodec,
                 kOff = MidiRouting::kOff;
  // clang-format off
  const Move moves[] = {
      {"MIDI strip to codec", kStrip, kCodec, kRamp, kCodec, out, in, true},
      {"codec to MIDI strip", kCodec, kStrip, kRamp, kStrip, in, out, true},
      {"MIDI strip to off", kStrip, kOff, kRamp, kOff, out, none, false},
      {"off to MIDI strip (a note struck then fades in)", kOff, kStrip, kRamp, kStrip, in, none,
       true},
      {"off and back during the crossfade", kStrip, kOff, kRamp, kStrip, out, none, false},
      {"MIDI strip to codec and to off during the crossfade", kStrip, kCodec, kRamp, kOff, out,
       [](double t) { return std::clamp(t <= 1 ? t : 2 - t, 0.0, 1.0); }, false},
      {"MIDI strip to codec at once", kStrip, kCodec, engine::Transition::kJump, kCodec,
       [](double t) { return t > 0 ? 0.0 : 1.0; }, [](double t) { return t > 0 ? 1.0 : 0.0; },
       true},
  };
  // clang-format on
  for (const Move& m : moves) {
    SCOPED_TRACE(m.name);
    // From off, a note held would not be heard: it is struck with the change.
    const int struck = m.from == kOff ? kChange : 0;
    auto played = [&](MidiRouting from, MidiRouting to, engine::Transition transition,
                      MidiRouting then) {
      auto rig = std::make_unique<EngineRig>(engine::EngineConfig{kRate, kBlock, 0, false});
      EXPECT_TRUE(rig->Engine().LoadSoundFont().loaded);
      Settings s;
      Dream(s);
      s.midiRouting = from;
      rig->Engine().Apply(s, engine::Transition::kJump);
      rig->Size(kChange + 3 * fade);
      rig->RunRange(0, struck, kBlock);
      rig->Send(kHeldNote);
      rig->RunRange(struck, kChange, kBlock);
      s.midiRouting = to;
      rig->Engine().Apply(s, transition);
      rig->RunRange(kChange, kChange + fade / 3, kBlock);
      s.midiRouting = then;
      rig->Engine().Apply(s, transition);
      rig->RunRange(kChange + fade / 3, kChange + 3 * fade, kBlock);
      return rig;
    };
    const auto moved = played(m.from, m.to, m.transition, m.then);
    const auto alone = played(kStrip, kStrip, kRamp, kStrip);
    const auto& note = alone->Out("out1_l");
    ASSERT_GT(engine_test::Peak(note, kChange), 0.01f) << "the note sounds";
    double worst = 0;
    for (int i = kChange - kBlock; i < kChange + 3 * fade; ++i) {
      const double t = static_cast<double>(i - kChange + 1) / fade;
      worst = std::max({worst, std::fabs(moved->Out("out1_l")[i] - note[i] * m.strip(t)),
                        std::fabs(moved->Out("out2_l")[i] - note[i] * m.codec(t))});
    }
    EXPECT_LT(worst, 1e-6);
    EXPECT_EQ(moved->Engine().SynthVoices() > 0, m.held);
  }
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
