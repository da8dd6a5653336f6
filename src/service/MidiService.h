// MIDI controllers for vrxcardd: the control_in and control_out ports' link
// between the audio thread and the service's loop, and the loop's side that
// moves the card by the map, learns, and keeps the map's file.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "card/MidiControl.h"
#include "card/SimCard.h"
#include "cardmodel/CardControl.h"
#include "platform/audio/Processor.h"
#include "platform/audio/SpscRing.h"

namespace vrxcardd {

// Carries the controllers' messages both ways without locks: the audio
// thread hands over what arrived on control_in and writes what waits for
// control_out; the loop takes the one and fills the other.
class ControlLink {
 public:
  ControlLink();
  ~ControlLink();
  ControlLink(const ControlLink&) = delete;
  ControlLink& operator=(const ControlLink&) = delete;

  // The audio thread. Messages beyond what a queue holds are dropped.
  void Arrived(std::span<const std::uint8_t> bytes);
  // At the block's end: wakes the loop for what arrived, writes what waits.
  void EndBlock(platform::audio::MidiSink& out);

  // The loop. Readable when messages arrived.
  int WakeFd() const { return wakeFd_; }
  std::optional<std::array<std::uint8_t, 3>> Take();
  void Send(const std::array<std::uint8_t, 3>& message);

 private:
  static constexpr std::size_t kQueued = 512;
  platform::audio::SpscRing<std::array<std::uint8_t, 3>, kQueued> in_, out_;
  int wakeFd_ = -1;
  bool arrived_ = false;  // the audio thread's own
};

// Where the map is kept: $XDG_CONFIG_HOME/vrxcardd/midi-map.conf, else
// ~/.config/vrxcardd/midi-map.conf.
std::string DefaultMidiMapPath();

class MidiService {
 public:
  using Clock = std::chrono::steady_clock;
  // A learn nobody asks about for this long ends (its vrxctl went away).
  static constexpr std::chrono::seconds kLearnUnasked{3};
  static constexpr std::chrono::milliseconds kLearnPoll{50};

  // Reads the map at `mapPath` (the default map when there is none) and
  // says each bad line. `joined` tells whether the ports are on a server.
  MidiService(card::SimCard& card, std::string mapPath, ControlLink& link,
              std::function<bool()> joined);

  int WakeFd() const { return link_.WakeFd(); }
  // Applies what the controllers sent.
  void Serve();
  // Sends the bound values that changed, or all of them on joining a
  // server; ends a learn nobody asks about.
  std::optional<Clock::time_point> Tick();
  // A request of vrxctl midi.
  drv::MidiAnswer Answer(const drv::MidiRequest& request);
  // Program Change 0 to 7 on control_in recalls snapshot 1 to 8 through
  // `recall`, which answers why not (empty when recalled).
  void OnProgramChange(std::function<std::string(int slot)> recall) { recall_ = std::move(recall); }

 private:
  drv::MidiAnswer Learn(const std::string& address);
  drv::MidiAnswer LearnState(std::uint32_t ticket);
  drv::MidiAnswer Map() const;
  drv::MidiAnswer Forget(const std::string& what);
  // Empty when written, else why not.
  std::string Save();
  void RecallProgram(std::uint8_t program);

  card::SimCard& card_;
  std::string mapPath_;
  ControlLink& link_;
  std::function<bool()> joined_;
  enum class MapSource : std::uint8_t { kDefault, kFile, kUnreadable };
  MapSource source_ = MapSource::kDefault;
  card::MidiControl control_;
  bool changed_ = false;
  bool wasJoined_ = false;
  // The learn under way or just ended: its ticket and, once bound, the line.
  std::uint32_t ticket_ = 0;
  std::optional<std::string> learned_;
  Clock::time_point learnAskedAt_{};
  std::function<std::string(int slot)> recall_;
  // Last, so the card stops calling before the members it reaches go.
  card::ListenerHandle listening_;
};

}  // namespace vrxcardd
