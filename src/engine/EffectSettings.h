// The effects' and the pitch shifters' settings, in physical units (seconds,
// milliseconds, hertz, linear gains). The card decides what its programs and
// knobs mean; the engine only runs these.
#pragma once

#include <array>

namespace engine {

// What the reverb section runs.
enum class ReverbKind { kRoom, kDelay, kPingPong };

struct ReverbSettings {
  bool on = false;
  ReverbKind kind = ReverbKind::kRoom;
  float t60 = 1;         // s: mid-band decay to -60 dB (rooms, halls, plate)
  float lowT60 = 1;      // s: the same below 200 Hz
  float predelayMs = 0;  // before the reverberation begins (0..40)
  float dampHz = 6000;   // where the decay time is halved
  float diffusion = 0;   // the input allpasses' coefficient, 0..0.75
  float delayMs = 100;   // the delay programs' repeat time (1..1100)
  float feedback = 0;    // the delay programs' repeat ratio, below 1
  float level = 0;       // linear return gain
};

struct ChorusSettings {
  bool on = false;
  float delayMs = 10;  // shortest delay of the sweep
  float depthMs = 0;   // sweep width above it
  float rateHz = 0.5;  // sweep rate
  float feedback = 0;  // below 1
  float level = 0;     // linear return gain
};

struct EchoSettings {
  bool on = false;
  float delayMs = 100;
  float feedback = 0;  // below 1
};

// The spatial widener on the front mix: its delayed side signal widens the
// front pair; with four speakers the delayed front pair also feeds the rear.
struct SpaceSettings {
  bool on = false;
  float delayMs = 10;
  float feedback = 0;  // below 1
  bool fourSpeakers = false;
};

struct EffectSettings {
  ReverbSettings reverb;
  ChorusSettings chorus;
  EchoSettings echo;
  SpaceSettings space;
  // The reverb, chorus and echo returns join the front pair before the
  // equalizer (true) or after it.
  bool returnsThroughEq = false;
};

}  // namespace engine
