// The GL 3.3 back end's 2D drawing through the library, where it must do
// better than the software renderer or where the GPU's own machinery shows:
// batching, the guards of the draw targets, turns of a whole turn, a reset.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "lib/base/async_load.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "lib/graphics/vertex_buffer.h"
#include "lib/image/base_image.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/support/kept_log.h"
#include "tests/support/resettable_gpu.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// A w x h graph of a colour ramp, x in red and y in green.
int PatternGraph(int w, int h) {
  BASEIMAGE image{};
  if (BaseImage_CreateArgb8(w, h, &image) != 0) return -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t v = 0xFF000000u | static_cast<uint32_t>(x * 5) << 16 | static_cast<uint32_t>(y * 7) << 8 | 0x40;
      std::memcpy(image.data + y * image.pitch + x * 4, &v, 4);
    }
  // Written from an image, so the graph has what a reset restores it from.
  const int g = GraphHandle_CreateBlank(w, h);
  if (g >= 0 && GraphHandle_WriteImage(nullptr, nullptr, nullptr, 0, &image, nullptr, 0, 0, g) != 0) return -1;
  BaseImage_Release(&image);
  return g;
}

// A blended outline one dot wide or high blends each of its dots once: it
// looks like the filled box of the same rectangle.
TEST_F(Gl3LibraryTest, AThinBoxOutlineBlendsEachDotOnce) {
  Start(320, 240);
  Screen_SetClearColor(0x20, 0x20, 0x20);
  Screen_Clear();
  DrawState_SetBlendMode(DrawBlend::Alpha, 128);
  struct Box {
    int x1, y1, x2, y2;
  };
  for (const Box& b : {Box{10, 10, 11, 60}, Box{20, 10, 90, 11}, Box{100, 10, 101, 11}}) {
    SCOPED_TRACE(b.x2 - b.x1);
    Draw2D_BoxOutline(b.x1, b.y1, b.x2, b.y2, 0xFFFFFF);
    Draw2D_BoxFilled(b.x1, b.y1 + 100, b.x2, b.y2 + 100, 0xFFFFFF);
    EXPECT_EQ(Dots(-1, {b.x1, b.y1, b.x2, b.y2}), Dots(-1, {b.x1, b.y1 + 100, b.x2, b.y2 + 100}));
  }
}

// A hundred draws of one graph under one state are one draw call.
TEST_F(Gl3LibraryTest, DrawsOfOneKindGoOutInOneCall) {
  Start(320, 240);
  const int sprite = PatternGraph(16, 16);
  ASSERT_GE(sprite, 0);
  Screen_Clear();
  Graphics_FlushAll();
  Gl3Api_ClearRecorded();
  Gl3Api_SetRecording(true);
  for (int i = 0; i < 100; ++i) Draw2D_Graph((i * 13) % 300, (i * 7) % 220, sprite, 1);
  EXPECT_EQ(Gl3Api_RecordedCount("DrawArrays"), 0) << "queued, not yet sent";
  Graphics_FlushAll();
  EXPECT_EQ(Gl3Api_RecordedCount("DrawArrays"), 1);
  // Cut-outs (glyphs) narrow the draw area each time; they are cut to it
  // as they queue and still go out together.
  Gl3Api_ClearRecorded();
  for (int i = 0; i < 40; ++i) Draw2D_GraphRect((i % 20) * 15, (i / 20) * 20, i % 8, i % 6, 8, 10, sprite, 1, 0);
  Graphics_FlushAll();
  EXPECT_EQ(Gl3Api_RecordedCount("DrawArrays"), 1);
  EXPECT_EQ(Gl3Api_RecordedCount("Viewport"), 0);
  // Another blend mode sends the queue before it changes.
  Gl3Api_ClearRecorded();
  Draw2D_Graph(0, 0, sprite, 1);
  DrawState_SetBlendMode(DrawBlend::Add, 255);
  Draw2D_Graph(0, 0, sprite, 1);
  Graphics_FlushAll();
  EXPECT_EQ(Gl3Api_RecordedCount("DrawArrays"), 2);
  Gl3Api_SetRecording(false);
}

// The GL calls of a visual-novel frame once it is steady: a background, two
// characters, a translucent message box and a row of glyphs. A unit that a
// draw does not sample keeps its texture, so the box binds none and a graph
// drawn again after it is not bound again; what the frame changes is sent
// once (the blend state twice: off for the background, on for the rest).
TEST_F(Gl3LibraryTest, AVisualNovelFrameSendsOnlyWhatItChanges) {
  Start(320, 240);
  const int background = PatternGraph(320, 240), character = PatternGraph(40, 60), sheet = PatternGraph(32, 16);
  ASSERT_GE(background, 0);
  ASSERT_GE(character, 0);
  ASSERT_GE(sheet, 0);
  auto frame = [&] {
    DrawState_SetBlendMode(DrawBlend::None, 255);
    Draw2D_Graph(0, 0, background, 0);
    Draw2D_Graph(20, 20, character, 1);
    Draw2D_Graph(200, 20, character, 1);
    DrawState_SetBlendMode(DrawBlend::Alpha, 160);
    Draw2D_BoxFilled(10, 150, 310, 230, 0x101830);
    DrawState_SetBlendMode(DrawBlend::None, 255);
    for (int i = 0; i < 10; ++i) Draw2D_GraphRect(20 + i * 10, 170, (i % 4) * 8, 0, 8, 8, sheet, 1, 0);
    Graphics_FlushAll();
  };
  frame();
  Screen_Present();
  Gl3Api_ClearRecorded();
  Gl3Api_SetRecording(true);
  frame();
  Gl3Api_SetRecording(false);
  struct Row {
    const char* call;
    int count;
  };
  for (const Row& r : {Row{"DrawArrays", 4}, Row{"BindTexture", 3}, Row{"BlendState", 2}, Row{"UseProgram", 4},
                       Row{"MapBufferRange", 4}, Row{"BufferSubData", 0}, Row{"BindSampler", 0}, Row{"Viewport", 0}}) {
    SCOPED_TRACE(r.call);
    EXPECT_EQ(Gl3Api_RecordedCount(r.call), r.count);
  }
  // A graph drawn again after a box is still the one sampled.
  Screen_Clear();
  DrawState_SetBlendMode(DrawBlend::None, 255);
  Draw2D_Graph(10, 10, character, 0);
  Draw2D_BoxFilled(100, 10, 140, 70, 0x808080);
  Draw2D_Graph(200, 10, character, 0);
  EXPECT_EQ(Dots(-1, {10, 10, 50, 70}), Dots(-1, {200, 10, 240, 70}));
  Gl3Api_ClearRecorded();
}

// A turn of a whole turn and more draws as the turn within one, exactly.
TEST_F(Gl3LibraryTest, AnAngleIsReducedToOneTurnBeforeTheAxisSnap) {
  Start(320, 240);
  const int g = PatternGraph(40, 30);
  ASSERT_GE(g, 0);
  const double quarter = std::acos(0.0);
  for (double turns : {1.0, 3.0, -2.0}) {
    SCOPED_TRACE(turns);
    Screen_Clear();
    Draw2D_GraphRotated(80, 120, 1.0, quarter, g, 0, 0);
    Draw2D_GraphRotated(240, 120, 1.0, quarter + turns * 4 * quarter, g, 0, 0);
    EXPECT_EQ(Dots(-1, {40, 80, 120, 160}), Dots(-1, {200, 80, 280, 160}));
  }
}

// A second draw target of another size than the first is refused; the
// first stays where the draws go.
TEST_F(Gl3LibraryTest, ATargetSlotOfAnotherSizeIsRefused) {
  Start(320, 240);
  const int a = GraphHandle_CreateRenderTarget(64, 64, 0);
  const int b = GraphHandle_CreateRenderTarget(32, 32, 0);
  const int c = GraphHandle_CreateRenderTarget(64, 64, 0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  ASSERT_EQ(DrawState_SetTarget(a), 0);
  EXPECT_EQ(DrawState_SetRenderTargetSlot(1, b, 0, 0), -1);
  EXPECT_EQ(DrawState_SetRenderTargetSlot(1, c, 0, 0), 0);
  EXPECT_EQ(DrawState_SetRenderTargetSlot(1, -1, 0, 0), 0);
  Draw2D_BoxFilled(0, 0, 64, 64, 0x336699);
  EXPECT_EQ(Dots(a, {0, 0, 64, 64}), std::vector<uint32_t>(64 * 64, 0x336699u));
}

// A quad list's texel coordinates name one texture: a graph cut into
// several pieces is refused and draws nothing; one of a single piece draws.
TEST_F(Gl3LibraryTest, AQuadListOfAGraphOfSeveralPiecesIsRefused) {
  Start(320, 240);
  const int whole = PatternGraph(64, 48);
  GraphCreateParam p;
  GraphCreateParam_Init(&p, 32, 0, 0);
  p.maxTextureSize = 32;
  const int pieced = GraphHandle_CreateFromParam(&p, 64, 48, 0, 0, 0, 0);
  ASSERT_GE(whole, 0);
  ASSERT_GE(pieced, 0);
  ASSERT_EQ(GraphHandle_GetRecord(pieced, 0)->texSet->pieceCount, 4);
  ASSERT_EQ(GraphHandle_Fill(pieced, 255, 255, 255, 255, 0), 0);
  Screen_SetClearColor(0, 0, 0);
  Screen_Clear();
  const float quad[16] = {10, 10, 0, 0, 74, 10, 1, 0, 10, 58, 0, 1, 74, 58, 1, 1};
  GraphQuadList list{1, quad, pieced, 0};
  EXPECT_EQ(Draw2D_GraphQuadList(&list), -1);
  EXPECT_EQ(Dots(-1, {10, 10, 74, 58}), std::vector<uint32_t>(64 * 48, 0u));
  list.graph = whole;
  EXPECT_EQ(Draw2D_GraphQuadList(&list), 0);
  EXPECT_NE(Dots(-1, {10, 10, 74, 58}), std::vector<uint32_t>(64 * 48, 0u));
}

// Shapes, graphs and the shaders they need come back after a reset.
TEST_F(Gl3LibraryTest, DrawingAfterAResetGivesTheSameDots) {
  Start(320, 240);
  const int g = PatternGraph(40, 30);
  ASSERT_GE(g, 0);
  auto scene = [&] {
    Screen_SetClearColor(0x10, 0x20, 0x30);
    Screen_Clear();
    DrawState_SetBlendMode(DrawBlend::Alpha, 200);
    Draw2D_Graph(20, 20, g, 0);
    Draw2D_Circle(200, 100, 40, 0xFFCC00, 1, 1);
    DrawState_SetBlendMode(DrawBlend::InvertedAlpha, 255);
    Draw2D_GraphStretched(100, 150, 180, 210, g, 0);
    DrawState_SetBlendMode(DrawBlend::None, 255);
    return Dots(-1, {0, 0, 320, 240});
  };
  const std::vector<uint32_t> before = scene();
  ASSERT_EQ(GraphicsDevice_ResetDevice(0, -1, -1, -1, -1), 0);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Primary);
  const std::vector<uint32_t> after = scene();
  ASSERT_EQ(after.size(), before.size());
  size_t differ = 0, first = 0;
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i] && differ++ == 0) first = i;
  EXPECT_EQ(differ, 0u) << "first at (" << first % 320 << ", " << first / 320 << "): " << std::hex << before[first]
                        << " then " << after[first];
}

// The device copy of a vertex buffer handle's data: made on the first
// upload from the main-memory copy, updated by range, made again from that
// copy on a new device, released with the handle.
std::vector<float> DeviceBufferFloats(const GraphBufferRecord* b) {
  std::vector<float> out(static_cast<size_t>(b->elementCount * b->elementSize) / sizeof(float));
  glBindBuffer(GL_COPY_READ_BUFFER, static_cast<GLuint>(reinterpret_cast<uintptr_t>(b->deviceBuffer)));
  glGetBufferSubData(GL_COPY_READ_BUFFER, 0, static_cast<GLsizeiptr>(out.size() * sizeof(float)), out.data());
  glBindBuffer(GL_COPY_READ_BUFFER, 0);
  return out;
}

TEST_F(Gl3LibraryTest, AVertexBufferHandleHasItsDataOnTheDevice) {
  Start(320, 240);
  const int buffers = Gl3Api_Count(Gl3Kind::Buffer);
  const int vb = GraphBuffer_Create(kHandleTypeVertexBuffer, 0, 4, 12);
  ASSERT_GE(vb, 0);
  const float five[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(VertexBuffer_SetData(10, five, 5, vb), -1);  // past the end
  EXPECT_EQ(VertexBuffer_SetData(-1, five, 1, vb), -1);
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Buffer), buffers);
  ASSERT_EQ(VertexBuffer_SetData(7, five, 5, vb), 0);
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Buffer), buffers + 1);
  GraphBufferRecord* b = GraphBuffer_GetRecord(kHandleTypeVertexBuffer, vb);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->deviceBuffer, nullptr);
  const std::vector<float> expected = {0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5};
  EXPECT_EQ(DeviceBufferFloats(b), expected);

  // A new device: the device copy is made again from the main-memory copy
  // without the program uploading anything.
  ASSERT_EQ(GraphicsDevice_ResetDevice(0, -1, -1, -1, -1), 0);
  b = GraphBuffer_GetRecord(kHandleTypeVertexBuffer, vb);
  ASSERT_NE(b->deviceBuffer, nullptr);
  EXPECT_EQ(DeviceBufferFloats(b), expected);
  const float nine = 9;
  ASSERT_EQ(VertexBuffer_SetData(0, &nine, 1, vb), 0);
  b = GraphBuffer_GetRecord(kHandleTypeVertexBuffer, vb);
  const std::vector<float> again = {9, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5};
  EXPECT_EQ(DeviceBufferFloats(b), again);
  const int withIt = Gl3Api_Count(Gl3Kind::Buffer);
  ASSERT_EQ(Handle_Delete(vb), 0);
  EXPECT_EQ(Gl3Api_Count(Gl3Kind::Buffer), withIt - 1);
}

// After a reset, a buffer handle whose device copy cannot be made again is
// logged by its kind and passed over; the reset itself goes on.
class Gl3BufferRefillTest : public KeptLogTest<Gl3LibraryTest> {};

TEST_F(Gl3BufferRefillTest, ABufferThatCannotBeMadeAgainAfterAResetIsLoggedByItsKind) {
  Start(320, 240);
  // The buffers a reset makes before it refills the handles'.
  ASSERT_EQ(GraphicsDevice_ResetDevice(0, -1, -1, -1, -1), 0);
  const int madeByReset = Gl3Api_Count(Gl3Kind::Buffer);
  struct Row {
    int type;
    const char16_t* logged;
    const char16_t* notLogged;
  };
  const Row rows[] = {
      {kHandleTypeVertexBuffer, u"頂点バッファハンドル用の頂点バッファの作成に失敗しました\n",
       u"インデックスバッファハンドル用のインデックスバッファの作成に失敗しました\n"},
      {kHandleTypeIndexBuffer, u"インデックスバッファハンドル用のインデックスバッファの作成に失敗しました\n",
       u"頂点バッファハンドル用の頂点バッファの作成に失敗しました\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.type);
    const int h = GraphBuffer_Create(row.type, 0, 4, 4);
    ASSERT_GE(h, 0);
    const uint32_t one = 1;
    ASSERT_EQ(
        row.type == kHandleTypeVertexBuffer ? VertexBuffer_SetData(0, &one, 1, h) : IndexBuffer_SetData(0, &one, 1, h),
        0);
    const int logged = Logged(row.logged), notLogged = Logged(row.notLogged);
    Gl3Api_FailCreation(Gl3Kind::Buffer, madeByReset);
    ASSERT_EQ(GraphicsDevice_ResetDevice(0, -1, -1, -1, -1), 0);
    Gl3Api_ClearFailures();
    const GraphBufferRecord* b = GraphBuffer_GetRecord(row.type, h);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->deviceBuffer, nullptr);  // the failure met the handle's buffer
    EXPECT_EQ(static_cast<const uint32_t*>(b->data)[0], 1u);
    EXPECT_EQ(Logged(row.logged), logged + 1);
    EXPECT_EQ(Logged(row.notLogged), notLogged);
    ASSERT_EQ(Handle_Delete(h), 0);
  }
}

// The driver reports the robust context lost: the present that meets it
// loses its frame, the device is made again on a new context with every
// graph, and the scene draws the same.
class Gl3DriverLossTest : public Gl3LibraryTest {
 protected:
  ResettableGpuBackend gpu;
};

TEST_F(Gl3DriverLossTest, AContextTheDriverReportsLostIsMadeAgainAndDrawsTheSame) {
  Start(320, 240);
  const int g = PatternGraph(40, 30);
  const int target = GraphHandle_CreateRenderTarget(64, 48, 0);
  ASSERT_GE(g, 0);
  ASSERT_GE(target, 0);
  auto scene = [&] {
    DrawState_SetTarget(target);
    Draw2D_BoxFilled(0, 0, 64, 48, 0x402010);
    Draw2D_Graph(4, 4, g, 0);
    DrawState_SetTarget(kScreenBack);
    Screen_SetClearColor(0x10, 0x20, 0x30);
    Screen_Clear();
    DrawState_SetBlendMode(DrawBlend::Alpha, 200);
    Draw2D_Graph(20, 20, g, 0);
    DrawState_SetBlendMode(DrawBlend::None, 255);
    Draw2D_Graph(200, 120, target, 0);
    return Dots(-1, {0, 0, 320, 240});
  };
  const std::vector<uint32_t> before = scene();
  const int made = gpu.Made();
  EXPECT_EQ(GraphicsDevice_CheckDeviceLost(), 0);  // nothing lost yet
  EXPECT_EQ(gpu.Made(), made);
  ASSERT_TRUE(gpu.LoseCurrentContext());
  EXPECT_EQ(Screen_Present(), -1);
  EXPECT_EQ(gpu.Made(), made + 1);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Primary);
  EXPECT_EQ(Screen_Present(), 0);
  const std::vector<uint32_t> after = scene();
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(after == before);
}

}  // namespace
}  // namespace zorbe_test
