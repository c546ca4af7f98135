// Cases every GPU back end's 2D drawing must pass, written once and run on each
// back end's library (GlLibraryTest of gl_backend_fixture.h). A suite
// instantiates them with its traits type, which adds to the fixture's:
//   static void Record(bool on);  its call layer's recording on or off
//   static int DrawCalls();       the draw calls recorded since it went on
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuDrawTest, Gl3Traits);
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lib/base/async_load.h"
#include "lib/base/handle.h"
#include "lib/base/system.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "lib/graphics/screen_mode.h"
#include "lib/image/base_image.h"
#include "tests/support/gl_backend_fixture.h"
#include "tests/support/mapped_dots.h"

namespace zorbe_test {

template <class B>
class GpuDrawTest : public GlLibraryTest<B> {
 protected:
  void TearDown() override {
    DaDor::System_ClearEndRequest();
    GlLibraryTest<B>::TearDown();
  }

  // A 32 x 32 graph of one colour, or a grey ramp from left to right.
  static int Graph(bool ramp) {
    DaDor::BASEIMAGE image{};
    if (DaDor::BaseImage_CreateXrgb8(32, 32, &image) != 0) return -1;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const uint32_t grey = static_cast<uint32_t>(x * 255 / 31);
        const uint32_t v = ramp ? 0xFF000000u | grey * 0x010101u : 0xFF20C040u;
        std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
      }
    const int graph = DaDor::GraphHandle_CreateFromBaseImage(&image, nullptr, 0, 0);
    DaDor::BaseImage_Release(&image);
    return graph;
  }
};

TYPED_TEST_SUITE_P(GpuDrawTest);

// What was queued before the program was asked to end, and what is drawn
// after, never reaches the target; once the request is withdrawn drawing
// goes on.
TYPED_TEST_P(GpuDrawTest, NothingQueuedIsDrawnOnceTheProgramIsToEnd) {
  using namespace DaDor;
  this->Start(64, 64);
  Screen_SetClearColor(0, 0, 0);
  Screen_Clear();
  const std::vector<uint32_t> clear = ReadDots(-1, 32, 32);
  ASSERT_EQ(clear.size(), 32u * 32u);
  TypeParam::Record(true);
  Draw2D_BoxFilled(0, 0, 16, 16, 0xFF0000);
  System_SetEndRequest();
  Draw2D_BoxFilled(16, 16, 32, 32, 0x00FF00);
  EXPECT_EQ(ReadDots(-1, 32, 32), clear);
  EXPECT_EQ(TypeParam::DrawCalls(), 0);
  System_ClearEndRequest();
  Draw2D_BoxFilled(0, 0, 16, 16, 0xFF0000);
  const std::vector<uint32_t> drawn = ReadDots(-1, 32, 32);
  ASSERT_EQ(drawn.size(), clear.size());
  EXPECT_EQ(drawn[0], 0xFF0000u);
  EXPECT_EQ(drawn[31 * 32 + 31], 0u);
  EXPECT_GE(TypeParam::DrawCalls(), 1);
  TypeParam::Record(false);
}

// A rule wipe at position 255 draws nothing whatever its range, and sends no
// draw call; one step before (range 0), the rule's whitest column shows the graph.
TYPED_TEST_P(GpuDrawTest, ARuleWipeAtItsLastPositionIsDropped) {
  using namespace DaDor;
  this->Start(64, 64);
  const int graph = this->Graph(false), rule = this->Graph(true);
  ASSERT_GT(graph, 0);
  ASSERT_GT(rule, 0);
  for (int range : {0, 1, 2, 128, 255}) {
    SCOPED_TRACE(range);
    Screen_SetClearColor(0, 0, 0);
    Screen_Clear();
    const std::vector<uint32_t> clear = ReadDots(-1, 32, 32);
    TypeParam::Record(true);
    DrawState_SelectBlendGraph(rule, 255, range);
    Draw2D_Graph(0, 0, graph, 0);
    EXPECT_EQ(ReadDots(-1, 32, 32), clear);
    EXPECT_EQ(TypeParam::DrawCalls(), 0);
    TypeParam::Record(false);
  }
  DrawState_SelectBlendGraph(rule, 254, 0);
  Draw2D_Graph(0, 0, graph, 0);
  DrawState_SelectBlendGraph(-1, 0, 0);
  const std::vector<uint32_t> dots = ReadDots(-1, 32, 32);
  ASSERT_EQ(dots.size(), 32u * 32u);
  EXPECT_GE((dots[31] >> 8) & 0xFF, 0xB0u);  // the whitest column, all but whole
  EXPECT_EQ(dots[0], 0u);
}

// A draw target with an alpha channel filled with a colour of partial
// alpha holds it premultiplied, as drawing into it leaves colour: drawn
// back with trans it shows the colour at that alpha, without trans the
// colour weighed by it.
TYPED_TEST_P(GpuDrawTest, AFilledAlphaTargetDrawsBackAsItsColourAtItsAlpha) {
  using namespace DaDor;
  this->Start(64, 64);
  GraphCreateParam p;
  GraphCreateParam_InitRenderTarget(&p, 32, 1);
  const int target = GraphHandle_CreateFromParam(&p, 16, 16, 0, 0, 0, 0);
  ASSERT_GT(target, 0);
  ASSERT_EQ(GraphHandle_Fill(target, 200, 100, 50, 128, 0), 0);
  Screen_SetClearColor(0, 0, 0);
  Screen_Clear();
  Draw2D_BoxFilled(16, 0, 32, 16, 0xFFFFFF);
  Draw2D_Graph(0, 0, target, 1);
  Draw2D_Graph(16, 0, target, 1);
  Draw2D_Graph(32, 0, target, 0);
  const std::vector<uint32_t> dots = ReadDots(-1, 48, 1);
  ASSERT_EQ(dots.size(), 48u);
  auto near = [](uint32_t v, int r, int g, int b) {
    return std::abs(static_cast<int>(v >> 16 & 0xFF) - r) <= 1 && std::abs(static_cast<int>(v >> 8 & 0xFF) - g) <= 1 &&
           std::abs(static_cast<int>(v & 0xFF) - b) <= 1;
  };
  EXPECT_TRUE(near(dots[0], 100, 50, 25)) << std::hex << dots[0];      // over black
  EXPECT_TRUE(near(dots[16], 227, 177, 152)) << std::hex << dots[16];  // over white
  EXPECT_TRUE(near(dots[32], 100, 50, 25)) << std::hex << dots[32];    // its colour as it is
}

// Each face of a drawable cube graph is a draw target of its own: what is
// drawn into one face is read back from that face alone, and copied out of
// it into a flat graph.
TYPED_TEST_P(GpuDrawTest, EachFaceOfACubeTargetIsDrawnIntoAlone) {
  using namespace DaDor;
  this->Start(64, 64);
  GraphCreateParam p;
  GraphCreateParam_InitRenderTarget(&p, 32, 0);
  p.cubeMap = 1;
  const int cube = GraphHandle_CreateFromParam(&p, 8, 8, 0, 0, 0, 0);
  ASSERT_GT(cube, 0);
  GraphCreateParam_InitRenderTarget(&p, 32, 0);
  const int flat = GraphHandle_CreateFromParam(&p, 8, 8, 0, 0, 0, 0);
  ASSERT_GT(flat, 0);
  const auto outer = [](int face) { return 0x202020u * static_cast<uint32_t>(face + 1); };
  const auto inner = [](int face) { return 0xFF0000u >> (face * 4 % 24); };
  for (int face = 0; face < 6; ++face) {
    ASSERT_EQ(DrawState_SetRenderTargetSlot(0, cube, face, 0), 0);
    Draw2D_BoxFilled(0, 0, 8, 8, outer(face));
    Draw2D_BoxFilled(2, 2, 6, 6, inner(face));
  }
  ASSERT_EQ(DrawState_SetTarget(kScreenBack), 0);
  const auto expectFace = [&](int graph, int surface, int face, const char* how) {
    BASEIMAGE image{};
    const GraphRect rect{0, 0, 8, 8};
    ASSERT_EQ(DrawTarget_MapImageData(&rect, &image, graph, surface, 0, 1, 0), 0) << how << " face " << face;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        uint32_t v;
        std::memcpy(&v, image.data + static_cast<ptrdiff_t>(y) * image.pitch + x * 4, 4);
        const bool in = x >= 2 && x < 6 && y >= 2 && y < 6;
        EXPECT_EQ(v & 0xFFFFFFu, in ? inner(face) : outer(face)) << how << " face " << face << " at " << x << ", " << y;
      }
    DrawTarget_UnmapImageData();
  };
  for (int face = 0; face < 6; ++face) {
    expectFace(cube, face, face, "read");
    ASSERT_EQ(GraphHandle_CopyRect(cube, face, 0, 0, 0, 8, 8, 0, 0, flat), 0) << "face " << face;
    expectFace(flat, 0, face, "copied");
  }
  // A face the graph does not have is refused.
  EXPECT_EQ(GraphHandle_CopyRect(cube, 6, 0, 0, 0, 8, 8, 0, 0, flat), -1);
}

// The player closes the window before the library ends (the close button,
// the system menu's end): the device still releases what it made on its own
// context, and the library ends without a fault.
TYPED_TEST_P(GpuDrawTest, TheLibraryEndsAfterItsWindowClosed) {
  using namespace DaDor;
  this->Start(64, 64);
  const int graph = this->Graph(true);
  ASSERT_GT(graph, 0);
  Draw2D_Graph(0, 0, graph, 1);
  ASSERT_EQ(ReadDots(-1, 4, 4).size(), 16u);  // drawn: programs and textures made
  Window_RequestClose();
  int pumps = 0;
  while (Library_PumpMessages() == 0 && ++pumps < 1000) {}
  ASSERT_EQ(Window_GetMainHwnd(), nullptr);
  EXPECT_EQ(Library_Shutdown(), 0);
}

// With the asynchronous-load switch on, graphs are made by a loader worker:
// the handle comes back at once and counts as loading (its device texture
// waits for the main thread, so only worker-side calls reach it), waiting
// for it serves the worker's device calls, and then it draws as one made
// at once: a drawable texture takes a box drawn into it, a picture from a
// base image shows its dots. A missing file's graph is deleted by its job,
// and a graph deleted while it loads waits for its job first.
TYPED_TEST_P(GpuDrawTest, GraphsMadeByALoaderWorkerDrawAsOnesMadeAtOnce) {
  using namespace DaDor;
  this->Start(64, 64);
  DaDor::BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateXrgb8(32, 32, &image), 0);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const uint32_t v = 0xFF000000u | static_cast<uint32_t>(x * 8) << 16 | static_cast<uint32_t>(y * 8) << 8 | 0x40;
      std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
    }
  const int graphsBefore = Handle_GetCount(kHandleTypeGraph);
  System_SetAsyncLoadOn(1);
  const int target = GraphHandle_CreateRenderTarget(32, 32, 0);
  GraphLoadRequest templ;
  GraphLoadRequest_FillFromSettings(&templ);
  const int picture = GraphHandle_LoadFromTemplate(&templ, 0, -1, &image, nullptr, 0, 0, 1, 0);
  const int missing = GraphHandle_LoadFileW(u"no_such_picture.png", 0);
  const int dropped = GraphHandle_CreateBlank(16, 16);
  System_SetAsyncLoadOn(0);
  ASSERT_GE(target, 0);
  ASSERT_GE(picture, 0);
  ASSERT_GE(missing, 0);
  ASSERT_GE(dropped, 0);
  // Nothing has served the workers' device calls yet.
  EXPECT_EQ(Handle_IsAsyncLoading(target), 1);
  EXPECT_EQ(Handle_IsAsyncLoading(picture), 1);
  EXPECT_EQ(GraphHandle_IsValid(target), 0);
  EXPECT_NE(GraphHandle_GetRecord(target, 1), nullptr);
  EXPECT_EQ(Draw2D_Graph(0, 0, picture, 0), -1);
  EXPECT_GE(ASyncLoad_GetMainThreadRequestCount(), 1);

  EXPECT_EQ(Handle_Delete(dropped), 0);
  EXPECT_EQ(Handle_WaitAsyncLoad(target), 0);
  EXPECT_EQ(Handle_WaitAsyncLoad(picture), 0);
  EXPECT_EQ(Handle_WaitAsyncLoad(missing), -1);
  BaseImage_Release(&image);
  EXPECT_EQ(GraphHandle_IsValid(dropped), 0);
  EXPECT_EQ(GraphHandle_IsValid(missing), 0);
  EXPECT_EQ(Handle_IsAsyncLoading(missing), -1);
  EXPECT_EQ(Handle_GetCount(kHandleTypeGraph), graphsBefore + 2);

  ASSERT_EQ(DrawState_SetTarget(target), 0);
  Draw2D_BoxFilled(4, 4, 20, 20, 0x3366CC);
  DrawState_SetTarget(kScreenBack);
  Screen_SetClearColor(0, 0, 0);
  Screen_Clear();
  Draw2D_Graph(0, 0, target, 0);
  Draw2D_Graph(32, 0, picture, 0);
  const std::vector<uint32_t> dots = ReadDots(-1, 64, 32);
  ASSERT_EQ(dots.size(), 64u * 32u);
  EXPECT_EQ(dots[0], 0u) << "made transparent black";
  EXPECT_EQ(dots[10 * 64 + 10], 0x3366CCu);
  for (int x : {0, 5, 31})
    for (int y : {0, 9, 31})
      EXPECT_EQ(dots[y * 64 + 32 + x], static_cast<uint32_t>(x * 8) << 16 | static_cast<uint32_t>(y * 8) << 8 | 0x40)
          << x << "," << y;
}

// A vertex list over a graph of several pieces is cut at the pieces' seams:
// a point on a seam is drawn by one piece only, and the colour of a vertex
// made at a seam is the list's colour there, rounded (a byte cut down turns
// the dots next to the seam a step darker than the same list over a graph
// of one piece draws them).
TYPED_TEST_P(GpuDrawTest, AListOverAGraphOfSeveralPiecesDrawsAsOverOnePiece) {
  using namespace DaDor;
  this->Start(160, 96);
  const auto white = [](int maxTextureSize) {
    GraphCreateParam p;
    GraphCreateParam_Init(&p, 32, 0, 0);
    p.maxTextureSize = maxTextureSize;
    const int g = GraphHandle_CreateFromParam(&p, 64, 32, 0, 0, 0, 0);
    return g >= 0 && GraphHandle_Fill(g, 255, 255, 255, 255, 0) == 0 ? g : -1;
  };
  const int whole = white(0), pieced = white(32);
  ASSERT_GE(whole, 0);
  ASSERT_GE(pieced, 0);
  ASSERT_EQ(GraphHandle_GetRecord(whole, 0)->texSet->pieceCount, 1);
  ASSERT_EQ(GraphHandle_GetRecord(pieced, 0)->texSet->pieceCount, 2);
  // Colour bytes blue, green, red, alpha.
  const auto vertex = [](float x, float y, uint8_t r, uint8_t a, float u, float v) {
    return ScreenVertex{x, y, 0, 1, 255, 255, r, a, u, v};
  };
  const auto drawn = [&](int graph, int primitiveType, const std::vector<ScreenVertex>& list) {
    Screen_SetClearColor(0, 0, 0);
    Screen_Clear();
    DrawState_SetBlendMode(DrawBlend::Alpha, 255);
    EXPECT_EQ(Draw2D_PrimitiveList(list.data(), static_cast<int>(list.size()), primitiveType, graph, 1), 0);
    DrawState_SetBlendMode(DrawBlend::None, 255);
    return MappedColours(kScreenBack, {0, 0, 160, 96});
  };
  // Half-covering points on the seam (graph column 32) and beside it.
  std::vector<ScreenVertex> points;
  for (int i = 0; i < 3; ++i)
    points.push_back(vertex(20.5f + 10.0f * static_cast<float>(i), 20.5f, 255, 128, 31.0f / 64 + i / 64.0f, 0.5f));
  EXPECT_EQ(drawn(pieced, 1, points), drawn(whole, 1, points)) << "a point on the seam drawn by both pieces";
  // A strip 64 dots wide whose red goes from 0 to 3 across it: 1.5 at the
  // seam, which rounds to 2. Each dot right of the seam is the colour the
  // list over one piece gives it.
  const float x0 = 40, y0 = 50;
  const std::vector<ScreenVertex> strip = {vertex(x0, y0, 0, 255, 0, 0),           vertex(x0 + 64, y0, 3, 255, 1, 0),
                                           vertex(x0, y0 + 16, 0, 255, 0, 1),      vertex(x0 + 64, y0, 3, 255, 1, 0),
                                           vertex(x0 + 64, y0 + 16, 3, 255, 1, 1), vertex(x0, y0 + 16, 0, 255, 0, 1)};
  const std::vector<uint32_t> one = drawn(whole, 4, strip), two = drawn(pieced, 4, strip);
  ASSERT_EQ(one.size(), two.size());
  for (int y = static_cast<int>(y0) + 2; y < static_cast<int>(y0) + 14; ++y) {
    const size_t at = static_cast<size_t>(y) * 160 + static_cast<size_t>(x0) + 33;
    EXPECT_EQ(two[at], one[at]) << "row " << y << ": the seam's colour was cut down";
  }
  GraphHandle_Delete(whole);
  GraphHandle_Delete(pieced);
}

REGISTER_TYPED_TEST_SUITE_P(GpuDrawTest, TheLibraryEndsAfterItsWindowClosed, NothingQueuedIsDrawnOnceTheProgramIsToEnd,
                            ARuleWipeAtItsLastPositionIsDropped, AFilledAlphaTargetDrawsBackAsItsColourAtItsAlpha,
                            GraphsMadeByALoaderWorkerDrawAsOnesMadeAtOnce, EachFaceOfACubeTargetIsDrawnIntoAlone,
                            AListOverAGraphOfSeveralPiecesDrawsAsOverOnePiece);

}  // namespace zorbe_test
