// The card's sound for vrxcardd: which JACK server to join and when, and the
// server's rate shown on the card as its external clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "card/SimCard.h"
#include "platform/audio/JackHost.h"
#include "platform/audio/Processor.h"

namespace vrxcardd {

enum class AudioMode { kAuto, kJack, kOff };

// What runs on the card's JACK ports. The one place where the card's sound
// is chosen.
std::unique_ptr<platform::audio::Processor> MakeCardProcessor(card::SimCard& card,
                                                              const card::CardOptions& options);

class CardAudio {
 public:
  using Clock = platform::audio::JackHost::Clock;

  // `options` are the card's as started: its voices and inputs give the
  // ports, its external clock is what the card shows while no server is
  // joined.
  CardAudio(card::SimCard& card, const card::CardOptions& options, AudioMode mode,
            const std::string& clientName);

  // The first try. False (with the reason) only in the JACK mode when no
  // server can be joined: the service then does not start.
  bool Start(std::string* error);
  // Joins again when due; answers when it wants to be called again.
  std::optional<Clock::time_point> Tick();
  // Readable when Tick has something to do; -1 without sound.
  int WakeFd() const { return host_ ? host_->WakeFd() : -1; }

 private:
  void ShowRate(std::uint32_t rate);

  card::SimCard& card_;
  std::uint16_t ownClockHz_;
  AudioMode mode_;
  std::unique_ptr<platform::audio::Processor> processor_;
  std::unique_ptr<platform::audio::JackHost> host_;
};

}  // namespace vrxcardd
