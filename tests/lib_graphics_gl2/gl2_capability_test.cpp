// The gl2 back end answers the operations of every feature it publishes.
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/gpu_capability_cases.h"

namespace zorbe_test {

INSTANTIATE_TYPED_TEST_SUITE_P(Gl2, GpuCapabilityTest, Gl2Traits);

}  // namespace zorbe_test
