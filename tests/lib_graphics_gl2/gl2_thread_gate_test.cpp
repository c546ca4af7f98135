// The GL 2.1 back end's paths that reach the context from another thread
// (gpu_thread_gate_cases.h).
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/gpu_thread_gate_cases.h"

namespace zorbe_test {

INSTANTIATE_TYPED_TEST_SUITE_P(Gl2, GpuThreadGateTest, Gl2Traits);

}  // namespace zorbe_test
