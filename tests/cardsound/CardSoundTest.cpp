// The card's parameters as heard: each law of docs/signal-flow.md measured
// on sines through the card's sound.
#include <gtest/gtest.h>

#include <memory>

#include "card/SimCard.h"
#include "cardsound/CardSound.h"
#include "support/EngineRig.h"

namespace {

using engine_test::Db;
using engine_test::Rms;
using engine_test::Sine;

constexpr int kRate = 48000;
constexpr double kAmplitude = 0.5;

constexpr std::uint32_t Mix(std::uint32_t volume, std::uint32_t lr, std::uint32_t fb) {
  return volume << 16 | lr << 8 | fb;
}

// A card with every strip at unity (fader at the top, centred), its sound
// and a rig over both.
struct Bench {
  explicit Bench(card::CardOptions options = {})
      : card(options), sound(card, kRate, 64), rig(sound) {
    for (std::uint32_t mix : {58u, 63u, 17u}) card.WriteParam(mix, Mix(128, 64, 64));
    for (std::uint32_t vc = 0; vc < card.VcCount(); ++vc) card.WriteVc(vc, 0, Mix(128, 64, 64));
    sound.Update();
  }
  void Set(std::uint32_t param, std::uint32_t value) {
    card.WriteParam(param, value);
    sound.Update();
  }
  void SetVc(std::uint32_t channel, std::uint32_t item, std::uint32_t value) {
    card.WriteVc(channel, item, value);
    sound.Update();
  }
  double GainDb(const std::string& port, const std::string& out, double hz = 1000) {
    return rig.GainDb(port, out, hz, kAmplitude);
  }
  card::SimCard card;
  card::CardSound sound;
  engine_test::SoundRig<card::CardSound> rig;
};

// A strip as the card knows it: a parameter or a voice channel.
struct StripCase {
  const char* port;
  std::uint32_t mixParam;  // kVoice for a voice channel
  std::uint32_t channel;
  std::uint32_t volumeMax, panMax;
};
constexpr std::uint32_t kVoice = 0xFFFF;

void SetMix(Bench& b, const StripCase& s, std::uint32_t mix) {
  if (s.mixParam == kVoice) {
    b.SetVc(s.channel, 0, mix);
  } else {
    b.Set(s.mixParam, mix);
  }
}

const StripCase kStrips[] = {
    {"wave", 58, 0, 128, 128},    {"mod", 63, 0, 128, 128},     {"in2_analog", 17, 0, 128, 127},
    {"vc1", kVoice, 0, 128, 128}, {"vc4", kVoice, 3, 128, 128}, {"vc7", kVoice, 6, 128, 128},
};

// Pan positions (0, the quarter points, the centre, the far edge) and the
// quad pad's corner numbers FL, FR, RL, RR there; `far` stands for the
// strip's pan maximum.
struct PanCase {
  int lr, fb;  // -1: the maximum, -2: maximum - 32
  int corners[4];
};
const PanCase kPans[] = {
    {64, 64, {64, 64, 64, 64}}, {0, 0, {64, 0, 0, 0}},      {-1, -1, {0, 0, 0, 64}},
    {0, -1, {0, 0, 64, 0}},     {32, -2, {32, 16, 64, 32}}, {-2, 32, {32, 64, 16, 32}},
};
// Within 0.01 dB; -inf is digital silence.
void ExpectGain(double measured, double expected) {
  if (std::isinf(expected)) {
    EXPECT_EQ(measured, -INFINITY) << "digital silence";
  } else {
    EXPECT_NEAR(measured, expected, 0.01);
  }
}

const char* const kCornerOutputs[] = {"out1_l", "out1_r", "out2_l", "out2_r"};

std::uint32_t PanValue(int pan, std::uint32_t max) {
  return pan == -1 ? max : pan == -2 ? max - 32 : static_cast<std::uint32_t>(pan);
}

TEST(CardSoundLaw, EachInputReachesEachCornerWithTheLawsGain) {
  for (const StripCase& strip : kStrips) {
    Bench b;
    for (std::uint32_t volume : {0u, 1u, 64u, 100u, 128u}) {
      for (const PanCase& pan : kPans) {
        SetMix(b, strip,
               Mix(volume, PanValue(pan.lr, strip.panMax), PanValue(pan.fb, strip.panMax)));
        for (int corner = 0; corner < 4; ++corner) {
          SCOPED_TRACE(std::string(strip.port) + " volume " + std::to_string(volume) + " pan " +
                       std::to_string(pan.lr) + "/" + std::to_string(pan.fb) + " to " +
                       kCornerOutputs[corner]);
          const double expected =
              volume == 0 ? -INFINITY
                          : -0.5 * (strip.volumeMax - volume) + Db(pan.corners[corner] / 64.0);
          ExpectGain(b.GainDb(strip.port, kCornerOutputs[corner]), expected);
        }
      }
    }
  }
}

TEST(CardSoundLaw, MutesGiveDigitalSilence) {
  struct Case {
    const char* port;
    std::uint32_t muteParam;  // kVoice: vcMute of VC1
  };
  const Case cases[] = {{"wave", 61},    {"mod", 66},  {"in2_analog", 22},
                        {"vc1", kVoice}, {"wave", 54}, {"mod", 54}};
  for (const Case& c : cases) {
    Bench b;
    if (c.muteParam == kVoice) {
      b.SetVc(0, 1, 1);
    } else {
      b.Set(c.muteParam, 1);
    }
    b.GainDb(c.port, "out1_l");  // past the fade
    EXPECT_EQ(b.GainDb(c.port, "out1_l"), -INFINITY) << c.port << " " << c.muteParam;
    EXPECT_EQ(b.GainDb(c.port, "out1_r"), -INFINITY) << c.port << " " << c.muteParam;
  }
}

TEST(CardSoundLaw, OutputLevelsFromSilenceToTheirTop) {
  struct Case {
    std::uint32_t param;
    std::uint8_t left, right;
    double leftDb, rightDb;  // -inf: silence
  };
  const Case cases[] = {
      {53, 0xAA, 0xAA, -INFINITY, -INFINITY},  // -86
      {53, 20, 20, 20, 20},
      {53, 0xAB, 0x00, -85, 0},
      {53, 20, 0xAA, 20, -INFINITY},
      {55, 0xA4, 0xA4, -INFINITY, -INFINITY},  // -92
      {55, 14, 14, 14, 14},
      {55, 0xA5, 0xF6, -91, -10},
  };
  for (const Case& c : cases) {
    Bench b;
    b.Set(c.param, std::uint32_t{c.left} << 8 | c.right);
    const std::string pair = c.param == 53 ? "out1" : "out2";
    // Quiet enough that +20 dB stays below full scale.
    b.GainDb("wave", pair + "_l");
    for (int side = 0; side < 2; ++side) {
      SCOPED_TRACE(pair + (side == 0 ? "_l " : "_r ") + std::to_string(c.left) + "/" +
                   std::to_string(c.right));
      const std::string out = pair + (side == 0 ? "_l" : "_r");
      const double expected = side == 0 ? c.leftDb : c.rightDb;
      const auto in = Sine(1000, 0.05, 1440);
      b.rig.Clear();
      b.rig.Feed("wave", in);
      b.rig.Run(1440);
      ExpectGain(Db(Rms(b.rig.Out(out), 480, 960) / Rms(in, 480, 960)), expected);
    }
  }
}

TEST(CardSoundLaw, RecordBusFollowsItsSourceAndLevels) {
  struct Case {
    std::uint32_t source, left, right;
    const char* port;
    double leftDb, rightDb;
  };
  const Case cases[] = {
      {0, 128, 64, "wave", 0, -32},
      {0, 100, 0, "wave", -14, -INFINITY},
      {0, 128, 128, "in2_analog", -INFINITY, -INFINITY},  // IN2 muted below
      {1, 128, 1, "in2_analog", 0, -63.5},
      {1, 128, 128, "wave", -INFINITY, -INFINITY},
  };
  for (const Case& c : cases) {
    Bench b;
    b.Set(22, 1);  // IN2 muted: "IN2 alone" is taken before its fader and mute
    b.Set(0, c.source);
    b.Set(1, c.left << 8 | c.right);
    SCOPED_TRACE(std::string(c.port) + " source " + std::to_string(c.source));
    ExpectGain(b.GainDb(c.port, "rec_l"), c.leftDb);
    ExpectGain(b.GainDb(c.port, "rec_r"), c.rightDb);
  }
}

TEST(CardSoundLaw, In2FollowsItsSourceSelector) {
  struct Case {
    std::uint32_t source;
    const char* heard;
    double db;  // the codec: its power-on Wave and Master volumes, -10.5 dB each
  };
  const Case cases[] = {
      {2, "in2_analog", 0}, {3, "in2_coax", 0}, {4, "in2_optical", 0}, {1, "codec_wave", -21}};
  const char* const inputs[] = {"in2_analog", "in2_coax", "in2_optical", "codec_wave"};
  for (const Case& c : cases) {
    Bench b;
    b.Set(52, c.source);
    for (const char* input : inputs) {
      const bool heard = std::string(input) == c.heard;
      const double gain = b.GainDb(input, "out1_l");
      if (heard) {
        EXPECT_NEAR(gain, c.db, 1e-3) << "source " << c.source << " input " << input;
      } else {
        EXPECT_EQ(gain, -INFINITY) << "source " << c.source << " input " << input;
      }
    }
  }
}

// The equalizer's gain at each band's shown frequency is the gain the editor
// shows for the band's code, one band at a time.
TEST(CardSoundLaw, EqualizerGainAtEachBandsFrequencyIsTheShownGain) {
  struct Gain {
    std::uint32_t code;
    double db;  // as the editor shows it
  };
  const Gain gains[] = {{0, -12}, {30, -6.5}, {100, 7}, {127, 12}};
  struct Band {
    std::uint32_t config;  // dpConfig: 0x10 2-band, 0x18 4-band
    std::uint32_t gainParam, freqParam;
    std::uint32_t freqCodes[3];
    double hz[3];  // the editor's text for those codes
  };
  const Band bands[] = {
      {0x10, 10, 12, {8, 40, 127}, {300, 1600, 4900}},  // 2-band low shelf
      {0x10, 11, 13, {0, 20, 43}, {100, 3500, 7500}},   // 2-band high shelf
      {0x18, 2, 6, {8, 40, 127}, {300, 1600, 4900}},    // 4-band low shelf
      {0x18, 3, 7, {2, 22, 81}, {100, 900, 3200}},      // low-mid peak
      {0x18, 4, 8, {12, 65, 127}, {500, 2500, 4900}},   // high-mid peak
      {0x18, 5, 9, {1, 74, 127}, {200, 12800, 22000}},  // high shelf
  };
  for (const Band& band : bands) {
    Bench b;
    b.Set(45, band.config);
    for (int f = 0; f < 3; ++f) {
      b.Set(band.freqParam, band.freqCodes[f]);
      for (const Gain& g : gains) {
        b.Set(band.gainParam, g.code * 257);
        SCOPED_TRACE("parameter " + std::to_string(band.gainParam) + " at " +
                     std::to_string(band.hz[f]) + " Hz, code " + std::to_string(g.code));
        constexpr int kSettle = kRate / 4, kWindow = kRate / 4;
        const auto in = Sine(band.hz[f], 0.05, kSettle + kWindow);
        b.rig.Clear();
        b.rig.Feed("wave", in);
        b.rig.Run(kSettle + kWindow);
        for (const char* out : {"out1_l", "out2_r"}) {
          EXPECT_NEAR(Db(Rms(b.rig.Out(out), kSettle, kWindow) / Rms(in, kSettle, kWindow)), g.db,
                      0.5)
              << out;
        }
      }
    }
  }
}

TEST(CardSoundLaw, EditorValuesDecodeAsShown) {
  EXPECT_EQ(card::EqGainDb(64), 0.0f);
  EXPECT_EQ(card::EqGainDb(127), 12.0f);
  EXPECT_EQ(card::EqGainDb(0), -12.0f);
  EXPECT_EQ(card::EqGainDb(100), 7.0f);
  EXPECT_EQ(card::EqLowHz(28), 1100.0f) << "a code with no home position reads as its position";
  EXPECT_EQ(card::EqHighHz(127), 22000.0f);
  EXPECT_EQ(card::EqHighHz(4), 700.0f);
}

TEST(CardSoundLaw, SoftClipParameter) {
  for (std::uint32_t softClip : {1u, 2u}) {
    Bench b;
    b.Set(46, softClip);
    const auto in = Sine(1000, 2.0, 960);  // +6 dBFS
    b.rig.Feed("wave", in);
    b.rig.Run(960);
    const float peak = engine_test::Peak(b.rig.Out("out1_l"));
    if (softClip == 1) {
      EXPECT_LT(peak, 1.0f);
    } else {
      EXPECT_EQ(peak, 1.0f);
    }
  }
}

TEST(CardSoundPorts, FollowTheCardsVoicesAndInputs) {
  card::CardOptions options;
  options.voices = 2;
  options.digitalIn = false;
  card::SimCard small(options);
  card::CardSound sound(small, kRate, 64);
  EXPECT_EQ(sound.Ports().InputIndex("vc2_l"), 6);
  EXPECT_EQ(sound.Ports().InputIndex("vc3_l"), -1);
  EXPECT_EQ(sound.Ports().InputIndex("in2_optical_l"), -1);
  options.voices = 32;
  card::SimCard big(options);
  EXPECT_EQ(card::CardSound(big, kRate, 64).Config().voices, engine::kMaxVoices);
}

TEST(CardSoundMeters, WindowsOfLevelsAndClipCounts) {
  // A window ends with the first block that completes 50 ms: 38 blocks of 64.
  constexpr int kWindow = 38 * 64;
  Bench b;
  card::MeterReading reading;
  EXPECT_FALSE(b.sound.ReadMeters(reading));
  b.Set(58, Mix(116, 64, 64));  // -6 dB
  b.rig.Feed("wave", Sine(1000, 0.5, 2 * kWindow));
  b.rig.Run(2 * kWindow);
  ASSERT_TRUE(b.sound.ReadMeters(reading));
  EXPECT_EQ(reading.window, 2u) << "two 50 ms windows";
  EXPECT_NEAR(reading.levels[engine::kWave][0].peakDb, -12.02, 0.05);
  EXPECT_NEAR(reading.levels[engine::kWave][1].rmsDb, -15.03, 0.05);
  EXPECT_EQ(reading.levels[engine::kMod][0].peakDb, card::kSilenceDb);
  EXPECT_FALSE(b.sound.ReadMeters(reading)) << "nothing new";
  EXPECT_EQ(b.sound.OutputClips(), 0u);

  b.Set(53, 20 << 8 | 20);
  b.rig.Run(2 * kWindow);
  EXPECT_EQ(b.sound.OutputClips(), 2u);
  EXPECT_EQ(b.sound.InputClips(), 0u);
  b.rig.Clear();
  b.rig.Feed("in2_analog", Sine(1000, 1.2, kWindow));
  b.rig.Run(kWindow);
  EXPECT_EQ(b.sound.InputClips(), 1u);
}

// Whatever the server's period, the windows come 20 a second: a block
// that runs past a window's end counts toward the next (else 1024-frame
// blocks at 48 kHz would make every window 64 ms long).
TEST(CardSoundMeters, WindowsCome20ASecondWhateverTheBlock) {
  constexpr int kSeconds = 4;
  for (int block : {64, 1000, 1024, 2048}) {
    card::SimCard card;
    card::CardSound sound(card, kRate, block);
    engine_test::SoundRig<card::CardSound> rig(sound);
    rig.Run(kSeconds * kRate, block);
    card::MeterReading reading;
    ASSERT_TRUE(sound.ReadMeters(reading));
    EXPECT_NEAR(double(reading.window), 20.0 * kSeconds, 1.0) << block << "-frame blocks";
  }
}

}  // namespace
