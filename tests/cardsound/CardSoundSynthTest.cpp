// The synth as heard: a note-on from the MIDI events plays at its pitch on
// the MIDI strip, in the codec's Synth line or nowhere, as dpMidiRouting
// says; a missing or wrong SoundFont is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "card/SimCard.h"
#include "cardsound/CardSound.h"
#include "support/EngineRig.h"

namespace {

namespace fs = std::filesystem;
using engine::MidiEvent;
using engine_test::Fundamental;
using engine_test::Peak;

constexpr int kRate = 48000;
constexpr int kBlock = 64;
constexpr std::uint32_t kMidiRouting = 50, kIn2Source = 52, kMidiMix = 16, kIn2Mix = 17;

double NoteHz(int note) {
  return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// A card with the MIDI and IN2 strips at unity, its sound with the system's
// SoundFont, played in blocks with MIDI events.
struct SynthBench {
  SynthBench() : sound(card, kRate, kBlock) {
    card.WriteParam(kMidiMix, 127u << 16 | 64u << 8 | 64u);
    card.WriteParam(kIn2Mix, 128u << 16 | 64u << 8 | 64u);
    sound.Update();
    status = sound.LoadSoundFont();
  }
  void Set(std::uint32_t param, std::uint32_t value) {
    card.WriteParam(param, value);
    sound.Update();
  }
  // Plays `events` at their frames over `frames` frames; outputs by port.
  void Play(std::vector<MidiEvent> events, int frames) {
    const auto& names = sound.Ports().OutputNames();
    for (const auto& name : names) out[name].assign(frames, 0.0f);
    std::vector<const float*> in(sound.Ports().InputNames().size(), nullptr);
    std::vector<float*> o(names.size());
    std::size_t next = 0;
    for (int at = 0; at < frames; at += kBlock) {
      std::vector<MidiEvent> block;
      for (; next < events.size() && events[next].frame < at + kBlock; ++next) {
        block.push_back(events[next]);
        block.back().frame -= at;
      }
      for (std::size_t i = 0; i < names.size(); ++i) o[i] = out[names[i]].data() + at;
      sound.Process(in.data(), o.data(), std::min(kBlock, frames - at), block);
    }
  }
  card::SimCard card;
  card::CardSound sound;
  engine::SoundFontStatus status;
  std::map<std::string, std::vector<float>> out;
};

// A flute (GM program 74): a tone whose fundamental leads.
std::vector<MidiEvent> Note(int note) {
  return {{0, 0xC0, 73, 0}, {0, 0x90, static_cast<std::uint8_t>(note), 110}};
}

TEST(CardSoundSynth, ANoteOnPlaysOnTheMidiStripAtItsPitch) {
  SynthBench b;
  ASSERT_TRUE(b.status.loaded) << b.status.message;
  for (int note : {57, 69, 76}) {
    SCOPED_TRACE("note " + std::to_string(note));
    b.Play(Note(note), kRate / 2);
    const auto& left = b.out["out1_l"];
    EXPECT_GT(Peak(left), 0.02f);
    EXPECT_NEAR(Fundamental(left, kRate / 4, 4096), NoteHz(note), NoteHz(note) * 0.005);
    EXPECT_GT(Peak(b.out["out2_r"]), 0.02f) << "the centred strip feeds the rear pair too";
    b.Play({{0, 0x80, static_cast<std::uint8_t>(note), 0}}, kRate);  // and let it fade
  }
}

// An event sounds from its frame on, also where the engine splits a call
// into pieces (the synth starts notes at its 64-frame steps).
TEST(CardSoundSynth, ANoteStartsAtItsFrame) {
  for (int at : {10, 150, 300, 2000}) {
    SynthBench b;
    ASSERT_TRUE(b.status.loaded) << b.status.message;
    constexpr int kFrames = 4096;
    std::vector<float> out(engine::kOutputChannels * kFrames);
    std::vector<float*> outputs;
    for (int ch = 0; ch < engine::kOutputChannels; ++ch) outputs.push_back(&out[ch * kFrames]);
    std::vector<const float*> inputs(b.sound.Ports().InputNames().size(), nullptr);
    auto events = Note(69);
    for (auto& e : events) e.frame = at;
    b.sound.Process(inputs.data(), outputs.data(), kFrames, events);
    const std::vector<float> left(outputs[0], outputs[0] + kFrames);
    EXPECT_EQ(Peak(std::vector<float>(left.begin(), left.begin() + at)), 0.0f) << at;
    EXPECT_GT(Peak(left), 0.02f) << at;
  }
}

TEST(CardSoundSynth, RoutingMovesTheSynthOrSilencesIt) {
  struct Case {
    std::uint32_t routing, in2Source;
    bool onOut1, onCodecRec;
  };
  const Case cases[] = {
      {1, 1, true, false},   // the MIDI strip; the codec has no synth
      {2, 2, false, true},   // the codec's Synth line: recorded, IN2 elsewhere
      {2, 1, true, true},    // ... and through the codec's master into IN2
      {3, 1, false, false},  // nowhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("routing " + std::to_string(c.routing) + " IN2 source " +
                 std::to_string(c.in2Source));
    SynthBench b;
    ASSERT_TRUE(b.status.loaded) << b.status.message;
    b.Set(kMidiRouting, c.routing);
    b.Set(kIn2Source, c.in2Source);
    auto mux = b.card.Codec()->FindControl("WaveInMux");
    ASSERT_TRUE(b.card.Codec()->StoreValues(mux->record.dwControlID, {0, 1, 0, 0}));
    b.sound.Update();
    b.Play(Note(69), kRate / 4);
    for (const char* port : {"out1_l", "codec_rec_r"}) {
      const bool heard = std::string(port) == "out1_l" ? c.onOut1 : c.onCodecRec;
      if (heard) {
        EXPECT_NEAR(Fundamental(b.out[port], kRate / 8, 4096), 440, 2.2) << port;
      } else {
        EXPECT_EQ(Peak(b.out[port]), 0.0f) << port << ": digital silence";
      }
    }
  }
}

// Notes held when the routing turns the synth off do not come back with it,
// even when the routing is back before their fade-out ends.
TEST(CardSoundSynth, RoutingOffEndsHeldNotes) {
  SynthBench b;
  ASSERT_TRUE(b.status.loaded) << b.status.message;
  b.Play(Note(69), kRate / 4);
  b.Set(kMidiRouting, 3);
  b.Play({}, kBlock);
  b.Set(kMidiRouting, 1);
  b.Play({}, kRate / 4);
  EXPECT_EQ(Peak(b.out["out1_l"], kRate / 50), 0.0f) << "once the 20 ms fade-out is over";
}

// The system's SoundFont: default-GM.sf2, else the first .sf2 by name.
TEST(CardSoundSynth, FindsTheSystemsSoundFont) {
  const fs::path dir = fs::path(FADERON_BUILD_DIR) / "test-synth-find";
  fs::remove_all(dir);
  fs::create_directories(dir / "empty");
  EXPECT_EQ(engine::FindSoundFont((dir / "empty").string()), "");
  EXPECT_EQ(engine::FindSoundFont((dir / "none").string()), "");
  for (const char* name : {"b.sf2", "a.sf2", "a.sf3", "readme"}) std::ofstream(dir / name) << "x";
  fs::create_directories(dir / "0.sf2");
  EXPECT_EQ(engine::FindSoundFont(dir.string()), (dir / "a.sf2").string());
  std::ofstream(dir / "default-GM.sf2") << "x";
  EXPECT_EQ(engine::FindSoundFont(dir.string()), (dir / "default-GM.sf2").string());
}

TEST(CardSoundSynth, AMissingOrWrongSoundFontIsNamedAndSilent) {
  const fs::path dir = fs::path(FADERON_BUILD_DIR) / "test-synth";
  fs::create_directories(dir);
  std::ofstream(dir / "text.sf2") << "not a SoundFont";
  struct Case {
    fs::path file;
    const char* says;
  };
  const Case cases[] = {{dir / "missing.sf2", "no SoundFont file"},
                        {dir / "text.sf2", "is not a SoundFont"}};
  for (const Case& c : cases) {
    SynthBench b;
    const engine::SoundFontStatus status = b.sound.LoadSoundFont(c.file.string());
    EXPECT_FALSE(status.loaded);
    EXPECT_NE(status.message.find(c.file.string()), std::string::npos) << status.message;
    EXPECT_NE(status.message.find(c.says), std::string::npos) << status.message;
    b.Play(Note(69), kRate / 8);
    EXPECT_EQ(Peak(b.out["out1_l"]), 0.0f);
  }
}

// FluidSynth plays at 8 to 96 kHz: at a faster rate it would be out of tune,
// so the synth says so and stays silent.
TEST(CardSoundSynth, ARateTheSynthCannotPlayIsNamed) {
  card::SimCard card;
  card::CardSound sound(card, 192000, kBlock);
  const engine::SoundFontStatus status = sound.LoadSoundFont();
  EXPECT_FALSE(status.loaded);
  EXPECT_NE(status.message.find("not at 192000 Hz"), std::string::npos) << status.message;
}

}  // namespace
