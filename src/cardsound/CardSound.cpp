/*
 * Turns the simulated card's parameters, voice-channel items and codec controls into engine
 * settings through the laws in SoundLaws, and runs the engine one audio period at a time. Update
 * rebuilds the whole settings set into the back of settings_ and publishes it. Process takes the
 * newest published set before rendering, jumping to the first and ramping to later ones. It also
 * counts frames into meter windows; each full window turns the engine's peak and RMS into dB,
 * publishes them for ReadMeters and bumps the clip counters.
 */
#include "cardsound/CardSound.h"

#include <algorithm>
#include <cmath>

#include "cardmodel/ParamNames.h"

namespace card {

namespace {

// The parameters the sound depends on, by the names every layer uses.
using drv::ParamNumber;
// ParamNumber runs at build time, so each value is a fixed index into kParamNames. SoundSettings
// reaches the equalizer bands as base plus offset, which relies on their gains and frequencies
// lying consecutively in that table. kNone is no parameter number and reads as 0.
enum SoundParam : std::uint32_t {
  kRecordSource = ParamNumber("dpRecordSource"),
  kRecordLevel = ParamNumber("dpRecordLevel"),
  kEq4Gains = ParamNumber("dpEq4GainLow"),  // low, low mid, high mid, high
  kEq4Freqs = ParamNumber("dpEq4FreqLow"),
  kEq2Gains = ParamNumber("dpEq2GainLow"),  // low, high
  kEq2Freqs = ParamNumber("dpEq2FreqLow"),
  kOut1Level = ParamNumber("dpOut1Level"),
  kOut1Mute = ParamNumber("dpOut1Mute"),
  kOut2Level = ParamNumber("dpOut2Level"),
  kOut2Mute = ParamNumber("dpOut2Mute"),
  kSoftClip = ParamNumber("dpSoftClip"),
  kEchoDelay = ParamNumber("dpEchoDelay"),
  kEchoFeedback = ParamNumber("dpEchoFeedback"),
  kSpaceFeedback = ParamNumber("dpSpaceFeedback"),
  kSpaceDelay = ParamNumber("dpSpaceDelay"),
  kSpace24 = ParamNumber("dpSpace24"),
  kReverbLevel = ParamNumber("dpReverbLevel"),
  kReverbProgram = ParamNumber("dpReverbProgram"),
  kReverbTime = ParamNumber("dpReverbTime"),
  kReverbFeedback = ParamNumber("dpReverbFeedback"),
  kChorusLevel = ParamNumber("dpChorusLevel"),
  kChorusProgram = ParamNumber("dpChorusProgram"),
  kChorusDelay = ParamNumber("dpChorusDelay"),
  kChorusFeedback = ParamNumber("dpChorusFeedback"),
  kChorusRate = ParamNumber("dpChorusRate"),
  kChorusDepth = ParamNumber("dpChorusDepth"),
  kEffectsPost = ParamNumber("dpEffectsPost"),
  kWavePitch = ParamNumber("dpWavePitch"),
  kModPitch = ParamNumber("dpModPitch"),
  kNone = 0xFFFF,
};

constexpr std::uint32_t kConfigEqOn = 0x0010;
constexpr std::uint32_t kConfigEq4Band = 0x0008;
constexpr std::uint32_t kSoftClipOn = 1;
// The voice fader top, also used as the top of both record level faders.
constexpr std::uint32_t kFullLevel = kVoiceLimits.volumeMax;
// The voice-channel items.
constexpr std::uint32_t kVcMix = 0, kVcMute = 1, kVcReverb = 2, kVcChorus = 3, kVcPitch = 4;

// A source strip's parameters and the maxima of its controls.
struct StripParams {
  engine::Strip strip;
  std::uint32_t mix, mute, reverb, chorus, echo, post;
};
// kNone marks a control a strip lacks. MIDI has no mute and only In2 has an echo send, so the
// others read as unmuted with an echo send of 0.
constexpr StripParams kSourceStrips[] = {
    {engine::kWave, ParamNumber("dpWaveMix"), ParamNumber("dpWaveMute"),
     ParamNumber("dpWaveReverbSend"), ParamNumber("dpWaveChorusSend"), kNone,
     ParamNumber("dpWavePost")},
    {engine::kMod, ParamNumber("dpModMix"), ParamNumber("dpModMute"),
     ParamNumber("dpModReverbSend"), ParamNumber("dpModChorusSend"), kNone,
     ParamNumber("dpModPost")},
    {engine::kMidi, ParamNumber("dpMidiMix"), kNone, ParamNumber("dpMidiReverbSend"),
     ParamNumber("dpMidiChorusSend"), kNone, ParamNumber("dpMidiPost")},
    {engine::kIn2, ParamNumber("dpIn2Mix"), ParamNumber("dpIn2Mute"),
     ParamNumber("dpIn2ReverbSend"), ParamNumber("dpIn2ChorusSend"), ParamNumber("dpIn2EchoSend"),
     ParamNumber("dpIn2Post")},
};
constexpr std::uint32_t kVoiceMax = kVoiceLimits.volumeMax;

std::uint32_t Byte(std::uint32_t v, int shift) {
  // Shift binds tighter than the mask, so this returns bits shift..shift+7; for example
  // Byte(0x7F4020, 16) is 0x7F.
  return v >> shift & 0xFF;
}

// A mix triple: volume bits 16-23, pan L/R 8-15, pan F/B 0-7.
void SetMix(engine::StripSettings& strip, std::uint32_t mix, std::uint32_t volumeMax,
            std::uint32_t panMax) {
  strip.volume = FaderGain(Byte(mix, 16), volumeMax);
  strip.corners = CornerGains(Byte(mix, 8), Byte(mix, 0), panMax);
}

// The effects (docs/signal-flow.md has these tables).
constexpr std::uint32_t kConfigEchoOn = 0x0004;
constexpr std::uint32_t kConfigReverbOn = 0x0020;
constexpr std::uint32_t kConfigChorusOn = 0x0040;
constexpr std::uint32_t kConfigSpaceOn = 0x0080;

engine::EffectSettings EffectsOf(const auto& param) {
  // The config word is read once, and its bits switch each effect on. The law functions leave the
  // on flags and levels for this step to fill.
  const std::uint32_t config = param(kConfig);
  engine::EffectSettings e;
  e.reverb = ReverbOf(param(kReverbProgram), param(kReverbTime), param(kReverbFeedback));
  e.reverb.on = (config & kConfigReverbOn) != 0;
  e.reverb.level = KnobLevel(param(kReverbLevel));
  e.chorus = ChorusOf(param(kChorusProgram), param(kChorusDelay), param(kChorusDepth),
                      param(kChorusRate), param(kChorusFeedback));
  e.chorus.on = (config & kConfigChorusOn) != 0;
  e.chorus.level = KnobLevel(param(kChorusLevel));
  e.echo = EchoOf(param(kEchoDelay), param(kEchoFeedback));
  e.echo.on = (config & kConfigEchoOn) != 0;
  e.space = SpaceOf(param(kSpaceDelay), param(kSpaceFeedback));
  e.space.on = (config & kConfigSpaceOn) != 0;
  // Only the exact value 1 sets four speakers or routes the returns through the equalizer; any
  // other value clears them.
  e.space.fourSpeakers = param(kSpace24) == 1;
  e.returnsThroughEq = param(kEffectsPost) == 1;
  return e;
}

// The codec's lines and the controls of each: volume and mute.
struct CodecLineControls {
  engine::CodecLine line;
  const char* volume;
  const char* mute;
};
constexpr CodecLineControls kCodecLines[] = {
    {engine::kCodecWaveLine, "Wave Vol", "DAC Mute"},
    {engine::kCodecSynthLine, "LineInVol", "LineInMute"},
    {engine::kCodecIn1Line, "Aux1InVol", "Aux1InMute"},
    {engine::kCodecCdLine, "Aux2InVol", "Aux2InMute"},
    {engine::kCodecBeeperLine, "MonoInVol", "MonoInMute"},
    {engine::kCodecMonitorLine, "Mon Vol", "MonitorMute"},
};
// The record gain of each input of the selector, in its order.
constexpr const char* kCodecRecordGains[] = {"LoopInGain", "LineInGain", "Aux1InGain", "MicInGain"};

// A control's value for a channel (a uniform control has one); 0 when absent.
std::uint32_t CodecValue(const CodecMixer& codec, const char* name, int channel) {
  const CodecControl* c = codec.FindControl(name);
  if (c == nullptr || c->values.empty()) return 0;
  // A channel past the stored values reads the last one, so a one-value control answers for both
  // channels. A missing or empty control reads 0.
  return c->values[std::min<std::size_t>(channel, c->values.size() - 1)];
}

engine::OutputSettings CodecLevel(const CodecMixer& codec, const char* volume, const char* mute,
                                  float (*law)(std::uint32_t)) {
  // Left is channel 0 and right is channel 1, both through the given law. The mute follows channel
  // 0 alone, and a null mute name never mutes.
  return {law(CodecValue(codec, volume, 0)), law(CodecValue(codec, volume, 1)),
          mute != nullptr && CodecValue(codec, mute, 0) != 0};
}

float ToDb(float linear) {
  // Zero, negative values and anything quieter than kSilenceDb all read as kSilenceDb, so log10 is
  // never given 0.
  return linear <= 0 ? kSilenceDb : std::max(kSilenceDb, 20.0f * std::log10(linear));
}

}  // namespace

engine::CodecSettings CodecSoundSettings(const CodecMixer* codec) {
  engine::CodecSettings s;
  // Without a codec nothing passes through it: every line and the master are muted, and record
  // gain is 0.
  if (codec == nullptr) {
    for (auto& line : s.lines) line.mute = true;
    s.master.mute = true;
    s.recordLeft = s.recordRight = 0;
    return s;
  }
  for (const CodecLineControls& c : kCodecLines) {
    s.lines[c.line] = CodecLevel(*codec, c.volume, c.mute, CodecVolumeGain);
  }
  s.master = CodecLevel(*codec, "Master", "MasterMute", CodecVolumeGain);
  // The first input asked for records; none reads as the last, as the panel shows it.
  int selected = 3;
  // Scanning from the top down leaves the lowest input that is set. For example, WaveInMux values
  // 0,1,1,0 select input 1.
  for (int input = 3; input >= 0; --input) {
    if (CodecValue(*codec, "WaveInMux", input) != 0) selected = input;
  }
  s.recordSource = static_cast<engine::CodecRecordSource>(selected);
  const engine::OutputSettings gain =
      CodecLevel(*codec, kCodecRecordGains[selected], nullptr, CodecRecordGain);
  s.recordLeft = gain.left;
  s.recordRight = gain.right;
  s.micBoost = CodecValue(*codec, "Mic Boost", 0) != 0;
  return s;
}

engine::EngineConfig SoundConfig(const SimCard& card, int sampleRate, int maxBlock) {
  const int voices = static_cast<int>(std::min<std::uint32_t>(card.VcCount(), engine::kMaxVoices));
  // Bit 0x2 of the capability bits sets the config's digital flag. The voice count is capped at
  // engine::kMaxVoices, as in SoundSettings.
  const bool digital = (card.CapabilityBits() & 2) != 0;
  return {sampleRate, maxBlock, voices, digital};
}

engine::Settings SoundSettings(const SimCard& card) {
  // An unset parameter or kNone reads as 0, so every law below always gets a code.
  auto param = [&](std::uint32_t p) { return p == kNone ? 0 : card.Param(p).value_or(0); };
  engine::Settings s;
  for (const StripParams& sp : kSourceStrips) {
    engine::StripSettings& strip = s.strips[sp.strip];
    const StripLimits limits = SourceStripLimits(sp.strip);
    SetMix(strip, param(sp.mix), limits.volumeMax, limits.panMax);
    strip.mute = param(sp.mute) == 1;
    strip.sends = {SendGain(param(sp.reverb), limits.sendMax),
                   SendGain(param(sp.chorus), limits.sendMax),
                   SendGain(param(sp.echo), limits.sendMax)};
    strip.postSends = param(sp.post) == 1;
  }
  s.strips[engine::kWave].pitch = PitchRatio(param(kWavePitch));
  s.strips[engine::kMod].pitch = PitchRatio(param(kModPitch));
  s.effects = EffectsOf(param);
  // Voices beyond the engine's capacity are left out; voice v fills strip kVoice1 + v.
  const std::uint32_t voices = std::min<std::uint32_t>(card.VcCount(), engine::kMaxVoices);
  for (std::uint32_t v = 0; v < voices; ++v) {
    auto item = [&](std::uint32_t i) { return card.VcItem(v, i).value_or(0); };
    engine::StripSettings& strip = s.strips[engine::kVoice1 + v];
    SetMix(strip, item(kVcMix), kVoiceMax, kVoiceMax);
    strip.mute = item(kVcMute) == 1;
    // A voice has no echo send, so its third send stays 0.
    strip.sends = {SendGain(item(kVcReverb), kVoiceMax), SendGain(item(kVcChorus), kVoiceMax), 0};
    // A voice channel has no post switch: a muted or faded voice feeds no effect.
    strip.postSends = true;
    strip.pitch = PitchRatio(item(kVcPitch));
  }

  const std::uint32_t source = param(kIn2Source);
  // 1, 3 and 4 pick codec, coaxial and optical input; 0, 2 and every other value mean analog.
  s.in2Source = source == 1   ? engine::In2Source::kCodec
                : source == 3 ? engine::In2Source::kCoaxial
                : source == 4 ? engine::In2Source::kOptical
                              : engine::In2Source::kAnalog;

  const std::uint32_t out1 = param(kOut1Level), out2 = param(kOut2Level);
  // The high byte sets left and the low byte right. A byte at or below the output's floor is
  // silent.
  s.out1 = {OutputLevelGain(Byte(out1, 8), kOut1Floor), OutputLevelGain(Byte(out1, 0), kOut1Floor),
            param(kOut1Mute) == 1};
  s.out2 = {OutputLevelGain(Byte(out2, 8), kOut2Floor), OutputLevelGain(Byte(out2, 0), kOut2Floor),
            param(kOut2Mute) == 1};

  const std::uint32_t record = param(kRecordLevel);
  s.record = {
      param(kRecordSource) == 1 ? engine::RecordSource::kIn2 : engine::RecordSource::kFrontMix,
      FaderGain(Byte(record, 8), kFullLevel), FaderGain(Byte(record, 0), kFullLevel)};

  const std::uint32_t config = param(kConfig);
  auto band = [&](std::uint32_t gainParam, std::uint32_t freqParam, float (*hz)(std::uint32_t)) {
    return engine::EqBand{hz(param(freqParam) & 0xFF), EqGainDb(param(gainParam) & 0xFF)};
  };
  // With the EQ bit clear the mode is off and the bands keep their defaults. Otherwise the
  // four-band bit picks four bands or two. Both middle bands use the low frequency law; only the
  // top shelf uses the high one.
  if ((config & kConfigEqOn) == 0) {
    s.eq.mode = engine::EqMode::kOff;
  } else if ((config & kConfigEq4Band) != 0) {
    s.eq.mode = engine::EqMode::kFourBand;
    s.eq.lowShelf = band(kEq4Gains, kEq4Freqs, EqLowHz);
    s.eq.lowPeak = band(kEq4Gains + 1, kEq4Freqs + 1, EqLowHz);
    s.eq.highPeak = band(kEq4Gains + 2, kEq4Freqs + 2, EqLowHz);
    s.eq.highShelf = band(kEq4Gains + 3, kEq4Freqs + 3, EqHighHz);
  } else {
    s.eq.mode = engine::EqMode::kTwoBand;
    s.eq.lowShelf = band(kEq2Gains, kEq2Freqs, EqLowHz);
    s.eq.highShelf = band(kEq2Gains + 1, kEq2Freqs + 1, EqHighHz);
  }
  s.clip = param(kSoftClip) == kSoftClipOn ? engine::ClipMode::kSoft : engine::ClipMode::kHard;
  const std::uint32_t routing = param(kMidiRouting);
  // 2 sends MIDI to the codec, 3 turns it off, and any other value keeps it on its strip.
  s.midiRouting = routing == 2   ? engine::MidiRouting::kCodec
                  : routing == 3 ? engine::MidiRouting::kOff
                                 : engine::MidiRouting::kStrip;
  s.codec = CodecSoundSettings(card.Codec());
  return s;
}

CardSound::CardSound(const SimCard& card, int sampleRate, int maxBlock)
    : card_(card),
      engine_(SoundConfig(card, sampleRate, maxBlock)),
      windowFrames_(std::max(1L, std::lround(kMeterSeconds * sampleRate))) {
  // Publishing a set here means the first Process already has one to take.
  Update();
}

void CardSound::Update() {
  settings_.Back() = SoundSettings(card_);
  settings_.Publish();
}

engine::SoundFontStatus CardSound::LoadSoundFont(const std::string& path) {
  return engine_.LoadSoundFont(path);
}

void CardSound::Process(const float* const* inputs, float* const* outputs, int frames,
                        std::span<const engine::MidiEvent> midi) {
  // Take succeeds only when a set was published since the last take. The first set is jumped to
  // because there is nothing yet to ramp from; later sets ramp.
  if (settings_.Take()) {
    engine_.Apply(settings_.Front(),
                  applied_ ? engine::Transition::kRamp : engine::Transition::kJump);
    applied_ = true;
  }
  engine_.Process(inputs, outputs, frames, midi);
  framesInWindow_ += frames;
  // A period as long as several windows still yields one reading, and the modulo in FinishWindow
  // drops the extra whole windows.
  if (framesInWindow_ >= windowFrames_) FinishWindow();
}

void CardSound::FinishWindow() {
  engine_.TakeMeters(taken_);
  MeterReading& reading = meters_.Back();
  for (int point = 0; point < engine::kMeterPointCount; ++point) {
    for (int ch = 0; ch < 2; ++ch) {
      reading.levels[point][ch] = {ToDb(taken_.Peak(point, ch)), ToDb(taken_.Rms(point, ch))};
    }
  }
  // Each reading carries a number one above the previous one's.
  reading.window = ++windows_;
  reading.sampleRate = engine_.Config().sampleRate;
  meters_.Publish();
  // These counters count windows in which a clip was seen, not clipped samples.
  if (taken_.outputClip) outputClips_.fetch_add(1, std::memory_order_release);
  if (taken_.inputClip) inputClips_.fetch_add(1, std::memory_order_release);
  // What ran past the window counts toward the next, so windows keep their
  // length on average whatever the period (a period that does not divide it
  // would make each window whole periods longer).
  framesInWindow_ %= windowFrames_;
}

bool CardSound::ReadMeters(MeterReading& into) {
  // Returns false and leaves into untouched when nothing has been published since the last
  // successful read.
  if (!meters_.Take()) return false;
  into = meters_.Front();
  return true;
}

}  // namespace card
