/*
 * Keeps one process-wide table of zero-filled byte blocks. Each block is addressed by a selector
 * in the high 16 bits of a 32-bit address and an offset in the low 16. Allocation hands out
 * selectors in rotating index order, and lookups turn an address into a pointer after a bounds
 * check. LiveBlocks copies the blocks out as a VdmBlock list, StoreBlocks writes a changed list
 * back, and FindInBlocks resolves an address within such a list.
 */
#include "platform/driver/ThunkHeap.h"

#include <algorithm>
#include <map>

namespace drv {

namespace {

// Selectors as a protected-mode local table hands them out: index << 3,
// table bit and ring 3.
constexpr WORD kSelectorLowBits = 0x7;
constexpr WORD kFirstIndex = 0x20;
constexpr DWORD kMaxBlock = 0xFFFF;

struct Heap {
  std::map<WORD, std::vector<std::uint8_t>> blocks;  // by selector
  WORD nextIndex = kFirstIndex;
};

Heap& TheHeap() {
  static Heap heap;
  return heap;
}

WORD SelectorOf(DWORD address) {
  return static_cast<WORD>(address >> 16);
}
WORD OffsetOf(DWORD address) {
  return static_cast<WORD>(address & 0xFFFF);
}

WORD FreeSelector(Heap& heap) {
  for (int tries = 0; tries < 0x1FFF; ++tries) {
    WORD index = heap.nextIndex;
    // Indices run from 0x20 to 0x1FFF and then wrap back to 0x20.
    heap.nextIndex = index >= 0x1FFF ? kFirstIndex : static_cast<WORD>(index + 1);
    // Example: index 0x20 gives selector 0x107, whose block starts at address 0x01070000.
    WORD selector = static_cast<WORD>(index << 3 | kSelectorLowBits);
    if (!heap.blocks.contains(selector)) return selector;
  }
  // Zero reports that every index in the range is taken.
  return 0;
}

}  // namespace

DWORD WOWGlobalAllocLock16(WORD flags, DWORD size, HMEM16* handle) {
  (void)flags;  // blocks are always zero-filled here
  // A block must fit a 16-bit offset, so sizes run from 1 to 0xFFFF.
  if (size == 0 || size > kMaxBlock) return 0;
  Heap& heap = TheHeap();
  WORD selector = FreeSelector(heap);
  if (selector == 0) return 0;
  heap.blocks[selector].assign(size, 0);
  if (handle != nullptr) *handle = selector;
  return DWORD{selector} << 16;
}

void* WOWGetVDMPointerFix(DWORD address, DWORD size, bool protectedMode) {
  if (!protectedMode) return nullptr;
  auto it = TheHeap().blocks.find(SelectorOf(address));
  if (it == TheHeap().blocks.end()) return nullptr;
  DWORD offset = OffsetOf(address);
  // The whole requested range, not just its start, must lie inside the block.
  if (offset + size > it->second.size()) return nullptr;
  return it->second.data() + offset;
}

void WOWGetVDMPointerUnfix(DWORD address) {
  (void)address;
}

bool WOWGlobalUnlockFree16(DWORD address) {
  // Only an address at a block's start frees it; one inside a block frees nothing.
  return OffsetOf(address) == 0 && TheHeap().blocks.erase(SelectorOf(address)) == 1;
}

std::vector<VdmBlock> LiveBlocks() {
  std::vector<VdmBlock> live;
  for (const auto& [selector, bytes] : TheHeap().blocks) {
    live.push_back({DWORD{selector} << 16, bytes});
  }
  return live;
}

void StoreBlocks(const std::vector<VdmBlock>& blocks) {
  for (const VdmBlock& block : blocks) {
    auto it = TheHeap().blocks.find(SelectorOf(block.address));
    // Blocks unknown here or of another size are skipped, so a stored list can neither add blocks
    // nor resize them.
    if (it == TheHeap().blocks.end() || it->second.size() != block.bytes.size()) continue;
    it->second = block.bytes;
  }
}

std::uint8_t* FindInBlocks(std::vector<VdmBlock>& blocks, DWORD address, DWORD size) {
  auto it = std::find_if(blocks.begin(), blocks.end(), [&](const VdmBlock& b) {
    return SelectorOf(b.address) == SelectorOf(address);
  });
  if (it == blocks.end()) return nullptr;
  // The offset is measured from the start recorded in the found block's address.
  DWORD offset = OffsetOf(address) - OffsetOf(it->address);
  if (OffsetOf(address) < OffsetOf(it->address) || offset + size > it->bytes.size()) return nullptr;
  return it->bytes.data() + offset;
}

}  // namespace drv
