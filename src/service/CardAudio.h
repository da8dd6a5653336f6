// The card's sound for vrxcardd: which JACK server to join and when, the
// card's engine on its ports, the server's rate shown on the card as its
// external clock, and the sound's clips reported as the card's.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "card/SimCard.h"
#include "cardsound/CardSound.h"
#include "platform/audio/JackHost.h"
#include "platform/audio/Processor.h"
#include "service/MidiService.h"

namespace vrxcardd {

enum class AudioMode { kAuto, kJack, kOff };

struct AudioSettings {
  AudioMode mode = AudioMode::kAuto;
  std::string clientName = "VRX64";
  std::string soundFont;  // empty: the system's General MIDI SoundFont
  // Where out1's pair goes at each join; empty: the first two ports that
  // play to the hardware, unless the card keeps connections of out1.
  std::vector<std::string> connectOut1;
  // False: the card connects nothing by itself (a patchbay does).
  bool autoConnect = true;
};

// Parses "PORT,PORT" (full JACK port names); nullopt unless there are two.
std::optional<std::vector<std::string>> ParsePortPair(std::string_view text);

// The card's engine as the host's processor. Every change of the card
// reaches it; the rate and block size come with Prepare. With a control
// link it also has the controllers' ports, control_in and control_out.
class CardEngine : public platform::audio::Processor {
 public:
  CardEngine(card::SimCard& card, std::string soundFont, ControlLink* control);

  platform::audio::PortNames Ports() const override { return ports_; }
  void Prepare(std::uint32_t sampleRate, std::uint32_t maxFrames) override;
  // Kept for the block's Process; a message longer than three bytes
  // (system exclusive) means nothing to the synth and is dropped, as are
  // events beyond what one block can hold.
  void Midi(std::size_t port, std::uint32_t frame, std::span<const std::uint8_t> bytes) override;
  void Process(const float* const* in, float* const* out, std::uint32_t frames) override;
  void MidiOut(std::size_t port, platform::audio::MidiSink& sink) override;

  // The sound of the current rate; null before the first Prepare or at a
  // rate the engine cannot run (then silent).
  card::CardSound* Sound() { return sound_.get(); }
  // Counts the sounds made, so that their clip counters are told apart.
  std::uint32_t Generation() const { return generation_; }

 private:
  void LoadSoundFont();

  card::SimCard& card_;
  std::string soundFont_;
  ControlLink* control_;
  bool soundFontSaid_ = false;
  platform::audio::PortNames ports_;
  std::unique_ptr<card::CardSound> sound_;
  std::uint32_t generation_ = 0;
  static constexpr std::size_t kMaxMidiPerBlock = 1024;
  std::array<engine::MidiEvent, kMaxMidiPerBlock> midi_{};
  std::size_t midiCount_ = 0;
  // Last, so the card stops calling before the members it reaches go.
  card::ListenerHandle listening_;
};

class CardAudio {
 public:
  using Clock = platform::audio::JackHost::Clock;
  // How often the sound's clips are looked at while joined.
  static constexpr auto kClipPoll = std::chrono::milliseconds(50);

  // `options` are the card's as started: its external clock is what the
  // card shows while no server is joined.
  CardAudio(card::SimCard& card, const card::CardOptions& options, const AudioSettings& settings,
            ControlLink* control = nullptr);

  // The first try. False (with the reason) only in the JACK mode when no
  // server can be joined: the service then does not start.
  bool Start(std::string* error);
  // Joins again when due and reports the sound's clips; answers when it
  // wants to be called again (only while joined, or to try again).
  std::optional<Clock::time_point> Tick();
  // Readable when Tick has something to do; -1 without sound.
  int WakeFd() const { return host_ ? host_->WakeFd() : -1; }
  bool Joined() const { return host_ && host_->Joined(); }

  // The card's kept state is read: the connections it keeps are made from
  // now on, at once when joined, and every change of them is kept.
  void StateLoaded();

  // The newest meters; nullopt while the card is silent (no server, or the
  // server stopped running it).
  std::optional<card::MeterReading> Meters();

 private:
  void ShowRate(std::uint32_t rate);
  void ReportClips();
  void MakeConnections();
  void KeepConnections(const std::vector<platform::audio::PortLink>& now);

  card::SimCard& card_;
  std::uint16_t ownClockHz_;
  AudioMode mode_;
  std::vector<std::string> connectOut1_;
  bool autoConnect_;
  bool stateLoaded_ = false;
  std::unique_ptr<CardEngine> engine_;
  std::unique_ptr<platform::audio::JackHost> host_;
  // Per kind of clip (output, input): the count reported, and when.
  std::uint32_t clipGeneration_ = 0;
  std::array<std::uint32_t, 2> clipsSeen_{};
  std::array<Clock::time_point, 2> clipReported_{};
  card::MeterReading meters_;
  Clock::time_point metersTaken_;
};

}  // namespace vrxcardd
