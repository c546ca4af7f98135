// The gl2 back end draws a frame again only where it changed, dot for dot as
// the frame drawn whole.
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/gpu_damage_clip_cases.h"

namespace zorbe_test {

INSTANTIATE_TYPED_TEST_SUITE_P(Gl2, GpuDamageClipTest, Gl2Traits);

}  // namespace zorbe_test
