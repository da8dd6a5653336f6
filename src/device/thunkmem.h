// Blocks in 16-bit global memory for the card's driver: each has a 16:16
// address for the driver and a flat pointer for us.
#pragma once

#include "platform/driver/ThunkHeap.h"

namespace device {

// Allocates `size` zero-filled, locked bytes; gives their 16:16 address and
// handle, and returns a flat pointer to them (nullptr when allocation fails).
void* ThunkAlloc(drv::DWORD size, drv::DWORD& address, drv::HMEM16& handle);
void ThunkFree(drv::DWORD address);

}  // namespace device
