// The drawing differential table on the GL 2.1 back end.
#include "lib/graphics/backends/gl2/gl2_backend.h"
#include "tests/support/draw_differential.h"

namespace zorbe_test {

TEST_P(DrawDifferentialTest, MatchesTheSoftwareRenderer) { RunRow(); }

INSTANTIATE_TEST_SUITE_P(Gl2, DrawDifferentialTest,
                         ::testing::Combine(::testing::Values(DiffBackend{"gl2", DaDor::Gl2Backend_Register}),
                                            ::testing::ValuesIn(DifferentialRows())),
                         DiffTestName);

}  // namespace zorbe_test
