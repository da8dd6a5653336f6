// A Standard MIDI File as the channel messages it plays, each at the frame
// where FluidSynth's MIDI player reaches it when timed by the samples it
// renders: the start of one of its 64-frame blocks.
#pragma once

#include <string>
#include <vector>

#include "engine/Synth.h"

namespace render {

struct TimedMidi {
  long long frame;
  engine::MidiEvent event;  // its frame is left 0
};

// In time order. Throws std::runtime_error naming the file and what is wrong
// with it, also when it plays longer than an hour.
std::vector<TimedMidi> ReadMidiFile(const std::string& path, int sampleRate);

}  // namespace render
