// The gl2 back end leaves out the swap of a frame that shows nothing new.
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/gpu_still_frame_cases.h"

namespace zorbe_test {

INSTANTIATE_TYPED_TEST_SUITE_P(Gl2, GpuStillFrameTest, Gl2Traits);

}  // namespace zorbe_test
