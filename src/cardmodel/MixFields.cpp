/*
 * Maps a field's place (group, member and field name) to a FieldRef that tells which parameter or
 * voice-channel item holds it, how it is packed and its range. FindField hands the name to
 * StripField, VcField or OutputField, which build the reference from the strip and output tables.
 * ForEachField walks every field through FindField, and DescribeOscAddresses turns that walk into
 * the OSC help text. Shown and With read or replace one field inside a stored value, so a caller
 * reads the value, calls With and writes the result back. An output's level and balance share one
 * level pair, converted by LevelPairOf and BalanceOf.
 */
#include "cardmodel/MixFields.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace drv {

namespace {

using Shape = FieldRef::Shape;

struct MixName {
  std::string_view name;
  MixPart part;
};
constexpr MixName kMixNames[] = {
    {"volume", MixPart::kVolume}, {"pan", MixPart::kPanLR}, {"fb", MixPart::kPanFB}};

// The voice-channel items besides the mix.
constexpr std::uint32_t kVcMix = 0;
struct VcSingle {
  std::string_view name;
  std::uint32_t item;
  Shape shape;
  long highest;
};
// Voice-channel items 1 to 4. A mute takes 0 or 1, and pitch is shown as a switch position from 0
// to 39 rather than as its stored 16.16 factor.
constexpr VcSingle kVcSingles[] = {{"mute", 1, Shape::kWhole, 1},
                                   {"reverb", 2, Shape::kWhole, kVcFieldMax},
                                   {"chorus", 3, Shape::kWhole, kVcFieldMax},
                                   {"pitch", 4, Shape::kPitchPosition, kPitchPositions - 1}};

// The two slopes of the pitch switch, below and above the centre.
constexpr long double kStepBelow = 2457.6L;
// With these slopes position 0 gives 0x4000 and position 20 gives 20 × 2457.6 + 0x4000 = 0x10000.
// Position 39 gives round(19 × 10347.73684211) + 0x10000 = 196607 + 65536 = 0x3FFFF.
constexpr long double kStepAbove = 10347.73684211L;
constexpr std::uint32_t kPitchUnity = 0x10000;
constexpr std::uint32_t kPitchLowest = 0x4000;

// Nearest, halves to even (the default rounding mode).
long double RoundEven(long double value) {
  return std::nearbyintl(value);
}

std::optional<FieldRef> MixField(std::optional<std::uint32_t> channel, std::uint32_t slot,
                                 std::string_view field, long volumeMax, long panMax) {
  // Volume takes the strip's volumeMax and both pans take panMax. Any other name falls through to
  // nullopt, so the caller can try its single fields.
  for (const MixName& mix : kMixNames) {
    if (mix.name != field) continue;
    return FieldRef{channel,  slot, Shape::kMix,
                    mix.part, 0,    mix.part == MixPart::kVolume ? volumeMax : panMax,
                    0};
  }
  return std::nullopt;
}

FieldRef Whole(std::optional<std::uint32_t> channel, std::uint32_t slot, long highest) {
  // The part is not read for the kWhole shape.
  return {channel, slot, Shape::kWhole, MixPart::kVolume, 0, highest, 0};
}

std::optional<FieldRef> StripField(std::string_view member, std::string_view field) {
  for (const StripFields& strip : kStrips) {
    if (strip.name != member) continue;
    if (auto mix = MixField(std::nullopt, strip.mix, field, strip.volumeMax, strip.panMax)) {
      return mix;
    }
    // A field whose parameter is kNoField is skipped, so "midi" has no mute and only "in2" has an
    // echo send. A mute ranges from 0 to 1, and the sends go up to the strip's sendMax.
    const struct {
      std::string_view name;
      int param;
      long highest;
    } singles[] = {{"mute", strip.mute, 1},
                   {"reverb", strip.reverb, strip.sendMax},
                   {"chorus", strip.chorus, strip.sendMax},
                   {"echo", strip.echo, strip.sendMax}};
    for (const auto& single : singles) {
      if (single.name == field && single.param != kNoField) {
        return Whole(std::nullopt, std::uint32_t(single.param), single.highest);
      }
    }
  }
  return std::nullopt;
}

// A member counted from 1 up to `count`, as an index from 0.
std::optional<std::uint32_t> Index(std::string_view member, std::uint32_t count) {
  // Accepts plain decimal digits only. With count 7, "1" gives 0 and "7" gives 6, while "0", "8",
  // "", "+1" or "1x" give nullopt.
  std::uint32_t number = 0;
  const char* end = member.data() + member.size();
  const auto [at, ec] = std::from_chars(member.data(), end, number);
  if (member.empty() || ec != std::errc{} || at != end || number < 1 || number > count) {
    return std::nullopt;
  }
  return number - 1;
}

std::optional<FieldRef> VcField(std::string_view member, std::string_view field,
                                std::uint32_t vcCount) {
  const auto channel = Index(member, vcCount);
  if (!channel) return std::nullopt;
  // A voice channel's volume and both pans go up to kVcFieldMax.
  if (auto mix = MixField(channel, kVcMix, field, kVcFieldMax, kVcFieldMax)) return mix;
  for (const VcSingle& single : kVcSingles) {
    if (single.name == field) {
      return FieldRef{channel, single.item, single.shape, MixPart::kVolume, 0, single.highest, 0};
    }
  }
  return std::nullopt;
}

std::optional<FieldRef> OutputField(std::string_view member, std::string_view field) {
  const auto index = Index(member, std::size(kOutputs));
  if (!index) return std::nullopt;
  const OutputFields& out = kOutputs[*index];
  // The offset is minus the output's floor: 86 for output 1 and 92 for output 2. Level and pan
  // both use the same level parameter.
  const int offset = kOutputOffsets[*index];
  if (field == "mute") return Whole(std::nullopt, out.mute, 1);
  if (field == "level") {
    // The level ranges from minus the offset to the table's top: -86 to 20 for output 1.
    return FieldRef{std::nullopt, out.level, Shape::kOutputLevel, MixPart::kVolume, out.lowest,
                    out.highest,  offset};
  }
  if (field == "pan") {
    return FieldRef{std::nullopt,      out.level, Shape::kOutputBalance, MixPart::kVolume, 0,
                    kBalancePositions, offset};
  }
  return std::nullopt;
}

constexpr std::string_view kStripFieldNames[] = {"volume", "pan",    "fb",  "mute",
                                                 "reverb", "chorus", "echo"};
constexpr std::string_view kVcFieldNames[] = {"volume", "pan",    "fb",   "mute",
                                              "reverb", "chorus", "pitch"};
constexpr std::string_view kOutputFieldNames[] = {"level", "pan", "mute"};

}  // namespace

std::uint32_t LevelPairOf(long slider, int position, int offset) {
  // Factors in single precision, products and differences in extended, as
  // the console computes them.
  float rightFactor = 1.0f;
  float leftFactor = 1.0f;
  if (position <= kBalanceCentre) {
    rightFactor = static_cast<float>(position) / float(kBalanceCentre);
  } else {
    leftFactor = static_cast<float>(kBalancePositions - position) / float(kBalanceCentre);
  }
  const long double s = slider;
  const auto right = static_cast<std::int64_t>(RoundEven(s * rightFactor - offset));
  const auto left = static_cast<std::int64_t>(RoundEven(s * leftFactor - offset));
  // The & 0xFF keeps a negative side's two's-complement byte, which BalanceOf undoes by adding the
  // offset back modulo 256.
  return static_cast<std::uint32_t>((left & 0xFF) << 8 | (right & 0xFF));
}

Balance BalanceOf(std::uint32_t pair, int offset) {
  // Adds the offset back modulo 256 to recover each side's slider level. The louder side becomes
  // the slider, and the quieter side's ratio to it becomes the position. For 0x14DF with offset
  // 86, left is 0x14 + 86 = 106 and right is 0xDF + 86 = 309, kept as 53. That gives ratio 0.5,
  // position 6 and slider 106.
  const auto left = static_cast<std::uint8_t>((pair >> 8) + unsigned(offset));
  const auto right = static_cast<std::uint8_t>(pair + unsigned(offset));
  if (left < right) {
    const long double ratio = static_cast<long double>(left) / right;
    // When the right side is louder, the position is counted from the right end: 24 less the
    // scaled ratio.
    return {right, kBalancePositions - static_cast<int>(RoundEven(ratio * kBalanceCentre))};
  }
  // Reaching here with left 0 means right is 0 too: both sides are silent, so no position exists.
  if (left == 0) return {0, std::nullopt};
  const long double ratio = static_cast<long double>(right) / left;
  return {left, static_cast<int>(RoundEven(ratio * kBalanceCentre))};
}

std::uint32_t PitchOfPosition(int position) {
  if (position > kPitchCentre) {
    return static_cast<std::uint32_t>(RoundEven((position - kPitchCentre) * kStepAbove) +
                                      kPitchUnity);
  }
  return static_cast<std::uint32_t>(RoundEven(position * kStepBelow) + kPitchLowest);
}

int PositionOfPitch(std::uint32_t pitch) {
  // Inverts PitchOfPosition with the same two slopes, rounding to the nearest position, so 0x10000
  // gives 20 and 0x3FFFF gives 39.
  if (pitch > kPitchUnity) {
    long double quotient = (static_cast<long double>(pitch) - kPitchUnity) / kStepAbove;
    return static_cast<int>(RoundEven(quotient + kPitchCentre));
  }
  return static_cast<int>(RoundEven((static_cast<long double>(pitch) - kPitchLowest) / kStepBelow));
}

long FieldRef::Shown(std::uint32_t value) const {
  switch (shape) {
    case Shape::kMix:
      return MixPartOf(value, part);
    case Shape::kOutputLevel:
      // The shown level is the slider less the offset, so slider 106 on output 1 shows 20 and a
      // silent pair shows -86.
      return BalanceOf(value, offset).slider - offset;
    case Shape::kOutputBalance:
      // A silent output holds no balance: it shows as centred.
      return BalanceOf(value, offset).position.value_or(kBalanceCentre);
    case Shape::kPitchPosition:
      return PositionOfPitch(value);
    case Shape::kWhole:
      break;
  }
  return long(value);
}

std::uint32_t FieldRef::With(std::uint32_t value, long shown) const {
  switch (shape) {
    case Shape::kMix:
      // The shown value is cut to one byte and put into the field's part only.
      return WithMixPart(value, part, std::uint8_t(shown));
    case Shape::kOutputLevel: {
      const Balance now = BalanceOf(value, offset);
      // The new slider keeps the present balance, or a centred one if the output was silent.
      return LevelPairOf(shown + offset, now.position.value_or(kBalanceCentre), offset);
    }
    case Shape::kOutputBalance:
      // On a silent output the slider is 0, so each side becomes minus the offset and reads back
      // as 0. The new balance is lost and the field still shows as centred.
      return LevelPairOf(BalanceOf(value, offset).slider, int(shown), offset);
    case Shape::kPitchPosition:
      return PitchOfPosition(int(shown));
    case Shape::kWhole:
      break;
  }
  return std::uint32_t(shown);
}

std::optional<long> FieldRef::OfUnit(float unit) const {
  // Written as a negation so that NaN, which fails every comparison, is refused too.
  if (!(unit >= 0.0f && unit <= 1.0f)) return std::nullopt;
  // lround rounds halves away from zero. Half of MIDI's volume range 0 to 127 is 63.5, which gives
  // 64; half of output 1's level range gives −86 + 53 = −33.
  return lowest + std::lround(double(unit) * double(highest - lowest));
}

std::optional<FieldRef> FindField(std::string_view group, std::string_view member,
                                  std::string_view field, std::uint32_t vcCount) {
  if (group == "strip") return StripField(member, field);
  if (group == "vc") return VcField(member, field, vcCount);
  if (group == "out") return OutputField(member, field);
  return std::nullopt;
}

void ForEachField(std::uint32_t vcCount,
                  const std::function<void(std::string_view, const std::string&, std::string_view,
                                           const FieldRef&)>& visit) {
  // A name list may hold names a member lacks, such as the MIDI strip's mute; FindField returns
  // nullopt for those, so they are never visited.
  auto each = [&](std::string_view group, const std::string& member, auto& names) {
    for (std::string_view field : names) {
      if (auto ref = FindField(group, member, field, vcCount)) visit(group, member, field, *ref);
    }
  };
  // Visits the strips in kStrips order, then voice channels 1 to vcCount, then outputs 1 and 2.
  for (const StripFields& strip : kStrips) each("strip", std::string(strip.name), kStripFieldNames);
  for (std::uint32_t vc = 1; vc <= vcCount; ++vc) each("vc", std::to_string(vc), kVcFieldNames);
  for (std::size_t out = 1; out <= std::size(kOutputs); ++out) {
    each("out", std::to_string(out), kOutputFieldNames);
  }
}

std::string FieldAddress(std::string_view group, const std::string& member,
                         std::string_view field) {
  // For example "/vrx/out/1/level".
  return std::string(kOscRoot) + std::string(group) + "/" + member + "/" + std::string(field);
}

std::string CodecAddress(std::string_view itemName) {
  std::string address = std::string(kOscCodecPrefix) + std::string(itemName);
  // Only the part after the prefix is searched, so "Wave Vol" becomes "/vrx/codec/Wave_Vol".
  std::replace(address.begin() + std::ptrdiff_t(kOscCodecPrefix.size()), address.end(), ' ', '_');
  return address;
}

std::string DescribeOscAddresses() {
  std::string text =
      "/vrx/param/NAME [int]        a parameter by its name (vrxctl get/set), e.g.\n"
      "                             /vrx/param/dpOut1Level; the card's own range\n";
  // One voice channel stands for all of them.
  ForEachField(1, [&text](std::string_view group, const std::string& member, std::string_view field,
                          const FieldRef& ref) {
    // The voice channel's member is written as N, so one line stands for every channel.
    std::string address = FieldAddress(group, group == "vc" ? "N" : member, field) + " [int|float]";
    // Pads the address to 36 columns, or adds one space if it is already that long, so the ranges
    // line up in a column.
    address.resize(std::max<std::size_t>(address.size() + 1, 36), ' ');
    // OfUnit(0.5f) always has a value, because 0.5 lies within 0 to 1.
    text += address + std::to_string(ref.lowest) + " to " + std::to_string(ref.highest) +
            " (float 0.5: " + std::to_string(*ref.OfUnit(0.5f)) + ")\n";
  });
  text +=
      "/vrx/codec/ITEM [int...]     a codec item, as many ints as it has values\n"
      "                             (vrxctl codec get shows them), 0 to 65535, a\n"
      "                             switch 0 or 1; ITEM one of:\n";
  constexpr std::size_t kNamesALine = 5;
  // Prints five names a line, each line indented under the codec entry. The newline falls after
  // every fifth name and after the last, so the 20 names make four lines.
  for (std::size_t i = 0; i < kCodecItemNames.size(); ++i) {
    text += i % kNamesALine == 0 ? "                               " : " ";
    text += CodecAddress(kCodecItemNames[i]).substr(kOscCodecPrefix.size());
    if (i % kNamesALine == kNamesALine - 1 || i + 1 == kCodecItemNames.size()) text += "\n";
  }
  text +=
      "/vrx/subscribe [PORT]        hear every change for 10 s (send again to renew;\n"
      "                             at most 8 subscribers), at most one message per\n"
      "                             value per 20 ms, on the addresses above; PORT:\n"
      "                             on that port of the sender's host instead\n"
      "/vrx/meters [PORT]           hear the meters for 10 s (renewed, at most 8, as\n"
      "                             /vrx/subscribe) while the card sounds: every\n"
      "                             50 ms /vrx/meters/POINT f f f f, peak left and\n"
      "                             right, RMS left and right in dBFS\n"
      "/vrx/snapshot/recall int     recall snapshot 1 to 8 (vrxctl snapshot list)\n"
      "/vrx/error STRING            the reply to a message that changed nothing\n"
      "Without an argument an address replies with its value; with one it sets it.\n"
      "A field (/vrx/strip, /vrx/vc, /vrx/out) also takes one float from 0 to 1:\n"
      "0 is its lowest value, 1 its highest, between them the nearest step.\n"
      "N is a voice channel from 1 to the card's count.\n";
  return text;
}

}  // namespace drv
