/*
 * Keeps one process-wide table from driver handles to the device and instance behind them.
 * OpenDriver picks the device (a test override first, else by transport), opens an instance and
 * takes the next free handle from a wrapping counter. The other calls look the handle up and
 * answer 0 or false for one not in the table. Each message hands the device the live 16-bit blocks
 * and stores them back afterwards.
 */
#include "platform/driver/Driver.h"

#include <strings.h>

#include <map>

#include "platform/driver/FreeId.h"
#include "platform/driver/ServiceClient.h"
#include "platform/driver/Transport.h"

namespace drv {

namespace {

// NextFreeId never returns a value below this one, so 0, meaning not open, is never handed out.
constexpr HDRVR kFirstHandle = 0x1000;

struct OpenDriverEntry {
  IDriverDevice* device = nullptr;
  DWORD instance = 0;
};

struct Drivers {
  IDriverDevice* embedded = nullptr;
  IDriverDevice* override = nullptr;
  std::map<HDRVR, OpenDriverEntry> open;
  HDRVR nextHandle = kFirstHandle;
};

// A function-local static, built on first use.
Drivers& TheDrivers() {
  static Drivers drivers;
  return drivers;
}

IDriverDevice* ChosenDevice() {
  Drivers& drivers = TheDrivers();
  // An override wins over every transport. Service yields a device only while a shared client
  // exists.
  if (drivers.override != nullptr) return drivers.override;
  switch (ChosenTransport()) {
    case Transport::Embedded:
      return drivers.embedded;
    case Transport::Service:
      return SharedServiceClient() != nullptr ? &SharedServiceClient()->Driver() : nullptr;
    case Transport::None:
      break;
  }
  return nullptr;
}

}  // namespace

HDRVR OpenDriver(const char* driverName, const char* sectionName, DWORD param) {
  (void)sectionName;
  (void)param;
  // The name is compared without regard to case; the section and parameter are ignored.
  if (driverName == nullptr || ::strcasecmp(driverName, kDriverName) != 0) return 0;
  IDriverDevice* device = ChosenDevice();
  if (device == nullptr) return 0;
  DWORD instance = device->Open();
  if (instance == 0) return 0;
  Drivers& drivers = TheDrivers();
  // Skips handles still open, which matters once the counter has wrapped.
  HDRVR handle = NextFreeId(drivers.nextHandle, kFirstHandle,
                            [&drivers](HDRVR h) { return drivers.open.contains(h); });
  drivers.open[handle] = {device, instance};
  return handle;
}

LRESULT SendDriverMessage(HDRVR driver, UINT msg, DWORD p1, DWORD p2) {
  auto it = TheDrivers().open.find(driver);
  if (it == TheDrivers().open.end()) return 0;
  // The blocks are read before the call and stored after it, so the device sees and fills the live
  // ones.
  std::vector<VdmBlock> blocks = LiveBlocks();
  LRESULT result = it->second.device->Message(it->second.instance, msg, p1, p2, blocks);
  StoreBlocks(blocks);
  return result;
}

bool PollDriver(HDRVR driver) {
  auto it = TheDrivers().open.find(driver);
  return it != TheDrivers().open.end() && it->second.device->Poll();
}

LRESULT CloseDriver(HDRVR driver, DWORD p1, DWORD p2) {
  (void)p1;
  (void)p2;
  auto it = TheDrivers().open.find(driver);
  if (it == TheDrivers().open.end()) return 0;
  // Copied because erase invalidates `it`; the handle leaves the table before the device closes
  // its instance.
  OpenDriverEntry entry = it->second;
  TheDrivers().open.erase(it);
  entry.device->Close(entry.instance);
  return 1;
}

void SetEmbeddedDriver(IDriverDevice* device) {
  TheDrivers().embedded = device;
}

IDriverDevice* EmbeddedDriver() {
  return TheDrivers().embedded;
}

void SetDriverOverride(IDriverDevice* device) {
  TheDrivers().override = device;
}

}  // namespace drv
