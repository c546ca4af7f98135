// The GL 3.3 device's smaller parts, on the back end alone: the record of
// the window it presents to (and the present's resize of it), the flush without a device, the 2D vertices'
// depth, what a vertex list and a figure leave of the 3D state in the
// state cache, the circles' work buffers, and the model path's blend modes.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/graphics/backend_model3d.h"
#include "lib/graphics/backends/gl3/gl3_constants.h"
#include "lib/graphics/backends/gl3/gl3_state.h"
#include "lib/graphics/backends/gl3/gl3_swap_chain.h"
#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/transform.h"
#include "platform/window.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/support/gl_test_env.h"
#include "tests/support/kept_log.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

class Gl3PartsTest : public Gl3DeviceTest {
 protected:
  // A started device of w x h with its default state; the draw settings
  // `settings3D` (the front end's defaults when not given).
  void StartWith(int w, int h, const Draw3DSettings& settings3D = {}) {
    GraphicsDeviceCaps caps{};
    ASSERT_EQ(backend->StartDevice(StartOf(w, h), &caps), 0);
    DeviceDrawState state{};
    state.area = {{0, 0, w, h}, 0, 0, static_cast<float>(w), static_cast<float>(h)};
    state.colour = {0, 255, 0xFFFFFF};
    state.settings3D = settings3D;
    ASSERT_EQ(backend->InitDefaultState(state), 0);
  }
  static float BlockFloat(Gl3Block which, size_t offset) {
    float v;
    std::memcpy(&v, Gl3Backend_StateCache().UniformBuffer(which)->data + offset, sizeof v);
    return v;
  }
};

// The window's record: made as the screen asks (its size, one sample, two
// buffers, 60 Hz when no rate is asked), found again by a reset, gone with
// the device.
TEST_F(Gl3PartsTest, TheWindowsRecordDescribesItsDrawable) {
  StartWith(320, 240);
  const Gl3SwapChainTable* chains = Gl3Backend_SwapChains();
  ASSERT_NE(chains, nullptr);
  EXPECT_EQ(chains->Count(), 1);
  const Gl3SwapChain* window = chains->Record(0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->desc.width, 320);
  EXPECT_EQ(window->desc.height, 240);
  EXPECT_EQ(window->desc.refreshNumerator, 60);
  EXPECT_EQ(window->desc.sampleCount, 1);
  EXPECT_EQ(window->desc.bufferCount, 2);
  EXPECT_EQ(window->desc.windowed, 1);
  EXPECT_EQ(window->desc.format, static_cast<uint32_t>(GL_RGBA8));
  backend->ReleaseForReset();
  ASSERT_EQ(backend->ResetDevice({1, 160, 120, 32, 0, 1, 0}), 0);
  EXPECT_EQ(Gl3Backend_SwapChains()->Count(), 1);
  EXPECT_EQ(Gl3Backend_SwapChains()->Record(0)->desc.width, 160);
  backend->EndDevice();
  EXPECT_EQ(Gl3Backend_SwapChains()->Count(), 0);
}

// The present follows the window's drawable: a screen of 160 x 120 in a
// window of 320 x 240 leaves the record at the drawable's size once a
// frame is shown.
TEST_F(Gl3PartsTest, APresentTakesTheWindowsRecordToItsDrawablesSize) {
  StartWith(160, 120);
  ASSERT_NE(Gl3Backend_SwapChains(), nullptr);
  ASSERT_EQ(Gl3Backend_SwapChains()->Record(0)->desc.width, 160);
  int drawableWidth = 0, drawableHeight = 0;
  SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(platform::windowBackend().nativeHandle()), &drawableWidth,
                         &drawableHeight);
  ASSERT_EQ(drawableWidth, 320);
  ASSERT_EQ(drawableHeight, 240);
  FramePresent present{};
  present.placement = {160, 120, 1, 1.0, 1.0, 0, 0, 0, {}};
  ASSERT_EQ(backend->PresentFrame(present), 0);
  const Gl3SwapChain* window = Gl3Backend_SwapChains()->Record(0);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->desc.width, drawableWidth);
  EXPECT_EQ(window->desc.height, drawableHeight);
}

// Without a device a flush has nothing to draw with.
TEST_F(Gl3PartsTest, AFlushWithoutADeviceIsRefused) {
  StartWith(64, 64);
  EXPECT_EQ(backend->FlushBatch(0), 0);
  backend->EndDevice();
  EXPECT_EQ(backend->FlushBatch(0), -1);
}

// Every 2D vertex carries the draw state's 2D depth: with a depth test
// that writes, the depth buffer holds it.
TEST_F(Gl3PartsTest, The2DVerticesCarryTheDrawStatesDepth) {
  // The screen in its texture, whose depth buffer can be read.
  const ScopedLibrarySwitch textureScreen{"ZORBE_GL3_NO_DIRECT", "1"};
  for (const float z : {0.2f, 0.6f}) {
    SCOPED_TRACE(z);
    Draw3DSettings s;
    s.z2D = z;
    s.depth2D = {1, 1, 8, 0};  // always, writing
    StartWith(64, 64, s);
    ASSERT_EQ(backend->ClearDrawTarget({nullptr, 0}), 0);
    ASSERT_EQ(backend->RenderBoxFilled({0, 0, 64, 64, 0xFF0000}), 0);
    ASSERT_EQ(backend->FlushBatch(0), 0);
    GLuint framebuffer = 0;
    ASSERT_EQ(Gl3Backend_Api()->CreateFramebuffer(&framebuffer), 0);
    float depth = -1;
    ASSERT_EQ(
        Gl3Backend_Api()->ReadDepthImage(framebuffer, Gl3Backend_StateCache().DepthAttachment(), 30, 30, 1, 1, &depth),
        0);
    Gl3Backend_Api()->ReleaseFramebuffer(framebuffer);
    EXPECT_NEAR(depth, z, 1.0 / 4096);
    backend->EndDevice();
  }
}

// A vertex list takes the 3D part of the draw state it is given (with the
// 3D flag its fog and 3D depth test), its material and vertex-colour
// switches, with lighting and specular off; a figure after it draws with
// fog off, no culling and the first samplers clamped again.
TEST_F(Gl3PartsTest, AVertexListAndAFigureLeaveTheStateCacheAsTheirSettingsSay) {
  StartWith(64, 64);
  Gl3StateCache& state = Gl3Backend_StateCache();
  MaterialParams material{};
  material.diffuse[0] = 0.25f;
  material.power = 3.0f;
  Draw3DSettings s;
  s.cullMode = 2;
  s.fogOn = 1;
  s.depth3D = {1, 0, 2, 0};
  s.material = &material;
  s.useVertexDiffuse = 0;
  s.addressU[0] = s.addressV[0] = 1;
  s.addressU[9] = 2;
  const ScreenVertex v[3] = {{1, 1, 0.5f, 1, 255, 255, 255, 255, 0, 0},
                             {9, 1, 0.5f, 1, 255, 255, 255, 255, 0, 0},
                             {1, 9, 0.5f, 1, 255, 255, 255, 255, 0, 0}};
  ASSERT_EQ(state.SetLighting(1), 0);
  ASSERT_EQ(backend->RenderPrimitiveList({v, 3, 4, nullptr, 0, 1, &s}), 0);
  EXPECT_EQ(state.FogSwitch(), 1);
  EXPECT_EQ(state.Lighting(), 0);
  EXPECT_EQ(state.Raster().cullFace, static_cast<GLenum>(GL_FRONT));
  EXPECT_EQ(state.Depth().depthEnable, 1);
  EXPECT_EQ(state.Depth().func, static_cast<GLenum>(GL_LESS));
  EXPECT_EQ(state.TextureAddressU(0), 1);
  EXPECT_EQ(state.TextureAddressV(0), 1);
  EXPECT_EQ(state.TextureAddressU(9), 2);
  EXPECT_EQ(state.TextureAddressV(9), 3) << "U and V apart where they differ";
  EXPECT_FLOAT_EQ(BlockFloat(Gl3Block::Common, gl3block::kMaterialDiffuse), 0.25f);
  EXPECT_FLOAT_EQ(BlockFloat(Gl3Block::Common, gl3block::kMaterialPower), 3.0f);
  EXPECT_FLOAT_EQ(BlockFloat(Gl3Block::VertexBase, gl3block::kUseVertexDiffuse), 0.0f);
  // Without the 3D flag: the 2D depth test (off) and no fog.
  ASSERT_EQ(backend->RenderPrimitiveList({v, 3, 4, nullptr, 0, 0, &s}), 0);
  EXPECT_EQ(state.FogSwitch(), 0);
  EXPECT_EQ(state.Depth().depthEnable, 0);
  EXPECT_EQ(state.Raster().cullFace, static_cast<GLenum>(GL_FRONT));
  ASSERT_EQ(backend->RenderBoxFilled({0, 0, 4, 4, 0xFF0000}), 0);
  EXPECT_EQ(state.Raster().cullFace, static_cast<GLenum>(GL_NONE));
  EXPECT_EQ(state.TextureAddressU(0), 3);
  EXPECT_EQ(state.TextureAddressU(9), 2) << "past the first four samplers nothing changes";
  EXPECT_EQ(backend->FlushBatch(0), 0);
}

// The circles collect in the graphics layer's work buffers: a buffer that
// cannot be had (either of a ring's two) refuses the circle (a disc logs
// why); a ring of one dot or less is refused.
TEST_F(Gl3PartsTest, CirclesAnswerForTheirWorkBuffers) {
  StartWith(64, 64);
  const CircleDraw disc{32, 32, 10, 0xFFFFFF, 1};
  const CircleDraw outline{32, 32, 10, 0xFFFFFF, 0};
  Graphics_FailNextWorkBufferReserve(0);
  EXPECT_EQ(backend->RenderCircle(outline), -1);
  Graphics_FailNextWorkBufferReserve(1);
  const std::vector<std::u16string> lines = LoggedLines([&] { EXPECT_EQ(backend->RenderCircle(disc), -1); });
  EXPECT_TRUE(HasLinesInOrder(lines, {u"メモリの確保に失敗しました in G_D3D_DrawCircle"}));
  Graphics_FailNextWorkBufferReserve(1);
  EXPECT_EQ(backend->RenderCircleThick({32, 32, 10, 0xFFFFFF, 3}), -1);
  Graphics_FailNextWorkBufferReserve(0);
  EXPECT_EQ(backend->RenderCircleThick({32, 32, 10, 0xFFFFFF, 3}), -1) << "a ring without work buffer 0";
  Graphics_FailNextWorkBufferReserve(-1);
  EXPECT_EQ(backend->RenderCircle(disc), 0);
  EXPECT_GE(Graphics_GetWorkBufferSize(0), 40000u);
  EXPECT_GE(Graphics_GetWorkBufferSize(1), 64u) << "a mark a row down to the area's bottom";
  EXPECT_EQ(backend->RenderCircleThick({32, 32, 10, 0xFFFFFF, 1}), -1);
  EXPECT_EQ(backend->RenderCircleThick({32, 32, 10, 0xFFFFFF, 0}), -1);
  EXPECT_EQ(backend->FlushBatch(0), 0);
  Graphics_FreeWorkBuffers();
}

// The model path's material blend modes in the state cache's blend rows:
// the plain modes as they are, alpha and add premultiplied when the draw
// is, subtract as the device's one equation; an unknown mode leaves it.
TEST_F(Gl3PartsTest, TheModelPathsBlendModesMapToTheBlendRows) {
  StartWith(64, 64);
  Model3DBackend* model = backend->Model3D();
  ASSERT_NE(model, nullptr);
  struct Row {
    int premultiplied, mode, row;
  };
  const Row rows[] = {{0, 0, 0},   {0, 1, 1},  {0, 2, 2},  {0, 3, 16}, {0, 4, 4}, {0, 10, 10}, {0, 11, 11},
                      {0, 14, 14}, {1, 1, 17}, {1, 2, 18}, {1, 3, 16}, {1, 0, 0}, {0, 5, 7},   {0, 99, 7}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.mode) + (r.premultiplied ? " premultiplied" : ""));
    Gl3Backend_StateCache().SetBlendMode(7);
    Model3DBegin begin{};
    begin.depthFunc = 4;
    begin.premultipliedAlpha = r.premultiplied;
    ASSERT_EQ(model->Begin(begin, nullptr), 0);
    Model3DMaterial m{};
    m.blendMode = r.mode;
    m.cullMode = 0;
    m.factorAlpha = 1;
    ASSERT_EQ(model->SetMaterial(m), 0);
    EXPECT_EQ(Gl3Backend_StateCache().BlendMode(), r.row);
  }
}

}  // namespace
}  // namespace zorbe_test
