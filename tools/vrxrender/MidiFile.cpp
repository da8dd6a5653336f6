#include "MidiFile.h"

#include <fluidsynth.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>

namespace render {

namespace {

// FluidSynth renders in blocks of this many frames and its player's timer
// fires once per block: rendering one block per call tells each event's block.
constexpr int kPlayerBlock = 64;
constexpr double kMaxSeconds = 3600;  // a longer file is taken for a broken one
constexpr std::uintmax_t kMaxFileBytes = 64 << 20;

template <auto Delete>
struct Deleter {
  void operator()(auto* p) const { Delete(p); }
};
using Settings = std::unique_ptr<fluid_settings_t, Deleter<delete_fluid_settings>>;
using TimingSynth = std::unique_ptr<fluid_synth_t, Deleter<delete_fluid_synth>>;
using Player = std::unique_ptr<fluid_player_t, Deleter<delete_fluid_player>>;

// While it lives, FluidSynth's first error is kept (the player names what is
// wrong with a file only there) and nothing else is printed.
class LogCapture {
 public:
  LogCapture() {
    for (int level = 0; level < LAST_LOG_LEVEL; ++level) {
      previous_[level] = fluid_set_log_function(level, level <= FLUID_ERR ? Keep : nullptr, this);
    }
  }
  ~LogCapture() {
    for (int level = 0; level < LAST_LOG_LEVEL; ++level) {
      fluid_set_log_function(level, previous_[level], nullptr);
    }
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::string& FirstError() const { return first_; }

 private:
  static void Keep(int, const char* message, void* self) {
    std::string& first = static_cast<LogCapture*>(self)->first_;
    if (first.empty()) first = message;
  }
  std::array<fluid_log_function_t, LAST_LOG_LEVEL> previous_{};
  std::string first_;
};

void CheckFile(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || !std::ifstream(path)) throw std::runtime_error("cannot read " + path);
  if (size > kMaxFileBytes) throw std::runtime_error(path + " is too large");
  if (!fluid_is_midifile(path.c_str())) throw std::runtime_error(path + ": it is not a MIDI file");
}

// The player hands over meta, text and system exclusive events too.
std::optional<engine::MidiEvent> ChannelMessage(const fluid_midi_event_t* e) {
  const int type = fluid_midi_event_get_type(e);
  if (type < 0x80 || type >= 0xF0 || (type & 0x0F) != 0) return std::nullopt;
  engine::MidiEvent m;
  m.status = static_cast<std::uint8_t>(type | fluid_midi_event_get_channel(e));
  switch (type) {
    case 0xC0:
    case 0xD0:  // program, channel pressure: one data byte
      m.data1 = static_cast<std::uint8_t>(fluid_midi_event_get_program(e));
      break;
    case 0xE0: {  // the bend's 14 bits, low seven first
      const int bend = fluid_midi_event_get_pitch(e);
      m.data1 = static_cast<std::uint8_t>(bend & 0x7F);
      m.data2 = static_cast<std::uint8_t>(bend >> 7 & 0x7F);
      break;
    }
    default:  // notes, key pressure, controllers: key or control, then value
      m.data1 = static_cast<std::uint8_t>(fluid_midi_event_get_key(e));
      m.data2 = static_cast<std::uint8_t>(fluid_midi_event_get_value(e));
      break;
  }
  return m;
}

struct Collector {
  std::vector<TimedMidi> events;
  long long frame = 0;  // of the block being rendered
};

int Collect(void* data, fluid_midi_event_t* event) {
  auto& collector = *static_cast<Collector*>(data);
  if (const auto m = ChannelMessage(event)) collector.events.push_back({collector.frame, *m});
  return FLUID_OK;
}

// A synth without a SoundFont, there only for its clock: the player's timer
// runs on the frames it renders.
TimingSynth MakeTimingSynth(fluid_settings_t* settings, int sampleRate) {
  if (fluid_settings_setnum(settings, "synth.sample-rate", sampleRate) != FLUID_OK) {
    double low = 0, high = 0;
    fluid_settings_getnum_range(settings, "synth.sample-rate", &low, &high);
    throw std::runtime_error(
        "FluidSynth's MIDI player runs at " + std::to_string(std::lround(low)) + " to " +
        std::to_string(std::lround(high)) + " Hz, not at " + std::to_string(sampleRate) + " Hz");
  }
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_settings_setint(settings, "synth.reverb.active", 0);
  fluid_settings_setint(settings, "synth.chorus.active", 0);
  fluid_settings_setint(settings, "synth.threadsafe-api", 0);
  return TimingSynth(new_fluid_synth(settings));
}

}  // namespace

std::vector<TimedMidi> ReadMidiFile(const std::string& path, int sampleRate) {
  CheckFile(path);
  const LogCapture log;
  Settings settings(new_fluid_settings());
  TimingSynth synth = settings ? MakeTimingSynth(settings.get(), sampleRate) : nullptr;
  Player player(synth ? new_fluid_player(synth.get()) : nullptr);
  if (!player) throw std::runtime_error("FluidSynth's MIDI player cannot start");
  Collector collector;
  fluid_player_set_playback_callback(player.get(), Collect, &collector);
  if (fluid_player_add(player.get(), path.c_str()) != FLUID_OK ||
      fluid_player_play(player.get()) != FLUID_OK) {
    throw std::runtime_error(path + ": FluidSynth's MIDI player does not take it");
  }
  const long long maxFrames = std::llround(kMaxSeconds * sampleRate);
  std::array<float, kPlayerBlock> left{}, right{};
  while (fluid_player_get_status(player.get()) == FLUID_PLAYER_PLAYING) {
    if (collector.frame > maxFrames) throw std::runtime_error(path + " plays longer than an hour");
    fluid_synth_write_float(synth.get(), kPlayerBlock, left.data(), 0, 1, right.data(), 0, 1);
    collector.frame += kPlayerBlock;
  }
  if (!log.FirstError().empty()) throw std::runtime_error(path + ": " + log.FirstError());
  return std::move(collector.events);
}

}  // namespace render
