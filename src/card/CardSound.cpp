/*
 * Turns the card's parameters and voice-channel items into engine settings, and runs the engine
 * one block at a time. SoundSettings reads each value through Param or VcItem and converts it:
 * fader codes and pan pairs become linear and corner gains, signed output bytes become gains, and
 * EQ codes become Hz and dB. Update builds a settings set in the back slot and publishes it.
 * Process takes the newest published set before each block, jumping to the first one and ramping
 * to later ones. Process also counts frames into metering windows; FinishWindow publishes each
 * window's dB reading and counts clips, and ReadMeters passes on the newest reading.
 */
#include "card/CardSound.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "card/EqFrequencyTables.h"

namespace card {

namespace {

// The parameters the sound depends on.
enum SoundParam : std::uint32_t {
  // Each value is an index passed to card.Param; kNone marks a strip that lacks that parameter,
  // and the param lambda in SoundSettings reads it as 0.
  kRecordSource = 0,
  kRecordLevel = 1,
  // The four gains sit at 2 to 5 and their frequencies at 6 to 9, so SoundSettings reaches each
  // band by adding 0 to 3.
  kEq4Gains = 2,  // low, low mid, high mid, high
  kEq4Freqs = 6,
  kEq2Gains = 10,  // low, high
  kEq2Freqs = 12,
  kMidiMix = 16,
  kIn2Mix = 17,
  kOut1Level = 53,
  kOut1Mute = 54,
  kOut2Level = 55,
  kOut2Mute = 56,
  kWaveMix = 58,
  kModMix = 63,
  kSoftClip = 46,
  kNone = 0xFFFF,
};

// Bits of the config parameter: EQ is off while kConfigEqOn is clear; with it set, kConfigEq4Band
// picks four bands over two.
constexpr std::uint32_t kConfigEqOn = 0x0010;
constexpr std::uint32_t kConfigEq4Band = 0x0008;
constexpr std::uint32_t kSoftClipOn = 1;
// Output level bytes are signed dB, and a level at or below its output's floor is silence.
constexpr int kOut1Floor = -86;
constexpr int kOut2Floor = -92;
constexpr std::uint32_t kFullLevel = 128;
// The voice-channel items.
constexpr std::uint32_t kVcMix = 0, kVcMute = 1, kVcReverb = 2, kVcChorus = 3;

// A source strip's parameters and the maxima of its controls.
struct StripParams {
  // One row per source strip: the card parameters feeding it and the top code of its volume, pan
  // and send controls.
  engine::Strip strip;
  std::uint32_t mix, mute, reverb, chorus, echo, post;
  std::uint32_t volumeMax, panMax, sendMax;
};
// Only the MIDI row has no mute parameter, so it is never muted, and only In2 has an echo send;
// every other strip's echo reads 0.
constexpr StripParams kSourceStrips[] = {
    {engine::kWave, kWaveMix, 61, 59, 60, kNone, 41, 128, 128, 128},
    {engine::kMod, kModMix, 66, 64, 65, kNone, 42, 128, 128, 128},
    {engine::kMidi, kMidiMix, kNone, 14, 15, kNone, 40, 127, 127, 127},
    {engine::kIn2, kIn2Mix, 22, 18, 19, 23, 43, 128, 127, 127},
};
constexpr std::uint32_t kVoiceMax = 128;

// Because >> binds tighter than &, this is (v >> shift) & 0xFF; for example, Byte(0x00804020, 16)
// is 0x80.
std::uint32_t Byte(std::uint32_t v, int shift) {
  return v >> shift & 0xFF;
}

// A mix triple: volume bits 16-23, pan L/R 8-15, pan F/B 0-7.
void SetMix(engine::StripSettings& strip, std::uint32_t mix, std::uint32_t volumeMax,
            std::uint32_t panMax) {
  // For example, mix 0x804020 with maxima 128 gives volume code 128, so gain 1.0, with pan codes
  // 64 and 32.
  strip.volume = FaderGain(Byte(mix, 16), volumeMax);
  strip.corners = CornerGains(Byte(mix, 8), Byte(mix, 0), panMax);
}

float SendGain(std::uint32_t send, std::uint32_t max) {
  // The send is clamped to max, so 64 of 128 gives 0.5 and any code from max up gives 1.0.
  return static_cast<float>(std::min(send, max)) / static_cast<float>(max);
}

// The text's leading decimal number is read as kHz, so "2.5" gives 2500 Hz; text that does not
// parse leaves khz at 0, giving 0 Hz.
float KiloHertz(const char* text) {
  float khz = 0;
  std::from_chars(text, text + std::strlen(text), khz);
  return khz * 1000.0f;
}

float ToDb(float linear) {
  // Zero and negative gains read kSilenceDb, and positive ones are floored there; 1.0 gives 0 dB
  // and 0.5 about -6.02 dB.
  return linear <= 0 ? kSilenceDb : std::max(kSilenceDb, 20.0f * std::log10(linear));
}

}  // namespace

float FaderGain(std::uint32_t volume, std::uint32_t max) {
  // Code 0 is fully off rather than one step below the next code.
  if (volume == 0) return 0;
  // Each step below max is 0.5 dB down: with max 128, code 128 gives 1.0 and code 88, 40 steps
  // down, gives -20 dB, a gain of 0.1. Codes above max count as max.
  const double steps = static_cast<double>(max) - std::min(volume, max);
  return static_cast<float>(std::pow(10.0, -0.5 * steps / 20.0));
}

std::array<float, engine::kCornerCount> CornerGains(std::uint32_t panLR, std::uint32_t panFB,
                                                    std::uint32_t max) {
  // The quad pad's own arithmetic, in single precision as it shows it.
  const float maximum = static_cast<float>(max);
  // A low code pans toward left or front. The near side holds full weight (centre) until the
  // position passes centre, then falls to 0 at max; the far side rises from 0 to centre.
  const float centre = maximum / 2;
  auto position = [&](std::uint32_t v) {
    const float value = static_cast<float>(std::min(v, max));
    // A position within one code of centre snaps to centre, so both sides are exactly equal there.
    return std::fabs(centre - value) < 1 ? centre : value;
  };
  auto nearSide = [&](float pos) { return pos < centre ? centre : maximum - pos; };
  auto farSide = [&](float pos) { return std::min(pos, centre); };
  const float lr = position(panLR), fb = position(panFB);
  const float left = nearSide(lr), right = farSide(lr);
  const float front = nearSide(fb), rear = farSide(fb);
  // Scales a product so that centre times centre becomes 64, giving 1.0 after division by 64.
  const float factor = 64.0f / centre / centre;
  auto corner = [&](float a, float b) {
    const float product = a * b * factor;
    // Corner gains come in 1/64 steps; for example, with max 128, pan L/R 96 and F/B centred: left
    // 32 × front 64 × factor gives 32, so 0.5, and the right corners get 1.0.
    return std::nearbyint(product) / 64.0f;
  };
  return {corner(left, front), corner(right, front), corner(left, rear), corner(right, rear)};
}

float OutputLevelGain(std::uint8_t levelByte, int floor) {
  // The byte is a signed dB level: 0xFA is -6 dB, gain about 0.501, and 0x06 is +6 dB, about
  // 1.995, above unity.
  const int level = static_cast<std::int8_t>(levelByte);
  if (level <= floor) return 0;
  return static_cast<float>(std::pow(10.0, level / 20.0));
}

float EqGainDb(std::uint32_t code) {
  // The editor's point height for the code, and the gain it shows there.
  const double y = std::nearbyint(62.0L - std::min(code, 127u) * 48.0L / 127.0L);
  // Each pixel is 0.5 dB, so those heights give -12, 0 and +12 dB.
  return static_cast<float>((62.0 - y) * 0.5 - 12.0);
}

float EqLowHz(std::uint32_t code) {
  using namespace eq_tables;
  // The clamped code picks a position in one table, and that position picks the text read as kHz.
  return KiloHertz(kLowTextAt[kLowPositionOf[std::min(code, 127u)]]);
}

float EqHighHz(std::uint32_t code) {
  using namespace eq_tables;
  return KiloHertz(kHighTextAt[kHighPositionOf[std::min(code, 127u)]]);
}

engine::EngineConfig SoundConfig(const SimCard& card, int sampleRate, int maxBlock) {
  // Voice channels beyond engine::kMaxVoices are not modelled.
  const int voices = static_cast<int>(std::min<std::uint32_t>(card.VcCount(), engine::kMaxVoices));
  // The engine's digital flag comes from the capability bit of value 2.
  const bool digital = (card.CapabilityBits() & 2) != 0;
  return {sampleRate, maxBlock, voices, digital};
}

engine::Settings SoundSettings(const SimCard& card) {
  // A kNone parameter, and any parameter the card has no value for, reads as 0.
  auto param = [&](std::uint32_t p) { return p == kNone ? 0 : card.Param(p).value_or(0); };
  engine::Settings s;
  for (const StripParams& sp : kSourceStrips) {
    engine::StripSettings& strip = s.strips[sp.strip];
    SetMix(strip, param(sp.mix), sp.volumeMax, sp.panMax);
    // Only the value 1 mutes; any other value plays.
    strip.mute = param(sp.mute) == 1;
    // Sends are in reverb, chorus, echo order, each scaled by the strip's send maximum.
    strip.sends = {SendGain(param(sp.reverb), sp.sendMax), SendGain(param(sp.chorus), sp.sendMax),
                   SendGain(param(sp.echo), sp.sendMax)};
    strip.postSends = param(sp.post) == 1;
  }
  const std::uint32_t voices = std::min<std::uint32_t>(card.VcCount(), engine::kMaxVoices);
  for (std::uint32_t v = 0; v < voices; ++v) {
    auto item = [&](std::uint32_t i) { return card.VcItem(v, i).value_or(0); };
    // Voice strips follow on from kVoice1, one per voice channel.
    engine::StripSettings& strip = s.strips[engine::kVoice1 + v];
    SetMix(strip, item(kVcMix), kVoiceMax, kVoiceMax);
    strip.mute = item(kVcMute) == 1;
    // A voice channel has no echo send, so the third send is 0.
    strip.sends = {SendGain(item(kVcReverb), kVoiceMax), SendGain(item(kVcChorus), kVoiceMax), 0};
    // A voice channel has no post switch: a muted or faded voice feeds no effect.
    strip.postSends = true;
  }

  const std::uint32_t source = param(kIn2Source);
  // Codes 1, 3 and 4 pick codec, coaxial and optical; every other code, 0 and 2 included, is
  // analog.
  s.in2Source = source == 1   ? engine::In2Source::kCodec
                : source == 3 ? engine::In2Source::kCoaxial
                : source == 4 ? engine::In2Source::kOptical
                              : engine::In2Source::kAnalog;

  const std::uint32_t out1 = param(kOut1Level), out2 = param(kOut2Level);
  // Each output level packs two signed dB bytes: bits 8 to 15 feed the first gain and bits 0 to 7
  // the second.
  s.out1 = {OutputLevelGain(Byte(out1, 8), kOut1Floor), OutputLevelGain(Byte(out1, 0), kOut1Floor),
            param(kOut1Mute) == 1};
  s.out2 = {OutputLevelGain(Byte(out2, 8), kOut2Floor), OutputLevelGain(Byte(out2, 0), kOut2Floor),
            param(kOut2Mute) == 1};

  const std::uint32_t record = param(kRecordLevel);
  // Source 1 records In2 and any other value the front mix; the two level bytes are faders against
  // kFullLevel.
  s.record = {
      param(kRecordSource) == 1 ? engine::RecordSource::kIn2 : engine::RecordSource::kFrontMix,
      FaderGain(Byte(record, 8), kFullLevel), FaderGain(Byte(record, 0), kFullLevel)};

  const std::uint32_t config = param(kConfig);
  auto band = [&](std::uint32_t gainParam, std::uint32_t freqParam, float (*hz)(std::uint32_t)) {
    // Only the low byte of each frequency and gain parameter counts; hz picks which frequency
    // table reads the code.
    return engine::EqBand{hz(param(freqParam) & 0xFF), EqGainDb(param(gainParam) & 0xFF)};
  };
  // The four-band bit is read only while the EQ bit is set.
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
  // Only the exact value kSoftClipOn selects soft clipping; anything else is hard.
  s.clip = param(kSoftClip) == kSoftClipOn ? engine::ClipMode::kSoft : engine::ClipMode::kHard;
  return s;
}

CardSound::CardSound(const SimCard& card, int sampleRate, int maxBlock)
    : card_(card),
      engine_(SoundConfig(card, sampleRate, maxBlock)),
      windowFrames_(std::max(1L, std::lround(kMeterSeconds * sampleRate))) {
  // Publishes a first settings set, so the first Process has one to take.
  Update();
}

void CardSound::Update() {
  // Writes the back slot, which Process takes over on its next Take.
  settings_.Back() = SoundSettings(card_);
  settings_.Publish();
}

void CardSound::Process(const float* const* inputs, float* const* outputs, int frames) {
  // Take is true only when a set has been published since the last take. The first set jumps, with
  // no ramp from the engine's start state, and later sets ramp.
  if (settings_.Take()) {
    engine_.Apply(settings_.Front(),
                  applied_ ? engine::Transition::kRamp : engine::Transition::kJump);
    applied_ = true;
  }
  engine_.Process(inputs, outputs, frames);
  framesInWindow_ += frames;
  // A window closes at the first block that reaches windowFrames, so it can run up to one block
  // longer.
  if (framesInWindow_ >= windowFrames_) FinishWindow();
}

void CardSound::FinishWindow() {
  // Peaks and RMS levels are read per meter point and channel, then converted to dB.
  engine_.TakeMeters(taken_);
  MeterReading& reading = meters_.Back();
  for (int point = 0; point < engine::kMeterPointCount; ++point) {
    for (int ch = 0; ch < 2; ++ch) {
      reading.levels[point][ch] = {ToDb(taken_.Peak(point, ch)), ToDb(taken_.Rms(point, ch))};
    }
  }
  // The first reading carries window 1, so 0 means none yet.
  reading.window = ++windows_;
  reading.sampleRate = engine_.Config().sampleRate;
  meters_.Publish();
  // A window adds at most one to each clip counter, however many clips it held.
  if (taken_.outputClip) outputClips_.fetch_add(1, std::memory_order_release);
  if (taken_.inputClip) inputClips_.fetch_add(1, std::memory_order_release);
  framesInWindow_ = 0;
}

bool CardSound::ReadMeters(MeterReading& into) {
  // False when no reading has been published since the last call; into is then left as it was.
  if (!meters_.Take()) return false;
  into = meters_.Front();
  return true;
}

}  // namespace card
