// Identifiers handed out from a counter that wraps around: after the largest
// value it starts again at the first one, skipping every value still in use,
// so a long-running service never gives out a handle that is live.
#pragma once

#include <concepts>
#include <limits>

namespace drv {

// `inUse(id)` says whether id is taken. The caller bounds how many can be
// taken at once, far below the range, so a free one is always found.
template <std::integral T, typename InUse>
T NextFreeId(T& next, T first, InUse&& inUse) {
  for (;;) {
    T id = next < first ? first : next;
    next = id == std::numeric_limits<T>::max() ? first : static_cast<T>(id + 1);
    if (!inUse(id)) return id;
  }
}

}  // namespace drv
