// The card's own controls on the service's socket (frames of type
// kCardControl): a clip report, an external clock arriving or going, the
// sound's meters and the MIDI controllers' map. A client asks; the card behind the service runs
// them. Here are their layouts; device/CardControlClient sends them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace drv {

// The first byte of a card control's body.
enum CardControlOp : std::uint8_t {
  kControlClip = 1,      // u32 peak register, u16 high word, u16 low word
  kControlClock = 2,     // u16 rate in Hz, 0 when the clock goes
  kControlMeters = 3,    // nothing; answered with a MeterReport (below), not the ok byte
  kControlMidi = 4,      // a MidiRequest (below); answered with a MidiAnswer
  kControlSnapshot = 5,  // a SnapshotRequest (SnapshotControl.h); answered with a SnapshotAnswer
};

// Where the card's sound is measured: the strips after fader and mute, the
// outputs before the clip stage.
enum MeterPointId : std::uint8_t {
  kMeterWave,
  kMeterMod,
  kMeterMidi,
  kMeterIn2,
  kMeterVc1,  // .. kMeterVc1 + 6
  kMeterOut1 = kMeterVc1 + 7,
  kMeterOut2,
  kMeterRec,
  kMeterPointIds,
};
constexpr std::array<const char*, kMeterPointIds> kMeterPointNames = {
    "wave", "mod", "midi", "in2", "vc1",  "vc2",  "vc3",
    "vc4",  "vc5", "vc6",  "vc7", "out1", "out2", "rec"};

// One point's levels in dBFS, left and right; kMeterFloorDb is silence.
constexpr float kMeterFloorDb = -120.0f;
struct MeterLevels {
  std::uint8_t point = 0;  // a MeterPointId
  std::array<float, 2> peakDb{kMeterFloorDb, kMeterFloorDb};
  std::array<float, 2> rmsDb{kMeterFloorDb, kMeterFloorDb};
};

// The answer to kControlMeters:
//   u8 sounding (0: the card is silent, no sound server; nothing follows)
//   u32 sample rate, u32 window (counts the 50 ms measuring windows), u8 n,
//   n times: u8 point, i16 peak L, peak R, RMS L, RMS R in 0.01 dB.
struct MeterReport {
  bool sounding = false;
  std::uint32_t sampleRate = 0;
  std::uint32_t window = 0;
  std::vector<MeterLevels> points;
};
std::vector<std::uint8_t> EncodeMeterReport(const MeterReport& report);
// Nullopt for a malformed answer.
std::optional<MeterReport> DecodeMeterReport(std::span<const std::uint8_t> bytes);

// The MIDI controllers' map. Learning is asked for and then looked at until
// a controller moved: the service's loop never waits for one.
//   request: u8 MidiOp, u32 ticket, u16 n, n bytes of text
//   answer:  u8 MidiStatus, u32 ticket, u16 n, n bytes of text
enum MidiOp : std::uint8_t {
  kMidiLearn = 1,   // text: the address; answered with the learn's ticket
  kMidiLearnState,  // ticket: waiting, or done with the binding's line
  kMidiLearnStop,   // ticket: the learn ends unbound
  kMidiMap,         // the map, a binding a line as in its file
  kMidiForget,      // text: an address, or "CHANNEL CONTROLLER"
};
// kMistake: the request's words name nothing there is (a controller out of
// range, an address the card lacks), as against a refusal of what they name.
enum class MidiStatus : std::uint8_t { kDone = 0, kWaiting = 1, kRefused = 2, kMistake = 3 };
constexpr std::size_t kMaxMidiText = 16 * 1024;

struct MidiRequest {
  MidiOp op = kMidiMap;
  std::uint32_t ticket = 0;
  std::string text;
};
struct MidiAnswer {
  MidiStatus status = MidiStatus::kDone;
  std::uint32_t ticket = 0;
  std::string text;  // the refusal's reason, the binding or the map
};
std::vector<std::uint8_t> EncodeMidiRequest(const MidiRequest& request);
std::vector<std::uint8_t> EncodeMidiAnswer(const MidiAnswer& answer);
// Nullopt for a malformed body (after the kControlMidi byte for a request).
std::optional<MidiRequest> DecodeMidiRequest(std::span<const std::uint8_t> bytes);
std::optional<MidiAnswer> DecodeMidiAnswer(std::span<const std::uint8_t> bytes);

// A card control's text field: u16 n, then n bytes; at most `limit` bytes
// are written. Reading gives nullopt for a short body or, when `limit` is
// given, a longer text.
namespace wire {
class Writer;
class Reader;
}  // namespace wire
void PutControlText(wire::Writer& w, const std::string& text, std::size_t limit);
std::optional<std::string> GetControlText(wire::Reader& r,
                                          std::optional<std::size_t> limit = std::nullopt);

}  // namespace drv
