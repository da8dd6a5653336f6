// The engine on its own settings: ports, bypass, mutes, ramps, IN2's source,
// the record bus, send taps, the clip stage and the meters.
#include <gtest/gtest.h>

#include "support/EngineRig.h"

namespace {

using engine::Settings;
using engine_test::EngineRig;
using engine_test::Peak;
using engine_test::Rms;
using engine_test::Sine;

// Sample rate given to the rigs built with an explicit configuration, and the unit of the frame
// counts in the effect test: kRate / 10 is 100 ms, 4800 frames.
constexpr int kRate = 48000;
constexpr int kSecond = kRate;

// The output port names in the order OutputNames must report them; the tests loop over this list
// to check every output.
const char* const kOutputs[] = {"out1_l", "out1_r", "out2_l",      "out2_r",
                                "rec_l",  "rec_r",  "codec_rec_l", "codec_rec_r"};

// True only when every sample from `from` to the end is exactly 0.0f, so it tests digital silence,
// not quiet. A `from` at or past the end gives an empty range and so true.
bool AllZero(const std::vector<float>& x, int from = 0) {
  for (std::size_t i = from; i < x.size(); ++i) {
    if (x[i] != 0.0f) return false;
  }
  return true;
}

TEST(EnginePorts, NamesInOrderWithDigitalInputsOnlyWhenPresent) {
  // The configuration fields are sample rate, block size and voice count, then a flag. Two voices
  // bring the vc1 and vc2 pairs, and the set flag brings the coaxial and optical IN2 pairs.
  engine::PortTable digital({48000, 64, 2, true});
  const std::vector<std::string> expected = {
      "wave_l",       "wave_r",       "mod_l",         "mod_r",         "vc1_l",
      "vc1_r",        "vc2_l",        "vc2_r",         "in2_analog_l",  "in2_analog_r",
      "in2_coax_l",   "in2_coax_r",   "in2_optical_l", "in2_optical_r", "codec_wave_l",
      "codec_wave_r", "codec_in1_l",  "codec_in1_r",   "codec_cd_l",    "codec_cd_r",
      "codec_mic",    "codec_beeper", "codec_monitor"};
  EXPECT_EQ(digital.InputNames(), expected);
  EXPECT_EQ(digital.OutputNames(),
            std::vector<std::string>(std::begin(kOutputs), std::end(kOutputs)));

  // With no voices and the flag clear, the vc and digital IN2 pairs are absent and look up as -1.
  // The six wave, mod and in2_analog inputs plus the nine codec ones make 15, and in2_analog_l
  // follows the wave and mod pairs at index 4.
  engine::PortTable analog({48000, 64, 0, false});
  EXPECT_EQ(analog.InputIndex("in2_coax_l"), -1);
  EXPECT_EQ(analog.InputIndex("vc1_l"), -1);
  EXPECT_EQ(analog.InputIndex("in2_analog_l"), 4);
  EXPECT_EQ(analog.InputNames().size(), 15u);
}

// Refused with what is wrong, before anything is made for it.
TEST(EnginePorts, RefusesConfigurationsOutOfRange) {
  // Each row breaks one field just past its inclusive bound (rate 8000 to 192000, block 1 to 8192,
  // voices 0 to 7), and the message must match character for character.
  const struct {
    engine::EngineConfig config;
    const char* says;
  } bad[] = {
      {{0, 64, 7, true}, "the engine's sample rate (Hz) 0 is outside 8000 to 192000"},
      {{48000, 0, 7, true}, "the engine's block size (frames) 0 is outside 1 to 8192"},
      {{48000, 8193, 7, true}, "the engine's block size (frames) 8193 is outside 1 to 8192"},
      {{48000, 64, 8, true}, "the engine's voice count 8 is outside 0 to 7"},
      {{48000, 64, -1, true}, "the engine's voice count -1 is outside 0 to 7"},
  };
  for (const auto& b : bad) {
    try {
      // Construction sits inside the try, so reaching ADD_FAILURE means the engine took the
      // configuration without throwing.
      engine::Engine engine(b.config);
      ADD_FAILURE() << "accepted: " << b.says;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), b.says);
    }
  }
}

// At rest (unity gains) every output carries its input unchanged, and the
// equalizer switched off leaves it so whatever its bands say.
TEST(EngineBypass, RestIsBitExactAndEqualizerOffChangesNothing) {
  Settings s;
  // The shelves carry large boosts and cuts so that any trace of them with the mode off would
  // break the bit-exact comparisons below.
  s.eq.mode = engine::EqMode::kOff;
  s.eq.lowShelf = {100, 12};
  s.eq.highShelf = {10000, -12};
  EngineRig rig;
  rig.Engine().Apply(s, engine::Transition::kJump);
  // 997 Hz at 0.5 for 4800 frames, 100 ms at 48 kHz.
  const auto wave = Sine(997, 0.5, 4800);
  rig.Feed("wave", wave);
  rig.Run(4800);
  // Vector equality demands every sample bit for bit, not within a tolerance.
  EXPECT_EQ(rig.Out("out1_l"), wave);
  EXPECT_EQ(rig.Out("out2_r"), wave);
  EXPECT_EQ(rig.Out("rec_l"), wave);
  EXPECT_TRUE(AllZero(rig.Out("codec_rec_l")));
}

TEST(EngineBypass, LongCallsEqualBlockByBlock) {
  Settings s;
  // Uneven corners and a boosted peak band give the path filter state that a different block split
  // could disturb.
  s.strips[engine::kWave].corners = {0.5f, 0.25f, 1, 0};
  s.eq.mode = engine::EqMode::kFourBand;
  s.eq.lowPeak = {500, 6};
  EngineRig blocks({kRate, 64, 7, true}), whole({kRate, 64, 7, true});
  const auto wave = Sine(440, 0.3, 3000);
  for (EngineRig* rig : {&blocks, &whole}) {
    rig->Engine().Apply(s, engine::Transition::kJump);
    rig->Feed("wave", wave);
  }
  // Both rigs keep 64-frame engine blocks. One is called 64 frames at a time, the other once with
  // 3000 frames, which is 46 full blocks and a 56-frame tail; every output must still match
  // exactly.
  blocks.Run(3000, 64);
  whole.Run(3000, 3000);
  for (const char* out : kOutputs) EXPECT_EQ(blocks.Out(out), whole.Out(out)) << out;
}

// The strip to mute and the prefix of the input port that feeds it.
struct MuteCase {
  engine::Strip strip;
  const char* port;
};

// A muted strip reaches no output at all once its fade is over.
TEST(EngineMute, MutedStripIsDigitalSilenceAfterTheRamp) {
  const MuteCase cases[] = {{engine::kWave, "wave"},
                            {engine::kMod, "mod"},
                            {engine::kIn2, "in2_analog"},
                            {engine::kVoice1, "vc1"},
                            {engine::Strip(engine::kVoice1 + 6), "vc7"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    EngineRig rig;
    Settings s;
    s.strips[c.strip].mute = true;
    // Full post-fader sends, so even the taps after the mute must go quiet.
    s.strips[c.strip].sends = {1, 1, 1};
    s.strips[c.strip].postSends = true;
    // No kJump here: the default transition fades the mute in over RampFrames.
    rig.Engine().Apply(s);
    rig.Feed(c.port, Sine(1000, 0.5, 4800));
    rig.Run(4800);
    // Every output must be exact zero from the end of the ramp onward.
    const int afterRamp = rig.Engine().RampFrames();
    for (const char* out : kOutputs) EXPECT_TRUE(AllZero(rig.Out(out), afterRamp)) << out;
    EXPECT_GT(Peak(rig.Out("out1_l")), 0.0f) << "the mute fades rather than cuts";
  }
}

TEST(EngineMute, OutputMuteSilencesItsPairOnly) {
  EngineRig rig;
  Settings s;
  s.out1.mute = true;
  // kJump makes the mute take effect at frame 0, so the whole out1 pair must be zero.
  rig.Engine().Apply(s, engine::Transition::kJump);
  rig.Feed("wave", Sine(1000, 0.5, 960));
  rig.Run(960);
  EXPECT_TRUE(AllZero(rig.Out("out1_l")));
  EXPECT_TRUE(AllZero(rig.Out("out1_r")));
  // Out2 and the record bus still carry the full 0.5 sine, so the mute reaches only its own pair.
  EXPECT_FLOAT_EQ(Peak(rig.Out("out2_l")), Peak(rig.Out("rec_l")));
  EXPECT_GT(Peak(rig.Out("out2_l")), 0.49f);
}

// A fader move on a constant input: the output glides in equal steps over
// the ramp and then holds the new value.
TEST(EngineRamp, FaderStepGlidesWithoutJumps) {
  // Pairs of fader settings, from and to: a full drop, a full rise and a partial move.
  const float steps[][2] = {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.1f, 0.9f}};
  for (const auto& step : steps) {
    EngineRig rig;
    Settings s;
    s.strips[engine::kWave].volume = step[0];
    // The starting level is set at once, then 128 frames run at it before the move.
    rig.Engine().Apply(s, engine::Transition::kJump);
    rig.Feed("wave", std::vector<float>(2000, 0.5f));
    rig.Run(128);
    s.strips[engine::kWave].volume = step[1];
    rig.Engine().Apply(s);
    rig.Run(2000);
    // The indices show that y begins at the fader move: y[0] is checked against the old level and
    // y[ramp - 1] against the new one.
    const auto& y = rig.Out("out1_l");
    const int ramp = rig.Engine().RampFrames();
    // The largest step the glide may take per frame is the total change in output divided by the
    // ramp length. For 0.1 to 0.9 on a 0.5 input that is 0.4 / 240, about 0.00167.
    const float allowed = std::fabs(step[1] - step[0]) * 0.5f / ramp;
    float largest = std::fabs(y[0] - 0.5f * step[0]);
    for (std::size_t i = 1; i < y.size(); ++i)
      largest = std::max(largest, std::fabs(y[i] - y[i - 1]));
    // A 0.1 % margin for float rounding in the per-frame increments.
    EXPECT_LE(largest, allowed * 1.001f) << step[0] << " to " << step[1];
    // 48000 × 0.005 = 240 frames.
    EXPECT_EQ(ramp, 240) << "5 ms at 48 kHz";
    // Exact equality: the last ramp frame lands on the target with no leftover error.
    EXPECT_EQ(y[ramp - 1], 0.5f * step[1]) << "the glide ends on the target";
    // The middle of the ramp differs from its end, so the change is spread over the ramp and not
    // made in one jump.
    EXPECT_NE(y[ramp / 2], y[ramp - 1]);
  }
}

// IN2 plays exactly one of its inputs; "CODEC" is the codec's master (here
// every codec gain at unity).
TEST(EngineIn2, FollowsItsSourceSelector) {
  struct Case {
    engine::In2Source source;
    float expectedAmplitude;
  };
  // Each source gets its own amplitude so that the output peak shows which one IN2 played. Codec
  // reads codec_wave.
  const Case cases[] = {{engine::In2Source::kAnalog, 0.1f},
                        {engine::In2Source::kCoaxial, 0.2f},
                        {engine::In2Source::kOptical, 0.3f},
                        {engine::In2Source::kCodec, 0.4f}};
  for (const auto& c : cases) {
    EngineRig rig;
    Settings s;
    s.in2Source = c.source;
    rig.Engine().Apply(s, engine::Transition::kJump);
    rig.Feed("in2_analog", Sine(1000, 0.1, 960));
    rig.Feed("in2_coax", Sine(1000, 0.2, 960));
    rig.Feed("in2_optical", Sine(1000, 0.3, 960));
    rig.Feed("codec_wave", Sine(1000, 0.4, 960));
    rig.Run(960);
    // 1e-4 is far tighter than the 0.1 gap between sources, so a mix of sources or a wrong source
    // fails.
    EXPECT_NEAR(Peak(rig.Out("out1_r")), c.expectedAmplitude, 1e-4) << int(c.source);
  }
}

TEST(EngineRecord, FollowsItsSourceAndLevels) {
  struct Case {
    engine::RecordSource source;
    float left, right;
    float expectLeft, expectRight;  // amplitudes; wave is 0.1, IN2 0.2
  };
  // Wave is at 0.1, so the front mix at levels 1 and 0.5 gives 0.1 and 0.05. IN2 at 0.2 with
  // levels 0.25 and 1 gives 0.05 and 0.2, and zero levels give silence.
  const Case cases[] = {{engine::RecordSource::kFrontMix, 1, 0.5f, 0.1f, 0.05f},
                        {engine::RecordSource::kIn2, 0.25f, 1, 0.05f, 0.2f},
                        {engine::RecordSource::kIn2, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    EngineRig rig;
    Settings s;
    s.strips[engine::kIn2].mute = true;  // IN2 alone: before its fader and mute
    // Record settings are source, left level and right level.
    s.record = {c.source, c.left, c.right};
    rig.Engine().Apply(s, engine::Transition::kJump);
    rig.Feed("wave", Sine(1000, 0.1, 960));
    rig.Feed("in2_analog", Sine(1000, 0.2, 960));
    rig.Run(960);
    EXPECT_NEAR(Peak(rig.Out("rec_l")), c.expectLeft, 1e-5);
    EXPECT_NEAR(Peak(rig.Out("rec_r")), c.expectRight, 1e-5);
  }
}

// Pre sends are taken before the fader and the mute, post sends after them.
TEST(EngineSends, PreAndPostTaps) {
  struct Case {
    bool post, mute;
    float volume;
    float expected;  // the reverb bus's peak for a 0.5 sine at send 0.5
  };
  // A 0.5 sine at send 0.5 gives 0.25 on the reverb bus. A pre tap keeps that whatever the volume
  // or mute. A post tap scales it by the volume (0.5 gives 0.125) and gives zero when muted or at
  // volume 0.
  const Case cases[] = {{false, false, 0.0f, 0.25f},
                        {false, true, 1.0f, 0.25f},
                        {true, false, 0.0f, 0.0f},
                        {true, true, 1.0f, 0.0f},
                        {true, false, 0.5f, 0.125f}};
  for (const auto& c : cases) {
    // One 960-frame block, so the single run below leaves the whole signal in the send bus that
    // SendBus reads.
    EngineRig rig({kRate, 960, 7, true});
    Settings s;
    auto& wave = s.strips[engine::kWave];
    // Strip fields in order: volume, the four corners, mute, the three sends, post.
    wave = {c.volume, {1, 1, 1, 1}, c.mute, {0.5f, 0, 0}, c.post};
    rig.Engine().Apply(s, engine::Transition::kJump);
    // 100 Hz has a 480-frame period, so 960 frames hold two full cycles and the peak reaches 0.5.
    rig.Feed("wave", Sine(100, 0.5, 960));
    rig.Run(960, 960);
    const float* bus = rig.Engine().SendBus(engine::kReverb, 1);
    EXPECT_NEAR(Peak(std::vector<float>(bus, bus + 960)), c.expected, 1e-5)
        << "post " << c.post << " mute " << c.mute << " volume " << c.volume;
    const float* chorus = rig.Engine().SendBus(engine::kChorus, 0);
    // The chorus send is 0, so its bus must be exact zero, not merely quiet.
    EXPECT_EQ(Peak(std::vector<float>(chorus, chorus + 960)), 0.0f);
  }
}

// +6 dBFS: the soft clip stays below full scale, the hard limit stops at it;
// below the knee the soft clip leaves the signal alone.
TEST(EngineClip, SoftClipStaysBelowFullScaleHardLimitsAtIt) {
  for (auto mode : {engine::ClipMode::kSoft, engine::ClipMode::kHard}) {
    EngineRig rig;
    Settings s;
    s.clip = mode;
    rig.Engine().Apply(s, engine::Transition::kJump);
    // Amplitude 2.0 is +6 dBFS.
    rig.Feed("wave", Sine(1000, 2.0, 4800));
    const auto quiet = Sine(1000, 0.25, 4800);
    rig.Feed("mod", quiet);
    // As the checks read them, these corners put wave only on out1 and mod only on out2, so each
    // pair shows one clip case.
    s.strips[engine::kWave].corners = {1, 1, 0, 0};
    s.strips[engine::kMod].corners = {0, 0, 1, 1};
    rig.Engine().Apply(s, engine::Transition::kJump);
    rig.Run(4800);
    const float peak = Peak(rig.Out("out1_l"));
    if (mode == engine::ClipMode::kSoft) {
      EXPECT_LT(peak, 1.0f);
      EXPECT_GT(peak, 0.9f);
      // A 0.25 sine lies below the soft knee and must come out bit-exact.
      EXPECT_EQ(rig.Out("out2_l"), quiet);
    } else {
      EXPECT_EQ(peak, 1.0f);
    }
  }
}

TEST(EngineMeters, PeaksRmsAndClipFlags) {
  EngineRig rig;
  Settings s;
  s.strips[engine::kWave].volume = 0.5f;
  rig.Engine().Apply(s, engine::Transition::kJump);
  rig.Feed("wave", Sine(1000, 0.8, 4800));
  // IN2 at 1.5 is above full scale. It sets inputClip even though the strip is muted, while its
  // strip meter reads 0.
  rig.Feed("in2_analog", Sine(1000, 1.5, 4800));
  s.strips[engine::kIn2].mute = true;
  rig.Engine().Apply(s, engine::Transition::kJump);
  rig.Run(4800);
  engine::Meters m;
  rig.Engine().TakeMeters(m);
  EXPECT_EQ(m.frames, 4800);
  // A 0.8 sine at volume 0.5 peaks at 0.4.
  EXPECT_NEAR(m.Peak(engine::kWave, 0), 0.4f, 1e-4);
  // The RMS of a sine is its peak over √2, here read on the right channel.
  EXPECT_NEAR(m.Rms(engine::kWave, 1), 0.4f / std::sqrt(2.0f), 1e-4);
  EXPECT_EQ(m.Peak(engine::kIn2, 0), 0.0f) << "after its mute";
  EXPECT_NEAR(m.Peak(engine::kMeterOut1, 0), 0.4f, 1e-4);
  EXPECT_TRUE(m.inputClip);
  EXPECT_FALSE(m.outputClip);

  // 0.8 × 1.25 puts the output peak at full scale, 1.0. That sets outputClip, and the out2 meter
  // still reads 1.0 because it measures before the clip stage.
  s.strips[engine::kWave].volume = 1.25f;
  rig.Engine().Apply(s, engine::Transition::kJump);
  rig.Run(4800);
  rig.Engine().TakeMeters(m);
  EXPECT_TRUE(m.outputClip);
  EXPECT_NEAR(m.Peak(engine::kMeterOut2, 1), 1.0f, 1e-4) << "measured before the clip stage";
}

}  // namespace

// An effect switched on again after its fade-out starts from rest: nothing it
// held is heard, whether it comes back while its memory is still being
// cleared or long after, and once clear it answers as a fresh one.
TEST(EngineEffects, SwitchedOnAgainStartsFromRest) {
  using Edit = void (*)(Settings&, bool);
  // Each entry switches one effect on or off in a Settings. The delay program is the reverb set to
  // the ping-pong kind.
  const struct {
    const char* name;
    Edit turn;
  } effects[] = {
      {"reverb", [](Settings& s, bool on) { s.effects.reverb.on = on; }},
      {"delay program",
       [](Settings& s, bool on) {
         s.effects.reverb.on = on;
         s.effects.reverb.kind = engine::ReverbKind::kPingPong;
       }},
      {"chorus", [](Settings& s, bool on) { s.effects.chorus.on = on; }},
      {"echo", [](Settings& s, bool on) { s.effects.echo.on = on; }},
      {"vspace", [](Settings& s, bool on) { s.effects.space.on = on; }},
  };
  Settings base;
  // Wave feeds the first two send buses. IN2 is muted but feeds the third through a pre send,
  // which is taken before the mute.
  base.strips[engine::kWave].sends = {1, 1, 0};
  base.strips[engine::kIn2].mute = true;
  base.strips[engine::kIn2].sends = {0, 0, 1};
  // Long decays and high feedback keep each effect ringing well past the impulse if its memory
  // were kept.
  base.effects.reverb = {.t60 = 3, .lowT60 = 3, .predelayMs = 5, .level = 1};
  base.effects.reverb.delayMs = 120;
  base.effects.reverb.feedback = 0.9f;
  base.effects.chorus = {.delayMs = 20, .depthMs = 4, .rateHz = 1, .feedback = 0.9f, .level = 1};
  base.effects.echo = {.delayMs = 300, .feedback = 0.9f};
  base.effects.space = {.delayMs = 60, .feedback = 0.7f, .fourSpeakers = true};

  // kOff is 4800 frames (100 ms), kImpulse 14400 (300 ms) and kEnd 19200 (400 ms).
  constexpr int kBlock = 64, kOff = kRate / 10, kImpulse = 3 * kRate / 10, kEnd = 4 * kRate / 10;
  // 4800 + 960 + 64 = 5824 frames.
  constexpr int kFadedOut = kOff + kRate / 50 + kBlock;  // past the 20 ms fade-out
  std::vector<float> played(kEnd, 0.0f);
  // A product of two sines fills every effect's memory up to kOff; after it the input is silent
  // until the impulse.
  for (int i = 0; i < kOff; ++i) played[i] = 0.5f * std::sin(0.37 * i) * std::sin(0.0011 * i);
  played[kImpulse] = 0.5f;
  // The same impulse with nothing before it, for the run that hears the effect fresh.
  std::vector<float> impulseOnly(kEnd, 0.0f);
  impulseOnly[kImpulse] = 0.5f;

  // Plays `input` with the effect on from the start (or off), off at kOff,
  // on again at `onAt`.
  auto play = [&](Edit turn, const std::vector<float>& input, bool onFirst, int onAt) {
    EngineRig rig({kRate, kBlock, 0, false});
    Settings s = base;
    turn(s, onFirst);
    rig.Engine().Apply(s, engine::Transition::kJump);
    rig.Feed("wave", input);
    rig.Feed("in2_analog", input);
    // The output is sized for the whole run so that the three ranges below write into one buffer.
    rig.Size(kEnd);
    rig.RunRange(0, kOff, kBlock);
    turn(s, false);
    // Default transition: the effect fades out rather than stopping at once.
    rig.Engine().Apply(s);
    rig.RunRange(kOff, onAt, kBlock);
    turn(s, true);
    rig.Engine().Apply(s);
    rig.RunRange(onAt, kEnd, kBlock);
    std::vector<std::vector<float>> outs;
    for (const char* name : {"out1_l", "out1_r", "out2_l", "out2_r"}) outs.push_back(rig.Out(name));
    return outs;
  };
  for (const auto& effect : effects) {
    // The effect comes back either just after its fade-out, at frame 5824, or 100 ms after kOff,
    // at frame 9600.
    for (const int onAt : {kFadedOut, kOff + kRate / 10}) {
      SCOPED_TRACE(std::string(effect.name) + " on again after " + std::to_string(onAt - kOff) +
                   " frames");
      // `again` has the effect on from the start with the loaded signal. `fresh` starts it off,
      // hears only the impulse, and switches at the same times.
      const auto again = play(effect.turn, played, true, onAt);
      const auto fresh = play(effect.turn, impulseOnly, false, onAt);
      for (std::size_t o = 0; o < again.size(); ++o) {
        const auto& x = again[o];
        // (The reverb makes about 1e-20 of itself from silence.)
        const auto held = std::find_if(x.begin() + kFadedOut, x.begin() + kImpulse,
                                       [](float v) { return std::fabs(v) > 1e-12f; });
        EXPECT_TRUE(held == x.begin() + kImpulse)
            << "output " << o << " plays what the effect held at frame " << held - x.begin() << ": "
            << *held;
        // Something sounds after the impulse, which shows the effect really is on again.
        EXPECT_GT(Peak(x, kImpulse), 0.0f);
        // Clear long before it comes back, it answers exactly as a fresh one.
        if (onAt > kFadedOut) {
          const auto differs = std::mismatch(x.begin() + onAt, x.end(), fresh[o].begin() + onAt);
          EXPECT_TRUE(differs.first == x.end())
              << "output " << o << " at frame " << differs.first - x.begin() << ": "
              << *differs.first << " (fresh " << *differs.second << ")";
        }
      }
    }
  }
}
