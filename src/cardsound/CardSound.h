// The card's sound: its parameters and voice channels turned into the
// engine's settings (every encoding decoded here, once), handed to the audio
// thread without locks, and the engine's meters handed back the same way.
// Only a program that plays sound makes one; the card itself stays silent.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "card/MeterReading.h"
#include "card/SimCard.h"
#include "cardmodel/SoundLaws.h"
#include "cardsound/TripleBuffer.h"
#include "engine/Engine.h"

namespace card {

// What the codec's controls mean for the sound; silence without a codec.
engine::CodecSettings CodecSoundSettings(const CodecMixer* codec);

// Everything the card's state means for the sound.
engine::Settings SoundSettings(const SimCard& card);
// The engine's ports for this card (voice channels up to engine::kMaxVoices).
engine::EngineConfig SoundConfig(const SimCard& card, int sampleRate, int maxBlock);

class CardSound {
 public:
  // Meters are measured over windows of this length.
  static constexpr double kMeterSeconds = 0.05;

  CardSound(const SimCard& card, int sampleRate, int maxBlock);

  // Not real-time: call before the sound starts. Loads the synth with the
  // SoundFont at `path`, or the system's when empty; the status says what
  // the user should hear of it.
  engine::SoundFontStatus LoadSoundFont(const std::string& path = {});
  // The synth's sounding voices, for the audio thread or a program offline.
  int SynthVoices() const { return engine_.SynthVoices(); }

  const engine::PortTable& Ports() const { return engine_.Ports(); }
  const engine::EngineConfig& Config() const { return engine_.Config(); }

  // Card side: after any change of the card (or once after many).
  void Update();

  // Audio thread: takes the newest settings, runs the engine, hands back
  // the meters. Channels in Ports() order; a null input is silence; `midi`
  // plays the synth.
  void Process(const float* const* inputs, float* const* outputs, int frames,
               std::span<const engine::MidiEvent> midi = {});

  // Reader side (one thread): the newest finished window; false when none
  // came since the last call.
  bool ReadMeters(MeterReading& into);
  // How many windows held an output clip / an IN2 input clip so far.
  std::uint32_t OutputClips() const { return outputClips_.load(std::memory_order_acquire); }
  std::uint32_t InputClips() const { return inputClips_.load(std::memory_order_acquire); }

 private:
  void FinishWindow();

  const SimCard& card_;
  engine::Engine engine_;
  TripleBuffer<engine::Settings> settings_;
  TripleBuffer<MeterReading> meters_;
  // Audio thread only.
  bool applied_ = false;
  long windowFrames_;
  long framesInWindow_ = 0;
  std::uint64_t windows_ = 0;
  engine::Meters taken_;
  std::atomic<std::uint32_t> outputClips_{0};
  std::atomic<std::uint32_t> inputClips_{0};
};

}  // namespace card
