// The drawing differential table on the GL 3.3 back end: into a drawable
// graph, and on the screen drawn straight into the window's framebuffer.
#include "lib/graphics/backends/gl3/gl3_backend.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/support/draw_differential.h"
#include "tests/support/gpu_draw_cases.h"

namespace zorbe_test {

TEST_P(DrawDifferentialTest, MatchesTheSoftwareRenderer) { RunRow(); }

INSTANTIATE_TEST_SUITE_P(Gl3, DrawDifferentialTest,
                         ::testing::Combine(::testing::Values(DiffBackend{"gl3", DaDor::Gl3Backend_Register},
                                                              // The screen drawn straight into the window.
                                                              DiffBackend{"gl3", DaDor::Gl3Backend_Register,
                                                                          DaDor::Gl3Backend_DrawsIntoWindow, "Direct"}),
                                            ::testing::ValuesIn(DifferentialRows())),
                         DiffTestName);

INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuDrawTest, Gl3Traits);

}  // namespace zorbe_test
