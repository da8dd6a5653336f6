/*
 * Runs a mixer engine in pieces of at most maxBlock frames. Each piece: guard and wire the inputs,
 * run the synth with the MIDI events due in that piece, then the codec, the IN2 mix, pitch
 * shifting, strip mixing into front, rear and send buses, effects, equalizer, post-EQ returns,
 * output and record mixes, meters and clipping. Gains advance once per piece. All stages share
 * buffers_, a block per Buf index. Apply sets targets. Equalizer, clip mode and MIDI routing each
 * crossfade between an old and a new state, and a change arriving mid-fade is stored and started
 * when the fade ends.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "engine/Effects.h"
#include "engine/Pitch.h"
#include "engine/dsp/Eq2Block.h"
#include "engine/dsp/Eq4Block.h"
#include "engine/dsp/SoftClipBlock.h"

namespace engine {

namespace {

// The work buffers, one block each.
enum Buf : int {
  // Stands in for any input channel whose pointer is null, so later stages always read a block of
  // samples.
  kBufZeros,
  kBufFront,                                   // L, R
  kBufRear = kBufFront + 2,                    // L, R
  kBufSendBuses = kBufRear + 2,                // reverb L, R, chorus L, R, echo L, R
  // The order matters: MixStrips zeroes every buffer from kBufFront up to kBufEqOut, and
  // MixOutputs reads four consecutive buffers from Mains(), so front, rear and the send buses must
  // stay contiguous, with the rear pair right after the front pair.
  kBufEqOut = kBufSendBuses + kSendCount * 2,  // front L, R, rear L, R
  kBufIn2 = kBufEqOut + 4,                     // L, R
  kBufPreClip = kBufIn2 + 2,                   // out1 L, R, out2 L, R, rec L, R
  kBufEqFading = kBufPreClip + 6,              // the equalizer path fading in: L, R, L, R
  kBufClipFading = kBufEqFading + 4,           // the clip mode fading in: as kBufPreClip
  kBufSynthFading = kBufClipFading + 6,        // the synth's share fading out: L, R; in: L, R
  // buffers_ holds this many blocks of blockSize_ floats.
  kBufBufferCount = kBufSynthFading + 4,
};

constexpr int kMinRate = 8000;
constexpr int kMaxRate = 192000;
constexpr int kMaxBlock = 8192;
// The hard clip limit and the threshold for the input and output clip flags.
constexpr float kFullScale = 1.0f;

// IN2's inputs in In2Source order. The codec's master has no port: the
// codec's mix gives it.
struct In2Port {
  // False for the codec's master, whose IN2 slots ResolveCodecInputs fills from the codec instead
  // of a port.
  bool present;
  Source source;
};
constexpr In2Port kIn2Ports[] = {{false, Source::kIn2Analog},
                                 {true, Source::kIn2Analog},
                                 {true, Source::kIn2Coaxial},
                                 {true, Source::kIn2Optical}};

// The shown band frequency is where a shelf reaches its gain: its transition
// lies two octaves further out.
constexpr float kShelfOffset = 4.0f;

// Zones are written by index in SetEqControls, so these label orders must match its value arrays.
constexpr std::array<const char*, 4> kEq2Labels{"low_hz", "low_db", "high_hz", "high_db"};
constexpr std::array<const char*, 8> kEq4Labels{"low_hz",     "low_db",      "low_mid_hz",
                                                "low_mid_db", "high_mid_hz", "high_mid_db",
                                                "high_hz",    "high_db"};

// Accumulates across pieces until TakeMeters resets it. For example, a raw peak of 0.5 at a strip
// level of 0.8 records 0.4; the sum of squares is scaled by 0.64 and widened to double before it
// is added.
void Measure(const float* x, int frames, float scale, ChannelLevel& level) {
  float peak = 0, sum = 0;
  for (int i = 0; i < frames; ++i) {
    peak = std::max(peak, std::fabs(x[i]));
    sum += x[i] * x[i];
  }
  level.peak = std::max(level.peak, peak * scale);
  level.sumSquares += static_cast<double>(sum) * scale * scale;
}

// The codec's inputs and the lines they feed.
struct CodecPort {
  Source source;
  CodecLine line;
};
constexpr CodecPort kCodecPorts[] = {{Source::kCodecWave, kCodecWaveLine},
                                     {Source::kCodecIn1, kCodecIn1Line},
                                     {Source::kCodecCd, kCodecCdLine},
                                     {Source::kCodecBeeper, kCodecBeeperLine},
                                     {Source::kCodecMonitor, kCodecMonitorLine}};

// Largest absolute sample in the block; 0 for an empty block.
float PeakOf(const float* x, int frames) {
  float peak = 0;
  for (int i = 0; i < frames; ++i) peak = std::max(peak, std::fabs(x[i]));
  return peak;
}

// For example, a rate of 4000 throws "the engine's sample rate (Hz) 4000 is outside 8000 to
// 192000".
void Require(bool holds, const std::string& what, int value, int least, int most) {
  if (!holds) {
    throw std::invalid_argument(what + " " + std::to_string(value) + " is outside " +
                                std::to_string(least) + " to " + std::to_string(most));
  }
}

// Checked before anything is made for it: a bad configuration allocates nothing.
const EngineConfig& Checked(const EngineConfig& config) {
  Require(config.sampleRate >= kMinRate && config.sampleRate <= kMaxRate,
          "the engine's sample rate (Hz)", config.sampleRate, kMinRate, kMaxRate);
  Require(config.maxBlock >= 1 && config.maxBlock <= kMaxBlock, "the engine's block size (frames)",
          config.maxBlock, 1, kMaxBlock);
  Require(config.voices >= 0 && config.voices <= kMaxVoices, "the engine's voice count",
          config.voices, 0, kMaxVoices);
  return config;
}

// True when no sample is NaN or infinite (all exponent bits set): adding one
// to a sample's exponent field carries into the sign bit only then. An OR
// over runs of a fixed length, which the compiler vectorizes, rather than a
// branch per sample.
bool AllFinite(const float* x, int frames) {
  // Masking keeps only the exponent, so the sign bit is clear before the add. 1.0f gives
  // 0x3F800000 + 0x00800000 = 0x40000000, with no carry. The largest finite exponent gives
  // 0x7F000000 + 0x00800000 = 0x7F800000, still no carry. Infinity or NaN gives 0x7F800000 +
  // 0x00800000 = 0x80000000.
  constexpr std::uint32_t kExponent = 0x7F800000, kExponentOne = 0x00800000;
  constexpr std::uint32_t kCarry = 0x80000000;
  constexpr int kRun = 16;
  std::uint32_t any = 0;
  auto look = [&](int i) {
    any |= (std::bit_cast<std::uint32_t>(x[i]) & kExponent) + kExponentOne;
  };
  int i = 0;
  // Full runs of kRun samples first, then the tail loop takes the remaining frames % 16.
  for (; i + kRun <= frames; i += kRun) {
    for (int j = 0; j < kRun; ++j) look(i + j);
  }
  for (; i < frames; ++i) look(i);
  return (any & kCarry) == 0;
}

}  // namespace

// rampFrames_ is at least 1, so even a rate times ramp length that rounds to zero still ramps over
// one frame.
Engine::Engine(const EngineConfig& config)
    : config_(Checked(config)),
      ports_(config),
      blockSize_(config.maxBlock),
      rampFrames_(std::max(1, static_cast<int>(std::lround(kRampSeconds * config.sampleRate)))),
      gains_(rampFrames_),
      eqFade_(FramesOf(kEqFadeSeconds, config.sampleRate)),
      eqOut_(kBufFront),
      clipFade_(FramesOf(kClipFadeSeconds, config.sampleRate)),
      codec_(std::clamp(config.maxBlock, 0, kMaxBlock), rampFrames_),
      midiFade_(FramesOf(kMidiFadeSeconds, config.sampleRate)) {
  buffers_.assign(static_cast<std::size_t>(kBufBufferCount) * blockSize_, 0.0f);
  // One pointer per named input channel; guarded_ gives each channel its own block, so copies of
  // several channels never overlap.
  piece_.assign(ports_.InputNames().size(), nullptr);
  guarded_.assign(piece_.size() * blockSize_, 0.0f);
  // Needs config_.voices and ports_, so it follows their initialization; it runs before any piece
  // is processed.
  WireInputs();
  for (EqPath& path : eqPaths_) {
    path.eq2 = std::make_unique<faust::Eq2Block>();
    path.eq4 = std::make_unique<faust::Eq4Block>();
    path.eq2->init(config.sampleRate);
    path.eq4->init(config.sampleRate);
    // Control pointers into each block, written later by SetEqControls.
    path.eq2Zones = faust::Zones(*path.eq2, kEq2Labels);
    path.eq4Zones = faust::Zones(*path.eq4, kEq4Labels);
  }
  softClip_ = std::make_unique<faust::SoftClipBlock>();
  softClip_->init(config.sampleRate);
  effects_ = std::make_unique<Effects>(config.sampleRate, blockSize_);
  pitch_ = std::make_unique<Pitch>(config.sampleRate, blockSize_);
  // Default settings with a jump, so the engine starts settled with no fades.
  Apply(Settings{}, Transition::kJump);
}

Engine::~Engine() = default;

void Engine::Apply(const Settings& s, Transition transition) {
  const bool jump = transition == Transition::kJump;
  // Targets are written first, so that gains_.Start, the next call, ramps toward the new values.
  SetTargets(s);
  gains_.Start(!jump);
  SetEqualizer(s.eq, jump);
  SetClip(s.clip, jump);
  effects_->Apply(s.effects, jump);
  pitch_->Apply(s.strips, jump);
  codec_.Apply(s.codec, !jump);
  SetMidiRouting(s.midiRouting, jump);
}

// The synth's sound crossfades from its old place to its new one; a change
// arriving during a crossfade waits for its end. Without a synth there is
// nothing to fade.
void Engine::SetMidiRouting(MidiRouting routing, bool jump) {
  // Stored even during a fade; RunSynth starts it once the running fade ends.
  midiWanted_ = routing;
  // With a jump or no synth, the routing switches at once and any fade in progress is cut short.
  if (jump || !synth_) {
    // Notes held while the synth is unheard would sound when it comes back.
    if (routing == MidiRouting::kOff && SynthHeard() && synth_) synth_->Silence();
    midiRouting_ = routing;
    midiFade_.Finish();
    return;
  }
  if (!midiFade_.Running()) StartMidiFade();
}

void Engine::StartMidiFade() {
  // Nothing to do when the wanted routing is already current; otherwise midiFrom_ keeps the old
  // place, which fades out.
  if (midiWanted_ == midiRouting_) return;
  midiFrom_ = midiRouting_;
  midiRouting_ = midiWanted_;
  midiFade_.Start();
}

SoundFontStatus Engine::LoadSoundFont(const std::string& path) {
  // The old synth is dropped first, so any failure below leaves the engine with no synth.
  synth_.reset();
  const std::string file = path.empty() ? FindSoundFont() : path;
  if (file.empty()) {
    return {false, std::string("no SoundFont in ") + kSoundFontFolder +
                       " (a General MIDI one such as the timgm6mb-soundfont package): the "
                       "synth stays silent"};
  }
  try {
    // Only a runtime_error from Synth is turned into a status; any other exception propagates to
    // the caller.
    synth_ = std::make_unique<Synth>(file, config_.sampleRate, blockSize_);
  } catch (const std::runtime_error& e) {
    return {false, std::string(e.what()) + ": the synth stays silent"};
  }
  return {true, "the synth plays the SoundFont " + file};
}

void Engine::SetTargets(const Settings& s) {
  for (int strip = 0; strip < kStripCount; ++strip) {
    const StripSettings& st = s.strips[strip];
    // A muted strip gets level 0, which zeroes its corners and its post-fader sends.
    const float level = st.mute ? 0.0f : st.volume;
    stripLevel_[strip] = level;
    Gain* g = &gains_[kStripGains + strip * kGainsPerStrip];
    // For example, volume 0.5 and a corner of 0.8 give a target of 0.4.
    for (int c = 0; c < kCornerCount; ++c) g[c].target = level * st.corners[c];
    // Pre-fader sends ignore volume and mute: a send of 0.6 targets 0.6, or 0.3 post-fader at
    // volume 0.5.
    const float sendScale = st.postSends ? level : 1.0f;
    for (int k = 0; k < kSendCount; ++k) g[kCornerCount + k].target = st.sends[k] * sendScale;
  }
  for (int source = 0; source < kIn2SourceCount; ++source) {
    // Only the selected IN2 source targets 1, so a source switch ramps one in and the others out.
    gains_[kIn2Gains + source].target = static_cast<int>(s.in2Source) == source ? 1.0f : 0.0f;
  }
  const bool fromIn2 = s.record.source == RecordSource::kIn2;
  // The record pair takes either the main mix (first two gains) or IN2 (last two), never both; a
  // switch ramps between them.
  gains_[kRecordGains + 0].target = fromIn2 ? 0.0f : s.record.left;
  gains_[kRecordGains + 1].target = fromIn2 ? 0.0f : s.record.right;
  gains_[kRecordGains + 2].target = fromIn2 ? s.record.left : 0.0f;
  gains_[kRecordGains + 3].target = fromIn2 ? s.record.right : 0.0f;
  const OutputSettings* outs[] = {&s.out1, &s.out2};
  for (int o = 0; o < 2; ++o) {
    gains_[kOutputGains + 2 * o].target = outs[o]->mute ? 0.0f : outs[o]->left;
    gains_[kOutputGains + 2 * o + 1].target = outs[o]->mute ? 0.0f : outs[o]->right;
  }
}

namespace {

// In off mode the bands are ignored, and two-band mode ignores the peaks, so changes to unused
// bands start no fade.
bool SameEq(const EqSettings& a, const EqSettings& b) {
  auto same = [](const EqBand& x, const EqBand& y) { return x.hz == y.hz && x.db == y.db; };
  if (a.mode != b.mode) return false;
  if (a.mode == EqMode::kOff) return true;
  return same(a.lowShelf, b.lowShelf) && same(a.highShelf, b.highShelf) &&
         (a.mode == EqMode::kTwoBand ||
          (same(a.lowPeak, b.lowPeak) && same(a.highPeak, b.highPeak)));
}

}  // namespace

// A change crossfades from the path heard to the other path with the new
// settings; one arriving during a crossfade waits for its end.
void Engine::SetEqualizer(const EqSettings& eq, bool jump) {
  eqWanted_ = eq;
  // A jump sets the heard path directly and clears its filter memory, so no state from older
  // settings rings on.
  if (jump) {
    EqPath& live = eqPaths_[liveEq_];
    SetEqControls(live, eq);
    live.eq2->instanceClear();
    live.eq4->instanceClear();
    eqFade_.Finish();
    return;
  }
  if (!eqFade_.Running()) StartEqFade();
}

void Engine::StartEqFade() {
  EqPath& live = eqPaths_[liveEq_];
  // Compared with the heard path's settings, so a change back to what is heard starts no fade.
  if (SameEq(live.settings, eqWanted_)) return;
  EqPath& next = eqPaths_[1 - liveEq_];
  // The same mode carries on from where the heard filters stand; another
  // starts from rest.
  const EqMode mode = eqWanted_.mode;
  if (mode == EqMode::kTwoBand) {
    // The heard filter is copied before SetEqControls, so the new controls overwrite the copied
    // ones and not the other way round; next's zones still point into next.
    if (live.settings.mode == mode)
      *next.eq2 = *live.eq2;
    else
      next.eq2->instanceClear();
  } else if (mode == EqMode::kFourBand) {
    if (live.settings.mode == mode)
      *next.eq4 = *live.eq4;
    else
      next.eq4->instanceClear();
  }
  SetEqControls(next, eqWanted_);
  // The new path becomes live; Equalize runs the old one, now 1 - liveEq_, as the fading-out side.
  liveEq_ = 1 - liveEq_;
  eqFade_.Start();
}

void Engine::SetEqControls(EqPath& path, const EqSettings& eq) {
  path.settings = eq;
  const int rate = config_.sampleRate;
  // At 48000 Hz the range is 10 to 21600 Hz.
  auto limited = [rate](float hz) { return std::clamp(hz, 10.0f, 0.45f * rate); };
  // For example, a low shelf shown at 100 Hz is set at 400 Hz, and a high shelf shown at 10000 Hz
  // at 2500 Hz. Off mode only stores the settings.
  const float lowShelf = limited(eq.lowShelf.hz * kShelfOffset);
  const float highShelf = limited(eq.highShelf.hz / kShelfOffset);
  if (eq.mode == EqMode::kTwoBand) {
    const float values[] = {lowShelf, eq.lowShelf.db, highShelf, eq.highShelf.db};
    for (std::size_t i = 0; i < path.eq2Zones.size(); ++i) *path.eq2Zones[i] = values[i];
  } else if (eq.mode == EqMode::kFourBand) {
    const float values[] = {lowShelf,      eq.lowShelf.db,          limited(eq.lowPeak.hz),
                            eq.lowPeak.db, limited(eq.highPeak.hz), eq.highPeak.db,
                            highShelf,     eq.highShelf.db};
    for (std::size_t i = 0; i < path.eq4Zones.size(); ++i) *path.eq4Zones[i] = values[i];
  }
}

void Engine::Process(const float* const* inputs, float* const* outputs, int frames,
                     std::span<const MidiEvent> midi) {
  // For example, 10000 frames with a block of 8192 run as pieces of 8192 and 1808 frames.
  for (int offset = 0; offset < frames; offset += blockSize_) {
    const int n = std::min(blockSize_, frames - offset);
    ResolveInputs(inputs, offset, n);
    const bool last = offset + n >= frames;
    // Events are taken in order: the first event at or past the piece's end ends this piece's
    // share, and the last piece takes every remaining event, even late ones.
    const auto due = std::find_if(midi.begin(), midi.end(), [end = offset + n](const MidiEvent& e) {
      return e.frame >= end;
    });
    const auto count = last ? midi.size() : static_cast<std::size_t>(due - midi.begin());
    RunSynth(midi.first(count), offset, n);
    midi = midi.subspan(count);
    ProcessPiece(outputs, offset, n);
  }
}

void Engine::RunSynth(std::span<const MidiEvent> events, int offset, int frames) {
  // Cleared each piece, so the codec's synth line only carries sound that FeedSynth puts there
  // this piece.
  codecInputs_.lines[kCodecSynthLine] = {};
  if (!synth_) return;
  // Unheard, it still runs, without notes, so that nothing it held comes
  // back with it.
  synth_->Run(SynthHeard() ? events : std::span<const MidiEvent>(), offset, frames);
  if (!midiFade_.Running()) {
    FeedSynth(midiRouting_, {synth_->Left(), synth_->Right()});
    return;
  }
  const float* sound[] = {synth_->Left(), synth_->Right()};
  float* old[] = {Buffer(kBufSynthFading), Buffer(kBufSynthFading + 1)};
  float* now[] = {Buffer(kBufSynthFading + 2), Buffer(kBufSynthFading + 3)};
  // During a fade the synth's output is split into an old share fed to midiFrom_ and a new share
  // fed to midiRouting_.
  midiFade_.Split(sound, old, now, 2, frames);
  FeedSynth(midiFrom_, {old[0], old[1]});
  FeedSynth(midiRouting_, {now[0], now[1]});
  // When the fade ends in this piece, the notes are silenced if the synth is now off, and a
  // waiting routing change starts.
  if (midiFade_.Running()) return;
  // Faded out, the notes stop unheard.
  if (midiRouting_ == MidiRouting::kOff) synth_->Silence();
  StartMidiFade();
}

void Engine::FeedSynth(MidiRouting to, StripInput sound) {
  // Off feeds neither place.
  if (to == MidiRouting::kStrip) {
    stripInputs_[kMidi] = sound;
  } else if (to == MidiRouting::kCodec) {
    codecInputs_.lines[kCodecSynthLine] = {sound.left, sound.right};
  }
}

Engine::Channels Engine::Wired(Source source, int voice) const {
  const InputGroup* g = ports_.Find(source, voice);
  // An absent source leaves both channel indices at their defaults.
  if (g == nullptr) return {};
  return {g->first, g->first + g->channels - 1};
}

// The ports are looked up here, once; a piece only follows the indices.
void Engine::WireInputs() {
  stripWiring_[kWave] = Wired(Source::kWave);
  stripWiring_[kMod] = Wired(Source::kMod);
  // Voice strips are consecutive from kVoice1, one per configured voice.
  for (int v = 0; v < config_.voices; ++v) stripWiring_[kVoice1 + v] = Wired(Source::kVoice, v);
  for (int source = 0; source < kIn2SourceCount; ++source) {
    const In2Port& port = kIn2Ports[source];
    if (port.present) in2Wiring_[source] = Wired(port.source);
  }
  static_assert(std::size(kCodecPorts) == kCodecPortCount);
  for (int line = 0; line < kCodecPortCount; ++line) {
    codecWiring_[line] = Wired(kCodecPorts[line].source);
  }
  // The mic takes one channel only.
  micWiring_ = Wired(Source::kCodecMic).left;
}

void Engine::ResolveInputs(const float* const* inputs, int offset, int frames) {
  const float* zeros = Buffer(kBufZeros);
  for (std::size_t ch = 0; ch < piece_.size(); ++ch) {
    // Caller buffers are read at the piece's offset, and a null channel reads zeros.
    const float* x = inputs[ch] != nullptr ? inputs[ch] + offset : zeros;
    // A channel is copied only when it holds a non-finite sample; otherwise its pointer passes
    // through.
    piece_[ch] = AllFinite(x, frames) ? x : Guarded(static_cast<int>(ch), x, frames);
  }
  for (int strip = 0; strip < kStripCount; ++strip) {
    stripInputs_[strip] = {Piece(stripWiring_[strip].left), Piece(stripWiring_[strip].right)};
  }
  for (int source = 0; source < kIn2SourceCount; ++source) {
    in2Sources_[2 * source] = Piece(in2Wiring_[source].left);
    in2Sources_[2 * source + 1] = Piece(in2Wiring_[source].right);
  }
  ResolveCodecInputs();
}

// A non-finite sample is heard as silence; the rest of the piece as it came.
const float* Engine::Guarded(int channel, const float* x, int frames) {
  // Each channel has its own slot in guarded_, so several guarded channels can coexist in one
  // piece.
  float* copy = guarded_.data() + static_cast<std::size_t>(channel) * blockSize_;
  for (int i = 0; i < frames; ++i) copy[i] = std::isfinite(x[i]) ? x[i] : 0.0f;
  return copy;
}

void Engine::ResolveCodecInputs() {
  for (int line = 0; line < kCodecPortCount; ++line) {
    codecInputs_.lines[kCodecPorts[line].line] = {Piece(codecWiring_[line].left),
                                                  Piece(codecWiring_[line].right)};
  }
  codecInputs_.mic = Piece(micWiring_);
  const int codec = static_cast<int>(In2Source::kCodec);
  // The codec's master mix is the source for IN2's codec input.
  in2Sources_[2 * codec] = codec_.Master(0);
  in2Sources_[2 * codec + 1] = codec_.Master(1);
}

void Engine::ProcessPiece(float* const* outputs, int offset, int frames) {
  // The order carries the data: BuildIn2 reads the codec, effects feed the equalizer's input,
  // outputs read the equalized mains, and gains advance only after every stage has mixed with this
  // piece's ramp position.
  codec_.Process(codecInputs_, frames);
  BuildIn2(frames);
  ShiftPitch(frames);
  MixStrips(frames);
  RunEffects(frames);
  Equalize(frames);
  AddReturnsAfterEq(frames);
  MixOutputs(frames);
  MeasureOutputs(frames);
  ClipInto(outputs, offset, frames);
  gains_.Advance(frames);
  meters_.frames += frames;
}

void Engine::BuildIn2(int frames) {
  float* out[] = {Buffer(kBufIn2), Buffer(kBufIn2 + 1)};
  // IN2 is a sum of every source times its gain, so during a source switch both the old and the
  // new source are heard ramping.
  std::fill_n(out[0], frames, 0.0f);
  std::fill_n(out[1], frames, 0.0f);
  for (int source = 0; source < kIn2SourceCount; ++source) {
    for (int ch = 0; ch < 2; ++ch) {
      gains_.MixInto(out[ch], in2Sources_[2 * source + ch], gains_[kIn2Gains + source], frames);
    }
  }
  stripInputs_[kIn2] = {out[0], out[1]};
  if (std::max(PeakOf(out[0], frames), PeakOf(out[1], frames)) > kFullScale) {
    meters_.inputClip = true;
  }
}

void Engine::MixStrips(int frames) {
  // Zeroes the front, rear and send buses, which the strips then add into.
  for (int b = kBufFront; b < kBufEqOut; ++b) std::fill_n(Buffer(b), frames, 0.0f);
  for (int strip = 0; strip < kStripCount; ++strip) {
    // A strip with no left input is skipped entirely, including its meters.
    if (stripInputs_[strip].left != nullptr) MixStrip(strip, stripInputs_[strip], frames);
  }
}

void Engine::MixStrip(int strip, StripInput in, int frames) {
  const Gain* g = &gains_[kStripGains + strip * kGainsPerStrip];
  gains_.MixInto(Buffer(kBufFront), in.left, g[kFrontLeft], frames);
  gains_.MixInto(Buffer(kBufFront + 1), in.right, g[kFrontRight], frames);
  gains_.MixInto(Buffer(kBufRear), in.left, g[kRearLeft], frames);
  gains_.MixInto(Buffer(kBufRear + 1), in.right, g[kRearRight], frames);
  for (int k = 0; k < kSendCount; ++k) {
    // Each send takes both channels with the same gain, one into each side of its bus.
    gains_.MixInto(Buffer(kBufSendBuses + 2 * k), in.left, g[kCornerCount + k], frames);
    gains_.MixInto(Buffer(kBufSendBuses + 2 * k + 1), in.right, g[kCornerCount + k], frames);
  }
  auto& level = meters_.levels[strip];
  // Meters show the input scaled by the strip's level, not by corner or send gains.
  Measure(in.left, frames, stripLevel_[strip], level[0]);
  Measure(in.right, frames, stripLevel_[strip], level[1]);
}

void Engine::ShiftPitch(int frames) {
  for (int strip = 0; strip < kStripCount; ++strip) {
    StripInput& in = stripInputs_[strip];
    pitch_->Process(strip, in.left, in.right, frames);
  }
}

// VSpace joins the mains before the equalizer; so do the returns' share that passes it.
void Engine::RunEffects(int frames) {
  float* mains[] = {Buffer(kBufFront), Buffer(kBufFront + 1), Buffer(kBufRear),
                    Buffer(kBufRear + 1)};
  const float* sends[kSendCount * 2];
  for (int ch = 0; ch < kSendCount * 2; ++ch) sends[ch] = Buffer(kBufSendBuses + ch);
  effects_->Process(sends, mains, frames);
  // Returns sent through the equalizer join the front pair here, before Equalize.
  effects_->AddReturns(mains[0], mains[1], frames, true);
}

void Engine::AddReturnsAfterEq(int frames) {
  // The post-EQ share goes to the pair Equalize left as the mains.
  effects_->AddReturns(Buffer(Mains()), Buffer(Mains() + 1), frames, false);
}

void Engine::RunEqPath(EqPath& path, float** in, float** out, int frames) {
  if (path.settings.mode == EqMode::kTwoBand) {
    path.eq2->compute(frames, in, out);
  } else if (path.settings.mode == EqMode::kFourBand) {
    path.eq4->compute(frames, in, out);
  } else {
    // Off mode passes all four channels through unchanged.
    for (int ch = 0; ch < 4; ++ch) std::copy_n(in[ch], frames, out[ch]);
  }
}

void Engine::Equalize(int frames) {
  float* in[] = {Buffer(kBufFront), Buffer(kBufFront + 1), Buffer(kBufRear), Buffer(kBufRear + 1)};
  float* out[] = {Buffer(kBufEqOut), Buffer(kBufEqOut + 1), Buffer(kBufEqOut + 2),
                  Buffer(kBufEqOut + 3)};
  EqPath& live = eqPaths_[liveEq_];
  if (!eqFade_.Running()) {
    // Settled in off mode, no copy is made: the mains stay in the front buffers.
    eqOut_ = live.settings.mode == EqMode::kOff ? kBufFront : kBufEqOut;
    if (eqOut_ == kBufEqOut) RunEqPath(live, in, out, frames);
    return;
  }
  float* fading[] = {Buffer(kBufEqFading), Buffer(kBufEqFading + 1), Buffer(kBufEqFading + 2),
                     Buffer(kBufEqFading + 3)};
  // The outgoing path writes to out and the live one to fading; the two are mixed into out.
  RunEqPath(eqPaths_[1 - liveEq_], in, out, frames);
  RunEqPath(live, in, fading, frames);
  eqFade_.Mix(out, out, fading, 4, frames);
  eqOut_ = kBufEqOut;
  // At the fade's end a waiting change starts at once.
  if (!eqFade_.Running()) StartEqFade();
}

void Engine::MixOutputs(int frames) {
  const int mains = Mains();
  // Six pre-clip channels: out1 L, R; out2 L, R; record L, R.
  for (int ch = 0; ch < 6; ++ch) std::fill_n(Buffer(kBufPreClip + ch), frames, 0.0f);
  for (int ch = 0; ch < 4; ++ch) {  // out1 L, R from the front pair, out2 from the rear
    gains_.MixInto(Buffer(kBufPreClip + ch), Buffer(mains + ch), gains_[kOutputGains + ch], frames);
  }
  for (int ch = 0; ch < 2; ++ch) {
    float* rec = Buffer(kBufPreClip + 4 + ch);
    gains_.MixInto(rec, Buffer(mains + ch), gains_[kRecordGains + ch], frames);
    // Record sums the mains and IN2 through their gains; SetTargets keeps only one side above zero
    // once ramps settle.
    gains_.MixInto(rec, Buffer(kBufIn2 + ch), gains_[kRecordGains + 2 + ch], frames);
  }
}

void Engine::MeasureOutputs(int frames) {
  for (int ch = 0; ch < 6; ++ch) {
    const float* x = Buffer(kBufPreClip + ch);
    Measure(x, frames, 1.0f, meters_.levels[kMeterOut1 + ch / 2][ch % 2]);
    // Record channels are metered but never set the output clip flag.
    if (ch < 4 && PeakOf(x, frames) >= kFullScale) meters_.outputClip = true;
  }
}

// A new clip mode crossfades from the old; one arriving during a crossfade
// waits for its end.
void Engine::SetClip(ClipMode mode, bool jump) {
  // Stored even during a fade; ClipInto starts it when that fade ends.
  clipWanted_ = mode;
  if (jump) {
    clip_ = mode;
    clipFade_.Finish();
    return;
  }
  if (!clipFade_.Running()) StartClipFade();
}

void Engine::StartClipFade() {
  if (clipWanted_ == clip_) return;
  // clipFrom_ keeps the outgoing mode, which ClipInto runs alongside the new one.
  clipFrom_ = clip_;
  clip_ = clipWanted_;
  clipFade_.Start();
}

void Engine::ClipInto(float* const* outputs, int offset, int frames) {
  float* in[6];
  float* out[6];
  float* fading[6];
  for (int ch = 0; ch < 6; ++ch) {
    in[ch] = Buffer(kBufPreClip + ch);
    out[ch] = outputs[ch] + offset;
    fading[ch] = Buffer(kBufClipFading + ch);
  }
  if (clipFade_.Running()) {
    // The old mode writes straight to the outputs and the new one to fading; the two are then
    // mixed.
    Clip(clipFrom_, in, out, frames);
    Clip(clip_, in, fading, frames);
    clipFade_.Mix(out, out, fading, 6, frames);
    if (!clipFade_.Running()) StartClipFade();
  } else {
    Clip(clip_, in, out, frames);
  }
  // Channels from 6 on take the codec's record lines, unclipped.
  for (int ch = 6; ch < kOutputChannels; ++ch) {
    std::copy_n(codec_.Record(ch - 6), frames, outputs[ch] + offset);
  }
}

void Engine::Clip(ClipMode mode, float** in, float** out, int frames) {
  if (mode == ClipMode::kSoft) {
    softClip_->compute(frames, in, out);
    return;
  }
  for (int ch = 0; ch < 6; ++ch) {
    // Hard clipping: for example, 1.3 becomes 1.0 and -2 becomes -1.
    for (int i = 0; i < frames; ++i) out[ch][i] = std::clamp(in[ch][i], -kFullScale, kFullScale);
  }
}

void Engine::TakeMeters(Meters& into) {
  // Peaks, sums, frame count and clip flags build up between calls; taking them resets all to
  // zero.
  into = meters_;
  meters_ = Meters{};
}

const float* Engine::SendBus(Send send, int channel) const {
  // Holds the bus as the last piece left it; the next piece overwrites it.
  return buffers_.data() +
         static_cast<std::size_t>(kBufSendBuses + 2 * send + channel) * blockSize_;
}

}  // namespace engine
