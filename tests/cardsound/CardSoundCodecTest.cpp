// The codec's controls as heard: its lines through its master into IN2's
// "CODEC" source, and its record selector into codec_rec, measured on sines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "card/SimCard.h"
#include "cardsound/CardSound.h"
#include "support/EngineRig.h"

namespace {

using engine_test::Db;
using engine_test::Rms;
using engine_test::Sine;

constexpr int kRate = 48000;
constexpr std::uint32_t kTop = 0xFFFF;

// A card whose IN2 strip plays the codec's master at unity, every codec
// volume at its top, and the sound of it.
struct CodecBench {
  explicit CodecBench(card::CardOptions options = {})
      : card(options), sound(card, kRate, 64), rig(sound) {
    card.WriteParam(17, 128u << 16 | 64u << 8 | 64u);  // IN2 fader at unity, centred
    card.WriteParam(52, 1);                            // IN2 listens to the codec
    if (card.Codec() != nullptr) {
      for (const char* v :
           {"Master", "Wave Vol", "LineInVol", "Aux1InVol", "Aux2InVol", "MonoInVol", "Mon Vol"}) {
        Set(v, {kTop, kTop});
      }
    }
    sound.Update();
  }
  // Stores a control's values (one per channel; a mono control takes the first).
  void Set(const char* name, std::vector<std::uint32_t> values) {
    const card::CodecControl* c = card.Codec()->FindControl(name);
    ASSERT_NE(c, nullptr) << name;
    values.resize(c->values.size(), values.back());
    ASSERT_TRUE(card.Codec()->StoreValues(c->record.dwControlID, values)) << name;
    sound.Update();
  }
  double GainDb(const std::string& port, const std::string& out, double amplitude = 0.5) {
    return rig.GainDb(port, out, 1000, amplitude);
  }
  card::SimCard card;
  card::CardSound sound;
  engine_test::SoundRig<card::CardSound> rig;
};

void ExpectGain(double measured, double expected) {
  if (std::isinf(expected)) {
    EXPECT_EQ(measured, -INFINITY) << "digital silence";
  } else {
    EXPECT_NEAR(measured, expected, 0.01);
  }
}

struct LineCase {
  const char* port;
  const char* volume;
  const char* mute;
  bool stereo;
};
const LineCase kLines[] = {
    {"codec_wave", "Wave Vol", "DAC Mute", true},
    {"codec_in1", "Aux1InVol", "Aux1InMute", true},
    {"codec_cd", "Aux2InVol", "Aux2InMute", true},
    {"codec_beeper", "MonoInVol", "MonoInMute", false},
    {"codec_monitor", "Mon Vol", "MonitorMute", false},
};

// Volume values at the edges of the codec's 32 steps of 0x800 and the gain
// each gives.
struct StepCase {
  std::uint32_t value;
  double db;
};
const StepCase kSteps[] = {
    {0xFFFF, 0},     {0xF800, 0},     {0xF7FF, -1.5},  {0xC000, -10.5}, {0x8000, -22.5},
    {0x7FFF, -24.0}, {0x0800, -45.0}, {0x07FF, -46.5}, {0x0001, -46.5}, {0, -INFINITY},
};

TEST(CardSoundCodec, EachVolumeStepOfEachLineAndTheMaster) {
  CodecBench b;
  for (const LineCase& line : kLines) {
    for (const StepCase& step : kSteps) {
      SCOPED_TRACE(std::string(line.port) + " value " + std::to_string(step.value));
      b.Set(line.volume, {step.value});
      ExpectGain(b.GainDb(line.port, "out1_l"), step.db);
      ExpectGain(b.GainDb(line.port, "out1_r"), step.db);
    }
    b.Set(line.volume, {kTop});
  }
  for (const StepCase& step : kSteps) {
    SCOPED_TRACE("Master value " + std::to_string(step.value));
    b.Set("Master", {step.value});
    ExpectGain(b.GainDb("codec_wave", "out1_r"), step.db);
  }
}

// A stereo line's two values are its balance: each channel its own step.
TEST(CardSoundCodec, ChannelValuesSetEachSide) {
  CodecBench b;
  for (const char* control : {"Wave Vol", "Master"}) {
    b.Set(control, {kTop, 0x8000});
    ExpectGain(b.GainDb("codec_wave", "out1_l"), 0);
    ExpectGain(b.GainDb("codec_wave", "out1_r"), -22.5);
    b.Set(control, {0, kTop});
    ExpectGain(b.GainDb("codec_wave", "out1_l"), -INFINITY);
    ExpectGain(b.GainDb("codec_wave", "out1_r"), 0);
    b.Set(control, {kTop, kTop});
  }
}

TEST(CardSoundCodec, EachMuteSilencesItsLineAlone) {
  for (const LineCase& muted : kLines) {
    CodecBench b;
    b.Set(muted.mute, {1});
    for (const LineCase& line : kLines) {
      SCOPED_TRACE(std::string(muted.mute) + " set, " + line.port + " playing");
      ExpectGain(b.GainDb(line.port, "out1_l"), &line == &muted ? -INFINITY : 0.0);
    }
    b.Set(muted.mute, {0});
    ExpectGain(b.GainDb(muted.port, "out1_l"), 0);
  }
  CodecBench b;
  b.Set("MasterMute", {1});
  for (const LineCase& line : kLines) ExpectGain(b.GainDb(line.port, "out1_l"), -INFINITY);
}

// The master reaches IN2's strip only while IN2 listens to the codec, and
// passes the strip's fader like any IN2 source.
TEST(CardSoundCodec, MasterFeedsIn2sCodecSource) {
  CodecBench b;
  b.card.WriteParam(17, 120u << 16 | 64u << 8 | 64u);
  b.card.WriteParam(1, 128u << 8 | 128u);  // record level at unity
  b.sound.Update();
  ExpectGain(b.GainDb("codec_cd", "out1_l"), -4.0);
  ExpectGain(b.GainDb("codec_cd", "rec_l"), -4.0);  // record source: the front mix
  b.card.WriteParam(52, 2);
  b.sound.Update();
  ExpectGain(b.GainDb("codec_cd", "out1_l"), -INFINITY);
}

// The record selector picks one input for codec_rec at that input's gain:
// 0 dB plus 1.5 dB per step of 0x1000; "Mix" is the lines' sum before the
// master; the microphone boost adds 20 dB.
TEST(CardSoundCodec, RecordSelectorAndGainsFeedCodecRec) {
  struct Case {
    int input;  // of WaveInMux: 0 Mix, 1 Synth, 2 IN-1, 3 Mic
    const char* gain;
    std::uint32_t gainValue;
    bool boost;
    const char* heard;
    double db;
  };
  const Case cases[] = {
      {0, "LoopInGain", 0x0001, false, "codec_wave", 0},
      {0, "LoopInGain", 0x1000, false, "codec_beeper", 1.5},
      {0, "LoopInGain", 0, false, "codec_wave", -INFINITY},
      {2, "Aux1InGain", 0x8000, false, "codec_in1", 12},
      {2, "Aux1InGain", 0xFFFF, false, "codec_in1", 22.5},
      {3, "MicInGain", 0x2FFF, false, "codec_mic", 3},
      {3, "MicInGain", 0x2FFF, true, "codec_mic", 23},
  };
  const char* const inputs[] = {"codec_wave", "codec_in1", "codec_mic", "codec_beeper"};
  for (const Case& c : cases) {
    CodecBench b;
    std::vector<std::uint32_t> mux(4, 0);
    mux[c.input] = 1;
    b.Set("WaveInMux", mux);
    b.Set(c.gain, {c.gainValue});
    b.Set("Mic Boost", {c.boost ? 1u : 0u});
    b.Set("MasterMute", {1});  // the record mix is taken before the master
    for (const char* port : inputs) {
      SCOPED_TRACE(std::string(c.gain) + " " + std::to_string(c.gainValue) + " " + port);
      const bool heard = std::string(port) == c.heard ||
                         (c.input == 0 && std::string(port) != "codec_mic" && c.db > -100);
      const double expected = heard ? c.db : -INFINITY;
      ExpectGain(b.GainDb(port, "codec_rec_l", 0.01), expected);
      ExpectGain(b.GainDb(port, "codec_rec_r", 0.01), expected);
    }
  }
}

// The record output is a converter's: held within full scale.
TEST(CardSoundCodec, RecordHeldWithinFullScale) {
  CodecBench b;
  b.Set("LoopInGain", {0xFFFF});
  b.GainDb("codec_wave", "codec_rec_l", 0.9);
  EXPECT_EQ(engine_test::Peak(b.rig.Out("codec_rec_l")), 1.0f);
}

TEST(CardSoundCodec, NoCodecIsSilent) {
  card::CardOptions options;
  options.codec = false;
  CodecBench b(options);
  for (const LineCase& line : kLines) {
    EXPECT_EQ(b.GainDb(line.port, "out1_l"), -INFINITY) << line.port;
    EXPECT_EQ(b.GainDb(line.port, "codec_rec_l"), -INFINITY) << line.port;
  }
}

}  // namespace
