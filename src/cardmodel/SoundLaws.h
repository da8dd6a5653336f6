// The law of each setting of the card (docs/signal-flow.md) as pure
// functions: what the sound is made from, and what the console's tooltips and
// assistive technology say, so the two never disagree.
#pragma once

#include <array>
#include <cstdint>

#include "cardmodel/CardStrips.h"
#include "engine/EffectSettings.h"
#include "engine/Settings.h"

namespace card {

using cardmodel::kOut1Floor;
using cardmodel::kOut2Floor;
using cardmodel::kVoiceLimits;
using cardmodel::StripLimits;
// The top of a source strip's fader, pans and sends.
StripLimits SourceStripLimits(engine::Strip strip);

// A fader at `volume` of 0..max: unity at max, 0.5 dB less per step, 0 silent.
float FaderGain(std::uint32_t volume, std::uint32_t max);
// The quad pad's four corner numbers / 64 for pans of 0..max (front, rear).
std::array<float, engine::kCornerCount> CornerGains(std::uint32_t panLR, std::uint32_t panFB,
                                                    std::uint32_t max);
// An output level byte (two's complement dB); `floor` (-86, -92) and below is silence.
float OutputLevelGain(std::uint8_t levelByte, int floor);
// The equalizer gain the editor shows for a gain code, in dB.
float EqGainDb(std::uint32_t code);
// The frequency the editor shows for a frequency code (low: points 1 to 3).
float EqLowHz(std::uint32_t code);
float EqHighHz(std::uint32_t code);
// A 16.16 pitch factor as a playback-rate ratio, held within 0.25..4 (0x4000..0x3FFFF).
float PitchRatio(std::uint32_t factor);

// A codec volume of 0..0xFFFF in the codec's 32 steps of 0x800: the top
// step unity, 1.5 dB less per step below it, 0 silent.
float CodecVolumeGain(std::uint32_t value);
// A codec record gain in its 16 steps of 0x1000: 0 dB plus 1.5 dB per step,
// 0 silent.
float CodecRecordGain(std::uint32_t value);
// A send of 0..max: linear, full at max.
float SendGain(std::uint32_t send, std::uint32_t max);
// A return-level knob (0..127): linear, full at 127.
float KnobLevel(std::uint32_t value);
// The effects' knobs in physical units (the on bits and levels are not set).
engine::ReverbSettings ReverbOf(std::uint32_t program, std::uint32_t time, std::uint32_t feedback);
engine::ChorusSettings ChorusOf(std::uint32_t program, std::uint32_t delay, std::uint32_t depth,
                                std::uint32_t rate, std::uint32_t feedback);
engine::EchoSettings EchoOf(std::uint32_t delay, std::uint32_t feedback);
engine::SpaceSettings SpaceOf(std::uint32_t delay, std::uint32_t feedback);

}  // namespace card
