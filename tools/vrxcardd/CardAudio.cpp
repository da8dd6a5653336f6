/*
 * Connects the simulated card to a JACK server. The constructor builds a processor whose ports
 * come from the card options and hands it to a JackHost, and the host's rate-change callback feeds
 * the card's external clock. The processor made here writes zeros to every output and ignores its
 * inputs and MIDI. In off mode neither a processor nor a host is made, so Start succeeds at once
 * and Tick answers nullopt.
 */
#include "vrxcardd/CardAudio.h"

#include <algorithm>
#include <iostream>
#include <limits>

namespace vrxcardd {

namespace {

// The card's ports as the design names them, stereo pairs as _l/_r.
platform::audio::PortNames CardPorts(const card::CardOptions& options) {
  platform::audio::PortNames names;
  // Each stereo name adds two entries, left then right. With 2 voices and no digital inputs or
  // codec, the inputs are wave, mod, vc1, vc2 and in2_analog, each as _l and _r: 10 ports.
  auto stereo = [](std::vector<std::string>& list, const std::string& name) {
    list.push_back(name + "_l");
    list.push_back(name + "_r");
  };
  stereo(names.audioIn, "wave");
  stereo(names.audioIn, "mod");
  for (std::uint32_t v = 1; v <= options.voices; ++v)
    stereo(names.audioIn, "vc" + std::to_string(v));
  stereo(names.audioIn, "in2_analog");
  if (options.digitalIn) {
    stereo(names.audioIn, "in2_coax");
    stereo(names.audioIn, "in2_optical");
  }
  if (options.codec) {
    for (const char* name : {"codec_wave", "codec_in1", "codec_cd"}) stereo(names.audioIn, name);
    // These three names are pushed on their own, so each is a single mono port, not a pair.
    for (const char* name : {"codec_mic", "codec_beeper", "codec_monitor"}) {
      names.audioIn.push_back(name);
    }
  }
  for (const char* name : {"out1", "out2", "rec"}) stereo(names.audioOut, name);
  if (options.codec) stereo(names.audioOut, "codec_rec");
  names.midiIn.push_back("midi_in");
  return names;
}

// Silence on every output until the card's engine takes this place.
class SilentCard : public platform::audio::Processor {
 public:
  explicit SilentCard(platform::audio::PortNames ports) : ports_(std::move(ports)) {}
  platform::audio::PortNames Ports() const override { return ports_; }
  void Prepare(std::uint32_t, std::uint32_t) override {}
  void Midi(std::size_t, std::uint32_t, std::span<const std::uint8_t>) override {}
  void Process(const float* const*, float* const* out, std::uint32_t frames) override {
    // Zeroes one buffer per output name, in the order CardPorts listed them; the input buffers are
    // never read.
    for (std::size_t i = 0; i < ports_.audioOut.size(); ++i) std::fill_n(out[i], frames, 0.0f);
  }

 private:
  platform::audio::PortNames ports_;
};

void Say(const std::string& text) {
  std::cerr << "vrxcardd: " << text << '\n';
}

}  // namespace

std::unique_ptr<platform::audio::Processor> MakeCardProcessor(card::SimCard&,
                                                              const card::CardOptions& options) {
  return std::make_unique<SilentCard>(CardPorts(options));
}

CardAudio::CardAudio(card::SimCard& card, const card::CardOptions& options, AudioMode mode,
                     const std::string& clientName)
    : card_(card), ownClockHz_(options.extClockHz), mode_(mode) {
  if (mode == AudioMode::kOff) return;
  processor_ = MakeCardProcessor(card, options);
  platform::audio::HostOptions hostOptions;
  hostOptions.clientName = clientName;
  hostOptions.say = Say;
  // Every rate the host reports goes through ShowRate, so the card's external clock follows the
  // server's rate.
  hostOptions.rateChanged = [this](std::uint32_t rate) { ShowRate(rate); };
  host_ = std::make_unique<platform::audio::JackHost>(*processor_, std::move(hostOptions));
}

bool CardAudio::Start(std::string* error) {
  if (mode_ == AudioMode::kOff) return true;
  // Auto mode never fails here: one Tick is the first try, and later Ticks keep trying when the
  // host asks for them.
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
  return host_ ? host_->Tick() : std::nullopt;
}

// The card's clock word holds 16 bits: a faster server cannot be shown.
void CardAudio::ShowRate(std::uint32_t rate) {
  // A 48000 Hz server is shown as it is. A 96000 Hz server exceeds 65535, so it is reported and
  // treated like rate 0, and the card falls back to the clock it was started with.
  if (rate > std::numeric_limits<std::uint16_t>::max()) {
    Say("the JACK server runs at " + std::to_string(rate) +
        " Hz, beyond what the card's external clock can show (65535 Hz)");
    rate = 0;
  }
  card_.SetExternalClock(rate != 0 ? static_cast<std::uint16_t>(rate) : ownClockHz_);
}

}  // namespace vrxcardd
