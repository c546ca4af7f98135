// The gl3 back end in the running library: the window's shape, GL errors
// left in the frames, textures asked for by a loader worker; the model path
// of its device.
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/support/gpu_device_cases.h"
#include "tests/support/gpu_library_cases.h"

namespace zorbe_test {

INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuLibraryTest, Gl3Traits);
INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuDeviceTest, Gl3Traits);

}  // namespace zorbe_test
