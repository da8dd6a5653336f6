#include "engine/Synth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace engine {

namespace {

// One note at velocity 110 peaks between -30 and -26 dBFS, a five-note chord
// between -24 and -13: a whole General MIDI arrangement keeps its headroom.
constexpr double kGain = 1.0;

void QuietFluidSynth() {
  // FluidSynth would print from the audio thread (a missing preset, say).
  for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) {
    fluid_set_log_function(level, nullptr, nullptr);
  }
}

fluid_settings_t* MakeSettings(int sampleRate) {
  fluid_settings_t* s = new_fluid_settings();
  if (s == nullptr) throw std::runtime_error("FluidSynth cannot start");
  // Out of FluidSynth's range the setting is refused and the synth would play
  // at its default rate: out of tune and out of time.
  if (fluid_settings_setnum(s, "synth.sample-rate", sampleRate) != FLUID_OK) {
    delete_fluid_settings(s);
    throw std::runtime_error("the synth plays at 8000 to 96000 Hz, not at " +
                             std::to_string(sampleRate) + " Hz");
  }
  fluid_settings_setnum(s, "synth.gain", kGain);
  fluid_settings_setint(s, "synth.polyphony", Synth::kPolyphony);
  fluid_settings_setint(s, "synth.reverb.active", 0);
  fluid_settings_setint(s, "synth.chorus.active", 0);
  // The audio thread is its only caller: no API lock, no helper threads,
  // every sample in memory before the first note.
  fluid_settings_setint(s, "synth.threadsafe-api", 0);
  fluid_settings_setint(s, "synth.cpu-cores", 1);
  fluid_settings_setint(s, "synth.dynamic-sample-loading", 0);
  return s;
}

}  // namespace

std::string FindSoundFont(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path preferred = fs::path(folder) / "default-GM.sf2";
  if (fs::is_regular_file(preferred, error)) return preferred.string();
  std::vector<std::string> found;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".sf2" && it->is_regular_file(error)) {
      found.push_back(it->path().string());
    }
  }
  std::sort(found.begin(), found.end());
  return found.empty() ? std::string() : found.front();
}

Synth::Synth(const std::string& soundFont, int sampleRate, int maxBlock)
    : left_(maxBlock, 0.0f), right_(maxBlock, 0.0f) {
  QuietFluidSynth();
  if (!std::filesystem::is_regular_file(soundFont)) {
    throw std::runtime_error("no SoundFont file " + soundFont);
  }
  if (!fluid_is_soundfont(soundFont.c_str())) {
    throw std::runtime_error(soundFont + " is not a SoundFont (.sf2) file");
  }
  settings_ = MakeSettings(sampleRate);
  synth_ = new_fluid_synth(settings_);
  if (synth_ == nullptr || fluid_synth_sfload(synth_, soundFont.c_str(), 1) == FLUID_FAILED) {
    Release();
    throw std::runtime_error("the SoundFont " + soundFont + " does not load");
  }
}

Synth::~Synth() {
  Release();
}

void Synth::Release() {
  if (synth_ != nullptr) delete_fluid_synth(synth_);
  if (settings_ != nullptr) delete_fluid_settings(settings_);
  synth_ = nullptr;
  settings_ = nullptr;
}

void Synth::Play(const MidiEvent& e) {
  const int channel = e.status & 0x0F;
  switch (e.status & 0xF0) {
    case 0x80:
      fluid_synth_noteoff(synth_, channel, e.data1);
      break;
    case 0x90:
      fluid_synth_noteon(synth_, channel, e.data1, e.data2);
      break;
    case 0xA0:
      fluid_synth_key_pressure(synth_, channel, e.data1, e.data2);
      break;
    case 0xB0:
      fluid_synth_cc(synth_, channel, e.data1, e.data2);
      break;
    case 0xC0:
      fluid_synth_program_change(synth_, channel, e.data1);
      break;
    case 0xD0:
      fluid_synth_channel_pressure(synth_, channel, e.data1);
      break;
    case 0xE0:
      fluid_synth_pitch_bend(synth_, channel, e.data2 << 7 | e.data1);
      break;
    default:
      break;  // system messages: nothing for the synth
  }
}

void Synth::Render(int from, int to) {
  if (to <= from) return;
  fluid_synth_write_float(synth_, to - from, left_.data() + from, 0, 1, right_.data() + from, 0, 1);
}

void Synth::Run(std::span<const MidiEvent> events, int offset, int frames) {
  int rendered = 0;
  for (const MidiEvent& e : events) {
    const int at = std::clamp(e.frame - offset, rendered, frames);
    Render(rendered, at);
    rendered = at;
    Play(e);
  }
  Render(rendered, frames);
}

int Synth::ActiveVoices() const {
  return fluid_synth_get_active_voice_count(synth_);
}

void Synth::Silence() {
  fluid_synth_all_sounds_off(synth_, -1);
}

}  // namespace engine
