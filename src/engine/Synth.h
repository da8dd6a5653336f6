// The card's "Dream" synth: FluidSynth playing a General MIDI SoundFont,
// without its own reverb and chorus (the strip's sends feed the card's
// effects). Made and loaded before the sound starts; Run neither allocates,
// locks nor waits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct _fluid_hashtable_t;
struct _fluid_synth_t;

namespace engine {

// One MIDI channel message at a frame of the block it comes with. System
// messages (status 0xF0 and above) are ignored.
struct MidiEvent {
  int frame = 0;
  std::uint8_t status = 0;
  std::uint8_t data1 = 0;
  std::uint8_t data2 = 0;
};

constexpr const char* kSoundFontFolder = "/usr/share/sounds/sf2";

// The system's General MIDI SoundFont: default-GM.sf2 in `folder`, else the
// first .sf2 there by name; empty when there is none.
std::string FindSoundFont(const std::string& folder = kSoundFontFolder);

// What became of loading a SoundFont, said once to the user.
struct SoundFontStatus {
  bool loaded = false;
  std::string message;
};

class Synth {
 public:
  static constexpr int kPolyphony = 128;  // voices made at start, never more

  // Throws std::runtime_error naming the file and what is wrong with it.
  Synth(const std::string& soundFont, int sampleRate, int maxBlock);
  ~Synth();
  Synth(const Synth&) = delete;
  Synth& operator=(const Synth&) = delete;

  // Plays `events` (in order; an event at frame `offset` is the first
  // frame's) while rendering `frames` frames into Left() and Right().
  void Run(std::span<const MidiEvent> events, int offset, int frames);
  // Every sounding note stops at once.
  void Silence();
  int ActiveVoices() const;
  const float* Left() const { return left_.data(); }
  const float* Right() const { return right_.data(); }

 private:
  void Play(const MidiEvent& event);
  void Render(int from, int to);
  void Release();

  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  std::vector<float> left_, right_;
};

}  // namespace engine
