/*
 * Finds the mixer device whose product name equals kCodecDeviceName, opens it with notifications
 * sent to a window, and binds each control whose short name is in kCodecItemNames to its item
 * slot. OpenMixer must succeed before MapControls, because it creates the items and
 * MapLineControls skips any item that is still null. GetSettings and ApplySettings walk
 * kBlockFields in the same order: one packs the items into the 112-byte block as little-endian
 * words or single bytes, and the other unpacks them. The input selector is handled last, as a
 * single index of the first of four inputs at byte 73. Relink reopens and remaps after the card
 * service returns.
 */
#include "device/VRXCodecMixer.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "cardmodel/MixFields.h"
#include "platform/driver/LittleEndian.h"

namespace device {

const std::array<const char*, kCodecItemCount> kCodecItemNames = drv::kCodecItemNames;

namespace {

// Item 14 is absent from kBlockFields. Its four values are one flag per input, and the block
// stores them as a single index.
constexpr int kInputSelector = 14;
constexpr std::size_t kSelectedInputOffset = 73;
constexpr int kMuxInputs = 4;
// A line that reports more controls than this is skipped, which bounds the size of the vector
// MapLineControls allocates.
constexpr mix::DWORD kMaxLineControls = 256;
constexpr const char* kSkippedDestination = "LowPriIn";

enum class Slot { kStereo, kMono, kSwitch };

// kStereo takes two 32-bit little-endian words (8 bytes), kMono takes one word (4 bytes), and
// kSwitch takes one byte. For example, {0, 0, kStereo} fills bytes 0..7.
struct BlockField {
  int item;
  std::size_t offset;
  Slot slot;
};

// The codec settings block in the order items are read and applied; the
// input selector (byte 73) comes last.
constexpr BlockField kBlockFields[] = {
    {0, 0, Slot::kStereo},    {2, 12, Slot::kStereo},   {4, 24, Slot::kStereo},
    {8, 48, Slot::kStereo},   {6, 36, Slot::kStereo},   {10, 60, Slot::kMono},
    {12, 68, Slot::kMono},    {15, 76, Slot::kStereo},  {16, 84, Slot::kStereo},
    {17, 92, Slot::kStereo},  {18, 100, Slot::kStereo}, {1, 8, Slot::kSwitch},
    {3, 20, Slot::kSwitch},   {5, 32, Slot::kSwitch},   {9, 56, Slot::kSwitch},
    {7, 44, Slot::kSwitch},   {11, 64, Slot::kSwitch},  {13, 72, Slot::kSwitch},
    {19, 108, Slot::kSwitch},
};

// The mixer's fixed-size names may lack a terminating zero.
std::string FixedName(const char* chars, std::size_t size) {
  // strnlen stops at size, so a name that fills the whole array without a zero keeps all its
  // characters and never reads past the array.
  return std::string(chars, strnlen(chars, size));
}

}  // namespace

TVRXCodecMixer::TVRXCodecMixer()
    : ShowError([](const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }) {}

TVRXCodecMixer::~TVRXCodecMixer() {
  // The items are released before the handle they were built with is closed.
  for (auto& item : items_) item.reset();
  if (mixer_ != 0) mix::mixerClose(mixer_);
}

// Returns false in two cases: no device's name matches (nothing is shown), or the matching device
// will not open (the error is shown). Present stays false in both cases. On success, fresh items
// replace any earlier ones.
bool TVRXCodecMixer::OpenMixer(win::HWND window) {
  Present = false;
  window_ = window;
  mix::UINT count = mix::mixerGetNumDevs();
  for (mix::UINT id = 0; id < count; ++id) {
    if (mix::mixerGetDevCapsA(id, &caps_, sizeof(caps_)) != mix::MMSYSERR_NOERROR) continue;
    if (FixedName(caps_.szPname, sizeof(caps_.szPname)) != kCodecDeviceName) continue;
    deviceId_ = id;
    // CALLBACK_WINDOW makes the mixer post its change messages to this window.
    if (mix::mixerOpen(&mixer_, id, window, 0, mix::CALLBACK_WINDOW) != mix::MMSYSERR_NOERROR) {
      mixer_ = 0;
      if (ShowError) ShowError(kCodecOpenError);
      return false;
    }
    Present = true;
    for (auto& item : items_) item = std::make_unique<TMixerItem>(mixer_);
    return true;
  }
  return false;
}

void TVRXCodecMixer::Relink() {
  if (mixer_ == 0) return;
  // The old handle is not closed, because it went with the old service. Zeroing it lets OpenMixer
  // store a new one.
  mixer_ = 0;
  if (OpenMixer(window_)) MapControls();
}

void TVRXCodecMixer::MapControls() {
  if (mix::mixerGetDevCapsA(deviceId_, &caps_, sizeof(caps_)) != mix::MMSYSERR_NOERROR) return;
  // The capabilities are read again by deviceId_ because caps_ may hold those of another device.
  destinationCount_ = caps_.cDestinations;
  for (mix::DWORD d = 0; d < destinationCount_; ++d) {
    mix::MIXERLINEA line;
    line.dwDestination = d;
    if (mix::mixerGetLineInfoA(mixer_, &line,
                               mix::MIXER_GETLINEINFOF_DESTINATION | mix::MIXER_OBJECTF_HMIXER) !=
        mix::MMSYSERR_NOERROR) {
      continue;
    }
    // Skipping a destination by name also skips all of its sources.
    if (FixedName(line.szShortName, sizeof(line.szShortName)) == kSkippedDestination) continue;
    MapLineControls(line);
    // This is overwritten for each destination, so it ends up holding the last mapped
    // destination's connection count.
    connectionCount_ = line.cConnections;
    for (mix::DWORD s = 0; s < connectionCount_; ++s) {
      mix::MIXERLINEA source;
      source.dwDestination = d;
      source.dwSource = s;
      if (mix::mixerGetLineInfoA(mixer_, &source,
                                 mix::MIXER_GETLINEINFOF_SOURCE | mix::MIXER_OBJECTF_HMIXER) ==
          mix::MMSYSERR_NOERROR) {
        MapLineControls(source);
      }
    }
  }
}

// Lines with no controls, or with more than kMaxLineControls, are skipped. A uniform control is
// bound with one channel, and any other with the line's channel count. A multiple-item control
// passes cMultipleItems, and any other passes 0.
void TVRXCodecMixer::MapLineControls(const mix::MIXERLINEA& line) {
  if (line.cControls == 0 || line.cControls > kMaxLineControls) return;
  std::vector<mix::MIXERCONTROLA> controls(line.cControls);
  mix::MIXERLINECONTROLSA query;
  query.dwLineID = line.dwLineID;
  query.cControls = line.cControls;
  query.pamxctrl = controls.data();
  if (mix::mixerGetLineControlsA(mixer_, &query,
                                 mix::MIXER_GETLINECONTROLSF_ALL | mix::MIXER_OBJECTF_HMIXER) !=
      mix::MMSYSERR_NOERROR) {
    return;
  }
  for (const mix::MIXERCONTROLA& control : controls) {
    std::string name = FixedName(control.szShortName, sizeof(control.szShortName));
    std::uint8_t item = ItemIndexOf(name.c_str());
    if (item == kNoCodecItem || !items_[item]) continue;
    bool uniform = (control.fdwControl & mix::MIXERCONTROL_CONTROLF_UNIFORM) != 0;
    bool multiple = (control.fdwControl & mix::MIXERCONTROL_CONTROLF_MULTIPLE) != 0;
    items_[item]->Bind(control.dwControlID, uniform ? 1 : line.cChannels,
                       multiple ? control.cMultipleItems : 0);
  }
}

// A linear, exact, case-sensitive search that returns the first matching item, or kNoCodecItem
// (255) when none matches.
std::uint8_t TVRXCodecMixer::ItemIndexOf(const char* shortName) {
  for (int i = 0; i < kCodecItemCount; ++i) {
    if (std::strcmp(kCodecItemNames[i], shortName) == 0) return static_cast<std::uint8_t>(i);
  }
  return kNoCodecItem;
}

void TVRXCodecMixer::GetItem(int item, MixerValues& values) {
  // An out-of-range or unmapped item leaves values untouched, so GetSettings packs zeros for it.
  if (item >= 0 && item < kCodecItemCount && items_[item]) items_[item]->ReadValues(values);
}

bool TVRXCodecMixer::SetItem(int item, const MixerValues& values) {
  return item >= 0 && item < kCodecItemCount && items_[item] && items_[item]->WriteValues(values);
}

// Returns the first item whose bound control has this ID, or kNoCodecItem.
std::uint8_t TVRXCodecMixer::ItemOfControl(mix::DWORD controlId) const {
  for (int i = 0; i < kCodecItemCount; ++i) {
    if (items_[i] && items_[i]->ControlId() == controlId) return static_cast<std::uint8_t>(i);
  }
  return kNoCodecItem;
}

void TVRXCodecMixer::GetSettings(CodecSettingsBlock& block) {
  // Bytes that no field covers stay zero. For example, bytes 9..11 lie between item 1's switch at
  // 8 and item 2's stereo pair at 12.
  block.fill(0);
  for (const BlockField& f : kBlockFields) {
    MixerValues v{};
    GetItem(f.item, v);
    switch (f.slot) {
      case Slot::kStereo:
        le::Put32(&block[f.offset], v[0]);
        le::Put32(&block[f.offset + 4], v[1]);
        break;
      case Slot::kMono:
        le::Put32(&block[f.offset], v[0]);
        break;
      case Slot::kSwitch:
        block[f.offset] = static_cast<std::uint8_t>(v[0]);
        break;
    }
  }
  MixerValues inputs{};
  GetItem(kInputSelector, inputs);
  std::uint8_t selected = kMuxInputs - 1;  // none set reads as the last input
  // The first nonzero flag wins. For example, flags {0, 1, 1, 0} give 1, and flags {0, 0, 0, 0}
  // give 3.
  for (int i = 0; i < kMuxInputs; ++i) {
    if (inputs[i] != 0) {
      selected = static_cast<std::uint8_t>(i);
      break;
    }
  }
  block[kSelectedInputOffset] = selected;
}

// The gauge advances once per field and once for the selector, 20 steps in all. The pump runs
// before each step so pending messages are handled between writes.
void TVRXCodecMixer::ApplySettings(const CodecSettingsBlock& block, const MessagePump& pump,
                                   ILoadGauge& gauge, const ItemWriter& write) {
  const auto set = [&](int item, const MixerValues& values) {
    if (write) {
      write(item, values);
    } else {
      SetItem(item, values);
    }
  };
  // For example, mono item 10 follows stereo item 6, so it is sent with item 6's right word still
  // in transfer[1].
  MixerValues transfer{};  // values an item does not name stay from the one before
  for (const BlockField& f : kBlockFields) {
    switch (f.slot) {
      case Slot::kStereo:
        transfer[0] = le::Get32(&block[f.offset]);
        transfer[1] = le::Get32(&block[f.offset + 4]);
        break;
      case Slot::kMono:
        transfer[0] = le::Get32(&block[f.offset]);
        break;
      case Slot::kSwitch:
        transfer[0] = block[f.offset];
        break;
    }
    set(f.item, transfer);
    StepGauge(pump, gauge);
  }
  // An input number beyond the four an item holds selects nothing.
  std::uint8_t selected = block[kSelectedInputOffset];
  if (selected < kMuxInputs) {
    // Only the chosen input's flag is set. For example, 2 gives {0, 0, 1, 0}.
    transfer.fill(0);
    transfer[selected] = 1;
    set(kInputSelector, transfer);
  }
  // The step is taken even when the selector is skipped, so the gauge always moves the same 20
  // steps.
  StepGauge(pump, gauge);
}

void TVRXCodecMixer::StepGauge(const MessagePump& pump, ILoadGauge& gauge) {
  if (pump) pump();
  gauge.AddProgress(1);
}

}  // namespace device
