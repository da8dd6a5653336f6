/*
 * Builds the card's port names: inputs in a fixed order (Wave, MOD, one stereo pair per configured
 * voice, then the IN2 and codec sources, with coaxial and optical only when the config has digital
 * inputs), and four stereo output pairs. Each group records its source, voice, first input index
 * and channel count. Lookups scan in order and give -1 or nullptr when nothing matches.
 */
#include "engine/Ports.h"

#include <algorithm>

namespace engine {

namespace {

struct GroupName {
  Source source;
  const char* name;
  int channels;
};

// In port order; the voices stand between MOD and IN2.
constexpr GroupName kBeforeVoices[] = {{Source::kWave, "wave", 2}, {Source::kMod, "mod", 2}};
constexpr GroupName kAfterVoices[] = {
    {Source::kIn2Analog, "in2_analog", 2},       {Source::kIn2Coaxial, "in2_coax", 2},
    {Source::kIn2Optical, "in2_optical", 2},     {Source::kCodecWave, "codec_wave", 2},
    {Source::kCodecIn1, "codec_in1", 2},         {Source::kCodecCd, "codec_cd", 2},
    {Source::kCodecMic, "codec_mic", 1},         {Source::kCodecBeeper, "codec_beeper", 1},
    {Source::kCodecMonitor, "codec_monitor", 1},
};
constexpr const char* kOutputPairs[] = {"out1", "out2", "rec", "codec_rec"};

bool IsDigital(Source s) {
  return s == Source::kIn2Coaxial || s == Source::kIn2Optical;
}

int IndexOf(const std::vector<std::string>& names, const std::string& name) {
  auto it = std::find(names.begin(), names.end(), name);
  return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

}  // namespace

PortTable::PortTable(const EngineConfig& config) {
  for (const GroupName& g : kBeforeVoices) Add(g.source, 0, g.name, g.channels);
  for (int v = 0; v < config.voices; ++v) {
    // Voice v is named from one, so voice 0 is "vc1".
    Add(Source::kVoice, v, "vc" + std::to_string(v + 1), 2);
  }
  for (const GroupName& g : kAfterVoices) {
    if (config.digitalInputs || !IsDigital(g.source)) Add(g.source, 0, g.name, g.channels);
  }
  for (const char* pair : kOutputPairs) {
    outputNames_.push_back(std::string(pair) + "_l");
    outputNames_.push_back(std::string(pair) + "_r");
  }
}

void PortTable::Add(Source source, int voice, const std::string& name, int channels) {
  // The group's first index is the count of names before it: with two voices, wave takes 0–1, mod
  // 2–3, vc1 4–5, vc2 6–7, so in2_analog starts at 8.
  groups_.push_back({source, voice, static_cast<int>(inputNames_.size()), channels});
  if (channels == 1) {
    inputNames_.push_back(name);
  } else {
    inputNames_.push_back(name + "_l");
    inputNames_.push_back(name + "_r");
  }
}

// Groups other than voices were added with voice 0, so look them up with 0.
const InputGroup* PortTable::Find(Source source, int voice) const {
  for (const InputGroup& g : groups_) {
    if (g.source == source && g.voice == voice) return &g;
  }
  return nullptr;
}

int PortTable::InputIndex(const std::string& name) const {
  return IndexOf(inputNames_, name);
}

int PortTable::OutputIndex(const std::string& name) const {
  return IndexOf(outputNames_, name);
}

}  // namespace engine
