// The GL 3.3 back end's draw targets: every level of every face of a
// drawable graph as a target, targets drawn at once, the depth buffer that
// goes with a target, multisampled targets and their resolve, and the
// shadow-map slots in the constant buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lib/base/handle.h"
#include "lib/graphics/backends/gl3/gl3_constants.h"
#include "lib/graphics/backends/gl3/gl3_pieces.h"
#include "lib/graphics/backends/gl3/gl3_state.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "lib/graphics/transform.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/support/drawable_graph.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// Each level of each face is a target of its own: a draw into one changes
// no other.
TEST_F(Gl3LibraryTest, EveryLevelOfEveryFaceOfADrawableGraphIsADrawTarget) {
  Start(320, 240);
  const int cube = MakeDrawableGraph({32, 32, 1, 3, 0});
  ASSERT_GE(cube, 0);
  auto colour = [](int face, int mip) { return 0x102030u * static_cast<uint32_t>(face + 1) + 0x40u * mip; };
  for (int face = 0; face < 6; ++face)
    for (int mip = 0; mip < 3; ++mip) {
      SCOPED_TRACE(testing::Message() << "face " << face << " level " << mip);
      ASSERT_EQ(DrawState_SetRenderTargetSlot(0, cube, face, mip), 0);
      const int side = 32 >> mip;
      Draw2D_BoxFilled(0, 0, side, side, colour(face, mip));
    }
  ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
  for (int face = 0; face < 6; ++face)
    for (int mip = 0; mip < 3; ++mip) {
      const int side = 32 >> mip;
      EXPECT_EQ(MappedColours(cube, {0, 0, side, side}, face, mip),
                std::vector<uint32_t>(static_cast<size_t>(side * side), colour(face, mip)))
          << "face " << face << " level " << mip;
    }
  // A face or a level the graph does not have is refused.
  const struct { int face, mip; } missing[] = {{6, 0}, {0, 3}, {-1, 0}, {0, -1}};
  for (const auto& m : missing)
    EXPECT_EQ(DrawState_SetRenderTargetSlot(0, cube, m.face, m.mip), -1) << m.face << ", " << m.mip;
  GraphHandle_Delete(cube);
}

// A level of one graph is drawn beside a graph of that level's size, and
// a clear clears both; the level above keeps its dots.
TEST_F(Gl3LibraryTest, ALevelIsDrawnBesideATargetOfItsSizeAndClearedWithIt) {
  Start(320, 240);
  const int big = MakeDrawableGraph({64, 48, 0, 2, 0});
  const int small = MakeDrawableGraph({32, 24, 0, 1, 0});
  ASSERT_GE(big, 0);
  ASSERT_GE(small, 0);
  ASSERT_EQ(DrawState_SetTarget(big), 0);
  Draw2D_BoxFilled(0, 0, 64, 48, 0x808080);
  ASSERT_EQ(DrawState_SetRenderTargetSlot(0, big, 0, 1), 0);
  ASSERT_EQ(DrawState_SetRenderTargetSlot(1, small, 0, 0), 0);
  Screen_SetClearColor(0x20, 0x40, 0x60);
  Screen_Clear();
  ASSERT_EQ(DrawState_SetRenderTargetSlot(1, -1, 0, 0), 0);
  ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
  EXPECT_EQ(MappedColours(big, {0, 0, 32, 24}, 0, 1), std::vector<uint32_t>(32 * 24, 0x204060u));
  EXPECT_EQ(MappedColours(small, {0, 0, 32, 24}, 0, 0), std::vector<uint32_t>(32 * 24, 0x204060u));
  EXPECT_EQ(MappedColours(big, {0, 0, 64, 48}, 0, 0), std::vector<uint32_t>(64 * 48, 0x808080u));
  GraphHandle_Delete(big);
  GraphHandle_Delete(small);
}

// The depth buffer bound with a target: the graph's own (of the level
// drawn), else the screen's for a target of the screen's size, else none.
TEST_F(Gl3LibraryTest, ATargetDrawsWithTheDepthBufferThatGoesWithIt) {
  Start(320, 240);
  struct Row {
    const char* name;
    DrawableShape shape;
    int mip;
    enum { Own, Screen, None } depth;
  };
  const Row rows[] = {
      {"own", {64, 48, 0, 1, 1}, 0, Row::Own},
      {"own, level 1", {64, 48, 0, 2, 1}, 1, Row::Own},
      {"screen-sized without its own", {320, 240, 0, 1, 0}, 0, Row::Screen},
      {"smaller without its own", {64, 48, 0, 1, 0}, 0, Row::None},
  };
  ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
  const Gl3Image* screenDepth = Gl3Backend_StateCache().DepthAttachment();
  ASSERT_NE(screenDepth, nullptr);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const int g = MakeDrawableGraph(r.shape);
    ASSERT_GE(g, 0);
    ASSERT_EQ(DrawState_SetRenderTargetSlot(0, g, 0, r.mip), 0);
    const Gl3Image* depth = Gl3Backend_StateCache().DepthAttachment();
    PieceObjects* o = ObjectsOf(FirstPieceOf(g));
    ASSERT_NE(o, nullptr);
    if (r.depth == Row::Own) {
      ASSERT_NE(depth, nullptr);
      EXPECT_EQ(depth->texture, o->depthTexture);
      EXPECT_EQ(depth->mipLevel, r.mip);
    } else if (r.depth == Row::Screen) {
      // The screen's depth texture (the window's own depth buffer serves
      // only the screen).
      ASSERT_NE(depth, nullptr);
      EXPECT_EQ(depth->texture->width, 320);
      EXPECT_EQ(depth->texture->height, 240);
      EXPECT_NE(depth->texture->name, 0u);
    } else {
      EXPECT_EQ(depth, nullptr);
    }
    ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
    EXPECT_EQ(Gl3Backend_StateCache().DepthAttachment(), screenDepth);
    GraphHandle_Delete(g);
  }
}

// A clear of a target clears the depth buffer bound with it: a rectangle
// its own rectangle, a whole clear all of it.
TEST_F(Gl3LibraryTest, AClearClearsTheTargetsOwnDepthBufferToo) {
  Start(320, 240);
  const int g = MakeDrawableGraph({64, 48, 0, 1, 1});
  ASSERT_GE(g, 0);
  ASSERT_EQ(DrawState_SetTarget(g), 0);
  const Gl3Image* depth = ObjectsOf(FirstPieceOf(g))->depthAttachments[0];
  ASSERT_EQ(Gl3Backend_StateCache().DepthAttachment(), depth);
  GLuint fb = 0;
  ASSERT_EQ(Gl3Backend_Api()->CreateFramebuffer(&fb), 0);
  auto depthAt = [&](int x, int y) {
    float v = -1;
    EXPECT_EQ(Gl3Backend_Api()->ReadDepthImage(fb, depth, x, y, 1, 1, &v), 0);
    return v;
  };
  Gl3Backend_Api()->ClearDepthImage(fb, depth, 0.25f);
  const GraphRect corner{0, 0, 16, 16};
  Screen_ClearRect(&corner);
  EXPECT_NEAR(depthAt(3, 3), 1.0f, 1e-4);
  EXPECT_NEAR(depthAt(40, 30), 0.25f, 1e-4);
  Screen_Clear();
  EXPECT_NEAR(depthAt(40, 30), 1.0f, 1e-4);
  Gl3Backend_Api()->ReleaseFramebuffer(fb);
  ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
  GraphHandle_Delete(g);
}

// The multisample check: one sample always; a count the device lacks is
// lowered to one it has, or refused when strict.
TEST_F(Gl3DeviceTest, TheMultisampleCheckLowersOrRefusesACountTheDeviceLacks) {
  GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
  GLint most = 0;
  glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &most);
  int count = 1, quality = 5;
  EXPECT_EQ(Gl3Backend_Api()->CheckMultiSample(GL_RGBA8, &count, &quality, 1), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(quality, 0);
  count = most + 1;
  quality = 3;
  EXPECT_EQ(Gl3Backend_Api()->CheckMultiSample(GL_RGBA8, &count, &quality, 1), -1) << "strict";
  EXPECT_EQ(quality, 0);
  count = most + 1;
  EXPECT_EQ(Gl3Backend_Api()->CheckMultiSample(GL_RGBA8, &count, &quality, 0), 0);
  EXPECT_GE(count, 1);
  EXPECT_LE(count, most);
  // What it lowered to is a count the device takes.
  int again = count;
  EXPECT_EQ(Gl3Backend_Api()->CheckMultiSample(GL_RGBA8, &again, &quality, 1), 0);
  EXPECT_EQ(again, count);
  EXPECT_EQ(quality, 0);
  backend->EndDevice();
}

// A multisampled target is drawn into with its samples: the edge of a
// slanted figure takes mixed colours, where one sample a dot gives only
// the figure's and the background's. Read back (and drawn back) it is the
// resolved picture.
TEST_F(Gl3LibraryTest, AMultisampledTargetIsDrawnWithItsSamplesAndResolved) {
  Start(320, 240);
  GLint most = 0;
  glGetIntegerv(GL_MAX_COLOR_TEXTURE_SAMPLES, &most);
  if (most < 2) GTEST_SKIP() << "the device has no multisampled textures";
  const int white = MakeDrawableGraph({32, 32, 0, 1, 0});
  ASSERT_GE(white, 0);
  ASSERT_EQ(GraphHandle_Fill(white, 255, 255, 255, 255, 0), 0);
  for (const int samples : {1, 4}) {
    SCOPED_TRACE(testing::Message() << samples << " samples");
    const int g = MakeDrawableGraph({64, 64, 0, 1, 1, samples});
    ASSERT_GE(g, 0);
    PieceObjects* o = ObjectsOf(FirstPieceOf(g));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->multisample != nullptr, samples > 1);
    if (o->multisample) {
      EXPECT_GE(o->multisample->samples, 2);
    }
    ASSERT_EQ(DrawState_SetTarget(g), 0);
    Screen_SetClearColor(0, 0, 0);
    Screen_Clear();
    // A white square turned across the target: its slanted edges cut dots.
    ASSERT_EQ(Draw2D_GraphRotated(32, 32, 1.0, 0.5, white, 0, 0), 0);
    // Read while still the target, then after it is left.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 1) {
        ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
      }
      const std::vector<uint32_t> dots = MappedColours(g, {0, 0, 64, 64}, 0, 0);
      ASSERT_EQ(dots.size(), 64u * 64u);
      int mixed = 0;
      for (uint32_t v : dots) mixed += v != 0 && v != 0xFFFFFF ? 1 : 0;
      EXPECT_EQ(dots[32 * 64 + 32], 0xFFFFFFu) << "inside";
      EXPECT_EQ(dots[1 * 64 + 1], 0u) << "outside";
      if (samples > 1) {
        EXPECT_GT(mixed, 40) << "the edges are not mixed: the samples were not used";
      } else {
        EXPECT_EQ(mixed, 0);
      }
    }
    // Drawn back, the screen shows the resolved picture.
    Draw2D_Graph(100, 100, g, 0);
    EXPECT_EQ(Dots(-1, {100, 100, 164, 164}), MappedColours(g, {0, 0, 64, 64}, 0, 0));
    // A fill reaches what is drawn next into it and what is read.
    ASSERT_EQ(GraphHandle_Fill(g, 0, 0, 255, 255, 0), 0);
    EXPECT_EQ(MappedColours(g, {0, 0, 64, 64}, 0, 0), std::vector<uint32_t>(64 * 64, 0x0000FFu));
    ASSERT_EQ(DrawState_SetTarget(g), 0);
    Draw2D_BoxFilled(0, 0, 8, 8, 0xFF0000);
    ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
    EXPECT_EQ(MappedColours(g, {8, 8, 64, 64}, 0, 0), std::vector<uint32_t>(56 * 56, 0x0000FFu));
    GraphHandle_Delete(g);
  }
  GraphHandle_Delete(white);
}

// A multisampled texture has one level of one face: a cube or a graph with
// levels asking for samples is made without them (the log says so), and
// draws as any other.
TEST_F(Gl3LibraryTest, AMultisampleRequestForACubeOrLevelsIsMadeWithoutSamples) {
  Start(320, 240);
  const DrawableShape shapes[] = {{32, 32, 1, 1, 0, 4}, {32, 32, 0, 2, 0, 4}};
  for (const DrawableShape& s : shapes) {
    const int g = MakeDrawableGraph(s);
    ASSERT_GE(g, 0);
    EXPECT_EQ(ObjectsOf(FirstPieceOf(g))->multisample, nullptr);
    ASSERT_EQ(DrawState_SetTarget(g), 0);
    Draw2D_BoxFilled(0, 0, 32, 32, 0x123456);
    ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
    EXPECT_EQ(MappedColours(g, {0, 0, 32, 32}, 0, 0), std::vector<uint32_t>(32 * 32, 0x123456u));
    GraphHandle_Delete(g);
  }
}

// The shadow-map handle type exists while the graphics layer is up; the
// slots' matrices and parameters fill the constant buffers (an empty slot
// its fixed values).
TEST_F(Gl3LibraryTest, ShadowMapSlotsFillTheShadowConstants) {
  Start(320, 240);
  const int handle = Handle_Add(kHandleTypeShadowMap, 0, -1);
  ASSERT_GE(handle, 0) << "the ShadowMap handle type is set up with the graphics layer";
  ShadowMapRecord* map = ShadowMapHandle_GetRecord(handle, 0);
  ASSERT_NE(map, nullptr);
  for (int i = 0; i < 16; ++i) map->viewProjection[i] = static_cast<float>(i + 1);
  map->depthAdjust = 0.5f;
  map->gradation = 2.0f;
  DrawStateRecord.transform.shadowMaps[1] = handle;
  DrawStateRecord.transform.shadowMapCount = 2;
  ASSERT_EQ(GraphicsDevice_UpdateShadowMapMatrices(), 0);
  ASSERT_EQ(GraphicsDevice_UpdateShadowMapParams(), 0);
  float m[48], p[24];
  std::memcpy(m, Gl3Backend_StateCache().UniformBuffer(Gl3Block::VertexOther)->data + gl3block::kShadowMatrices,
              sizeof m);
  std::memcpy(p, Gl3Backend_StateCache().UniformBuffer(Gl3Block::FragmentShadowMap)->data + gl3block::kShadowParams,
              sizeof p);
  for (int slot : {0, 2})
    for (int i = 0; i < 16; ++i)
      EXPECT_EQ(m[slot * 16 + i], i % 4 == 3 ? -1.0f : 0.0f) << "empty slot " << slot << ", float " << i;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(m[16 + r * 4 + c], static_cast<float>(c * 4 + r + 1)) << "transposed";
  const float empty[8] = {1, 0, 1, 1, 1, 0, 0, 0}, used[8] = {0.5f, 2.0f, 1, 1, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(p[i], empty[i]);
    EXPECT_EQ(p[8 + i], used[i]);
    EXPECT_EQ(p[16 + i], empty[i]);
  }
  DrawStateRecord.transform.shadowMaps[1] = 0;
  Handle_Delete(handle);
  EXPECT_EQ(ShadowMapHandle_GetRecord(handle, 0), nullptr);
}

}  // namespace
}  // namespace zorbe_test
