// MIDI controllers on the card. A map binds a controller (a Control Change
// number or the Pitch Bend of one channel) to a value of the card named by its
// OSC address, over a part of that value's range. After the value changed
// elsewhere a controller takes it over only once it meets or crosses it
// (pick-up), so nothing jumps; every bound value is sent back to the
// controllers when it changes, whoever changed it (feedback).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "card/SimCard.h"
#include "cardmodel/MixFields.h"

namespace card {

// A channel's Pitch Bend, written "pb" where a controller number goes.
inline constexpr int kPitchBend = 128;

constexpr int PositionMax(int controller) {
  return controller == kPitchBend ? 16383 : 127;
}

struct MidiBinding {
  std::uint8_t channel = 0;  // 0 to 15, shown 1 to 16
  int controller = 0;        // 0 to 127, or kPitchBend
  std::string address;
  // The part of the value's range the controller covers (low at its bottom,
  // high at its top); the whole range when not given.
  std::optional<std::pair<long, long>> range;
  bool operator==(const MidiBinding&) const = default;
};

struct ParsedMidiMap {
  std::vector<MidiBinding> bindings;
  std::vector<std::string> errors;  // "NAME:LINE: reason", one per skipped line
};

// One binding a line: CHANNEL CONTROLLER ADDRESS [LOW HIGH]; '#' starts a
// comment. Bad lines are named and skipped, the others kept.
ParsedMidiMap ParseMidiMap(std::string_view text, std::string_view name, const SimCard& card);
// A controller as the map writes it: a channel from 1 to 16 and a number from
// 0 to 127 or "pb"; nullopt with the reason for anything else.
std::optional<std::pair<std::uint8_t, int>> ParseController(std::string_view channel,
                                                            std::string_view controller,
                                                            std::string* why);
// The map as a file ParseMidiMap reads back.
std::string FormatMidiMap(const std::vector<MidiBinding>& bindings);
// A binding as its line in the file.
std::string BindingLine(const MidiBinding& binding);
// The map used while no map file exists: eight faders on channel 1.
std::vector<MidiBinding> DefaultMidiMap(const SimCard& card);

// A value of the card a controller can move, by its OSC address: a field (as
// the console shows it), a codec item (every side at once) or a parameter.
struct MidiTarget {
  enum class Kind : std::uint8_t { kField, kCodec, kParam };
  Kind kind = Kind::kField;
  drv::FieldRef field{};
  std::string codecItem;
  std::uint32_t param = 0;
  long lowest = 0, highest = 0;
};

// Nullopt with the reason when the card has no such value or a controller
// cannot move it.
std::optional<MidiTarget> FindMidiTarget(const SimCard& card, std::string_view address,
                                         std::string* why);
long ReadTarget(const SimCard& card, const MidiTarget& target);
// Read-modify-write, as the console writes it; the card may clamp.
void WriteTarget(SimCard& card, const MidiTarget& target, long value);

// A Control Change or Pitch Bend message; nullopt for any other.
struct ControlMove {
  std::uint8_t channel;
  int controller;
  int position;  // 0 to PositionMax(controller)
};
std::optional<ControlMove> ReadControlMove(std::span<const std::uint8_t> bytes);
std::array<std::uint8_t, 3> ControlMessage(const ControlMove& move);

// Pick-up: whether a controller moving from `from` (nullopt: where it was is
// unknown) to `to` takes over a value shown at `current`, all as positions of
// the controller. It does when it meets the value or crosses it.
bool TakesOver(std::optional<int> from, int to, int current);

class MidiControl {
 public:
  using Send = std::function<void(const std::array<std::uint8_t, 3>&)>;

  // Bindings whose address the card lacks are dropped; use ParseMidiMap
  // first to hear of them. Nothing is sent until a value changes or TellAll.
  MidiControl(SimCard& card, const std::vector<MidiBinding>& bindings, Send send);

  // One message from the controllers. A move while learning binds its
  // controller and answers the new binding.
  std::optional<MidiBinding> Receive(std::span<const std::uint8_t> bytes);
  // After the card changed: values changed elsewhere wait for pick-up, and
  // each bound value that changed is sent.
  void Follow();
  // Sends every bound value, as for controllers just plugged in.
  void TellAll();

  // The next controller moved is bound to `address` (replacing what that
  // controller moved). False with the reason when there is no such value.
  bool Learn(const std::string& address, std::string* why);
  void StopLearning() { learning_.reset(); }
  bool Learning() const { return learning_.has_value(); }

  // How many bindings went.
  std::size_t ForgetAddress(std::string_view address);
  std::size_t ForgetController(std::uint8_t channel, int controller);

  std::vector<MidiBinding> Bindings() const;

 private:
  struct Bound {
    MidiBinding binding;
    MidiTarget target;
    bool engaged = true;
    std::optional<int> position;  // the controller's last, taken over or not
    long written = 0;             // what the card held after the binding last wrote
    std::optional<long> told;     // the value last sent as feedback
  };
  void Bind(const MidiBinding& binding, const MidiTarget& target, bool engaged);
  void Move(Bound& bound, int position);
  std::pair<long, long> Range(const Bound& bound) const;
  long ValueAt(const Bound& bound, int position) const;
  int PositionOf(const Bound& bound, long value) const;

  SimCard& card_;
  Send send_;
  std::vector<Bound> bound_;
  std::optional<std::pair<std::string, MidiTarget>> learning_;
};

}  // namespace card
