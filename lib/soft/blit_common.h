// Set-up shared by the plain and stretched blits.
#pragma once
#include "lib/soft/lattice.h"
#include "lib/soft/memimg.h"

namespace DaDor {
namespace soft {

// Checks the pair and fills the configuration and per-call constants of a
// job (not its geometry or work). False when the call draws nothing.
bool PrepareBlitPair(const MEMIMG* dst, const MEMIMG* src, int transFlag, const MEMIMG* blendImage, BlitJob& job);

}  // namespace soft
}  // namespace DaDor
