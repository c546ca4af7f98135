// The engine reaches the media library's graph filters and blends through
// its library interface: the real library runs them on software graphs.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/interfaces.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_filter.h"
#include "lib/graphics/graph_load.h"
#include "lib/image/base_image.h"

namespace {

using namespace DaDor;

int OneDotGraph(uint32_t argb) {
  BASEIMAGE img{};
  BaseImage_CreateArgb8(2, 1, &img);
  std::memcpy(img.data, &argb, 4);
  std::memcpy(img.data + 4, &argb, 4);
  const int g = GraphHandle_CreateFromBaseImage(&img, nullptr, 0, 0);
  BaseImage_Release(&img);
  return g;
}

uint32_t DotAt(int graph, int x) {
  BASEIMAGE img{};
  const GraphRect r = {x, 0, x + 1, 1};
  if (GraphFx_ReadGraphRect(graph, &img, &r) < 0) return 0xDEADBEEFu;
  uint32_t v;
  std::memcpy(&v, img.data, 4);
  BaseImage_Release(&img);
  return v;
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
  EXPECT_EQ(DotAt(g, 0), 0xFFEFDFCFu);
  // Mono with Cb 255 on black: blue 225, green 43.
  const int black = OneDotGraph(0xFF000000u);
  const int out = OneDotGraph(0u);
  ASSERT_EQ(lib.GraphFilterRect(black, out, 0, 0, 1, 1, 1, 0, kGraphFxMono, {255, 0}), 0);
  EXPECT_EQ(DotAt(out, 0), 0u);
  EXPECT_EQ(DotAt(out, 1), 0xFF002BE1u);
  // Multiply, as the engine pastes surfaces into sprites.
  const int white = OneDotGraph(0xFFFFFFFFu);
  ASSERT_EQ(lib.GraphBlendRect(white, white, out, 0, 0, 1, 1, 0, 0, 0, 0, 255, kGraphBlendMultiply, {}), 0);
  EXPECT_EQ(DotAt(out, 0), 0xFFFEFEFEu);
  // Channel select takes its selectors from the parameter list.
  ASSERT_EQ(lib.GraphBlendRect(g, black, out, 0, 0, 1, 1, 0, 0, 1, 0, 255, kGraphBlendChannels, {4, 1, 2, 3}), 0);
  EXPECT_EQ(DotAt(out, 1), 0xFF00DFCFu);
  EXPECT_EQ(lib.GraphFilter(12345, kGraphFxInvert, {}), -1);
  EXPECT_EQ(lib.GraphFilter(g, 99, {}), -1);
}

}  // namespace
