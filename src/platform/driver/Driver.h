// Installable-driver calls: the driver is opened by its file name and spoken to
// with driver messages of two 32-bit parameters. What answers stands behind
// IDriverDevice: the embedded card, the card service, or a test's recorder.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/driver/ThunkHeap.h"

namespace drv {

using HDRVR = std::uint32_t;  // 0 = not open
using UINT = std::uint32_t;
using LRESULT = std::int32_t;

// The card's driver as one transport reaches it. `blocks` are the live 16-bit
// blocks; the driver reads and fills them in place.
class IDriverDevice {
 public:
  virtual ~IDriverDevice() = default;
  // Opens a driver instance; 0 when refused.
  virtual DWORD Open() = 0;
  virtual LRESULT Message(DWORD instance, UINT msg, DWORD p1, DWORD p2,
                          std::vector<VdmBlock>& blocks) = 0;
  virtual void Close(DWORD instance) = 0;
  // Takes in what the driver sent meanwhile (its notifications are posted
  // now); false once it can no longer be reached.
  virtual bool Poll() { return true; }
};

// The driver's file name; other names do not open.
constexpr const char* kDriverName = "vrxaudio.drv";

HDRVR OpenDriver(const char* driverName, const char* sectionName, DWORD param);
// 0 for a handle that is not open.
LRESULT SendDriverMessage(HDRVR driver, UINT msg, DWORD p1, DWORD p2);
LRESULT CloseDriver(HDRVR driver, DWORD p1, DWORD p2);
// Polls the driver behind an open handle; false for one that is not open or
// can no longer be reached.
bool PollDriver(HDRVR driver);

// The card living in this process; installed by the card layer.
void SetEmbeddedDriver(IDriverDevice* device);
IDriverDevice* EmbeddedDriver();
// Replaces every transport while set (tests); nullptr removes it.
void SetDriverOverride(IDriverDevice* device);

}  // namespace drv
