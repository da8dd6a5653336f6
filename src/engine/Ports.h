// The engine's audio ports: the order of the channels Process takes and
// gives, and their names (stereo pairs end in _l and _r).
#pragma once

#include <string>
#include <vector>

#include "engine/Settings.h"

namespace engine {

// Where an input channel comes from.
enum class Source {
  kWave,
  kMod,
  kVoice,
  kIn2Analog,
  kIn2Coaxial,
  kIn2Optical,
  kCodecWave,
  kCodecIn1,
  kCodecCd,
  kCodecMic,
  kCodecBeeper,
  kCodecMonitor,
};

enum class Output { kOut1, kOut2, kRec, kCodecRec };
constexpr int kOutputChannels = 8;  // four stereo pairs, in Output order

struct EngineConfig {
  int sampleRate = 48000;
  int maxBlock = 1024;      // frames per Process call handled in one piece
  int voices = kMaxVoices;  // 0..kMaxVoices
  bool digitalInputs = true;
};

// One input port group: a mono or stereo source and its first channel.
struct InputGroup {
  Source source;
  int voice;  // for kVoice: 0 = vc1
  int first;
  int channels;
};

class PortTable {
 public:
  explicit PortTable(const EngineConfig& config);

  const std::vector<std::string>& InputNames() const { return inputNames_; }
  const std::vector<std::string>& OutputNames() const { return outputNames_; }
  const std::vector<InputGroup>& InputGroups() const { return groups_; }
  // The group of a source (voice for kVoice); nullptr when the card has none.
  const InputGroup* Find(Source source, int voice = 0) const;
  // The channel index of a port name; -1 when there is none.
  int InputIndex(const std::string& name) const;
  int OutputIndex(const std::string& name) const;

 private:
  void Add(Source source, int voice, const std::string& name, int channels);

  std::vector<std::string> inputNames_;
  std::vector<std::string> outputNames_;
  std::vector<InputGroup> groups_;
};

}  // namespace engine
