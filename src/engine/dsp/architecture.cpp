// Wraps a Faust block's generated class for the engine: the class alone, in
// the engine's namespace, over the small base of FaustBlock.h.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <math.h>

#include "engine/FaustBlock.h"

namespace engine::faust {
<<includeIntrinsic>>
<<includeclass>>
}  // namespace engine::faust
