// The drawing differential table on the GL 2.1 back end.
#include "lib/graphics/backends/gl2/gl2_backend.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/draw_differential.h"
#include "tests/support/gpu_draw_cases.h"

namespace zorbe_test {

// Runs the shared drawing table and the typed draw suite against GL 2.1, binding this back end to
// cases defined elsewhere.
TEST_P(DrawDifferentialTest, MatchesTheSoftwareRenderer) { RunRow(); }

// Combine pairs the single back end with each row, so every row becomes its own test.
INSTANTIATE_TEST_SUITE_P(Gl2, DrawDifferentialTest,
                         ::testing::Combine(::testing::Values(DiffBackend{"gl2", DaDor::Gl2Backend_Register}),
                                            ::testing::ValuesIn(DifferentialRows())),
                         DiffTestName);

// Gl2Traits supplies the back end through static members.
INSTANTIATE_TYPED_TEST_SUITE_P(Gl2, GpuDrawTest, Gl2Traits);

}  // namespace zorbe_test
