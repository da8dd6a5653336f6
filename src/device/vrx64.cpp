#include "device/vrx64.h"

#include <cstring>

#include "card/EmbeddedCard.h"
#include "device/thunkmem.h"

namespace device {

namespace {

constexpr std::uint32_t kRegisterTag = 0x10000;
constexpr std::uint32_t kRegistrationFailed = 0xFFFFFFFF;

void Put32(std::uint8_t* p, std::uint32_t v) {
  std::memcpy(p, &v, 4);
}
void Put16(std::uint8_t* p, std::uint16_t v) {
  std::memcpy(p, &v, 2);
}
std::uint32_t Get32(const std::uint8_t* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// One fresh 16-bit block for the length of one driver call.
class ThunkBlock {
 public:
  explicit ThunkBlock(drv::DWORD size)
      : bytes_(static_cast<std::uint8_t*>(ThunkAlloc(size, address_, handle_))) {}
  ~ThunkBlock() {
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
  for (std::uint32_t registration : registrations_) {
    drv::SendDriverMessage(driver_, kDrvCancel, instance_, registration);
  }
  drv::CloseDriver(driver_, 0, 0);
}

bool TVrx64::Open() {
  // With no card service the card lives in this program.
  card::InstallEmbeddedCard();
  driver_ = drv::OpenDriver(drv::kDriverName, nullptr, 0);
  if (driver_ == 0) return false;
  instance_ = static_cast<std::uint32_t>(drv::SendDriverMessage(driver_, kDrvOpenInstance, 1, 0));
  ReadCardCaps();
  return true;
}

void TVrx64::GetCardInfo(CardInfoRecord& record) {
  ThunkBlock block(kCardInfoSize);
  if (block.Bytes() == nullptr) return;
  Put32(block.Bytes(), kCardInfoSize);
  drv::SendDriverMessage(driver_, kDrvCardInfo, instance_, block.Address());
  std::memcpy(record.data(), block.Bytes(), kCardInfoSize);
}

bool TVrx64::SetParam(std::uint32_t param, std::uint32_t value) {
  ThunkBlock block(8);
  if (block.Bytes() == nullptr) return true;
  Put32(block.Bytes(), param);
  Put32(block.Bytes() + 4, value);
  drv::SendDriverMessage(driver_, kDrvSetParam, instance_, block.Address());
  return true;
}

std::uint32_t TVrx64::GetParam(std::uint32_t param) {
  ThunkBlock block(4);
  if (block.Bytes() == nullptr) return param;  // as a driver that did not answer
  Put32(block.Bytes(), param);
  drv::SendDriverMessage(driver_, kDrvGetParam, instance_, block.Address());
  return Get32(block.Bytes());
}

bool TVrx64::SetVcParam(std::uint16_t channel, std::uint32_t item, std::uint32_t value) {
  ThunkBlock block(10);
  if (block.Bytes() == nullptr) return true;
  Put16(block.Bytes(), channel);
  Put32(block.Bytes() + 2, item);
  Put32(block.Bytes() + 6, value);
  drv::SendDriverMessage(driver_, kDrvSetVc, instance_, block.Address());
  return true;
}

void TVrx64::GetVcState(std::uint16_t channel, VcStateBlock& state) {
  ThunkBlock request(14);
  ThunkBlock reply(kVcStateSize);
  if (request.Bytes() == nullptr || reply.Bytes() == nullptr) return;
  Put16(request.Bytes(), channel);
  Put32(request.Bytes() + 2, 0);
  Put32(request.Bytes() + 6, kVcStateSize);
  Put32(request.Bytes() + 10, reply.Address());
  drv::SendDriverMessage(driver_, kDrvGetVc, instance_, request.Address());
  std::memcpy(state.data(), reply.Bytes(), kVcStateSize);
}

bool TVrx64::RegisterNotify(win::HWND window, std::uint32_t kind, std::uint32_t& slot) {
  ThunkBlock block(12);
  if (block.Bytes() == nullptr) return false;
  Put32(block.Bytes(), window);
  Put32(block.Bytes() + 4, 0);
  Put32(block.Bytes() + 8, kind | kRegisterTag);
  slot = static_cast<std::uint32_t>(
      drv::SendDriverMessage(driver_, kDrvRegister, instance_, block.Address()));
  return slot != 0 && slot != kRegistrationFailed;
}

bool TVrx64::RegisterAllNotify(win::HWND window) {
  registeredWindow_ = window;
  for (std::size_t i = 0; i < kRegisteredKinds.size(); ++i) {
    RegisterNotify(window, kRegisteredKinds[i], registrations_[i]);
  }
  return true;
}

void TVrx64::Relink() {
  if (driver_ == 0) return;
  drv::CloseDriver(driver_, 0, 0);
  driver_ = 0;
  registrations_.fill(0);
  if (Open() && registeredWindow_ != 0) RegisterAllNotify(registeredWindow_);
}

std::uint32_t TVrx64::GetVcCount() {
  return static_cast<std::uint32_t>(drv::SendDriverMessage(driver_, kDrvVcCount, instance_, 0));
}

void TVrx64::ReadCardCaps() {
  VcCount = static_cast<std::uint8_t>(GetVcCount());
  CardInfoRecord record{};
  GetCardInfo(record);
  MidiRoutingAvail = (record[8] & 1) != 0;
  DigitalInAvail = (record[8] & 2) != 0;
}

}  // namespace device
