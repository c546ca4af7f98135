// The 16-bit half of the blit lattice.
#include "lib/soft/lattice_impl.h"

namespace DaDor {
namespace soft {
void RunBlitJob16(const BlitJob& job) { RunColorType<0>(job); }
}  // namespace soft
}  // namespace DaDor
