// Every filter and blend kind on the GL 2.1 back end against the software
// loops (tests/support/filter_differential.h).
#include "lib/graphics/backends/gl2/gl2_backend.h"
#include "tests/support/filter_differential.h"

namespace zorbe_test {

INSTANTIATE_TEST_SUITE_P(Gl2, FilterDifferentialTest,
                         ::testing::Combine(::testing::Values(DiffBackend{"gl2", DaDor::Gl2Backend_Register}),
                                            ::testing::ValuesIn(FilterRows())),
                         FilterTestName);

}  // namespace zorbe_test
