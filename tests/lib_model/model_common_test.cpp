// What the back ends' model paths share without a device: the outline
// width rule and the common buffer of the processor-side paths. The
// pictures both back ends draw are in model_draw_test.cpp.
#include <gtest/gtest.h>

#include "lib/model/model.h"
#include "lib/model/model_device.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

TEST(ModelCommonTest, OutlineWidthAndCommonBuffer) {
  // Widths in dots below the minimum are widened; nearly nothing is widened a lot.
  EXPECT_FLOAT_EQ(Model_OutlineWidthFor(1.0f, 0.5, 1.125f), 2.25f);
  EXPECT_FLOAT_EQ(Model_OutlineWidthFor(1.0f, 1e-9, 0.0f), 10000000.0f);
  EXPECT_FLOAT_EQ(Model_OutlineWidthFor(1.0f, 3.0, 1.125f), 1.0f);
  ASSERT_EQ(Model_SetupCommonBuffer(1), 0);
  EXPECT_EQ(Model_CommonBufferSize(), 16384u + 16u);
  ASSERT_EQ(Model_SetupCommonBuffer(100), 0);
  EXPECT_EQ(Model_CommonBufferSize(), 16384u + 16u);
  ModelDevice_Terminate();
  EXPECT_EQ(Model_CommonBufferSize(), 0u);
}

}  // namespace
}  // namespace zorbe_test
