#include "service/CardAudio.h"

#include <algorithm>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace vrxcardd {

namespace {

void Say(const std::string& text) {
  std::cerr << "vrxcardd: " << text << '\n';
}

// The engine's ports: its audio channels and the MIDI input, then the
// controllers' ports when there are controllers.
constexpr std::size_t kSynthPort = 0;
platform::audio::PortNames EnginePorts(const card::SimCard& card, bool controllers) {
  const engine::PortTable table(card::SoundConfig(card, 48000, 64));
  if (!controllers) return {table.InputNames(), table.OutputNames(), {"midi_in"}, {}};
  return {table.InputNames(), table.OutputNames(), {"midi_in", "control_in"}, {"control_out"}};
}

// The engine runs a block of any length in pieces of at most this.
constexpr std::uint32_t kLongestPiece = 4096;

// Meters older than this mean the server stopped running the card.
constexpr auto kStaleMeters = std::chrono::milliseconds(500);

// A kind of clip, its count in the sound, and how it is shown: the peak
// register's two words are the IN2 input's peak and the outputs', the one
// that clipped at full scale (the console shows an output clip when the
// first is the smaller).
struct ClipKind {
  std::uint32_t (card::CardSound::*count)() const;
  std::uint32_t peakRegister;
  std::uint16_t high, low;
};
constexpr std::uint16_t kFullScaleWord = 0x7FFF;
constexpr std::uint32_t kOutputPeakRegister = 57, kIn2PeakRegister = 20;
constexpr ClipKind kClipKinds[] = {
    {&card::CardSound::OutputClips, kOutputPeakRegister, 0, kFullScaleWord},
    {&card::CardSound::InputClips, kIn2PeakRegister, kFullScaleWord, 0},
};

}  // namespace

CardEngine::CardEngine(card::SimCard& card, std::string soundFont, ControlLink* control)
    : card_(card),
      soundFont_(std::move(soundFont)),
      control_(control),
      ports_(EnginePorts(card, control != nullptr)) {
  listening_ = card_.AddChangeListener([this] {
    if (sound_) sound_->Update();
  });
}

// Every joining and every change of the block size starts the sound afresh:
// no tail of the sound before plays on, and its pieces are the new period.
void CardEngine::Prepare(std::uint32_t sampleRate, std::uint32_t maxFrames) {
  sound_.reset();
  ++generation_;
  try {
    const auto piece = std::clamp<std::uint32_t>(maxFrames, 1, kLongestPiece);
    sound_ = std::make_unique<card::CardSound>(card_, static_cast<int>(sampleRate),
                                               static_cast<int>(piece));
  } catch (const std::invalid_argument& e) {
    Say("the card's sound cannot run at " + std::to_string(sampleRate) + " Hz (" + e.what() +
        "); silent");
    return;
  }
  LoadSoundFont();
}

// Said once: a new sound loads the synth again, with the same outcome.
void CardEngine::LoadSoundFont() {
  const engine::SoundFontStatus status = sound_->LoadSoundFont(soundFont_);
  if (!soundFontSaid_) Say(status.message);
  soundFontSaid_ = true;
}

void CardEngine::Midi(std::size_t port, std::uint32_t frame, std::span<const std::uint8_t> bytes) {
  if (port != kSynthPort) return control_->Arrived(bytes);
  if (bytes.empty() || bytes.size() > 3 || midiCount_ == midi_.size()) return;
  engine::MidiEvent& e = midi_[midiCount_++];
  e.frame = static_cast<int>(frame);
  e.status = bytes[0];
  e.data1 = bytes.size() > 1 ? bytes[1] : 0;
  e.data2 = bytes.size() > 2 ? bytes[2] : 0;
}

void CardEngine::Process(const float* const* in, float* const* out, std::uint32_t frames) {
  const std::span<const engine::MidiEvent> midi(midi_.data(), midiCount_);
  midiCount_ = 0;
  if (sound_) return sound_->Process(in, out, static_cast<int>(frames), midi);
  for (std::size_t i = 0; i < ports_.audioOut.size(); ++i) std::fill_n(out[i], frames, 0.0f);
}

void CardEngine::MidiOut(std::size_t, platform::audio::MidiSink& sink) {
  control_->EndBlock(sink);
}

std::optional<std::vector<std::string>> ParsePortPair(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos || comma == 0 || comma + 1 == text.size() ||
      text.find(',', comma + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  return std::vector<std::string>{std::string(text.substr(0, comma)),
                                  std::string(text.substr(comma + 1))};
}

CardAudio::CardAudio(card::SimCard& card, const card::CardOptions& options,
                     const AudioSettings& settings, ControlLink* control)
    : card_(card),
      ownClockHz_(options.extClockHz),
      mode_(settings.mode),
      connectOut1_(settings.connectOut1),
      autoConnect_(settings.autoConnect) {
  if (mode_ == AudioMode::kOff) return;
  engine_ = std::make_unique<CardEngine>(card, settings.soundFont, control);
  platform::audio::HostOptions hostOptions;
  hostOptions.clientName = settings.clientName;
  hostOptions.say = Say;
  hostOptions.rateChanged = [this](std::uint32_t rate) { ShowRate(rate); };
  hostOptions.joined = [this] {
    if (stateLoaded_) MakeConnections();
  };
  hostOptions.connectionsChanged = [this](const std::vector<platform::audio::PortLink>& now) {
    if (stateLoaded_) KeepConnections(now);
  };
  host_ = std::make_unique<platform::audio::JackHost>(*engine_, std::move(hostOptions));
}

bool CardAudio::Start(std::string* error) {
  if (mode_ == AudioMode::kOff) return true;
  if (mode_ == AudioMode::kAuto) {
    Tick();
    return true;
  }
  std::string reason;
  if (host_->Join(&reason)) return true;
  *error = "--audio jack: " + reason + "; start the JACK server first, or use --audio auto";
  return false;
}

std::optional<CardAudio::Clock::time_point> CardAudio::Tick() {
  if (!host_) return std::nullopt;
  auto retry = host_->Tick();
  if (!host_->Joined()) return retry;
  ReportClips();
  return Clock::now() + kClipPoll;
}

void CardAudio::ReportClips() {
  card::CardSound* sound = engine_->Sound();
  if (sound == nullptr) return;
  if (engine_->Generation() != clipGeneration_) {
    clipGeneration_ = engine_->Generation();
    clipsSeen_ = {};
  }
  const auto now = Clock::now();
  for (std::size_t k = 0; k < std::size(kClipKinds); ++k) {
    const ClipKind& kind = kClipKinds[k];
    const std::uint32_t count = (sound->*kind.count)();
    if (count == clipsSeen_[k] || now - clipReported_[k] < kClipPoll) continue;
    clipsSeen_[k] = count;
    clipReported_[k] = now;
    card_.ReportClip(kind.peakRegister, kind.high, kind.low);
  }
}

std::optional<card::MeterReading> CardAudio::Meters() {
  card::CardSound* sound = engine_ ? engine_->Sound() : nullptr;
  if (sound == nullptr || !host_->Joined()) return std::nullopt;
  const auto now = Clock::now();
  if (sound->ReadMeters(meters_)) {
    metersTaken_ = now;
  } else if (meters_.window == 0) {
    card::MeterReading none;  // joined a moment ago: nothing measured yet
    none.sampleRate = static_cast<int>(host_->SampleRate());
    return none;
  } else if (now - metersTaken_ > kStaleMeters) {
    return std::nullopt;
  }
  return meters_;
}

void CardAudio::StateLoaded() {
  stateLoaded_ = true;
  if (Joined()) MakeConnections();
}

// The kept connections first, then out1's pair: where the user said, else to
// the speakers unless the card keeps connections of out1 (the user moved it).
// Whatever cannot be made now is said in one line and skipped.
void CardAudio::MakeConnections() {
  if (!autoConnect_) return;
  std::vector<platform::audio::PortLink> wanted;
  bool out1Kept = false;
  for (const card::SimCard::PortLink& link : card_.KeptLinks()) {
    wanted.push_back({link.own, link.peer});
    out1Kept |= link.own.starts_with("out1_");
  }
  const std::vector<std::string> out1 = !connectOut1_.empty() ? connectOut1_
                                        : out1Kept            ? std::vector<std::string>{}
                                                              : host_->PhysicalPlayback(2);
  for (std::size_t i = 0; i < out1.size(); ++i)
    wanted.push_back({i == 0 ? "out1_l" : "out1_r", out1[i]});
  std::string skipped;
  for (const platform::audio::PortLink& link : wanted) {
    if (host_->Connect(link)) continue;
    skipped += (skipped.empty() ? "" : ", ") + link.own + " - " + link.peer;
  }
  if (!skipped.empty()) Say("not connected, a port is missing: " + skipped);
}

// What is connected now, and what the card kept to ports that are not there
// now (a player not started yet): a connection is forgotten only when the
// user undoes it.
void CardAudio::KeepConnections(const std::vector<platform::audio::PortLink>& now) {
  std::vector<card::SimCard::PortLink> kept;
  for (const platform::audio::PortLink& link : now) kept.push_back({link.own, link.peer});
  for (const card::SimCard::PortLink& link : card_.KeptLinks()) {
    if (!host_->PortExists(link.peer) && std::ranges::find(kept, link) == kept.end()) {
      kept.push_back(link);
    }
  }
  card_.SetKeptLinks(std::move(kept));
}

// The card's clock word holds 16 bits: a faster server cannot be shown.
void CardAudio::ShowRate(std::uint32_t rate) {
  if (rate > std::numeric_limits<std::uint16_t>::max()) {
    Say("the JACK server runs at " + std::to_string(rate) +
        " Hz, beyond what the card's external clock can show (65535 Hz)");
    rate = 0;
  }
  card_.SetExternalClock(rate != 0 ? static_cast<std::uint16_t>(rate) : ownClockHz_);
}

}  // namespace vrxcardd
