// The 32-bit half of the textured triangle lattice.
#include "lib/soft/triangle_span.h"

namespace DaDor {
namespace soft {
void TriTextured32(const TriScan& s, const TexCtx& c, SrcKind kind, DrawBlend mode, bool blend, bool bright,
                   bool trans) {
  TriRunColorType<1>(s, c, kind, mode, blend, bright, trans);
}
}  // namespace soft
}  // namespace DaDor
