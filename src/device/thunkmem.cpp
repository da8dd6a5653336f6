/*
 * Allocates zero-filled, locked 16-bit global blocks and fixes a flat view of each one. ThunkFree
 * unfixes the view before freeing the block.
 */
#include "device/thunkmem.h"

namespace device {

void* ThunkAlloc(drv::DWORD size, drv::DWORD& address, drv::HMEM16& handle) {
  address = drv::WOWGlobalAllocLock16(drv::GMEM_ZEROINIT, size, &handle);
  if (address == 0) return nullptr;
  return drv::WOWGetVDMPointerFix(address, size, true);
}

void ThunkFree(drv::DWORD address) {
  drv::WOWGetVDMPointerUnfix(address);
  drv::WOWGlobalUnlockFree16(address);
}

}  // namespace device
