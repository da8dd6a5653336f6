// The emulated 16-bit global heap. The card's driver takes every block by a
// segmented 16:16 address; these calls keep the shape of the interop memory
// calls the driver link was written against. Blocks live until freed.
#pragma once

#include <cstdint>
#include <vector>

namespace drv {

using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using HMEM16 = std::uint16_t;

constexpr WORD GMEM_ZEROINIT = 0x40;

// Allocates `size` bytes (at most 0xFFFF), locked; returns the 16:16 address
// (selector in the high word, offset 0) and the handle, or 0 when it fails.
DWORD WOWGlobalAllocLock16(WORD flags, DWORD size, HMEM16* handle);
// A flat pointer to the block at `address`; nullptr for an unknown address or
// a range beyond the block.
void* WOWGetVDMPointerFix(DWORD address, DWORD size, bool protectedMode);
void WOWGetVDMPointerUnfix(DWORD address);
// Frees the block; false for an address that is not a live block.
bool WOWGlobalUnlockFree16(DWORD address);

// One live block as the transports carry it to the driver and back.
struct VdmBlock {
  DWORD address = 0;
  std::vector<std::uint8_t> bytes;
  bool operator==(const VdmBlock&) const = default;
};

// The blocks alive right now, lowest address first.
std::vector<VdmBlock> LiveBlocks();
// Copies the driver's answer back into live blocks of the same address and
// size; others are skipped.
void StoreBlocks(const std::vector<VdmBlock>& blocks);

// Finds `size` bytes at a 16:16 address inside a set of blocks; the driver's
// side of the same addressing.
std::uint8_t* FindInBlocks(std::vector<VdmBlock>& blocks, DWORD address, DWORD size);

}  // namespace drv
