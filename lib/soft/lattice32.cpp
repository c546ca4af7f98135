// The 32-bit half of the blit lattice.
#include "lib/soft/lattice_impl.h"

namespace DaDor {
namespace soft {
void RunBlitJob32(const BlitJob& job) { RunColorType<1>(job); }
}  // namespace soft
}  // namespace DaDor
