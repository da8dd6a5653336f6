// The card's signal path as pure code: strips, quad-pad panning, mutes,
// send buses, IN2's source, the equalizer, output levels, the record bus and
// the clip stage. Process neither allocates, locks nor waits.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/CodecMix.h"
#include "engine/Crossfade.h"
#include "engine/GainRamp.h"
#include "engine/Meters.h"
#include "engine/Ports.h"
#include "engine/Settings.h"
#include "engine/Synth.h"

namespace engine {

class Effects;
class Pitch;

namespace faust {
class Eq2Block;
class Eq4Block;
class SoftClipBlock;
}  // namespace faust

// How new settings take over.
enum class Transition {
  kRamp,  // everything glides or crossfades (kRampSeconds for gains, Crossfade.h for the rest)
  kJump,  // now, with no glide: for settings given before any sound is made
};

constexpr double kRampSeconds = 0.005;

class Engine {
 public:
  // Throws std::invalid_argument for a rate, block size or voice count out of range.
  explicit Engine(const EngineConfig& config);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  const EngineConfig& Config() const { return config_; }
  const PortTable& Ports() const { return ports_; }
  int RampFrames() const { return rampFrames_; }

  // Real-time safe.
  void Apply(const Settings& settings, Transition transition = Transition::kRamp);

  // Not real-time: loads the synth before the sound starts. An empty path
  // looks for the system's SoundFont (FindSoundFont). Without one the synth
  // stays silent.
  SoundFontStatus LoadSoundFont(const std::string& path = {});
  // The synth's sounding voices (0 without one).
  int SynthVoices() const { return synth_ ? synth_->ActiveVoices() : 0; }

  // inputs: one pointer per input port in port order (nullptr: silence);
  // outputs: one per output channel (kOutputChannels); midi: the synth's
  // events of these frames, in order. Any frame count; runs in pieces of at
  // most Config().maxBlock.
  void Process(const float* const* inputs, float* const* outputs, int frames,
               std::span<const MidiEvent> midi = {});

  // Levels and clips since the last take; clears them.
  void TakeMeters(Meters& into);

  // A send bus's samples of the last piece processed (the effects' input).
  const float* SendBus(Send send, int channel) const;

 private:
  static constexpr int kGainsPerStrip = kCornerCount + kSendCount;
  static constexpr int kIn2SourceCount = 4;
  enum GainBlock : int {
    kStripGains = 0,
    kIn2Gains = kStripCount * kGainsPerStrip,    // by In2Source
    kRecordGains = kIn2Gains + kIn2SourceCount,  // front L, R, IN2 L, R
    kOutputGains = kRecordGains + 4,             // out1 L, R, out2 L, R
    kGainCount = kOutputGains + 4,
  };
  struct StripInput {
    const float* left = nullptr;
    const float* right = nullptr;
  };
  // An input pair's channels (a mono input's twice), found once; -1: the
  // card has no such input.
  struct Channels {
    int left = -1;
    int right = -1;
  };
  static constexpr int kCodecPortCount = 5;

  void ProcessPiece(float* const* outputs, int offset, int frames);
  void SetMidiRouting(MidiRouting routing, bool jump);
  void StartMidiFade();
  bool SynthHeard() const { return midiRouting_ != MidiRouting::kOff || midiFade_.Running(); }
  void RunSynth(std::span<const MidiEvent> events, int offset, int frames);
  void FeedSynth(MidiRouting to, StripInput sound);
  void WireInputs();
  Channels Wired(Source source, int voice = 0) const;
  void ResolveCodecInputs();
  void SetTargets(const Settings& s);
  void ResolveInputs(const float* const* inputs, int offset, int frames);
  const float* Guarded(int channel, const float* x, int frames);
  const float* Piece(int channel) const { return channel < 0 ? nullptr : piece_[channel]; }
  void BuildIn2(int frames);
  void MixStrips(int frames);
  void MixStrip(int strip, StripInput in, int frames);
  void ShiftPitch(int frames);
  void RunEffects(int frames);
  void AddReturnsAfterEq(int frames);
  // An equalizer in one of its modes, with its settings.
  struct EqPath {
    std::unique_ptr<faust::Eq2Block> eq2;
    std::unique_ptr<faust::Eq4Block> eq4;
    std::array<float*, 4> eq2Zones{};  // low Hz, dB, high Hz, dB
    std::array<float*, 8> eq4Zones{};  // low, low mid, high mid, high: Hz, dB each
    EqSettings settings;
  };
  void SetEqualizer(const EqSettings& eq, bool jump);
  void StartEqFade();
  void SetEqControls(EqPath& path, const EqSettings& eq);
  void RunEqPath(EqPath& path, float** in, float** out, int frames);
  void Equalize(int frames);
  int Mains() const { return eqOut_; }
  void MixOutputs(int frames);
  void MeasureOutputs(int frames);
  void SetClip(ClipMode mode, bool jump);
  void StartClipFade();
  void ClipInto(float* const* outputs, int offset, int frames);
  void Clip(ClipMode mode, float** in, float** out, int frames);
  float* Buffer(int index) {
    return buffers_.data() + static_cast<std::size_t>(index) * blockSize_;
  }

  EngineConfig config_;
  PortTable ports_;
  int blockSize_;
  int rampFrames_;
  GainRamp<kGainCount> gains_;
  std::array<float, kStripCount> stripLevel_{};  // fader and mute, for the meters
  std::array<EqPath, 2> eqPaths_;
  int liveEq_ = 0;       // the path heard (fading in while eqFade_ runs)
  EqSettings eqWanted_;  // taken once a running crossfade ends
  Crossfade eqFade_;
  int eqOut_;                        // the buffer the front and rear pairs left the equalizer in
  ClipMode clip_ = ClipMode::kHard;  // the mode heard (fading in while clipFade_ runs)
  ClipMode clipFrom_ = ClipMode::kHard;    // the mode fading out
  ClipMode clipWanted_ = ClipMode::kHard;  // taken once a running crossfade ends
  Crossfade clipFade_;

  std::vector<float> buffers_;
  std::vector<const float*> piece_;  // the inputs of the current piece
  // Per input channel, a piece's copy with its NaN and infinite samples
  // silenced, so that none reaches a filter or a feedback path.
  std::vector<float> guarded_;
  std::array<Channels, kStripCount> stripWiring_{};
  std::array<Channels, kIn2SourceCount> in2Wiring_{};
  std::array<Channels, kCodecPortCount> codecWiring_{};
  int micWiring_ = -1;
  std::array<StripInput, kStripCount> stripInputs_{};
  std::array<const float*, kIn2SourceCount * 2> in2Sources_{};
  Meters meters_;

  std::unique_ptr<faust::SoftClipBlock> softClip_;
  std::unique_ptr<Effects> effects_;
  std::unique_ptr<Pitch> pitch_;

  CodecMix codec_;
  CodecMix::Inputs codecInputs_;
  std::unique_ptr<Synth> synth_;  // none without a SoundFont
  // Where the synth is heard (fading in while midiFade_ runs).
  MidiRouting midiRouting_ = MidiRouting::kStrip;
  MidiRouting midiFrom_ = MidiRouting::kStrip;    // where it fades out
  MidiRouting midiWanted_ = MidiRouting::kStrip;  // taken once a running crossfade ends
  Crossfade midiFade_;
};

}  // namespace engine
