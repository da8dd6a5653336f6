/*
 * Loads and saves mixer settings between files and the card. ReadMixerFile reads at most one
 * layout's worth of a regular file and hands it to ReadSettings. ApplyLoadedSettings sends a whole
 * record in a fixed order: the mix values parameter by parameter from kMixWrites, then the voice
 * channels, the strip table and the codec settings. The observer gets progress steps and message
 * handling between writes. LoadMixerSetting joins the two and uses the file-scope loadRunning flag
 * to refuse a second load. The save path takes a record from the card and writes it atomically.
 */
#include "settings/MixerSettings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/driver/AtomicFile.h"
#include "platform/driver/DriverProtocol.h"
#include "platform/driver/LittleEndian.h"

namespace settings {

namespace {

using namespace device;

// The order in which a loaded record reaches the card, each parameter's value
// read from its fields in the record. Each write but the last is followed by
// one progress step. Locked mode always goes out as kLockedByConsole; auto
// sync goes out as the clock group.
constexpr auto kMixWrites = std::to_array<DeviceParam>({
    dpConfig,         dpSoftClip,       dpSampleRate,     dpAutoSync,       dpMidiRouting,
    dpLockedMode,     dpIn2Source,      dpOut1Level,      dpOut1Mute,       dpOut2Level,
    dpOut2Mute,       dpEq4GainLow,     dpEq4GainLowMid,  dpEq4GainHighMid, dpEq4GainHigh,
    dpEq4FreqLow,     dpEq4FreqLowMid,  dpEq4FreqHighMid, dpEq4FreqHigh,    dpEq2GainLow,
    dpEq2GainHigh,    dpEq2FreqLow,     dpEq2FreqHigh,    dpRecordSource,   dpRecordLevel,
    dpMidiMix,        dpMidiReverbSend, dpMidiChorusSend, dpIn2Mix,         dpIn2ReverbSend,
    dpIn2ChorusSend,  dpIn2Mute,        dpIn2EchoSend,    dpEchoDelay,      dpEchoFeedback,
    dpSpaceFeedback,  dpSpaceDelay,     dpSpace24,        dpWaveMix,        dpWaveReverbSend,
    dpWaveChorusSend, dpWaveMute,       dpWavePitch,      dpModMix,         dpModReverbSend,
    dpModChorusSend,  dpModMute,        dpModPitch,       dpEffectsPost,    dpMidiPost,
    dpWavePost,       dpModPost,        dpIn2Post,        dpReverbLevel,    dpReverbProgram,
    dpReverbTime,     dpReverbFeedback, dpChorusLevel,    dpChorusProgram,  dpChorusDelay,
    dpChorusFeedback, dpChorusRate,     dpChorusDepth,
});

// The saved auto-sync byte: 1 is sent after switching external sync off when
// the saved clock source word was 0; 2 is sent alone; any other value sends
// nothing.
void SendClockGroup(TCardPort& port, std::uint32_t autoSync, std::uint16_t clockSource) {
  if (autoSync == 1) {
    if (clockSource == 0) port.SetParam(dpExtSync, 0);
    port.SetParam(dpAutoSync, 1);
  } else if (autoSync == 2) {
    port.SetParam(dpAutoSync, 2);
  }
}

// Most parameters go out as the record holds them. The auto-sync entry also needs the 16-bit
// little-endian clock source word from the record, so both go to SendClockGroup.
void Send(TCardPort& port, const CardInfoRecord& r, DeviceParam param) {
  switch (param) {
    case dpLockedMode:
      return port.SetParam(param, kLockedByConsole);
    case dpAutoSync:
      return SendClockGroup(port, drv::RecordParam(r, param), le::Get16(&r[drv::kInfoClockSource]));
    default:
      return port.SetParam(param, drv::RecordParam(r, param));
  }
}

// An empty error means success, so every open or read failure must set kMsgCouldNotOpen here and
// carry the system text separately in `reason`.
TReadResult CouldNotOpen(std::string reason) {
  TReadResult result;
  result.error = kMsgCouldNotOpen;
  result.reason = std::move(reason);
  return result;
}

}  // namespace

// Pending messages are handled before the gauge moves, so the window can repaint between card
// writes.
void ProcessMsg(ILoadObserver& observer) {
  observer.ProcessMessages();
  observer.AddProgress(1);
}

void SetLoadedMixValues(device::TCardPort& port, const device::CardInfoRecord& record,
                        ILoadObserver& observer) {
  // kMixWrites has 63 entries. Skipping the step after the last write gives 62 steps, matching
  // kOldFormatSteps.
  for (std::size_t i = 0; i < kMixWrites.size(); ++i) {
    Send(port, record, kMixWrites[i]);
    if (i + 1 < kMixWrites.size()) ProcessMsg(observer);
  }
}

// The block is decoded once, and volume and both pans are packed into a single vcMix write.
void SetLoadedVCValues(device::TCardPort& port, int channel, const device::VcStateBlock& block) {
  const device::VcState s = device::DecodeVcState(block);
  port.SetVcParam(channel, device::vcMix, device::PackMix(s.volume, s.panLR, s.panFB));
  port.SetVcParam(channel, device::vcMute, s.mute);
  port.SetVcParam(channel, device::vcReverbSend, s.reverb);
  port.SetVcParam(channel, device::vcChorusSend, s.chorus);
  port.SetVcParam(channel, device::vcPitch, s.pitch);
}

bool ApplyLoadedSettings(const TReadResult& result, device::TCardPort& port,
                         ILoadObserver& observer) {
  // A file that fails anywhere changes nothing: it was read whole first.
  if (!result.Ok()) return false;
  const TSettingsRecord& rec = result.record;
  // The gauge's maximum must match the steps that follow: 62 from the mix writes, plus the codec's
  // for a current-format file.
  observer.LoadStarted(rec.format == TFileFormat::kMXTB ? kOldFormatSteps : kCurrentFormatSteps);
  SetLoadedMixValues(port, rec.mix, observer);
  // Blocks for channels the card lacks were read and are dropped.
  for (std::size_t i = 0; i < rec.voices.size() && i < std::size_t(port.VcCount()); ++i) {
    SetLoadedVCValues(port, static_cast<int>(i), rec.voices[i]);
  }
  observer.StripTableLoaded(rec);
  // The codec is written only when the card has the codec mixer and the file carried a codec
  // block. An old file never sets rec.codec.
  if (device::TVRXCodecMixer* codec = port.Codec(); codec != nullptr && rec.codec) {
    codec->ApplySettings(
        *rec.codec, [&observer] { observer.ProcessMessages(); }, observer,
        [&port](int item, const device::MixerValues& values) { port.SetCodecItem(item, values); });
  }
  return true;
}

TReadResult ReadMixerFile(const std::string& path, bool readCodec) {
  // O_NONBLOCK lets open return at once on a FIFO with no writer; the S_ISREG check then refuses
  // it before any read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return CouldNotOpen(std::strerror(errno));
  struct stat info {};
  std::vector<std::uint8_t> bytes;
  bool readable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  std::string reason = readable ? "" : "not a regular file";
  // Bytes past the longest layout are never looked at.
  bytes.resize(readable ? kLongestLayout : 0);
  std::size_t filled = 0;
  // Reads until the buffer is full or EOF (n == 0). An interrupted read is retried; any other
  // error stops reading and becomes the open failure's reason.
  while (readable && filled < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + filled, bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readable = false, reason = std::strerror(errno);
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!readable) return CouldNotOpen(reason);
  // A short file keeps only the bytes actually read, so the reader's bounds checks see the true
  // end.
  bytes.resize(filled);
  return ReadSettings(bytes, readCodec);
}

namespace {
// Set while a load runs. ProcessMessages can run window code that starts another load, and that
// load must be refused rather than interleave its writes with this one.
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
  // The destructor clears the flag on every return path, so a load that ends early never leaves
  // later loads refused.
  struct Done {
    ~Done() { loadRunning = false; }
  } done;
  // Codec settings are parsed only when the card has the codec, so a codec-less card stops reading
  // at the CMTB chunk name.
  const TReadResult result = ReadMixerFile(path, port.CodecPresent());
  outcome.ok = ApplyLoadedSettings(result, port, observer);
  outcome.error = result.error;
  outcome.reason = result.reason;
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
  // Starts from the default widths and hides what the card lacks. With VcCount 4, entries from
  // kStripVC1 + 4 up to, but not including, kStripFX become 0.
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
  // The file is written with 0666 permissions, minus the user's umask.
  const std::span<const char> chars(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A document: readable as the user's umask allows, like any file they save.
  if (drv::WriteFileAtomically(path, chars, reason, 0666)) return {};
  return std::string(kMsgCouldNotCreate);
}

}  // namespace settings
