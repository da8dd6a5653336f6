// What the sound host runs: a processor names its ports and fills its
// outputs from its inputs, block by block. The host knows nothing else of it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::audio {

struct PortNames {
  std::vector<std::string> audioIn;
  std::vector<std::string> audioOut;
  std::vector<std::string> midiIn;
  std::vector<std::string> midiOut;
};

// Where a processor writes one MIDI output port's messages for the block.
class MidiSink {
 public:
  virtual ~MidiSink() = default;
  // False when the port's buffer for the block is full.
  virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
};

class Processor {
 public:
  virtual ~Processor() = default;

  // Asked once per joining, before any other call.
  virtual PortNames Ports() const = 0;

  // The server's rate and the most frames one block will have. Called on
  // the owner's thread before the first block and again soon after the
  // block size changes (the blocks between may have the new size), never
  // while a block is processed; may allocate.
  virtual void Prepare(std::uint32_t sampleRate, std::uint32_t maxFrames) = 0;

  // On the audio thread, before the block's Process: one MIDI message of
  // input `port` at `frame` within the block. No allocation, locks or waits.
  virtual void Midi(std::size_t port, std::uint32_t frame, std::span<const std::uint8_t> bytes) = 0;

  // On the audio thread: one block. `in` and `out` hold one buffer of
  // `frames` samples per port, in the order of Ports(). No allocation, locks
  // or waits.
  virtual void Process(const float* const* in, float* const* out, std::uint32_t frames) = 0;

  // On the audio thread, after the block's Process: the messages for MIDI
  // output `port`, all at the block's start. No allocation, locks or waits.
  // A processor without MIDI outputs writes nothing.
  virtual void MidiOut(std::size_t /*port*/, MidiSink& /*sink*/) {}
};

}  // namespace platform::audio
