// Draw targets on the GL 2.1 device: formats it lacks refused with their
// message, the dots of channel and float targets as read back, the depth
// buffers a clear reaches, and the circle test's shift kept to filled
// circles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_load.h"
#include "tests/lib_base/log_capture.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/drawable_graph.h"
#include "tests/support/kept_log.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

// The lines the library logs while it lives.
class Gl2LoggedTest : public KeptLogTest<Gl2LibraryTest> {
 protected:
  void TearDown() override {
    Gl2Backend_RefuseFloatFormats(false);
    KeptLogTest::TearDown();
  }
};

int MakeTarget(int width, int height, int channels, int bits, int isFloat, int depth) {
  GraphCreateParam p;
  GraphCreateParam_InitRenderTarget(&p, 32, 0);
  p.channelCount = p.drawTargetChannelCount = channels;
  p.channelBits = bits;
  p.floatFlag = p.drawTargetFloat = isFloat;
  p.depthBuffer = depth;
  return GraphHandle_CreateFromParam(&p, width, height, 0, 0, 0, 0);
}

// A device without float formats has no format for a float graph: the graph
// is refused with the message, not made as 8-bit colour.
TEST_F(Gl2LoggedTest, AFormatTheDeviceLacksIsRefusedWithItsMessage) {
  Gl2Backend_RefuseFloatFormats(true);
  Start(320, 240);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  const int textures = Gl2Api_Count(Gl2Kind::Texture2D);
  EXPECT_EQ(MakeTarget(16, 16, 1, 16, 1, 0), -1);
  EXPECT_EQ(MakeTarget(16, 16, 4, 32, 1, 0), -1);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Texture2D), textures);
  EXPECT_TRUE(Logged(u"指定のフォーマットで作成できるテクスチャフォーマットがありませんでした"));
  // An 8-bit target is still made.
  const int plain = MakeTarget(16, 16, 0, 0, 0, 0);
  EXPECT_GE(plain, 0);
  GraphHandle_Delete(plain);
}

// The channels a target's format lacks read full (255), a dot read as a
// mapping alike; float channels are rounded to the nearest byte.
TEST_F(Gl2LibraryTest, ChannelAndFloatTargetsReadFullForTheChannelsTheyLack) {
  Start(320, 240);
  struct Row {
    const char* what;
    int channels, bits, isFloat;
    uint32_t drawn, read;
  };
  const Row rows[] = {
      {"one half-float channel", 1, 16, 1, 0x80C040, 0xFF80FFFF},
      {"two float channels", 2, 32, 1, 0x80C040, 0xFF80C0FF},
      {"four half-float channels", 4, 16, 1, 0x80C040, 0xFF80C040},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const int g = MakeTarget(8, 8, r.channels, r.bits, r.isFloat, 0);
    ASSERT_GE(g, 0);
    ASSERT_EQ(DrawState_SetTarget(g), 0);
    Draw2D_BoxFilled(0, 0, 8, 8, r.drawn);
    EXPECT_EQ(GraphicsDevice_GetDotColor(3, 3), r.read);
    EXPECT_EQ(ReadDots(g, 8, 8), std::vector<uint32_t>(64, r.read & 0xFFFFFF));
    DrawState_SetTarget(kScreenBack);
    GraphHandle_Delete(g);
  }
}

// A clear reaches the depth buffer of the target it clears: the screen's, a
// target graph's own, and the rectangle of a rectangle clear only.
TEST_F(Gl2LibraryTest, AClearClearsTheDepthOfItsTargetWholeOrByRectangle) {
  Start(64, 64);
  const int g = MakeTarget(32, 32, 0, 0, 0, 1);
  ASSERT_GE(g, 0);
  struct Row {
    const char* what;
    int target;  // -1: the screen
    bool rect;
  };
  const Row rows[] = {
      {"the screen, whole", -1, false},
      {"the screen, a rectangle", -1, true},
      {"a graph with its own depth, whole", g, false},
      {"a graph with its own depth, a rectangle", g, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(DrawState_SetTarget(r.target < 0 ? kScreenBack : r.target), 0);
    Gl2Api_ClearFailures();
    // The depth buffer the target draws with, made near.
    Gl2Texture* texture = nullptr;
    if (r.target >= 0) {
      texture = const_cast<Gl2Texture*>(Gl2Backend_GraphTexture(r.target));
    } else {
      texture = const_cast<Gl2Texture*>(Gl2Backend_ScreenTexture());
    }
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->depthBuffer, 0u);
    glBindFramebuffer(GL_FRAMEBUFFER, texture->framebuffer);
    glDisable(GL_SCISSOR_TEST);
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Gl2Backend_ForgetGlState();
    const GraphRect rect{4, 4, 12, 12};
    if (r.rect)
      ASSERT_EQ(Screen_ClearRect(&rect), 0);
    else
      ASSERT_EQ(Screen_Clear(), 0);
    // (16-bit depth: a step is 1/65535.)
    EXPECT_NEAR(Gl2Backend_Api()->ReadDepth(texture, 6, 6), 1.0f, 1e-3);
    EXPECT_NEAR(Gl2Backend_Api()->ReadDepth(texture, 20, 20), r.rect ? 0.25f : 1.0f, 1e-3) << "outside the rectangle";
  }
  DrawState_SetTarget(kScreenBack);
  GraphHandle_Delete(g);
}

// The circle test's shift moves the spans of a filled circle; boxes, lines
// and outlines stay where the primary back end puts them.
TEST_F(Gl2LibraryTest, TheCircleTestsShiftMovesFilledCirclesOnly) {
  Start(64, 64);
  Gl2Backend_SetDotOffsetX(1.0f);
  Draw2D_BoxFilled(2, 2, 6, 6, 0xFFFFFF);
  Draw2D_Circle(30, 30, 3, 0xFFFFFF, 1, 1);
  const std::vector<uint32_t> dots = ReadDots(-1, 64, 64);
  ASSERT_EQ(dots.size(), 64u * 64u);
  const auto at = [&](int x, int y) { return dots[static_cast<size_t>(y * 64 + x)]; };
  EXPECT_EQ(at(1, 3), 0u);
  EXPECT_EQ(at(2, 3), 0xFFFFFFu) << "the box starts where asked";
  EXPECT_EQ(at(5, 3), 0xFFFFFFu);
  EXPECT_EQ(at(6, 3), 0u);
  // The circle's middle row spans 27..33, one dot to the right.
  EXPECT_EQ(at(27, 30), 0u);
  EXPECT_EQ(at(28, 30), 0xFFFFFFu);
  EXPECT_EQ(at(34, 30), 0xFFFFFFu);
  EXPECT_EQ(at(35, 30), 0u);
  Gl2Backend_SetDotOffsetX(0.0f);
}

// The start logs the format each slot took, whether the device keeps each
// block-compressed kind's blocks, then the device's limits as GL reports
// them, each a whole line in the order the start takes them; the limits
// published agree with the lines.
TEST_F(Gl2LoggedTest, TheStartLogsTheFormatEachSlotTook) {
  LogCapture capture;
  Start(320, 240);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  const bool s3tc = Gl2Backend_Api()->HasExtension("GL_EXT_texture_compression_s3tc");
  const std::vector<std::u16string> lines = LogLines(capture.text());
  EXPECT_TRUE(HasLinesInOrder(
      lines, {u"画面のフォーマットは GL_RGBA8 です", u"16bit Zバッファフォーマットは GL_DEPTH_COMPONENT16 です",
              u"24bit Zバッファフォーマットは GL_DEPTH_COMPONENT24 です", u"16bit カラーフォーマットは GL_RGB5 です",
              u"32bit カラーフォーマットは GL_RGBA8 です", u"アルファ付き 32bit カラーフォーマットは GL_RGBA8 です",
              s3tc ? u"ＤＸＴ１テクスチャフォーマットはGL_COMPRESSED_RGBA_S3TC_DXT1_EXT です"
                   : u"ＤＸＴ１テクスチャフォーマットは使えません",
              u"描画用アルファ付き 32bit カラーフォーマットは GL_RGBA8 です",
              u"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは GL_RG32F です"}));
  // (32-bit depth, else 24-bit.)
  EXPECT_NE(capture.text().find(u"32bit Zバッファフォーマットは GL_DEPTH_COMPONENT"), std::u16string::npos);

  // The limits: what GL says, in the terms of the lines.
  const auto line = [](const char* format, auto... values) {
    char text[160];
    std::snprintf(text, sizeof text, format, values...);
    return platform::utf8ToUtf16(text);
  };
  const int indices = Gl2Backend_Api()->GetInteger(GL_MAX_ELEMENTS_INDICES);
  const int vertices = Gl2Backend_Api()->GetInteger(GL_MAX_ELEMENTS_VERTICES);
  const int targets = std::min(Gl2Backend_Api()->GetInteger(GL_MAX_DRAW_BUFFERS),
                               Gl2Backend_Api()->GetInteger(GL_MAX_COLOR_ATTACHMENTS));
  const std::string glsl = Gl2Backend_Api()->GetString(GL_SHADING_LANGUAGE_VERSION);
  const uint32_t model = glsl.rfind("1.1", 0) == 0 || glsl.rfind("1.2", 0) == 0 ? 0x200 : 0x300;
  ASSERT_GT(indices, 0);
  ASSERT_GT(vertices, 0);
  const GraphicsDeviceCaps& caps = GraphicsDeviceCapabilities;
  EXPECT_TRUE(HasLinesInOrder(
      lines, {u"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは GL_RG32F です",
              line("一度に描画できるプリミティブの最大数:%d", indices),
              line("対応している最大頂点インデックス:%d", vertices - 1),
              line("同時にレンダリングできるバッファの数:%d", targets),
              line("最大テクスチャサイズ　幅:%d 高さ:%d", caps.maxTextureWidth, caps.maxTextureHeight),
              u"テクスチャステージテンポラリレジスタ：使用可", u"減算合成のハードウェア対応：ネイティブ",
              line("ハードウェア頂点シェーダーバージョンコード：%x", 0xFFFE0000u | model),
              u"エミュレーション頂点シェーダーバージョンコード：エミュレーション無し",
              line("ピクセルシェーダーバージョンコード：%x", 0xFFFF0000u | model)}));
  EXPECT_EQ(caps.maxPrimitiveCount, indices);
  EXPECT_EQ(caps.maxVertexIndex, vertices - 1);
  EXPECT_EQ(caps.renderTargetSlotCount, std::min(targets, 8));
  EXPECT_EQ(caps.subtractCapable, 1);
  EXPECT_EQ(Graphics_GetShaderVersion(), model == 0x300 ? 300 : 200);
}

// The depth format the start logs for 16, 24 and 32 bits is the one a
// drawable graph asking for those bits gets: a format counts only where the
// device renders with a buffer of it holding those bits.
TEST_F(Gl2LoggedTest, EachLoggedDepthFormatIsTheOneADrawableGraphGets) {
  LogCapture capture;
  Start(320, 240);
  ASSERT_EQ(GraphicsDevice_ActiveSlot(), DeviceSlot::Fallback);
  const std::vector<std::u16string> lines = LogLines(capture.text());
  for (const int bits : {16, 24, 32}) {
    SCOPED_TRACE(bits);
    const std::u16string head =
        platform::utf8ToUtf16(std::to_string(bits)) + u"bit Zバッファフォーマットは GL_DEPTH_COMPONENT";
    const auto named =
        std::find_if(lines.begin(), lines.end(), [&](const std::u16string& l) { return l.rfind(head, 0) == 0; });
    ASSERT_NE(named, lines.end());
    const int logged = std::stoi(platform::utf16ToUtf8(named->substr(head.size(), 2)));
    const int g = MakeDrawableGraph({64, 48, 0, 1, 1, 0, bits});
    ASSERT_GE(g, 0);
    EXPECT_EQ(Gl2Traits::DepthBits(g), logged);
    GraphHandle_Delete(g);
  }
}

// Slots 1 to 7 take draw targets of the first one's size and are drawn into
// with it (a 2D draw's colour reaches every slot in use); a slot set free
// takes nothing more.
TEST_F(Gl2LibraryTest, RenderTargetSlotsBesideTheFirstAreDrawnInto) {
  Start(320, 240);
  ASSERT_GT(GraphicsDeviceCapabilities.renderTargetSlotCount, 2);
  const int a = GraphHandle_CreateRenderTarget(16, 16, 0);
  const int b = GraphHandle_CreateRenderTarget(8, 8, 0);
  const int c = GraphHandle_CreateRenderTarget(16, 16, 0);
  const int d = GraphHandle_CreateRenderTarget(16, 16, 0);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  ASSERT_GE(c, 0);
  ASSERT_GE(d, 0);
  ASSERT_EQ(DrawState_SetTarget(a), 0);
  EXPECT_EQ(DrawState_SetRenderTargetSlot(1, b, 0, 0), -1) << "another size";
  ASSERT_EQ(DrawState_SetRenderTargetSlot(1, c, 0, 0), 0);
  ASSERT_EQ(DrawState_SetRenderTargetSlot(2, d, 0, 0), 0);
  Draw2D_BoxFilled(0, 0, 16, 16, 0x336699);
  EXPECT_EQ(ReadDots(a, 16, 16), std::vector<uint32_t>(256, 0x336699u));
  EXPECT_EQ(ReadDots(c, 16, 16), std::vector<uint32_t>(256, 0x336699u));
  EXPECT_EQ(ReadDots(d, 16, 16), std::vector<uint32_t>(256, 0x336699u));
  ASSERT_EQ(DrawState_SetRenderTargetSlot(2, -1, 0, 0), 0);
  Draw2D_BoxFilled(0, 0, 16, 16, 0x996633);
  EXPECT_EQ(ReadDots(c, 16, 16), std::vector<uint32_t>(256, 0x996633u));
  EXPECT_EQ(ReadDots(d, 16, 16), std::vector<uint32_t>(256, 0x336699u)) << "slot 2 was let go";
  // A target graph that goes leaves its slot.
  GraphHandle_Delete(c);
  Draw2D_BoxFilled(0, 0, 16, 16, 0x112233);
  EXPECT_EQ(ReadDots(a, 16, 16), std::vector<uint32_t>(256, 0x112233u));
  DrawState_SetTarget(kScreenBack);
  for (int g : {a, b, d}) GraphHandle_Delete(g);
}

// A multisampled draw target draws into a work surface: a slanted edge
// comes out with dots between the two colours once it is resolved (read,
// copied or drawn with); a plain target has none. What a transfer writes
// stays under later draws.
TEST_F(Gl2LibraryTest, AMultisampledTargetDrawsSmoothEdgesThroughItsWorkSurface) {
  Start(320, 240);
  if (Gl2Backend_Api()->MaxSamples() < 2) GTEST_SKIP() << "no multisampling on this device";
  const auto target = [](int samples) {
    GraphCreateParam p;
    GraphCreateParam_InitRenderTarget(&p, 32, 0);
    p.multisampleCount = samples;
    return GraphHandle_CreateFromParam(&p, 32, 32, 0, 0, 0, 0);
  };
  const auto partial = [](const std::vector<uint32_t>& dots) {
    int n = 0;
    for (uint32_t d : dots)
      if ((d & 0xFF) != 0 && (d & 0xFF) != 0xFF) ++n;
    return n;
  };
  ScreenVertex tri[3] = {};
  const float corners[3][2] = {{0, 0}, {32, 3}, {0, 32}};
  for (int i = 0; i < 3; ++i) {
    tri[i].x = corners[i][0], tri[i].y = corners[i][1], tri[i].rhw = 1.0f;
    tri[i].r = tri[i].g = tri[i].b = tri[i].a = 255;
  }
  const int renderbuffers = Gl2Api_Count(Gl2Kind::Renderbuffer);
  const int smooth = target(4), plain = target(0);
  ASSERT_GE(smooth, 0);
  ASSERT_GE(plain, 0);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Renderbuffer), renderbuffers + 2) << "the work colour and its depth";
  for (int g : {smooth, plain}) {
    ASSERT_EQ(DrawState_SetTarget(g), 0);
    ASSERT_EQ(Draw2D_PrimitiveList(tri, 3, kTriangleList, kGraphNone, 0), 0);
  }
  DrawState_SetTarget(kScreenBack);
  EXPECT_GT(partial(ReadDots(smooth, 32, 32)), 0);
  EXPECT_EQ(partial(ReadDots(plain, 32, 32)), 0);
  // A transfer into the target stays when it is drawn into again.
  BASEIMAGE image{};
  ASSERT_EQ(BaseImage_CreateArgb8(4, 4, &image), 0);
  for (int i = 0; i < 16; ++i) {
    const uint32_t v = 0xFF336699u;
    std::memcpy(image.data + (i / 4) * image.pitch + (i % 4) * 4, &v, 4);
  }
  ASSERT_EQ(GraphHandle_TransferImageFromOrigin(&image, nullptr, 0, 0, smooth, 0, 0), 0);
  BaseImage_Release(&image);
  ASSERT_EQ(DrawState_SetTarget(smooth), 0);
  Draw2D_BoxFilled(20, 20, 22, 22, 0xFF0000);
  DrawState_SetTarget(kScreenBack);
  const std::vector<uint32_t> dots = ReadDots(smooth, 32, 32);
  ASSERT_EQ(dots.size(), 1024u);
  EXPECT_EQ(dots[2 * 32 + 2], 0x336699u);
  EXPECT_EQ(dots[30 * 32 + 30], 0u);
  EXPECT_EQ(dots[20 * 32 + 20], 0xFF0000u);
  GraphHandle_Delete(smooth);
  GraphHandle_Delete(plain);
  EXPECT_EQ(Gl2Api_Count(Gl2Kind::Renderbuffer), renderbuffers);
}

// A quad that is no parallelogram is drawn as a grid of its cells: the
// grid goes out by itself as joined triangle strips by index, in one draw
// call (the differential table checks its picture).
TEST_F(Gl2LibraryTest, AFreeQuadsGridGoesOutAsIndexedStrips) {
  Start(320, 240);
  const int graph = GraphHandle_CreateRenderTarget(32, 32, 0);
  ASSERT_GT(graph, 0);
  DrawState_SetTarget(graph);
  Draw2D_BoxFilled(0, 0, 16, 32, 0xC08040);
  Draw2D_BoxFilled(16, 0, 32, 32, 0x4080C0);
  DrawState_SetTarget(kScreenBack);
  ASSERT_EQ(GraphicsDevice_FlushBatch(0), 0);
  Gl2Traits::Record(true);
  ASSERT_EQ(Draw2D_GraphQuad(40, 20, 120, 20, 160, 111, 20, 111, graph, 0), 0);
  ASSERT_EQ(GraphicsDevice_FlushBatch(0), 0);
  Gl2Api_SetRecording(false);
  EXPECT_EQ(Gl2Api_RecordedCount("glDrawElements"), 1);
  EXPECT_EQ(Gl2Api_RecordedCount("glDrawArrays"), 0);
  // Drawn where the quad lies: its middle row shows both halves, its
  // corners' outside stays clear.
  const std::vector<uint32_t> dots = ReadDots(-1, 200, 120);
  ASSERT_EQ(dots.size(), 200u * 120u);
  EXPECT_EQ(dots[60 * 200 + 50], 0xC08040u);
  EXPECT_EQ(dots[60 * 200 + 130], 0x4080C0u);
  EXPECT_EQ(dots[25 * 200 + 25], 0u);
  EXPECT_EQ(dots[25 * 200 + 150], 0u);
  GraphHandle_Delete(graph);
}

}  // namespace
}  // namespace zorbe_test
