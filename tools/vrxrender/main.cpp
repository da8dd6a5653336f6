// vrxrender: the card's sound offline: sound files through the same engine
// as vrxcardd plays live, the card set by a state file and a settings file.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "MidiFile.h"
#include "SoundFiles.h"
#include "card/CardParams.h"
#include "card/EmbeddedCard.h"
#include "card/StateFile.h"
#include "cardsound/CardSound.h"
#include "device/CardPort.h"
#include "device/VRXCodecMixer.h"
#include "device/vrx64.h"
#include "settings/MixerSettings.h"

namespace {

constexpr const char* kUsage =
    "usage: vrxrender [--settings FILE.fdn] [--state CARD.state] INPUT... OUTPUT...\n"
    "  inputs (any file libsndfile reads, all at one rate; a mono file feeds both\n"
    "  channels of a stereo input; the longest sets the length):\n"
    "    --wave F  --mod F  --vc1 F .. --vc7 F\n"
    "    --in2 F (into the input IN2's source selects)\n"
    "    --in2-analog F  --in2-coax F  --in2-optical F\n"
    "    --codec-wave F  --codec-in1 F  --codec-cd F\n"
    "    --codec-mic F  --codec-beeper F  --codec-monitor F (mono)\n"
    "    --midi F.mid (played into the synth, by dpMidiRouting: the MIDI strip\n"
    "      or the codec's Synth line; 48 kHz when no sound file sets the rate)\n"
    "    --soundfont F.sf2 (the synth's SoundFont; default: the system's)\n"
    "  outputs (stereo 32-bit float WAV): --out1 F  --out2 F  --rec F  --codec-rec F\n"
    "The card starts at power-on, takes the state file, then the settings file.\n";

constexpr int kBlock = 1024;
constexpr int kMidiOnlyRate = 48000;
constexpr double kMidiTailSeconds = 2;  // the last notes' release
constexpr win::HWND kWindow = 1;
const char* const kOutputPairs[] = {"out1", "out2", "rec", "codec_rec"};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Request {
  std::string settings;
  std::string state;
  std::string midi;
  std::string soundFont;
  std::vector<std::pair<std::string, std::string>> inputs;  // option, file
  std::map<int, std::string> outputs;                       // pair index, file
};

std::string PortName(std::string_view option) {
  std::string name(option.substr(2));
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

int OutputPair(const std::string& name) {
  for (int i = 0; i < 4; ++i) {
    if (name == kOutputPairs[i]) return i;
  }
  return -1;
}

Request ParseArgs(int argc, char** argv) {
  Request r;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help" || option == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    if (!option.starts_with("--")) throw UsageError("unexpected argument " + std::string(option));
    if (i + 1 >= argc) throw UsageError(std::string(option) + " needs a file");
    const std::string file = argv[++i];
    const std::string name = PortName(option);
    if (option == "--settings") {
      r.settings = file;
    } else if (option == "--state") {
      r.state = file;
    } else if (option == "--midi") {
      r.midi = file;
    } else if (option == "--soundfont") {
      r.soundFont = file;
    } else if (const int pair = OutputPair(name); pair >= 0) {
      if (!r.outputs.emplace(pair, file).second) throw UsageError(std::string(option) + " twice");
    } else {
      r.inputs.emplace_back(option, file);
    }
  }
  if (r.outputs.empty()) {
    throw UsageError("no output named: give --out1, --out2, --rec or --codec-rec with a file");
  }
  if (r.inputs.empty() && r.midi.empty()) {
    throw UsageError("no input named: give --wave, --midi or another input a file");
  }
  return r;
}

void LoadState(card::SimCard& card, const std::string& path) {
  std::string error;
  switch (card::LoadStateFile(card, path, &error)) {
    case card::StateFileResult::kLoaded:
      return;
    case card::StateFileResult::kMissing:
      throw std::runtime_error("no state file " + path);
    case card::StateFileResult::kRefused:
      throw std::runtime_error("cannot use the state file " + path + ": " + error);
  }
}

// The same load as `vrxctl restore`, onto the card inside this program.
void LoadSettings(const std::string& path) {
  device::TVrx64 link;
  if (!link.Open()) throw std::runtime_error("the card inside vrxrender did not open");
  device::TVRXCodecMixer codec;
  codec.ShowError = [](const std::string& text) { std::cerr << "vrxrender: " << text << '\n'; };
  if (codec.OpenMixer(kWindow)) codec.MapControls();
  device::TCardPort port(link, &codec);
  settings::ILoadObserver quiet;
  const std::string error = settings::LoadMixerSetting(path, port, quiet).error;
  if (!error.empty()) throw std::runtime_error(path + ": " + error);
}

// The port group an input option names; --in2 is the input IN2 listens to.
std::string InputGroup(const std::string& name, const card::SimCard& card) {
  if (name != "in2") return name;
  switch (card.Param(card::kIn2Source).value_or(2)) {
    case 3:
      return "in2_coax";
    case 4:
      return "in2_optical";
    case 1:
      std::cerr << "vrxrender: IN2 listens to the codec's master: --in2 is not heard; "
                   "give the codec's inputs (--codec-wave and others) instead\n";
      return "in2_analog";
    default:
      return "in2_analog";
  }
}

// An input file and the engine channels it feeds.
struct Feed {
  std::unique_ptr<render::InputFile> file;
  int first;
  std::vector<std::vector<float>> channels;
};

std::vector<Feed> OpenInputs(const Request& r, const engine::PortTable& ports,
                             const card::SimCard& card) {
  std::vector<Feed> feeds;
  std::map<int, std::string> taken;
  for (const auto& [option, path] : r.inputs) {
    const std::string group = InputGroup(PortName(option), card);
    const engine::InputGroup* port = nullptr;
    for (const auto& g : ports.InputGroups()) {
      const std::string& first = ports.InputNames()[g.first];
      if (first == group || first == group + "_l") port = &g;
    }
    if (port == nullptr) throw UsageError("unknown option " + option);
    if (!taken.emplace(port->first, option).second) {
      throw UsageError(option + " feeds the same input as " + taken[port->first]);
    }
    auto file = std::make_unique<render::InputFile>(path);
    if (file->Channels() > port->channels) {
      throw std::runtime_error(path + " has " + std::to_string(file->Channels()) + " channels; --" +
                               option + " takes " +
                               (port->channels == 1 ? "a mono file" : "mono or stereo"));
    }
    feeds.push_back({std::move(file), port->first,
                     std::vector<std::vector<float>>(port->channels, std::vector<float>(kBlock))});
  }
  return feeds;
}

int CommonRate(const std::vector<Feed>& feeds) {
  if (feeds.empty()) return kMidiOnlyRate;
  const render::InputFile& first = *feeds.front().file;
  for (const Feed& f : feeds) {
    if (f.file->Rate() != first.Rate()) {
      throw std::runtime_error("sample rates differ: " + first.Path() + " is " +
                               std::to_string(first.Rate()) + " Hz, " + f.file->Path() + " is " +
                               std::to_string(f.file->Rate()) + " Hz");
    }
  }
  return first.Rate();
}

std::vector<render::TimedMidi> ReadMidi(const std::string& path, card::CardSound& sound,
                                        const std::string& soundFont) {
  if (path.empty()) return {};
  auto events = render::ReadMidiFile(path, sound.Config().sampleRate);
  const engine::SoundFontStatus status = sound.LoadSoundFont(soundFont);
  if (!status.loaded) throw std::runtime_error(status.message);
  return events;
}

void Render(card::CardSound& sound, std::vector<Feed>& feeds,
            const std::vector<render::TimedMidi>& midi,
            std::map<int, std::unique_ptr<render::OutputFile>>& outputs) {
  long long total = 0;
  for (const Feed& f : feeds) total = std::max(total, f.file->Frames());
  if (!midi.empty()) {
    const auto tail = std::llround(kMidiTailSeconds * sound.Config().sampleRate);
    total = std::max(total, midi.back().frame + tail);
  }
  std::vector<engine::MidiEvent> blockMidi;
  blockMidi.reserve(midi.size());
  auto nextMidi = midi.begin();
  std::vector<const float*> in(sound.Ports().InputNames().size(), nullptr);
  for (Feed& f : feeds) {
    for (std::size_t ch = 0; ch < f.channels.size(); ++ch) in[f.first + ch] = f.channels[ch].data();
  }
  std::vector<std::vector<float>> out(engine::kOutputChannels, std::vector<float>(kBlock));
  std::vector<float*> outPointers;
  for (auto& ch : out) outPointers.push_back(ch.data());
  for (long long done = 0; done < total; done += kBlock) {
    const int frames = static_cast<int>(std::min<long long>(kBlock, total - done));
    for (Feed& f : feeds) f.file->Read(f.channels, frames);
    blockMidi.clear();
    for (; nextMidi != midi.end() && nextMidi->frame < done + frames; ++nextMidi) {
      blockMidi.push_back(nextMidi->event);
      blockMidi.back().frame = static_cast<int>(nextMidi->frame - done);
    }
    sound.Process(in.data(), outPointers.data(), frames, blockMidi);
    for (auto& [pair, file] : outputs)
      file->Write(out[2 * pair].data(), out[2 * pair + 1].data(), frames);
  }
  for (auto& [pair, file] : outputs) file->Commit();
}

int Run(const Request& r) {
  setenv("VRX_DRIVER", "embedded", 1);
  card::InstallEmbeddedCard();
  card::SimCard& card = card::EmbeddedSession()->Card();
  if (!r.state.empty()) LoadState(card, r.state);
  if (!r.settings.empty()) LoadSettings(r.settings);
  // The ports are the card's; the rate is known once the files are open.
  std::vector<Feed> feeds =
      OpenInputs(r, engine::PortTable(card::SoundConfig(card, 0, kBlock)), card);
  card::CardSound sound(card, CommonRate(feeds), kBlock);
  const auto midi = ReadMidi(r.midi, sound, r.soundFont);
  std::map<int, std::unique_ptr<render::OutputFile>> outputs;
  for (const auto& [pair, path] : r.outputs) {
    outputs[pair] = std::make_unique<render::OutputFile>(path, sound.Config().sampleRate);
  }
  Render(sound, feeds, midi, outputs);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(ParseArgs(argc, argv));
  } catch (const UsageError& e) {
    std::cerr << "vrxrender: " << e.what() << '\n' << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "vrxrender: " << e.what() << '\n';
    return 1;
  }
}
