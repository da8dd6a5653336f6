// The engine's settings: what every control of the card means for the sound,
// already in physical units (linear gains, dB, Hz). The card turns its
// parameters into these; the engine never sees a parameter encoding.
#pragma once

#include <array>

#include "engine/EffectSettings.h"

namespace engine {

constexpr int kMaxVoices = 7;

// The mixing strips: the four source strips, then the voice channels.
enum Strip : int { kWave, kMod, kMidi, kIn2, kVoice1 };
constexpr int kStripCount = kVoice1 + kMaxVoices;

// The effect send buses.
enum Send : int { kReverb, kChorus, kEcho };
constexpr int kSendCount = 3;

// The quad pad's corners: front = Out1, rear = Out2.
enum Corner : int { kFrontLeft, kFrontRight, kRearLeft, kRearRight };
constexpr int kCornerCount = 4;

struct StripSettings {
  float volume = 1;  // linear gain of the fader; 0 is silence
  // Linear gains to the four corners. A stereo strip is balanced: its left
  // input feeds the left corners, its right input the right ones.
  std::array<float, kCornerCount> corners{1, 1, 1, 1};
  bool mute = false;                      // silence after the fader
  std::array<float, kSendCount> sends{};  // linear send gains
  bool postSends = false;                 // sends after fader and mute, else before them
  float pitch = 1;                        // playback-rate factor of the input; 1 unchanged
};

// Linear gains of an output pair, and its mute.
struct OutputSettings {
  float left = 1;
  float right = 1;
  bool mute = false;
};

enum class In2Source { kCodec, kAnalog, kCoaxial, kOptical };
enum class RecordSource { kFrontMix, kIn2 };

struct RecordSettings {
  RecordSource source = RecordSource::kFrontMix;
  float left = 1;  // linear
  float right = 1;
};

enum class EqMode { kOff, kTwoBand, kFourBand };

struct EqBand {
  float hz = 1000;
  float db = 0;
};

// Two bands: the two shelves; four bands: shelf, two peaks, shelf. The band
// frequency is where the band reaches its gain (a peak's centre, a shelf's
// inner edge).
struct EqSettings {
  EqMode mode = EqMode::kOff;
  EqBand lowShelf, lowPeak, highPeak, highShelf;
};

enum class ClipMode { kSoft, kHard };

// Where the synth plays.
enum class MidiRouting { kStrip, kCodec, kOff };

// The codec's output-mix lines.
enum CodecLine : int {
  kCodecWaveLine,
  kCodecSynthLine,
  kCodecIn1Line,
  kCodecCdLine,
  kCodecBeeperLine,
  kCodecMonitorLine,
};
constexpr int kCodecLineCount = kCodecMonitorLine + 1;

// The codec's record inputs, in the order of its selector.
enum class CodecRecordSource { kMix, kSynth, kIn1, kMic };

// The codec's own mixer: linear gains per channel (a mono line uses left).
struct CodecSettings {
  std::array<OutputSettings, kCodecLineCount> lines{};
  OutputSettings master;
  CodecRecordSource recordSource = CodecRecordSource::kMix;
  float recordLeft = 1, recordRight = 1;  // the selected input's gain
  bool micBoost = false;                  // +20 dB on the microphone
};

struct Settings {
  std::array<StripSettings, kStripCount> strips{};
  In2Source in2Source = In2Source::kAnalog;
  OutputSettings out1, out2;
  RecordSettings record;
  EqSettings eq;
  ClipMode clip = ClipMode::kHard;
  EffectSettings effects;
  MidiRouting midiRouting = MidiRouting::kStrip;
  CodecSettings codec;
};

}  // namespace engine
