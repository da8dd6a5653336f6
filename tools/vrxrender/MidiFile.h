// A Standard MIDI File (format 0 or 1) as the channel messages it plays, at
// the frame of a given sample rate where each falls.
#pragma once

#include <string>
#include <vector>

#include "engine/Synth.h"

namespace render {

struct TimedMidi {
  long long frame;
  engine::MidiEvent event;  // its frame is left 0
};

// In time order (ties in file order). Throws std::runtime_error naming the
// file and what is wrong with it.
std::vector<TimedMidi> ReadMidiFile(const std::string& path, int sampleRate);

}  // namespace render
