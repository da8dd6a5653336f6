#include "settings/MixerSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/driver/AtomicFile.h"

namespace settings {

namespace {

// Where a parameter's value lies in the record image.
enum class Source {
  kByte,      // one byte
  kWord,      // 16-bit little-endian
  kDword,     // 32-bit little-endian
  kHighLow,   // high byte at the offset, low byte after it
  kMix,       // volume, pan left-right, pan front-back at the offset
  kConstant,  // `at` is the value itself
  kClock,     // the clock group, by the byte at the offset
};

struct MixWrite {
  std::uint32_t param;
  Source source;
  std::uint32_t at;
};

using enum Source;

// The order in which a loaded record reaches the card. Each write but the
// last is followed by one progress step. Locked mode always goes out as 2.
constexpr std::array kMixWrites = std::to_array<MixWrite>({
    {45, kWord, 67},    {46, kByte, 66},  {47, kWord, 69},    {49, kClock, 75}, {50, kByte, 76},
    {51, kConstant, 2}, {52, kByte, 78},  {53, kHighLow, 79}, {54, kByte, 85},  {55, kHighLow, 83},
    {56, kByte, 86},    {2, kWord, 13},   {3, kWord, 15},     {4, kWord, 17},   {5, kWord, 19},
    {6, kByte, 21},     {7, kByte, 22},   {8, kByte, 23},     {9, kByte, 24},   {10, kWord, 25},
    {11, kWord, 27},    {12, kByte, 29},  {13, kByte, 30},    {0, kByte, 10},   {1, kHighLow, 11},
    {16, kMix, 33},     {14, kByte, 31},  {15, kByte, 32},    {17, kMix, 36},   {18, kByte, 39},
    {19, kByte, 40},    {22, kByte, 43},  {23, kByte, 44},    {24, kByte, 45},  {25, kByte, 46},
    {26, kByte, 47},    {27, kByte, 48},  {29, kByte, 50},    {58, kMix, 88},   {59, kByte, 92},
    {60, kByte, 93},    {61, kByte, 91},  {62, kDword, 94},   {63, kMix, 98},   {64, kByte, 102},
    {65, kByte, 103},   {66, kByte, 101}, {67, kDword, 104},  {44, kByte, 65},  {40, kByte, 61},
    {41, kByte, 62},    {42, kByte, 63},  {43, kByte, 64},    {30, kByte, 51},  {31, kByte, 52},
    {32, kByte, 53},    {33, kByte, 54},  {34, kByte, 55},    {35, kByte, 56},  {36, kByte, 57},
    {37, kByte, 58},    {38, kByte, 59},  {39, kByte, 60},
});

constexpr std::size_t kClockSourceOffset = 73;

std::uint32_t Le(std::span<const std::uint8_t> bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = 0; i < width; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

// The saved auto-sync byte: 1 is sent after switching external sync off when
// the saved clock source word was 0; 2 is sent alone; any other value sends
// nothing.
void SendClockGroup(device::TCardPort& port, std::uint8_t autoSync, std::uint16_t clockSource) {
  if (autoSync == 1) {
    if (clockSource == 0) port.SetParam(device::dpExtSync, 0);
    port.SetParam(device::dpAutoSync, 1);
  } else if (autoSync == 2) {
    port.SetParam(device::dpAutoSync, 2);
  }
}

void Send(device::TCardPort& port, const device::CardInfoRecord& r, const MixWrite& w) {
  switch (w.source) {
    case kByte:
      return port.SetParam(w.param, r[w.at]);
    case kWord:
      return port.SetParam(w.param, Le(r, w.at, 2));
    case kDword:
      return port.SetParam(w.param, Le(r, w.at, 4));
    case kHighLow:
      return port.SetParam(w.param, device::LevelPair(r[w.at], r[w.at + 1]));
    case kMix:
      return port.SetParam(w.param, device::PackMix(r[w.at], r[w.at + 1], r[w.at + 2]));
    case kConstant:
      return port.SetParam(w.param, w.at);
    case kClock:
      return SendClockGroup(port, r[w.at],
                            static_cast<std::uint16_t>(Le(r, kClockSourceOffset, 2)));
  }
}

TReadResult CouldNotOpen() {
  TReadResult result;
  result.error = kMsgCouldNotOpen;
  return result;
}

}  // namespace

void ProcessMsg(ILoadObserver& observer) {
  observer.ProcessMessages();
  observer.AddProgress(1);
}

void SetLoadedMixValues(device::TCardPort& port, const device::CardInfoRecord& record,
                        ILoadObserver& observer) {
  for (std::size_t i = 0; i < kMixWrites.size(); ++i) {
    Send(port, record, kMixWrites[i]);
    if (i + 1 < kMixWrites.size()) ProcessMsg(observer);
  }
}

void SetLoadedVCValues(device::TCardPort& port, int channel, const device::VcStateBlock& block) {
  port.SetVcParam(channel, device::vcMix, device::PackMix(block[2], block[3], block[4]));
  port.SetVcParam(channel, device::vcMute, block[5]);
  port.SetVcParam(channel, device::vcReverbSend, block[6]);
  port.SetVcParam(channel, device::vcChorusSend, block[7]);
  port.SetVcParam(channel, device::vcPitch, Le(block, 8, 4));
}

bool ApplyLoadedSettings(const TReadResult& result, device::TCardPort& port,
                         ILoadObserver& observer) {
  if (!result.recognized) return false;
  const TSettingsRecord& rec = result.record;
  observer.LoadStarted(rec.format == TFileFormat::kMXTB ? kOldFormatSteps : kCurrentFormatSteps);
  if (result.reached >= TReadStage::kMix) SetLoadedMixValues(port, rec.mix, observer);
  // Blocks for channels the card lacks were read and are dropped.
  for (std::size_t i = 0; i < rec.voices.size() && i < std::size_t(port.VcCount()); ++i) {
    SetLoadedVCValues(port, static_cast<int>(i), rec.voices[i]);
  }
  if (result.reached >= TReadStage::kStrips) observer.StripTableLoaded(rec);
  if (device::TVRXCodecMixer* codec = port.Codec(); codec != nullptr && rec.codec) {
    codec->ApplySettings(
        *rec.codec, [&observer] { observer.ProcessMessages(); }, observer);
  }
  return result.Ok();
}

TReadResult ReadMixerFile(const std::string& path, bool readCodec) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return CouldNotOpen();
  struct stat info {};
  std::vector<std::uint8_t> bytes;
  bool readable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // Bytes past the longest layout are never looked at.
  bytes.resize(readable ? kLongestLayout : 0);
  std::size_t filled = 0;
  while (readable && filled < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readable = false;
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!readable) return CouldNotOpen();
  bytes.resize(filled);
  return ReadSettings(bytes, readCodec);
}

namespace {
bool loadRunning = false;
}  // namespace

bool LoadRunning() {
  return loadRunning;
}

TLoadOutcome LoadMixerSetting(const std::string& path, device::TCardPort& port,
                              ILoadObserver& observer) {
  TLoadOutcome outcome;
  if (loadRunning) {
    outcome.busy = true;
    return outcome;
  }
  loadRunning = true;
  struct Done {
    ~Done() { loadRunning = false; }
  } done;
  const TReadResult result = ReadMixerFile(path, port.CodecPresent());
  outcome.started = result.recognized;
  outcome.ok = ApplyLoadedSettings(result, port, observer);
  outcome.error = result.error;
  return outcome;
}

void TakeStripTable(const TSettingsRecord& record, skin::TStripTable& table) {
  if (record.format == TFileFormat::kMXTB) {
    skin::ConvertOldStripTable(record.oldStrips, table);
  } else {
    table = record.strips;
  }
}

TSettingsRecord TakeMixerSettings(device::TCardPort& port, const skin::TStripTable& strips,
                                  std::uint8_t soloOwner) {
  TSettingsRecord rec;
  rec.mix = port.GetCardInfo();
  for (int channel = 0; channel < port.VcCount(); ++channel) {
    rec.voices.push_back(port.GetVcState(channel));
  }
  rec.strips = strips;
  rec.solo = soloOwner;
  if (device::TVRXCodecMixer* codec = port.Codec()) {
    device::CodecSettingsBlock block{};
    codec->GetSettings(block);
    rec.codec = block;
  }
  return rec;
}

skin::TStripTable StripsOfCard(const device::TCardPort& port) {
  skin::TStripTable strips = skin::DefaultStripWidths;
  if (!port.CodecPresent()) strips[skin::kStripCodec] = 0;
  for (int strip = skin::kStripVC1 + port.VcCount(); strip < skin::kStripFX; ++strip) {
    strips[strip] = 0;
  }
  return strips;
}

std::string SaveMixerSetting(const std::string& path, const TSettingsRecord& record,
                             std::string* reason) {
  const std::vector<std::uint8_t> bytes = WriteSettings(record);
  const std::span<const char> chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A document: readable as the user's umask allows, like any file they save.
  if (drv::WriteFileAtomically(path, chars, reason, 0666)) return {};
  return std::string(kMsgCouldNotCreate);
}

}  // namespace settings
