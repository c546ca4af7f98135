// Every filter and blend kind on the GL 3.3 back end against the software
// loops (tests/support/filter_differential.h).
#include "lib/graphics/backends/gl3/gl3_backend.h"
#include "tests/support/filter_differential.h"

namespace zorbe_test {

INSTANTIATE_TEST_SUITE_P(Gl3, FilterDifferentialTest,
                         ::testing::Combine(::testing::Values(DiffBackend{"gl3", DaDor::Gl3Backend_Register}),
                                            ::testing::ValuesIn(FilterRows())),
                         FilterTestName);

}  // namespace zorbe_test
