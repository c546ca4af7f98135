// What every GL back end does alike in the running library: a partly
// transparent window takes its shape from the device's frame, a GL error
// left in every frame is logged once while the frames still show, a
// drawable texture a loader worker asks for is made on the main thread,
// a cube graph holds six faces, a drawable graph's own depth buffer has
// the bits it asked for, a trans graph's dots of no alpha write no depth,
// a window larger than the screen that shows it
// at its own size has the screen drawn straight into its middle, and a
// window smaller than the screen shows each dot as the mean of its area.
// Written once and run on each back end's library (GlLibraryTest of
// gl_backend_fixture.h; the traits add ErrorLines(), the lines the call
// layer logged for its GL errors, DepthBits(graph), the bits of a drawable
// graph's own depth buffer, DeepestDepthBits(), the most it gets, and
// DrawsIntoWindow(), whether the screen is drawn into the window now):
//
//   INSTANTIATE_TYPED_TEST_SUITE_P(Gl3, GpuLibraryTest, Gl3Traits);
#pragma once
#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/base/async_load.h"
#include "lib/base/window.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/graphics/present.h"
#include "lib/image/base_image.h"
#include "tests/support/area_average.h"
#include "tests/support/drawable_graph.h"
#include "tests/support/gl_backend_fixture.h"
#include "tests/support/graph_dots.h"
#include "tests/support/mapped_dots.h"
#include "tests/support/turned_hit_cases.h"

namespace zorbe_test {

template <class B>
class GpuLibraryTest : public GlLibraryTest<B> {};

// Whether the window is a real X11 one (the Xvfb runs of the GL suites),
// whose drawable follows its size.
inline bool WindowOnX11() {
  const char* driver = SDL_GetCurrentVideoDriver();
  return std::string(driver ? driver : "") == "x11";
}

// The window's framebuffer as it shows after a present, read past the back
// end: 0x00RRGGBB, rows from the top.
inline std::vector<uint32_t> WindowDotsTopDown(int w, int h) {
  std::vector<uint32_t> dots(static_cast<size_t>(w) * static_cast<size_t>(h));
  GLint readFramebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, dots.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
  std::vector<uint32_t> rows(dots.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      rows[static_cast<size_t>(y * w + x)] = dots[static_cast<size_t>((h - 1 - y) * w + x)] & 0xFFFFFFu;
  return rows;
}

TYPED_TEST_SUITE_P(GpuLibraryTest);

// A partly transparent window on the device: the frame is shown by GL and
// its dots of the transparent colour shape the window (or, where shapes
// are refused, its opacity), as the software present's do.
TYPED_TEST_P(GpuLibraryTest, ALayeredWindowTakesItsShapeFromTheDevicesFrame) {
  DaDor::Window_SetUseLayered(1);
  int r = 0, g = 0, b = 0;
  DaDor::GraphCreate_ReadTransColor(&r, &g, &b);
  DaDor::GraphCreate_SetTransColor(0, 0, 0);
  this->Start(320, 240);
  ASSERT_EQ(DaDor::Graphics_IsHardware(), 1);
  DaDor::Screen_SetClearColor(0, 0, 0);
  DaDor::Screen_Clear();
  DaDor::Draw2D_BoxFilled(10, 20, 14, 23, 0xFF0000);
  EXPECT_EQ(DaDor::Window_GetLayeredMethod(), DaDor::kLayeredNone);
  ASSERT_EQ(DaDor::Screen_Present(), 0);
  EXPECT_NE(DaDor::Window_GetLayeredMethod(), DaDor::kLayeredNone) << "the frame reached the window's shape";
  DaDor::Window_SetUseLayered(0);
  DaDor::GraphCreate_SetTransColor(r, g, b);
}

// A GL error left in every frame is logged once, with the call it followed,
// and the frames still show (each used to be dropped without a word, which
// froze the window). Debug builds hear it from the driver's own message.
TYPED_TEST_P(GpuLibraryTest, AGlErrorLeftInEveryFrameIsLoggedOnceAndTheFramesStillShow) {
  using namespace DaDor;
  this->Start(320, 240);
  for (int frame = 0; frame < 3; ++frame) {
    Screen_SetClearColor(0x10 * frame, 0x40, 0x80);
    Screen_Clear();
    glEnable(0x1234);  // no capability of GL's: GL_INVALID_ENUM
    EXPECT_EQ(Screen_Present(), 0) << "frame " << frame;
  }
  EXPECT_GE(TypeParam::ErrorCount(), 3);
  EXPECT_EQ(TypeParam::ErrorLines(), 1) << TypeParam::LastError();
  TypeParam::ResetErrors();
}

// A loader worker's creation of a drawable texture: GL is called only on
// the context's thread, so the creation, with the clear of the new texture,
// runs on the main thread while the worker waits; the texture draws.
struct GpuWorkerCreation {
  DaDor::GRAPHTEXSET* set;
  std::atomic<int> result{2};  // 2 until the worker is through
};

inline int CreateGpuTexturesOnWorker(DaDor::ASyncLoadJob* job) {
  GpuWorkerCreation* w = nullptr;
  std::memcpy(&w, job->param(), sizeof w);
  w->result.store(DaDor::GraphicsDevice_CreateTextures(w->set, 1));
  return 0;
}

TYPED_TEST_P(GpuLibraryTest, ADrawableTextureMadeOnALoaderWorkerIsMadeOnTheMainThread) {
  using namespace DaDor;
  this->Start(320, 240);
  const int target = GraphHandle_CreateRenderTarget(32, 32, 0);
  ASSERT_GE(target, 0);
  GRAPHTEXSET* set = GraphHandle_GetRecord(target, 0)->texSet;
  ASSERT_EQ(GraphicsDevice_ReleaseTextures(set), 0);
  GpuWorkerCreation creation{set};
  GpuWorkerCreation* param = &creation;
  ASyncLoadJob* job = ASyncLoad_AllocJob(sizeof param);
  ASSERT_NE(job, nullptr);
  job->process = CreateGpuTexturesOnWorker;
  std::memcpy(job->param(), &param, sizeof param);
  ASSERT_EQ(ASyncLoad_AddJob(job), 0);
  // The main thread serves the worker's request until it is through.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (creation.result.load() == 2 && std::chrono::steady_clock::now() < until) {
    ASyncLoad_ProcessMainThreadRequests();
    std::this_thread::yield();
  }
  ASSERT_EQ(creation.result.load(), 0);
  ASSERT_EQ(DrawState_SetTarget(target), 0);
  Draw2D_BoxFilled(4, 4, 20, 20, 0x3366CC);
  DrawState_SetTarget(kScreenBack);
  const std::vector<uint32_t> dots = ReadDots(target, 32, 32);
  ASSERT_EQ(dots.size(), 32u * 32u);
  EXPECT_EQ(dots[0], 0u);  // made transparent black
  EXPECT_EQ(dots[10 * 32 + 10], 0x3366CCu);
}

TYPED_TEST_P(GpuLibraryTest, ACubeGraphHoldsSixFaces) {
  using namespace DaDor;
  this->Start(320, 240);
  BASEIMAGE cube{};
  ASSERT_EQ(BaseImage_CreateArgb8(4, 4 * 6, &cube), 0);
  const uint32_t faces[6] = {0x112233, 0x445566, 0x778899, 0xAABBCC, 0xDDEEFF, 0x102030};
  for (int f = 0; f < 6; ++f)
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint32_t v = 0xFF000000u | faces[f];
        std::memcpy(cube.data + (f * 4 + y) * cube.pitch + x * 4, &v, 4);
      }
  cube.height = 4;  // six faces of 4 x 4, one after the other
  cube.cubeFaceCount = 6;
  const int g = GraphHandle_CreateFromBaseImage(&cube, nullptr, 0, 0);
  cube.height = 24;
  BaseImage_Release(&cube);
  ASSERT_GE(g, 0);
  for (int f = 0; f < 6; ++f)
    EXPECT_EQ(MappedColours(g, {0, 0, 4, 4}, f), std::vector<uint32_t>(16, faces[f])) << "face " << f;
  EXPECT_TRUE(MappedColours(g, {0, 0, 4, 4}, 6).empty()) << "there is no seventh face";
  GraphHandle_Delete(g);
}

// A drawable graph with a depth buffer of its own gets the depth it asked
// for: 16, 24 or 32 bits (on a device that does not render 32, its deepest).
TYPED_TEST_P(GpuLibraryTest, ADrawableGraphsDepthBufferHasTheBitsItAskedFor) {
  using namespace DaDor;
  this->Start(320, 240);
  for (const int bits : {16, 24, 32}) {
    SCOPED_TRACE(bits);
    const int g = MakeDrawableGraph({64, 48, 0, 1, 1, 0, bits});
    ASSERT_GE(g, 0);
    EXPECT_EQ(TypeParam::DepthBits(g), std::min(bits, TypeParam::DeepestDepthBits()));
    GraphHandle_Delete(g);
  }
}

// The draw state's alpha test reaches the device with the draw colour and
// decides which dots are drawn: a graph's (with or without trans) by their
// alpha as drawn, a shape's by the blend parameter; -1 gives back the
// device's own rule (a trans graph's dots of no alpha go).
TYPED_TEST_P(GpuLibraryTest, TheDrawStatesAlphaTestDecidesWhichDotsAreDrawn) {
  using namespace DaDor;
  this->Start(64, 64);
  // Alpha 0, 17, ..., 255 from left to right, white.
  const int ramp = MakeDotGraph(
      16, 2, [](int x, int) { return static_cast<uint32_t>(x * 17) << 24 | 0xFFFFFFu; }, false);
  ASSERT_GE(ramp, 0);
  struct Row {
    const char* what;
    int mode, param, trans;
    bool x1, x4, x12;  // whether those columns are drawn
  };
  const Row rows[] = {
      {"the device's own rule", -1, 0, 1, true, true, true},
      {"alpha at least 136", 7, 136, 1, false, false, true},
      {"alpha below 60", 2, 60, 1, true, false, false},
      {"never", 1, 0, 1, false, false, false},
      {"an opaque graph's alpha is whole", 2, 60, 0, false, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Screen_SetClearColor(0, 0, 0);
    Screen_Clear();
    ASSERT_EQ(DrawState_SetAlphaTest(r.mode, r.param), 0);
    ASSERT_EQ(Draw2D_Graph(0, 0, ramp, r.trans), 0);
    const std::vector<uint32_t> dots = ReadDots(-1, 16, 1);
    ASSERT_EQ(dots.size(), 16u);
    EXPECT_EQ(dots[1] != 0, r.x1);
    EXPECT_EQ(dots[4] != 0, r.x4);
    EXPECT_EQ(dots[12] != 0, r.x12);
  }
  // A box at blend parameter 100 fails a test of more than 128, one of 200
  // passes it.
  ASSERT_EQ(DrawState_SetAlphaTest(5, 128), 0);
  for (const auto& [param, drawn] : {std::pair{100, false}, {200, true}}) {
    Screen_Clear();
    DrawState_SetBlendMode(DrawBlend::Alpha, param);
    Draw2D_BoxFilled(0, 0, 8, 8, 0xFFFFFF);
    EXPECT_EQ(ReadDots(-1, 8, 8)[3 * 8 + 3] != 0, drawn) << param;
  }
  DrawState_SetBlendMode(DrawBlend::None, 0);
  DrawState_SetAlphaTest(-1, 0);
  GraphHandle_Delete(ramp);
}

// A trans graph's dots of no alpha are dropped, not drawn invisibly: where
// the draw writes depth they leave the depth buffer as it was. (Where it
// writes none, the alpha blend keeps the target under them anyway and the
// device may draw them.) A ramp graph from alpha 0 is drawn at depth 0.2,
// writing; a red quad at 0.4 behind a less-than test then shows through
// the ramp's first column only, at every blend that weighs by alpha. Each
// pass begins with a clear of the screen, which clears its depth too,
// whether the screen is drawn into the window or into its texture.
TYPED_TEST_P(GpuLibraryTest, ATransGraphsDotsOfNoAlphaWriteNoDepth) {
  using namespace DaDor;
  this->Start(64, 64);
  const int ramp = MakeDotGraph(
      16, 2, [](int x, int) { return static_cast<uint32_t>(x * 17) << 24 | 0x00FF00u; }, false);
  ASSERT_GE(ramp, 0);
  DepthSettings& depth = DrawStateRecord.transform.depth[0];
  const DepthSettings kept = depth;
  auto quad = [](float z, uint8_t r, uint8_t g) {
    std::vector<ScreenVertex> v;
    for (const auto& [x, y] :
         {std::pair{0.0f, 0.0f}, {16.0f, 0.0f}, {0.0f, 2.0f}, {16.0f, 0.0f}, {16.0f, 2.0f}, {0.0f, 2.0f}})
      v.push_back({x, y, z, 1.0f, 0, g, r, 255, x / 16.0f, y / 2.0f});
    return v;
  };
  for (const DrawBlend blend : {DrawBlend::None, DrawBlend::Alpha, DrawBlend::Add}) {
    SCOPED_TRACE(DrawBlendNumber(blend));
    Screen_SetClearColor(0, 0, 0);
    Screen_Clear();
    DrawState_SetBlendMode(blend, 255);
    depth = {1, 1, 8, 0};  // always, writing
    const std::vector<ScreenVertex> front = quad(0.2f, 255, 255);
    ASSERT_EQ(Draw2D_PrimitiveList(front.data(), 6, 4, ramp, 1), 0);
    DrawState_SetBlendMode(DrawBlend::None, 0);
    depth = {1, 0, 2, 0};  // less, not writing
    const std::vector<ScreenVertex> behind = quad(0.4f, 255, 0);
    ASSERT_EQ(Draw2D_PrimitiveList(behind.data(), 6, 4, kGraphNone, 0), 0);
    const std::vector<uint32_t> dots = ReadDots(-1, 16, 1);
    ASSERT_EQ(dots.size(), 16u);
    EXPECT_EQ(dots[0] & 0xFFFFFF, 0xFF0000u)
        << "the dot of no alpha left the depth as it was; the row: " << ::testing::PrintToString(dots);
    for (int x = 1; x < 16; ++x) EXPECT_EQ(dots[x] & 0xFF0000, 0u) << x << ": the ramp's depth holds the quad back";
  }
  depth = kept;
  DrawState_SetBlendMode(DrawBlend::None, 0);
  GraphHandle_Delete(ramp);
}

// Draws the device refuses as drawing nothing: a stretch to no width or no
// height, a turn at scale 0.
TYPED_TEST_P(GpuLibraryTest, AnEmptyStretchAndATurnAtScale0AreRefused) {
  using namespace DaDor;
  this->Start(64, 64);
  const int g = MakeDotGraph(
      8, 8, [](int, int) { return 0xFFFFFFFFu; }, false);
  ASSERT_GE(g, 0);
  Screen_SetClearColor(0, 0, 0);
  Screen_Clear();
  EXPECT_EQ(Draw2D_GraphStretched(10, 10, 10, 30, g, 0), -1);
  EXPECT_EQ(Draw2D_GraphStretched(10, 10, 30, 10, g, 0), -1);
  EXPECT_EQ(Draw2D_GraphRotated(20, 20, 0.0, 0.5, g, 0, 0), -1);
  EXPECT_EQ(ReadDots(-1, 64, 64), std::vector<uint32_t>(64 * 64, 0u)) << "nothing was drawn";
  EXPECT_EQ(Draw2D_GraphStretched(10, 10, 11, 11, g, 0), 0);
  EXPECT_EQ(Draw2D_GraphRotated(20, 20, 0.5, 0.5, g, 0, 0), 0);
  GraphHandle_Delete(g);
}

// A window larger than the screen that shows it at its own size (a
// maximised window): the screen is drawn straight into the window's middle.
// It draws and reads there as it does filling the window, nothing drawn or
// cleared reaches the margins, and it moves to its texture and back with its
// picture.
//
// Run in a real X11 window (the Xvfb runs of the GL suites), whose drawable
// follows its size; GLX does not say whether a swap keeps the back buffer,
// so the screen takes the window after the probes' presents.
TYPED_TEST_P(GpuLibraryTest, AWindowLargerThanTheScreenAtScaleOneTakesTheScreenIntoItsMiddle) {
  using namespace DaDor;
  constexpr int kW = 320, kH = 240;
  this->Start(kW, kH);
  if (!WindowOnX11()) GTEST_SKIP() << "needs a window whose drawable follows its size (X11)";
  auto presentUntilDirect = [] {
    for (int i = 0; i < 4 && !TypeParam::DrawsIntoWindow(); ++i) ASSERT_EQ(Screen_Present(), 0);
  };
  auto screenDots = [] { return MappedDots(-1, {0, 0, kW, kH}); };
  auto differences = [](const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size()) return a.size() + b.size();
    size_t n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i] ? 1 : 0;
    return n;
  };
  // A picture different in every row and column, blended dots among them.
  auto drawScene = [](uint32_t tint) {
    Screen_SetClearColor(0x10, 0x20, 0x30);
    Screen_Clear();
    for (int i = 0; i < 12; ++i)
      Draw2D_BoxFilled(i * 20, i * 13, i * 20 + 37, i * 13 + 9, tint ^ static_cast<uint32_t>(i * 0x151A1F));
    DrawState_SetBlendMode(DrawBlend::Alpha, 160);
    Draw2D_Circle(200, 60, 30, 0x40E080 ^ tint, 1, 1);
    DrawState_SetBlendMode(DrawBlend::None, 255);
  };
  // Every kind of write to the screen, at and beyond its edges: a clear,
  // boxes, a line, a circle blended over the picture.
  auto drawToTheEdges = [&] {
    drawScene(0x0F0F0F);
    Screen_SetClearColor(0x40, 0x50, 0x60);
    const GraphRect cleared{100, 100, 140, 130};
    Screen_ClearRect(&cleared);
    Draw2D_BoxFilled(-20, -20, 30, 30, 0xFF0000);
    Draw2D_BoxFilled(kW - 30, kH - 30, kW + 20, kH + 20, 0x00FF00);
    Draw2D_Line(-50, kH / 2, kW + 50, kH / 2 + 1, 0x0000FF, 1);
    DrawState_SetBlendMode(DrawBlend::Alpha, 128);
    Draw2D_Circle(0, 0, 40, 0xFFFF00, 1, 1);
    DrawState_SetBlendMode(DrawBlend::None, 255);
  };
  presentUntilDirect();
  ASSERT_TRUE(TypeParam::DrawsIntoWindow());
  drawToTheEdges();
  const std::vector<uint32_t> filling = screenDots();

  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  constexpr int kWindowW = kW + 80, kWindowH = kH + 60, kLeft = 40, kTop = 30;
  SDL_SetWindowSize(window, kWindowW, kWindowH);
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(window, &dw, &dh);
  ASSERT_EQ(dw, kWindowW);
  ASSERT_EQ(dh, kWindowH);
  drawScene(0x102030);
  const std::vector<uint32_t> scene = screenDots();
  // A present places the frame from the texture and clears the margins;
  // from then on the screen is drawn in the window.
  ASSERT_EQ(Screen_Present(), 0);
  presentUntilDirect();
  ASSERT_TRUE(TypeParam::DrawsIntoWindow()) << "the window shows the screen at its own size";
  EXPECT_EQ(differences(screenDots(), scene), 0u) << "the picture is in the window's middle";

  drawToTheEdges();
  EXPECT_EQ(differences(screenDots(), filling), 0u) << "drawn in the window's middle as filling the window";
  ASSERT_EQ(Screen_Present(), 0);
  EXPECT_TRUE(TypeParam::DrawsIntoWindow());
  // The window as it shows after the swap, read past the back end.
  const std::vector<uint32_t> shown = WindowDotsTopDown(kWindowW, kWindowH);
  size_t misplaced = 0, margin = 0;
  for (int y = 0; y < kWindowH; ++y)
    for (int x = 0; x < kWindowW; ++x) {
      const uint32_t dot = shown[static_cast<size_t>(y) * kWindowW + x];
      const bool inside = x >= kLeft && x < kLeft + kW && y >= kTop && y < kTop + kH;
      if (!inside)
        margin += dot != 0 ? 1 : 0;
      else
        misplaced += dot != (filling[static_cast<size_t>(y - kTop) * kW + x - kLeft] & 0xFFFFFFu) ? 1 : 0;
    }
  EXPECT_EQ(margin, 0u) << "dots of the margins not in their black";
  EXPECT_EQ(misplaced, 0u) << "dots of the screen not where the window shows it";

  // A target beside the screen takes it to its texture, picture and all,
  // and the next present gives it back to the window's middle.
  const int second = GraphHandle_CreateRenderTarget(kW, kH, 0);
  ASSERT_GE(second, 0);
  ASSERT_EQ(DrawState_SetRenderTargetSlot(1, second, 0, 0), 0);
  EXPECT_FALSE(TypeParam::DrawsIntoWindow());
  EXPECT_EQ(differences(screenDots(), filling), 0u) << "the picture went with the screen into its texture";
  ASSERT_EQ(DrawState_SetRenderTargetSlot(1, -1, 0, 0), 0);
  ASSERT_EQ(Screen_Present(), 0);
  presentUntilDirect();
  EXPECT_TRUE(TypeParam::DrawsIntoWindow());
  EXPECT_EQ(differences(screenDots(), filling), 0u) << "the picture came back into the window's middle";
}

// A window smaller than the screen (a window scaled to fit the display,
// a full screen on a smaller display) shows each of its dots as the mean of
// the screen's area it covers, as the software present does, within a
// step of the exact mean (the device sums in floats): one-dot lines stay,
// fainter, where the nearest dot dropped whole rows and columns (and with
// them the thin strokes of small words). An axis not shrunk keeps the dot
// under each centre. Read from the window's framebuffer after the present.
//
// Run in a real X11 window (the Xvfb runs of the GL suites): the drawable
// follows the window's size.
TYPED_TEST_P(GpuLibraryTest, AWindowSmallerThanTheScreenShowsEachDotAsTheMeanOfItsArea) {
  using namespace DaDor;
  constexpr int kW = 320, kH = 240;
  this->Start(kW, kH);
  if (!WindowOnX11()) GTEST_SKIP() << "needs a window whose drawable follows its size (X11)";
  // One-dot lines across a picture of blocks and a blended circle: white
  // down, dark across.
  Screen_SetClearColor(0x30, 0x60, 0x90);
  Screen_Clear();
  for (int i = 0; i < 12; ++i)
    Draw2D_BoxFilled(i * 27, i * 19, i * 27 + 41, i * 19 + 23, 0x80C040 ^ static_cast<uint32_t>(i * 0x151A1F));
  DrawState_SetBlendMode(DrawBlend::Alpha, 160);
  Draw2D_Circle(200, 120, 50, 0xE04080, 1, 1);
  DrawState_SetBlendMode(DrawBlend::None, 255);
  for (int x = 2; x < kW; x += 9) Draw2D_BoxFilled(x, 0, x + 1, kH, 0xFFFFFF);
  for (int y = 3; y < kH; y += 7) Draw2D_BoxFilled(0, y, kW, y + 1, 0x102030);
  const std::vector<uint32_t> frame = MappedColours(-1, {0, 0, kW, kH});
  ASSERT_EQ(frame.size(), static_cast<size_t>(kW * kH));
  SDL_Window* window = SDL_GL_GetCurrentWindow();
  ASSERT_NE(window, nullptr);
  const struct { double x, y; } scales[] = {{0.8, 0.8}, {0.5, 0.5}, {0.65, 1.0}};
  for (const auto& scale : scales) {
    SCOPED_TRACE(testing::Message() << "scale " << scale.x << " x " << scale.y);
    ASSERT_EQ(Window_SetScaleRate(scale.x, scale.y), 0);
    const int ww = static_cast<int>(kW * scale.x), wh = static_cast<int>(kH * scale.y);
    // The window at its new size, and the same picture in two presents in
    // a row (the drawable may take the new size a frame after the window).
    std::vector<uint32_t> shown, last;
    bool settled = false;
    for (int i = 0; i < 200 && !settled; ++i) {
      ASSERT_EQ(Screen_Present(), 0);
      SDL_PumpEvents();
      int dw = 0, dh = 0;
      SDL_GL_GetDrawableSize(window, &dw, &dh);
      if (dw != ww || dh != wh) continue;
      shown = WindowDotsTopDown(ww, wh);
      settled = shown == last;
      last = shown;
    }
    ASSERT_TRUE(settled) << "the window never showed a steady picture at " << ww << " x " << wh;
    const AreaMismatch m = CompareWithAreaAverage(shown, AreaAveraged(frame, kW, kH, ww, wh), ww, wh, 1);
    EXPECT_EQ(m.count, 0) << "dots more than a step from their area's mean (" << m.first << ", farthest " << m.farthest
                          << ")";
  }
  ASSERT_EQ(Window_SetScaleRate(1.0, 1.0), 0);
}

// A turned picture's hit test names exactly the dots GL drew
// (turned_hit_cases.h): on the screen and on a drawable graph.
TYPED_TEST_P(GpuLibraryTest, ATurnedPicturesHitTestNamesTheDotsGlDrew) {
  using namespace DaDor;
  this->Start(320, 240);
  ASSERT_EQ(Graphics_IsHardware(), 1);
  {
    SCOPED_TRACE(TypeParam::DrawsIntoWindow() ? "the screen, in the window" : "the screen, in its texture");
    ExpectTurnedHitsNameTheDrawnDots(-1, 320, 240);
  }
  const int graph = MakeDrawableGraph({320, 240, 0, 0, 0});
  ASSERT_GE(graph, 0);
  SCOPED_TRACE("a drawable graph");
  ExpectTurnedHitsNameTheDrawnDots(graph, 320, 240);
  DrawState_SetTarget(kScreenBack);
  GraphHandle_Delete(graph);
}

REGISTER_TYPED_TEST_SUITE_P(GpuLibraryTest, ALayeredWindowTakesItsShapeFromTheDevicesFrame,
                            AGlErrorLeftInEveryFrameIsLoggedOnceAndTheFramesStillShow,
                            ADrawableTextureMadeOnALoaderWorkerIsMadeOnTheMainThread, ACubeGraphHoldsSixFaces,
                            ADrawableGraphsDepthBufferHasTheBitsItAskedFor,
                            TheDrawStatesAlphaTestDecidesWhichDotsAreDrawn, ATransGraphsDotsOfNoAlphaWriteNoDepth,
                            AnEmptyStretchAndATurnAtScale0AreRefused,
                            AWindowLargerThanTheScreenAtScaleOneTakesTheScreenIntoItsMiddle,
                            AWindowSmallerThanTheScreenShowsEachDotAsTheMeanOfItsArea,
                            ATurnedPicturesHitTestNamesTheDotsGlDrew);

}  // namespace zorbe_test
