/*
 * Maps raw card setting codes to linear gains, dB figures, frequencies and effect parameters in
 * physical units. A knob code goes through Knob, which keeps its low byte capped at 127 as a share
 * of 0..1. Linear or Exponential then spreads that share between bounds taken from a program table
 * here. Program numbers past a table fall back to its last entry.
 */
#include "cardmodel/SoundLaws.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "cardmodel/EqFrequencyTables.h"

namespace card {

namespace {

// Parses decimal kilohertz text into hertz, so "1.5" gives 1500. Text that does not parse leaves
// khz at 0, which gives 0 Hz.
float KiloHertz(const char* text) {
  float khz = 0;
  std::from_chars(text, text + std::strlen(text), khz);
  return khz * 1000.0f;
}

constexpr float kKnobMax = 127;
constexpr float kDiffusionMax = 0.75f;
constexpr float kRepeatMax = 0.9f;  // delay feedback: every setting decays

// A reverb program: its decay range over the time knob (s), the delay
// before it, where its highs decay twice as fast, its lows' decay relative to
// the mids, and its least diffusion.
struct RoomProgram {
  float shortest, longest, predelayMs, dampHz, lowRatio, diffusionMin;
};
constexpr RoomProgram kRoomPrograms[] = {
    {0.3f, 1.2f, 5, 6000, 1.2f, 0},      // Room 1
    {0.4f, 1.8f, 10, 6000, 1.2f, 0},     // Room 2
    {0.6f, 2.5f, 15, 5000, 1.2f, 0},     // Room 3
    {1.0f, 4.0f, 25, 4500, 1.3f, 0},     // Hall 1
    {1.5f, 6.0f, 35, 4000, 1.3f, 0},     // Hall 2
    {0.5f, 4.0f, 0, 12000, 1.0f, 0.5f},  // Plate: bright and dense
};
constexpr std::uint32_t kReverbDelayProgram = 6, kReverbPanDelayProgram = 7;
constexpr float kReverbDelayMinMs = 10, kReverbDelayStepMs = 8;

// A chorus program: delay range over the delay knob (ms), the widest sweep
// (ms), the rate range (Hz) and the most feedback.
struct ChorusProgram {
  float delayMinMs, delayMaxMs, depthMaxMs, rateMinHz, rateMaxHz, feedbackMax;
};
constexpr ChorusProgram kChorusPrograms[] = {
    {5, 15, 2, 0.1f, 2, 0.2f},       // Chorus 1
    {8, 20, 4, 0.1f, 3, 0.2f},       // Chorus 2
    {10, 25, 6, 0.05f, 2, 0.3f},     // Chorus 3
    {15, 35, 8, 0.05f, 1.5f, 0.3f},  // Chorus 4
    {5, 20, 4, 0.1f, 3, 0.8f},       // Feedback
    {0.5f, 5, 4, 0.05f, 2, 0.9f},    // Flanger
    {10, 80, 1, 0.1f, 2, 0.5f},      // Short Delay
    {40, 300, 1, 0.1f, 2, 0.9f},     // Feedb. Delay
};
constexpr float kEchoMinMs = 10, kEchoStepMs = 5;
constexpr float kSpaceMinMs = 2, kSpaceStepMs = 0.5f, kSpaceFeedbackMax = 0.7f;

// A knob's share of its travel, 0..1.
float Knob(std::uint32_t value) {
  // Only the low byte counts, and it is capped at 127. So 64 gives about 0.504, and 0x1C8 (low
  // byte 0xC8) gives 1.
  return static_cast<float>(std::min<std::uint32_t>(value & 0xFF, 127)) / kKnobMax;
}
float Linear(float low, float high, float share) {
  return low + (high - low) * share;
}
float Exponential(float low, float high, float share) {
  // A geometric sweep: share 0 gives low, 1 gives high, and 0.5 gives their geometric mean.
  return low * std::pow(high / low, share);
}

constexpr double kCodecStepDb = 1.5;
constexpr std::uint32_t kCodecVolumeSteps = 32, kCodecGainSteps = 16;

}  // namespace

StripLimits SourceStripLimits(engine::Strip strip) {
  switch (strip) {
    case engine::kMidi:
      // MIDI and In2 have their own limits. Every other strip, wave and mod included, takes the
      // voice limits.
      return cardmodel::kSourceLimits[cardmodel::kMidiStrip];
    case engine::kIn2:
      return cardmodel::kSourceLimits[cardmodel::kIn2Strip];
    default:
      return kVoiceLimits;
  }
}

float SendGain(std::uint32_t send, std::uint32_t max) {
  return static_cast<float>(std::min(send, max)) / static_cast<float>(max);
}

float KnobLevel(std::uint32_t value) {
  return Knob(value);
}

engine::ReverbSettings ReverbOf(std::uint32_t program, std::uint32_t time, std::uint32_t feedback) {
  engine::ReverbSettings r;
  if (program == kReverbDelayProgram || program == kReverbPanDelayProgram) {
    r.kind =
        program == kReverbDelayProgram ? engine::ReverbKind::kDelay : engine::ReverbKind::kPingPong;
    // The low seven bits of the time knob give 10 ms plus 8 ms per step, so 127 gives 1026 ms.
    r.delayMs = kReverbDelayMinMs + kReverbDelayStepMs * static_cast<float>(time & 0x7F);
    r.feedback = kRepeatMax * Knob(feedback);
    return r;
  }
  // Any program above 5 other than the two delays falls back to Plate. Decay sweeps geometrically
  // over the time knob: Room 1 gives 0.3 s at 0 and 1.2 s at 127, with its lows lasting 1.2 times
  // as long. The feedback knob raises diffusion linearly from the program's least up to 0.75.
  const RoomProgram& p = kRoomPrograms[std::min<std::uint32_t>(program, 5)];
  r.t60 = Exponential(p.shortest, p.longest, Knob(time));
  r.lowT60 = r.t60 * p.lowRatio;
  r.predelayMs = p.predelayMs;
  r.dampHz = p.dampHz;
  r.diffusion = Linear(p.diffusionMin, kDiffusionMax, Knob(feedback));
  return r;
}

engine::ChorusSettings ChorusOf(std::uint32_t program, std::uint32_t delay, std::uint32_t depth,
                                std::uint32_t rate, std::uint32_t feedback) {
  const ChorusProgram& p = kChorusPrograms[std::min<std::uint32_t>(program, 7)];
  engine::ChorusSettings c;
  c.delayMs = Linear(p.delayMinMs, p.delayMaxMs, Knob(delay));
  c.depthMs = p.depthMaxMs * Knob(depth);
  c.rateHz = Exponential(p.rateMinHz, p.rateMaxHz, Knob(rate));
  c.feedback = p.feedbackMax * Knob(feedback);
  return c;
}

engine::EchoSettings EchoOf(std::uint32_t delay, std::uint32_t feedback) {
  // Echo delay is 10 ms plus 5 ms per step of the low seven bits, so 127 gives 645 ms.
  return {false, kEchoMinMs + kEchoStepMs * static_cast<float>(delay & 0x7F),
          kRepeatMax * Knob(feedback)};
}

engine::SpaceSettings SpaceOf(std::uint32_t delay, std::uint32_t feedback) {
  // Space delay is 2 ms plus 0.5 ms per step, so 127 gives 65.5 ms. Its feedback reaches at most
  // 0.7.
  return {false, kSpaceMinMs + kSpaceStepMs * static_cast<float>(delay & 0x7F),
          kSpaceFeedbackMax * Knob(feedback), false};
}

float FaderGain(std::uint32_t volume, std::uint32_t max) {
  if (volume == 0) return 0;
  // Counts steps below the top, with a volume above max taken as max. For max 127, volume 107 is
  // 20 steps, which is -10 dB, about 0.316.
  const double steps = static_cast<double>(max) - std::min(volume, max);
  return static_cast<float>(std::pow(10.0, -0.5 * steps / 20.0));
}

std::array<float, engine::kCornerCount> CornerGains(std::uint32_t panLR, std::uint32_t panFB,
                                                    std::uint32_t max) {
  // The quad pad's own arithmetic, in single precision as it shows it.
  const float maximum = static_cast<float>(max);
  const float centre = maximum / 2;
  auto position = [&](std::uint32_t v) {
    const float value = static_cast<float>(std::min(v, max));
    // Values within 1 of the centre snap to it. With max 127 (centre 63.5), both 63 and 64 read as
    // centre.
    return std::fabs(centre - value) < 1 ? centre : value;
  };
  // The near side stays full up to the centre and then falls linearly to 0 at the far end. The far
  // side rises from 0 to full at the centre.
  auto nearSide = [&](float pos) { return pos < centre ? centre : maximum - pos; };
  auto farSide = [&](float pos) { return std::min(pos, centre); };
  const float lr = position(panLR), fb = position(panFB);
  const float left = nearSide(lr), right = farSide(lr);
  const float front = nearSide(fb), rear = farSide(fb);
  // The factor makes two full sides multiply to 64, so a centred pad gives every corner 1. Each
  // product is rounded to a whole sixty-fourth.
  const float factor = 64.0f / centre / centre;
  auto corner = [&](float a, float b) {
    const float product = a * b * factor;
    return std::nearbyint(product) / 64.0f;
  };
  return {corner(left, front), corner(right, front), corner(left, rear), corner(right, rear)};
}

float OutputLevelGain(std::uint8_t levelByte, int floor) {
  const int level = static_cast<std::int8_t>(levelByte);
  // The byte is read as signed dB: 0 is unity, -6 is about 0.5, and positive values boost above
  // unity.
  if (level <= floor) return 0;
  return static_cast<float>(std::pow(10.0, level / 20.0));
}

float EqGainDb(std::uint32_t code) {
  // The editor's point height for the code, and the gain it shows there.
  const double y = std::nearbyint(62.0L - std::min(code, 127u) * 48.0L / 127.0L);
  return static_cast<float>((62.0 - y) * 0.5 - 12.0);
}

float PitchRatio(std::uint32_t factor) {
  constexpr std::uint32_t kLowest = 0x4000, kHighest = 0x3FFFF, kUnity = 0x10000;
  // 0x10000 is unity. Zero and other small factors become 0.25, and anything past 0x3FFFF becomes
  // just under 4.
  return static_cast<float>(std::clamp(factor, kLowest, kHighest)) / static_cast<float>(kUnity);
}

float EqLowHz(std::uint32_t code) {
  using namespace eq_tables;
  return KiloHertz(kLowTextAt[kLowPositionOf[std::min(code, 127u)]]);
}

float EqHighHz(std::uint32_t code) {
  using namespace eq_tables;
  return KiloHertz(kHighTextAt[kHighPositionOf[std::min(code, 127u)]]);
}

float CodecVolumeGain(std::uint32_t value) {
  if (value == 0) return 0;
  // Each step is 0x800. 0xFFFF is step 31, unity; 0x800 is step 1, 45 dB down; and 1..0x7FF is
  // step 0, 46.5 dB down rather than silent.
  const std::uint32_t step = std::min<std::uint32_t>(value, 0xFFFF) * kCodecVolumeSteps / 0x10000;
  return static_cast<float>(std::pow(10.0, -kCodecStepDb * (kCodecVolumeSteps - 1 - step) / 20));
}

float CodecRecordGain(std::uint32_t value) {
  if (value == 0) return 0;
  // Each step is 0x1000 above 0 dB. 0xFFFF is step 15, +22.5 dB, and 1..0xFFF stays at unity.
  const std::uint32_t step = std::min<std::uint32_t>(value, 0xFFFF) * kCodecGainSteps / 0x10000;
  return static_cast<float>(std::pow(10.0, kCodecStepDb * step / 20));
}

}  // namespace card
