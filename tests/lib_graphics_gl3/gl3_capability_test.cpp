// The gl3 back end answers the operations of every feature it publishes.
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/support/gpu_capability_cases.h"

namespace zorbe_test {

INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuCapabilityTest, Gl3Traits);

}  // namespace zorbe_test
