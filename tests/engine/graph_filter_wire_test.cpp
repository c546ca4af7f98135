// The engine reaches the media library's graph filters and blends through
// its library interface: the real library runs them on software graphs.
#include <gtest/gtest.h>

#include "engine/interfaces.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_filter.h"
#include "lib/graphics/graph_load.h"
#include "lib/image/base_image.h"
#include "tests/support/graph_dots.h"

namespace {

using namespace DaDor;

// A graph of two dots of `argb`.
int OneDotGraph(uint32_t argb) {
  return zorbe_test::MakeDotGraph(
      2, 1, [argb](int, int) { return argb; }, false);
}

class EngineGraphFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    GraphicsLayer.screenWidth = 640;
    GraphicsLayer.screenHeight = 480;
    GraphicsLayer.screenColorDepth = 32;
    GraphicsLayer.target[0] = -4;
    GraphLoad_SetTransferOption(0);
    ASSERT_EQ(GraphHandle_InitTypes(), 0);
  }
  void TearDown() override { GraphHandle_TermTypes(); }
};

TEST_F(EngineGraphFilter, RealLibraryRunsFiltersAndBlends) {
  EngineLibrary& lib = RealEngineLibrary();
  const int g = OneDotGraph(0xFF102030u);
  ASSERT_EQ(lib.GraphFilter(g, kGraphFxInvert, {}), 0);
  EXPECT_EQ(zorbe_test::GraphDot(g, 0, 0), 0xFFEFDFCFu);
  // Mono with Cb 255 on black: blue 225, green 43.
  const int black = OneDotGraph(0xFF000000u);
  const int out = OneDotGraph(0u);
  ASSERT_EQ(lib.GraphFilterRect(black, out, 0, 0, 1, 1, 1, 0, kGraphFxMono, {255, 0}), 0);
  EXPECT_EQ(zorbe_test::GraphDot(out, 0, 0), 0u);
  EXPECT_EQ(zorbe_test::GraphDot(out, 1, 0), 0xFF002BE1u);
  // Multiply, as the engine pastes surfaces into sprites.
  const int white = OneDotGraph(0xFFFFFFFFu);
  ASSERT_EQ(lib.GraphBlendRect(white, white, out, 0, 0, 1, 1, 0, 0, 0, 0, 255, kGraphBlendMultiply, {}), 0);
  EXPECT_EQ(zorbe_test::GraphDot(out, 0, 0), 0xFFFEFEFEu);
  // Channel select takes its selectors from the parameter list.
  ASSERT_EQ(lib.GraphBlendRect(g, black, out, 0, 0, 1, 1, 0, 0, 1, 0, 255, kGraphBlendChannels, {4, 1, 2, 3}), 0);
  EXPECT_EQ(zorbe_test::GraphDot(out, 1, 0), 0xFF00DFCFu);
  EXPECT_EQ(lib.GraphFilter(12345, kGraphFxInvert, {}), -1);
  EXPECT_EQ(lib.GraphFilter(g, 99, {}), -1);
}

}  // namespace
