// vrxrender: the card's sound offline: sound files through the same engine
// as vrxcardd plays live, the card set by a state file and a settings file.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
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
#include "platform/audio/Denormals.h"
#include "settings/MixerSettings.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: vrxrender [--settings FILE.fdn] [--state CARD.state] [--tail SECONDS]\n"
    "                 INPUT... OUTPUT...\n"
    "  inputs (any file libsndfile reads; one at another rate than the first is\n"
    "  resampled to it; a mono file feeds both channels of a stereo input; the\n"
    "  longest sets the length, and the sound rings out after it until silence,\n"
    "  at most 60 s, or for --tail SECONDS exactly):\n"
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

// Frames per engine call; also the size of every input and output buffer in Render.
constexpr int kBlock = 1024;
constexpr int kMidiOnlyRate = 48000;
constexpr double kMidiTailSeconds = 2;  // the last notes' release
// After the inputs' end the sound rings out until every output stays below
// this level (-120 dBFS) for longer than any of the card's delays.
constexpr float kSilence = 1e-6f;
// Held quiet frames reaching this length end the run.
constexpr double kQuietSeconds = 1.5;
// Cap on ringing out when no --tail is given.
constexpr double kLongestTailSeconds = 60;
constexpr double kMostTailSeconds = 3600;  // for --tail
constexpr win::HWND kWindow = 1;
// Indexed by output pair: index i is engine outputs 2i and 2i+1. These are the PortName spellings,
// with underscores.
const char* const kOutputPairs[] = {"out1", "out2", "rec", "codec_rec"};
// The same pairs as the user types them, used in error messages.
const char* const kOutputOptions[] = {"out1", "out2", "rec", "codec-rec"};

// main prints the usage text after it and returns 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Request {
  std::string settings;
  std::string state;
  std::string midi;
  std::string soundFont;
  // Kept in command-line order; an unknown option is rejected only later, by OpenInputs.
  std::vector<std::pair<std::string, std::string>> inputs;  // option, file
  std::map<int, std::string> outputs;                       // pair index, file
  std::optional<double> tailSeconds;                        // none: until silence
};

std::string PortName(std::string_view option) {
  // Drops the leading "--" and turns dashes into underscores, e.g. "--codec-rec" gives
  // "codec_rec".
  std::string name(option.substr(2));
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

int OutputPair(const std::string& name) {
  for (int i = 0; i < 4; ++i) {
    if (name == kOutputPairs[i]) return i;
  }
  // -1: not an output, so ParseArgs treats the option as an input.
  return -1;
}

double TailSeconds(const std::string& text) {
  double seconds = -1;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // The whole text must parse, so "2s" and "" are refused; !(seconds >= 0) also refuses NaN.
  if (ec != std::errc{} || end != text.data() + text.size() || !(seconds >= 0) ||
      seconds > kMostTailSeconds) {
    throw UsageError("--tail takes seconds, from 0 to 3600");
  }
  return seconds;
}

// True when the two paths name one file: the same device and inode once it
// exists (through links of either kind), else the same place.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat infoA {};
  struct stat infoB {};
  // stat follows symbolic links, and hard links share an inode, so both kinds match here.
  if (::stat(a.c_str(), &infoA) == 0 && ::stat(b.c_str(), &infoB) == 0) {
    return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
  }
  // At least one path does not exist yet: compare where the paths resolve, so "./a.wav" and
  // "a.wav" match.
  std::error_code errorA, errorB;
  const fs::path placeA = fs::weakly_canonical(a, errorA);
  const fs::path placeB = fs::weakly_canonical(b, errorB);
  return !errorA && !errorB && placeA == placeB;
}

// An output written over one of the run's own files, or two outputs onto
// one file, would lose what the user has.
void CheckOutputsStandApart(const Request& r) {
  std::vector<std::pair<std::string, std::string>> read;  // option, file
  for (const auto& input : r.inputs) read.push_back(input);
  const std::pair<const char*, const std::string*> others[] = {{"--settings", &r.settings},
                                                               {"--state", &r.state},
                                                               {"--midi", &r.midi},
                                                               {"--soundfont", &r.soundFont}};
  for (const auto& [option, file] : others) {
    if (!file->empty()) read.emplace_back(option, *file);
  }
  std::vector<std::pair<std::string, std::string>> written;
  // r.outputs is ordered by pair index, so each output is checked against every file read and
  // against the outputs before it.
  for (const auto& [pair, file] : r.outputs) {
    const std::string option = std::string("--") + kOutputOptions[pair];
    for (const auto& [inOption, inFile] : read) {
      if (SameFile(file, inFile)) {
        throw UsageError(option + " " + file + " is also the input of " + inOption +
                         ": it would be overwritten");
      }
    }
    for (const auto& [outOption, outFile] : written) {
      if (SameFile(file, outFile))
        throw UsageError(option + " writes the same file as " + outOption);
    }
    written.emplace_back(option, file);
  }
}

Request ParseArgs(int argc, char** argv) {
  Request r;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    // Handled wherever it appears, before any other argument is checked.
    if (option == "--help" || option == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    if (!option.starts_with("--")) throw UsageError("unexpected argument " + std::string(option));
    if (option == "--tail") {
      // The value is taken even if it starts with "--"; a missing value becomes "" and TailSeconds
      // refuses it.
      r.tailSeconds = TailSeconds(i + 1 < argc ? argv[++i] : "");
      continue;
    }
    // Every other option takes the next argument as its file.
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
      // emplace fails when the pair is already set, so one output named twice is refused.
      if (!r.outputs.emplace(pair, file).second) throw UsageError(std::string(option) + " twice");
    } else {
      r.inputs.emplace_back(option, file);
    }
  }
  if (r.outputs.empty()) {
    throw UsageError("no output named: give --out1, --out2, --rec or --codec-rec with a file");
  }
  // A MIDI file alone is enough to render.
  if (r.inputs.empty() && r.midi.empty()) {
    throw UsageError("no input named: give --wave, --midi or another input a file");
  }
  CheckOutputsStandApart(r);
  return r;
}

void LoadState(card::SimCard& card, const std::string& path) {
  std::string error;
  // Each result either returns or throws; an error text is added only when the file was refused.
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
  // The link reaches the card Run installed in this process, which is why Run loads the settings
  // only after InstallEmbeddedCard.
  if (!link.Open()) throw std::runtime_error("the card inside vrxrender did not open");
  device::TVRXCodecMixer codec;
  codec.ShowError = [](const std::string& text) { std::cerr << "vrxrender: " << text << '\n'; };
  // When the mixer does not open, its controls stay unmapped and the load still goes ahead.
  if (codec.OpenMixer(kWindow)) codec.MapControls();
  device::TCardPort port(link, &codec);
  settings::ILoadObserver quiet;
  // The observer is given nothing to do, so only the final error reaches the user.
  const std::string error = settings::LoadMixerSetting(path, port, quiet).error;
  if (!error.empty()) throw std::runtime_error(path + ": " + error);
}

// The port group an input option names; --in2 is the input IN2 listens to.
std::string InputGroup(const std::string& name, const card::SimCard& card) {
  if (name != "in2") return name;
  // No value counts as 2, which takes the default branch: the analog group.
  switch (card.Param(card::kIn2Source).value_or(2)) {
    case 3:
      return "in2_coax";
    case 4:
      return "in2_optical";
    // Still fed to the analog group, but with a warning that it will not be heard.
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
  // The file and the buffers Render hands to the engine for it: first is the engine input channel
  // its first buffer feeds, and there is one kBlock buffer per channel of the input.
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
      // A group matches either a mono input named like it or a stereo pair whose left channel adds
      // "_l".
      if (first == group || first == group + "_l") port = &g;
    }
    if (port == nullptr) throw UsageError("unknown option " + option);
    // Keyed by the group's first channel, so --in2 and --in2-analog clash when IN2 listens to the
    // analog input.
    if (!taken.emplace(port->first, option).second) {
      throw UsageError(option + " feeds the same input as " + taken[port->first]);
    }
    auto file = std::make_unique<render::InputFile>(path);
    // Fewer channels than the input has is allowed: InputFile::Read copies the last channel into
    // the rest.
    if (file->Channels() > port->channels) {
      throw std::runtime_error(path + " has " + std::to_string(file->Channels()) + " channels; " +
                               option + " takes " +
                               (port->channels == 1 ? "a mono file" : "mono or stereo"));
    }
    feeds.push_back({std::move(file), port->first,
                     std::vector<std::vector<float>>(port->channels, std::vector<float>(kBlock))});
  }
  return feeds;
}

// The first input's rate; the others are resampled to it.
int CommonRate(std::vector<Feed>& feeds) {
  // Only MIDI: there is no file to set the rate.
  if (feeds.empty()) return kMidiOnlyRate;
  const render::InputFile& first = *feeds.front().file;
  std::string resampled;
  for (Feed& f : feeds) {
    if (f.file->FileRate() == first.FileRate()) continue;
    // Called before any Read, as ResampleTo requires.
    f.file->ResampleTo(first.FileRate());
    resampled += (resampled.empty() ? "" : ", ") + f.file->Path() + " (" +
                 std::to_string(f.file->FileRate()) + " Hz)";
  }
  if (!resampled.empty()) {
    std::cerr << "vrxrender: resampling to " << first.FileRate() << " Hz, the rate of "
              << first.Path() << ": " << resampled << '\n';
  }
  return first.FileRate();
}

std::vector<render::TimedMidi> ReadMidi(const std::string& path, card::CardSound& sound,
                                        const std::string& soundFont) {
  if (path.empty()) return {};
  render::CheckReadable(path);
  // Read at the engine's rate, so event frames count the same samples Render processes.
  auto events = render::ReadMidiFile(path, sound.Config().sampleRate);
  // Loaded after the MIDI file has been read, so a file FluidSynth refuses fails before any
  // SoundFont work.
  const engine::SoundFontStatus status = sound.LoadSoundFont(soundFont);
  if (!status.loaded) throw std::runtime_error(status.message);
  return events;
}

// The output files. While the sound rings out until silence, quiet blocks
// are held back and written only when sound follows them, so that the files
// end with the last block that sounds.
class Outputs {
 public:
  // Holds a reference to the map, so the map must outlive this object; each output gets an empty
  // pair of held buffers.
  explicit Outputs(std::map<int, std::unique_ptr<render::OutputFile>>& files) : files_(files) {
    for (const auto& [pair, file] : files_) held_[pair] = {};
  }

  void Write(const std::vector<std::vector<float>>& out, int frames, bool holdQuiet) {
    // A block is quiet only when every output being written stays below kSilence; engine outputs
    // nobody asked for are ignored.
    if (holdQuiet && Quiet(out, frames)) {
      for (auto& [pair, held] : held_) {
        for (int ch = 0; ch < 2; ++ch) {
          held[ch].insert(held[ch].end(), out[2 * pair + ch].begin(),
                          out[2 * pair + ch].begin() + frames);
        }
      }
      heldFrames_ += frames;
      return;
    }
    // Held blocks go out first, so the files keep their order and a quiet gap that ends in sound
    // is written whole.
    for (auto& [pair, file] : files_) {
      auto& held = held_[pair];
      if (heldFrames_ > 0) file->Write(held[0].data(), held[1].data(), heldFrames_);
      held[0].clear();
      held[1].clear();
      file->Write(out[2 * pair].data(), out[2 * pair + 1].data(), frames);
    }
    heldFrames_ = 0;
  }

  int HeldFrames() const { return heldFrames_; }

  // What is still held back is the quiet end: left out.
  void Commit() {
    // Held frames are dropped, not written.
    for (auto& [pair, file] : files_) file->Commit();
  }

 private:
  bool Quiet(const std::vector<std::vector<float>>& out, int frames) const {
    for (const auto& [pair, file] : files_) {
      for (int ch = 0; ch < 2; ++ch) {
        const float* x = out[2 * pair + ch].data();
        if (std::any_of(x, x + frames, [](float v) { return std::fabs(v) >= kSilence; })) {
          return false;
        }
      }
    }
    return true;
  }

  std::map<int, std::unique_ptr<render::OutputFile>>& files_;
  std::map<int, std::array<std::vector<float>, 2>> held_;
  int heldFrames_ = 0;
};

void Render(card::CardSound& sound, std::vector<Feed>& feeds,
            const std::vector<render::TimedMidi>& midi, std::optional<double> tailSeconds,
            std::map<int, std::unique_ptr<render::OutputFile>>& files) {
  const int rate = sound.Config().sampleRate;
  long long end = 0;  // of the inputs
  // Lengths are at the common rate, since Frames counts at the rate Read gives.
  for (const Feed& f : feeds) end = std::max(end, f.file->Frames());
  // Events are in time order, so the last one is the latest; the release time is added after it.
  if (!midi.empty()) end = std::max(end, midi.back().frame + std::llround(kMidiTailSeconds * rate));
  const bool untilSilence = !tailSeconds;
  // For example, at 48 kHz with a 96000-frame input and no --tail, limit = 96000 + 60 * 48000 =
  // 2976000 frames, and quietEnough is 72000.
  const long long limit = end + std::llround(tailSeconds.value_or(kLongestTailSeconds) * rate);
  const long long quietEnough = std::llround(kQuietSeconds * rate);
  std::vector<engine::MidiEvent> blockMidi;
  blockMidi.reserve(midi.size());
  auto nextMidi = midi.begin();
  // One pointer per engine input; inputs with no file stay null.
  std::vector<const float*> in(sound.Ports().InputNames().size(), nullptr);
  for (Feed& f : feeds) {
    for (std::size_t ch = 0; ch < f.channels.size(); ++ch) in[f.first + ch] = f.channels[ch].data();
  }
  std::vector<std::vector<float>> out(engine::kOutputChannels, std::vector<float>(kBlock));
  std::vector<float*> outPointers;
  for (auto& ch : out) outPointers.push_back(ch.data());
  Outputs outputs(files);
  for (long long done = 0; done < limit;) {
    // The tail's blocks start where the inputs end.
    const int frames =
        static_cast<int>(std::min<long long>(kBlock, (done < end ? end : limit) - done));
    for (Feed& f : feeds) f.file->Read(f.channels, frames);
    blockMidi.clear();
    // One iterator covers the whole run because events are in time order; each event's frame is
    // made relative to the block's start.
    for (; nextMidi != midi.end() && nextMidi->frame < done + frames; ++nextMidi) {
      blockMidi.push_back(nextMidi->event);
      blockMidi.back().frame = static_cast<int>(nextMidi->frame - done);
    }
    sound.Process(in.data(), outPointers.data(), frames, blockMidi);
    // Quiet blocks are held back only while ringing out until silence; with --tail nothing is
    // held, and the loop runs to limit exactly.
    outputs.Write(out, frames, untilSilence && done >= end);
    done += frames;
    // Leaving here drops the held quiet frames: Commit writes none of them.
    if (outputs.HeldFrames() >= quietEnough) break;
  }
  outputs.Commit();
}

int Run(const Request& r) {
  // As on the live audio thread, so that both make the same sound.
  platform::audio::FlushDenormalsOnThisThread();
  // Overwrites any value already set, so the card installed next is the embedded one.
  setenv("VRX_DRIVER", "embedded", 1);
  card::InstallEmbeddedCard();
  card::SimCard& card = card::EmbeddedSession()->Card();
  // The state file goes first, then the settings file over it, the order the usage text gives.
  if (!r.state.empty()) LoadState(card, r.state);
  if (!r.settings.empty()) LoadSettings(r.settings);
  // The ports are the card's; the rate is known once the files are open.
  std::vector<Feed> feeds =
      OpenInputs(r, engine::PortTable(card::SoundConfig(card, 0, kBlock)), card);
  card::CardSound sound(card, CommonRate(feeds), kBlock);
  const auto midi = ReadMidi(r.midi, sound, r.soundFont);
  std::map<int, std::unique_ptr<render::OutputFile>> outputs;
  // Outputs are opened last, so a failure in any input, the state, the settings or the MIDI file
  // creates no output file.
  for (const auto& [pair, path] : r.outputs) {
    outputs[pair] = std::make_unique<render::OutputFile>(path, sound.Config().sampleRate);
  }
  Render(sound, feeds, midi, r.tailSeconds, outputs);
  return 0;
}

}  // namespace

// Exit codes: 0 when rendered, 2 for a usage error, 1 for any other failure.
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
