// The gl2 back end in the running library: the window's shape, GL errors
// left in the frames, textures asked for by a loader worker; the model path
// of its device.
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/gpu_device_cases.h"
#include "tests/support/gpu_library_cases.h"

namespace zorbe_test {

INSTANTIATE_TYPED_TEST_SUITE_P(Gl2, GpuLibraryTest, Gl2Traits);
INSTANTIATE_TYPED_TEST_SUITE_P(Gl2, GpuDeviceTest, Gl2Traits);

}  // namespace zorbe_test
