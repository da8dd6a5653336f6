#include "MidiFile.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace render {

namespace {

constexpr std::size_t kMaxFileBytes = 64 << 20;
constexpr double kDefaultQuarterSeconds = 0.5;  // 120 beats per minute

class Fault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bytes read from the front, every read checked against the end.
class Reader {
 public:
  Reader(const std::uint8_t* begin, const std::uint8_t* end) : at_(begin), end_(end) {}
  bool AtEnd() const { return at_ >= end_; }
  std::uint8_t Byte() {
    if (at_ >= end_) throw Fault("it ends in the middle of a chunk");
    return *at_++;
  }
  std::uint32_t Number(int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = v << 8 | Byte();
    return v;
  }
  // A variable-length quantity: at most four bytes of seven bits.
  std::uint32_t Variable() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const std::uint8_t b = Byte();
      v = v << 7 | (b & 0x7F);
      if ((b & 0x80) == 0) return v;
    }
    throw Fault("a length or time is longer than four bytes");
  }
  Reader Take(std::uint32_t bytes) {
    if (bytes > static_cast<std::size_t>(end_ - at_)) throw Fault("a chunk runs past the end");
    Reader part(at_, at_ + bytes);
    at_ += bytes;
    return part;
  }
  std::string Tag() {
    std::string tag;
    for (int i = 0; i < 4; ++i) tag += static_cast<char>(Byte());
    return tag;
  }

 private:
  const std::uint8_t* at_;
  const std::uint8_t* end_;
};

struct TickEvent {
  std::uint64_t tick;
  bool tempo;
  std::uint32_t quarterMicros;  // for a tempo change
  engine::MidiEvent event;
};

void ReadTrack(Reader track, std::vector<TickEvent>& events) {
  std::uint64_t tick = 0;
  std::uint8_t running = 0;
  while (!track.AtEnd()) {
    tick += track.Variable();
    std::uint8_t status = track.Byte();
    if (status == 0xFF) {
      const std::uint8_t type = track.Byte();
      Reader data = track.Take(track.Variable());
      if (type == 0x2F) return;  // end of track
      if (type == 0x51) events.push_back({tick, true, data.Number(3), {}});
      running = 0;
      continue;
    }
    if (status == 0xF0 || status == 0xF7) {
      track.Take(track.Variable());
      running = 0;
      continue;
    }
    std::uint8_t first;
    if (status & 0x80) {
      running = status;
      first = track.Byte();
    } else {
      if (running == 0) throw Fault("a data byte comes without a status");
      first = status;
      status = running;
    }
    const bool oneByte = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0;
    const std::uint8_t second = oneByte ? 0 : track.Byte();
    events.push_back({tick, false, 0, {0, status, first, second}});
  }
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<std::uint8_t> bytes;
  char c;
  while (in.get(c)) {
    if (bytes.size() == kMaxFileBytes) throw std::runtime_error(path + " is too large");
    bytes.push_back(static_cast<std::uint8_t>(c));
  }
  return bytes;
}

}  // namespace

std::vector<TimedMidi> ReadMidiFile(const std::string& path, int sampleRate) {
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  std::vector<TickEvent> events;
  double tickSeconds = 0;
  bool smpte = false;
  std::uint32_t division = 0;
  try {
    Reader file(bytes.data(), bytes.data() + bytes.size());
    if (file.Tag() != "MThd") throw Fault("it is not a MIDI file");
    Reader header = file.Take(file.Number(4));
    const std::uint32_t format = header.Number(2);
    header.Number(2);  // the track count: the chunks say it
    division = header.Number(2);
    if (format > 1) throw Fault("format 2 (independent sequences) is not played");
    smpte = (division & 0x8000) != 0;
    if (smpte) {
      const int fps = -static_cast<std::int8_t>(division >> 8);
      const int perFrame = static_cast<int>(division & 0xFF);
      if (fps <= 0 || perFrame == 0) throw Fault("its time division is not valid");
      tickSeconds = 1.0 / (fps * perFrame);
    } else if (division == 0) {
      throw Fault("its time division is 0");
    }
    while (!file.AtEnd()) {
      const std::string tag = file.Tag();
      Reader chunk = file.Take(file.Number(4));
      if (tag == "MTrk") ReadTrack(chunk, events);
    }
  } catch (const Fault& fault) {
    throw std::runtime_error(path + ": " + fault.what());
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; });
  std::vector<TimedMidi> timed;
  double seconds = 0;
  std::uint64_t lastTick = 0;
  double quarter = kDefaultQuarterSeconds;
  for (const TickEvent& e : events) {
    const double perTick = smpte ? tickSeconds : quarter / division;
    seconds += static_cast<double>(e.tick - lastTick) * perTick;
    lastTick = e.tick;
    if (e.tempo) {
      quarter = e.quarterMicros / 1e6;
    } else {
      timed.push_back({std::llround(seconds * sampleRate), e.event});
    }
  }
  return timed;
}

}  // namespace render
