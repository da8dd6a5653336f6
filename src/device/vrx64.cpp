/*
 * Each driver call copies its arguments into a fresh 16-bit block, sends that block's 16:16
 * address with the open instance number, and reads the answer back from the same block. Parameter
 * and voice-channel reads look first in a copy that answered reads and writes fill. Notifications,
 * which Heard sees as they are posted, clear single entries; the whole copy is dropped when
 * polling finds the card gone, when KeepCopy is called, or on relink. The copy is active only
 * after RegisterAllNotify has registered both the parameter and clip kinds and KeepCopy allows it.
 */
#include "device/vrx64.h"

#include <cstring>

#include "device/thunkmem.h"
#include "platform/driver/DriverProtocol.h"
#include "platform/driver/LittleEndian.h"

namespace device {

namespace {

using namespace drv;

// One fresh 16-bit block for the length of one driver call.
class ThunkBlock {
 public:
  // address_ and handle_ are declared before bytes_, so they are initialized before ThunkAlloc
  // writes to them here. If bytes_ came first, their default initializers would overwrite the
  // allocation's results.
  explicit ThunkBlock(drv::DWORD size)
      : bytes_(static_cast<std::uint8_t*>(ThunkAlloc(size, address_, handle_))) {}
  ~ThunkBlock() {
    // A failed allocation leaves address_ at 0, so there is nothing to free.
    if (address_ != 0) ThunkFree(address_);
  }
  ThunkBlock(const ThunkBlock&) = delete;
  ThunkBlock& operator=(const ThunkBlock&) = delete;
  // Null when the block could not be had; the call is then not made.
  std::uint8_t* Bytes() const { return bytes_; }
  drv::DWORD Address() const { return address_; }

 private:
  drv::DWORD address_ = 0;
  drv::HMEM16 handle_ = 0;
  std::uint8_t* bytes_;
};

}  // namespace

TVrx64::~TVrx64() {
  if (driver_ == 0) return;
  // Every one of the five slots is cancelled before the driver is closed.
  for (std::uint32_t registration : registrations_) {
    drv::SendDriverMessage(driver_, kDrvCancel, instance_, registration);
  }
  drv::CloseDriver(driver_, 0, 0);
}

bool TVrx64::Open() {
  driver_ = drv::OpenDriver(drv::kDriverName, nullptr, 0);
  if (driver_ == 0) return false;
  // This instance number goes with every later message to the driver.
  instance_ = static_cast<std::uint32_t>(drv::SendDriverMessage(driver_, kDrvOpenInstance, 1, 0));
  ReadCardCaps();
  return true;
}

void TVrx64::GetCardInfo(CardInfoRecord& record) {
  ThunkBlock block(kCardInfoSize);
  if (block.Bytes() == nullptr) return;
  le::Put32(block.Bytes() + kInfoSize, kCardInfoSize);
  drv::SendDriverMessage(driver_, kDrvCardInfo, instance_, block.Address());
  // If the driver does not answer, the record receives the zero-filled block with only the size
  // word set.
  std::memcpy(record.data(), block.Bytes(), kCardInfoSize);
}

// Always returns true, even when no block could be had. The entry is forgotten first, so an
// unanswered write leaves the next read to ask the card.
bool TVrx64::SetParam(std::uint32_t param, std::uint32_t value) {
  using B = SetParamBlock;
  Forget(param);
  ThunkBlock block(B::kSize);
  if (block.Bytes() == nullptr) return true;
  le::Put32(block.Bytes() + B::kParam, param);
  le::Put32(block.Bytes() + B::kValue, value);
  // The write's own notification was seen during the call; the answer is
  // newer than it.
  if (drv::SendDriverMessage(driver_, kDrvSetParam, instance_, block.Address()) != 0) {
    // The copy keeps the value the card wrote back into kValue, which may differ from value.
    Keep(param, le::Get32(block.Bytes() + B::kValue));
  }
  return true;
}

std::uint32_t TVrx64::GetParam(std::uint32_t param) {
  using B = GetParamBlock;
  if (auto kept = Kept(param)) return *kept;
  ThunkBlock block(B::kSize);
  if (block.Bytes() == nullptr) return param;  // as a driver that did not answer
  le::Put32(block.Bytes() + B::kParam, param);
  const bool answered =
      drv::SendDriverMessage(driver_, kDrvGetParam, instance_, block.Address()) != 0;
  // The answer comes back in the same word the parameter number went into. Without an answer, that
  // word still holds param.
  const std::uint32_t value = le::Get32(block.Bytes() + B::kParam);
  if (answered) Keep(param, value);
  return value;
}

// ---- The copy of the card's parameters ----

namespace {

// The external clock's state is the card's own and changes with the sample
// rate without a notification of its own: it is always asked.
bool Copied(std::uint32_t param) {
  // Parameter numbers at or beyond kParamNameCount are never copied.
  return param < kParamNameCount && param != dpExtSync;
}

}  // namespace

// Polling before the copy is read lets notifications already sent reach Heard and clear their
// entries first.
bool TVrx64::TakeInNotifications() {
  if (drv::PollDriver(driver_)) return true;
  DropCopy();
  return false;
}

std::optional<std::uint32_t> TVrx64::Kept(std::uint32_t param) {
  // What the card sent meanwhile may say the copy is stale.
  if (!copyActive_ || !Copied(param) || !TakeInNotifications()) return std::nullopt;
  return copy_[param];
}

void TVrx64::Keep(std::uint32_t param, std::uint32_t value) {
  if (copyActive_ && Copied(param)) copy_[param] = value;
}

void TVrx64::Forget(std::uint32_t param) {
  // This works whether or not the copy is active.
  if (param < copy_.size()) copy_[param].reset();
}

std::optional<VcStateBlock> TVrx64::KeptVc(std::uint16_t channel) {
  // No copyActive_ check is needed, because vcCopy_ is empty unless the copy is active and
  // voice-channel notifications are heard.
  if (channel >= vcCopy_.size() || !TakeInNotifications()) return std::nullopt;
  return vcCopy_[channel];
}

void TVrx64::KeepVc(std::uint16_t channel, const VcStateBlock& state) {
  if (channel < vcCopy_.size()) vcCopy_[channel] = state;
}

void TVrx64::ForgetVc(std::uint32_t channel) {
  if (channel < vcCopy_.size()) vcCopy_[channel].reset();
}

// For example, with keep true, heard_ true and heardVc_ false, parameters are copied but voice
// states are always asked of the card.
void TVrx64::KeepCopy(bool keep) {
  keepCopy_ = keep;
  DropCopy();
  copyActive_ = keep && heard_;
  if (copyActive_ && heardVc_) vcCopy_.resize(VcCount);
}

void TVrx64::DropCopy() {
  copyActive_ = false;
  copy_.fill(std::nullopt);
  vcCopy_.clear();
}

void TVrx64::Heard(win::HWND window, win::UINT msg, win::WPARAM kind, win::LPARAM arg) {
  if (!copyActive_ || window != registeredWindow_ || msg != win::WM_VRX_NOTIFY) return;
  if (kind == nkParameter || kind == nkClip) Forget(static_cast<std::uint32_t>(arg));
  // The channel number travels in the low 16 bits of arg.
  if (kind == nkVoiceChannel) ForgetVc(static_cast<std::uint32_t>(arg) & 0xFFFF);
}

bool TVrx64::SetVcParam(std::uint16_t channel, std::uint32_t item, std::uint32_t value) {
  using B = SetVcBlock;
  // The answer carries no state back, and the card may not take the value as
  // it stands: the channel's next read asks the card.
  ForgetVc(channel);
  ThunkBlock block(B::kSize);
  if (block.Bytes() == nullptr) return true;
  le::Put16(block.Bytes() + B::kChannel, channel);
  le::Put32(block.Bytes() + B::kItem, item);
  le::Put32(block.Bytes() + B::kValue, value);
  drv::SendDriverMessage(driver_, kDrvSetVc, instance_, block.Address());
  return true;
}

// The request holds the reply block's 16:16 address, so the driver writes the state into the reply
// block. If either block cannot be had, state is left unchanged. An unanswered call gives zeros,
// and they are not kept.
void TVrx64::GetVcState(std::uint16_t channel, VcStateBlock& state) {
  using B = VcRequestBlock;
  if (auto kept = KeptVc(channel)) {
    state = *kept;
    return;
  }
  ThunkBlock request(B::kSize);
  ThunkBlock reply(kVcStateSize);
  if (request.Bytes() == nullptr || reply.Bytes() == nullptr) return;
  le::Put16(request.Bytes() + B::kChannel, channel);
  le::Put32(request.Bytes() + B::kReserved, 0);
  le::Put32(request.Bytes() + B::kLength, kVcStateSize);
  le::Put32(request.Bytes() + B::kReply, reply.Address());
  const bool answered =
      drv::SendDriverMessage(driver_, kDrvGetVc, instance_, request.Address()) != 0;
  std::memcpy(state.data(), reply.Bytes(), kVcStateSize);
  if (answered) KeepVc(channel, state);
}

bool TVrx64::RegisterNotify(win::HWND window, std::uint32_t kind, std::uint32_t& slot) {
  using B = RegisterBlock;
  ThunkBlock block(B::kSize);
  if (block.Bytes() == nullptr) return false;
  le::Put32(block.Bytes() + B::kWindow, window);
  le::Put32(block.Bytes() + B::kReserved, 0);
  le::Put32(block.Bytes() + B::kKind, kind | kRegisterTag);
  slot = static_cast<std::uint32_t>(
      drv::SendDriverMessage(driver_, kDrvRegister, instance_, block.Address()));
  // Both 0 and kRegistrationFailed count as failure.
  return slot != 0 && slot != kRegistrationFailed;
}

// heard_ holds only when the driver is open and both the parameter and clip kinds registered.
// heardVc_ depends on the voice-channel kind alone. Calling KeepCopy again lets the copy turn on
// now that notifications may be heard.
bool TVrx64::RegisterAllNotify(win::HWND window) {
  registeredWindow_ = window;
  heard_ = heardVc_ = driver_ != 0;
  for (std::size_t i = 0; i < kRegisteredKinds.size(); ++i) {
    const std::uint32_t kind = kRegisteredKinds[i];
    const bool registered = RegisterNotify(window, kind, registrations_[i]);
    if (kind == nkParameter || kind == nkClip) heard_ &= registered;
    if (kind == nkVoiceChannel) heardVc_ &= registered;
  }
  KeepCopy(keepCopy_);
  return true;
}

void TVrx64::Relink() {
  if (driver_ == 0) return;
  DropCopy();  // of the card that went away
  heard_ = heardVc_ = false;
  drv::CloseDriver(driver_, 0, 0);
  driver_ = 0;
  registrations_.fill(0);
  // Registrations are made again only for a window that was registered before.
  if (Open() && registeredWindow_ != 0) RegisterAllNotify(registeredWindow_);
}

std::uint32_t TVrx64::GetVcCount() {
  return static_cast<std::uint32_t>(drv::SendDriverMessage(driver_, kDrvVcCount, instance_, 0));
}

void TVrx64::ReadCardCaps() {
  // The driver's count is cut to 8 bits.
  VcCount = static_cast<std::uint8_t>(GetVcCount());
  CardInfoRecord record{};
  GetCardInfo(record);
  // If GetCardInfo could not get a block, the record stays zero, so both flags read false.
  const std::uint16_t caps = le::Get16(&record[kInfoCaps]);
  MidiRoutingAvail = (caps & kCapMidiRouting) != 0;
  DigitalInAvail = (caps & kCapDigitalIn) != 0;
}

}  // namespace device
