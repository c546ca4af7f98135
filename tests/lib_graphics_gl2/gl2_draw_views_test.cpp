// Draw targets beside a 2D graph's first level: each level of each face of
// a drawable graph is drawn into through a view of its own, and the depth
// buffer a draw target draws with follows the depth graph, the target's own
// and the screen's.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/graphics/backends/gl2/gl2_pieces.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/drawable_graph.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// Each level of each face is a target of its own: a draw into one changes
// no other; a face or level the graph lacks is refused; the views go with
// their graph.
TEST_F(Gl2LibraryTest, EveryLevelOfEveryFaceOfADrawableGraphIsADrawTarget) {
  Start(320, 240);
  const int framebuffers = Gl2Api_Count(Gl2Kind::Framebuffer);
  const int cube = MakeDrawableGraph({32, 32, 1, 3, 1});
  const int flat = MakeDrawableGraph({32, 32, 0, 3, 0});
  ASSERT_GE(cube, 0);
  ASSERT_GE(flat, 0);
  auto colour = [](int face, int mip) { return 0x102030u * static_cast<uint32_t>(face + 1) + 0x40u * mip; };
  struct Graph {
    int handle, faces;
  };
  for (const Graph& g : {Graph{cube, 6}, Graph{flat, 1}})
    for (int face = 0; face < g.faces; ++face)
      for (int mip = 0; mip < 3; ++mip) {
        SCOPED_TRACE(testing::Message() << "graph " << g.handle << " face " << face << " level " << mip);
        ASSERT_EQ(DrawState_SetRenderTargetSlot(0, g.handle, face, mip), 0);
        const int side = 32 >> mip;
        Draw2D_BoxFilled(0, 0, side, side, colour(face, mip));
      }
  ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
  for (const Graph& g : {Graph{cube, 6}, Graph{flat, 1}})
    for (int face = 0; face < g.faces; ++face)
      for (int mip = 0; mip < 3; ++mip) {
        const int side = 32 >> mip;
        EXPECT_EQ(MappedColours(g.handle, {0, 0, side, side}, face, mip),
                  std::vector<uint32_t>(static_cast<size_t>(side * side), colour(face, mip)))
            << "graph " << g.handle << " face " << face << " level " << mip;
      }
  // A face's first level draws with the graph's own depth buffer.
  ASSERT_EQ(DrawState_SetRenderTargetSlot(0, cube, 2, 0), 0);
  Gl2PieceObjects* o = Gl2_PieceObjects(FirstPieceOf(cube));
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->depth, 0u);
  EXPECT_EQ(o->views[2 * 3]->depthBuffer, o->depth);
  ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
  const struct {
    int graph, face, mip;
  } missing[] = {{cube, 6, 0}, {cube, 0, 3}, {cube, -1, 0}, {cube, 0, -1}, {flat, 1, 0}};
  for (const auto& m : missing)
    EXPECT_EQ(DrawState_SetRenderTargetSlot(0, m.graph, m.face, m.mip), -1) << m.face << ", " << m.mip;
  GraphHandle_Delete(cube);
  GraphHandle_Delete(flat);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Framebuffer), framebuffers);
}

// A face is copied out of like a 2D graph.
TEST_F(Gl2LibraryTest, AFaceOfACubeGraphIsCopiedIntoAnotherGraph) {
  Start(320, 240);
  const int cube = MakeDrawableGraph({16, 16, 1, 1, 0});
  const int flat = MakeDrawableGraph({16, 16, 0, 1, 0});
  ASSERT_GE(cube, 0);
  ASSERT_GE(flat, 0);
  ASSERT_EQ(DrawState_SetRenderTargetSlot(0, cube, 4, 0), 0);
  Draw2D_BoxFilled(0, 0, 16, 16, 0x336699);
  ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
  ASSERT_EQ(GraphHandle_CopyRect(cube, 4, 0, 0, 0, 16, 16, 0, 0, flat), 0);
  EXPECT_EQ(MappedColours(flat, {0, 0, 16, 16}, 0, 0), std::vector<uint32_t>(256, 0x336699u));
}

// The depth buffer a draw target draws with: the depth graph's when it is
// at least the target's size; else the screen's for the screen; else the
// target's own; else the screen's when the target fits in it; else none.
// The target left behind takes its own back, and a depth graph that goes
// leaves the target.
TEST_F(Gl2LibraryTest, TheDepthGraphStandsInForTheTargetsDepthWhenItCoversIt) {
  Start(320, 240);
  const int big = MakeDrawableGraph({64, 64, 0, 1, 1});
  const int small = MakeDrawableGraph({32, 32, 0, 1, 1});
  const int bare = MakeDrawableGraph({64, 64, 0, 1, 0});
  const int owning = MakeDrawableGraph({64, 64, 0, 1, 1});
  const int huge = MakeDrawableGraph({512, 512, 0, 1, 0});
  for (int g : {big, small, bare, owning, huge}) ASSERT_GE(g, 0);
  const GLuint screenDepth = Gl2Backend_ScreenTexture()->ownDepth;
  const GLuint bigDepth = Gl2_PieceObjects(FirstPieceOf(big))->depth,
               owningDepth = Gl2_PieceObjects(FirstPieceOf(owning))->depth;
  ASSERT_NE(screenDepth, 0u);
  enum { kScreen = -100 };
  struct Row {
    const char* what;
    int target, depthGraph;
    GLuint expected;
  };
  const Row rows[] = {
      {"a graph with the depth graph", owning, big, bigDepth},
      {"a graph with a depth graph smaller than it", owning, small, owningDepth},
      {"a graph of its own depth without a depth graph", owning, -1, owningDepth},
      {"a graph without depth that fits in the screen", bare, -1, screenDepth},
      {"a graph without depth larger than the screen", huge, -1, 0},
      {"a graph without depth with the depth graph", bare, big, bigDepth},
      {"the screen with a depth graph smaller than it", kScreen, big, screenDepth},
      {"the screen without a depth graph", kScreen, -1, screenDepth},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    GraphicsLayer.depthTarget = row.depthGraph;
    ASSERT_EQ(DrawState_SetTarget(row.target == kScreen ? kScreenBack : row.target), 0);
    ASSERT_EQ(GraphicsDevice_ApplyDepthTarget(), 0);
    const Gl2Texture* target = row.target == kScreen ? Gl2Backend_ScreenTexture() : Gl2Backend_GraphTexture(row.target);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->depthBuffer, row.expected);
    // A clear reaches the depth buffer the target draws with.
    EXPECT_EQ(Screen_Clear(), 0);
  }
  // The target left behind has its own again.
  GraphicsLayer.depthTarget = big;
  ASSERT_EQ(DrawState_SetTarget(owning), 0);
  ASSERT_EQ(GraphicsDevice_ApplyDepthTarget(), 0);
  ASSERT_EQ(Gl2Backend_GraphTexture(owning)->depthBuffer, bigDepth);
  ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
  EXPECT_EQ(Gl2Backend_GraphTexture(owning)->depthBuffer, owningDepth);
  // The depth graph goes: the target draws with its own.
  ASSERT_EQ(DrawState_SetTarget(bare), 0);
  ASSERT_EQ(Gl2Backend_GraphTexture(bare)->depthBuffer, bigDepth);
  GraphHandle_Delete(big);
  EXPECT_EQ(Gl2Backend_GraphTexture(bare)->depthBuffer, screenDepth);
  GraphicsLayer.depthTarget = -1;
  DrawState_SetTarget(kScreenBack);
}

}  // namespace
}  // namespace zorbe_test
