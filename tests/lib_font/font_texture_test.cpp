#include "tests/lib_font/font_fixture.h"

#include <algorithm>
#include <string>
#include <vector>

#include "lib/graphics/draw_state.h"
#include "lib/image/draw_blend.h"
#include "tests/support/fake_graphics_device.h"

namespace DaDor::fonttest {
namespace {

// Hardware rendering through the recording back end: the glyph cache lives
// in a texture graph mirrored by the cache base image.
class FontTextureTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    GraphicsLayer.screenWidth = 1280;
    GraphicsLayer.screenHeight = 720;
  }
};

TEST_F(FontTextureTest, CacheTextureSizedForTheScreenAndFilledAsGlyphsCome) {
  FakeGraphicsDevice device(2, 8192);
  ASSERT_EQ(Font_Initialize(), 0);
  int h = Font_CreateFromFaceName("FakeGothic", 16, 6, 0, 1, 0, 0, -1);
  ASSERT_GE(h, 0);
  FONT_HANDLE* f = Font_GetEntry(h);
  ASSERT_EQ(f->textureCache, 1);
  EXPECT_EQ(f->base.maxWidth, 24);
  EXPECT_EQ(f->cacheWidth, 1024);
  EXPECT_EQ(f->cacheHeight, 1024);
  EXPECT_EQ(f->cellCount, 1764);
  EXPECT_EQ(f->cellsPerColumn, 42);
  EXPECT_GE(f->textureGraph, 0);
  EXPECT_EQ(f->edgeGraph, -1);
  EXPECT_EQ(f->softCache, nullptr);
  device.ClearCalls();
  GlyphCacheEntry* g = Font_GetGlyph(f, 'A');
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(device.Count("TransferImage"), 1);  // the changed cell, uploaded once
  // 'A' has ink at its first dot; it sits one dot in from the cell corner.
  EXPECT_NE(device.ReadGraphDot(f->textureGraph, 1, 1) >> 24, 0u);
  EXPECT_EQ(device.ReadGraphDot(f->textureGraph, 0, 0) >> 24, 0u);
  // A string's missing glyphs go up in one upload.
  device.ClearCalls();
  int chars = 0;
  ASSERT_EQ(Font_PrepareCodes(f, u"BCDEFG", -1, nullptr, &chars), 0);
  EXPECT_EQ(device.Count("TransferImage"), 1);
}

TEST_F(FontTextureTest, EdgeTypesGetADerivedEdgeHalf) {
  FakeGraphicsDevice device(2, 8192);
  ASSERT_EQ(Font_Initialize(), 0);
  int h = Font_CreateFromFaceName("FakeGothic", 16, 6, 3, 1, 2, 0, -1);
  ASSERT_GE(h, 0);
  FONT_HANDLE* f = Font_GetEntry(h);
  ASSERT_EQ(f->textureCache, 1);
  EXPECT_EQ(f->textureBits, 32);
  ASSERT_GE(f->edgeGraph, 0);
  int w = 0, hh = 0;
  GraphHandle_GetSize(f->textureGraph, &w, &hh);
  EXPECT_EQ(w, 2 * f->cacheWidth);
  GraphHandle_GetSize(f->edgeGraph, &w, &hh);
  EXPECT_EQ(w, f->cacheWidth);
  device.ClearCalls();
  ASSERT_NE(Font_GetGlyph(f, U'字'), nullptr);
  EXPECT_EQ(device.Count("TransferImage"), 2);  // body half and edge half
}

TEST_F(FontTextureTest, LostTextureIsRebuiltAndGlyphsRenderedAgain) {
  FakeGraphicsDevice device(2, 8192);
  ASSERT_EQ(Font_Initialize(), 0);
  int h = Font_CreateFromFaceName("FakeGothic", 16, 6, 0, 1, 0, 0, -1);
  FONT_HANDLE* f = Font_GetEntry(h);
  ASSERT_EQ(Font_DrawStringWide(0, 0, u"AB", 0xFFFFFF, h, 0, 0), 0);
  EXPECT_EQ(fake_.glyphCalls[U'A'], 1);
  const int before = f->textureGraph;
  GraphHandle_Delete(f->textureGraph);  // as a device loss does
  EXPECT_EQ(f->textureNeedsCreate, 1);
  ASSERT_EQ(Font_DrawStringWide(0, 0, u"AB", 0xFFFFFF, h, 0, 0), 0);
  EXPECT_EQ(f->textureNeedsCreate, 0);
  EXPECT_GE(f->textureGraph, 0);
  EXPECT_NE(f->textureGraph, before);
  EXPECT_EQ(fake_.glyphCalls[U'A'], 2);
  // Measuring works the same on a texture cache.
  EXPECT_EQ(Font_GetStringWidthWide(u"AB\nABC", -1, h, 0), 27);
}

// Scaled text subtracted on a device that cannot subtract: the string's
// rectangle is inverted once before the draw and once after it (the
// glyphs in between add), not glyph by glyph. The rectangle holds the one
// the layout rule gives, (x, y) to the draw area's right and trunc(size x
// yScale) + 3 down (vertical: that wide, down to the area's bottom), and
// every glyph drawn, every line of it.
TEST_F(FontTextureTest, ScaledSubtractOnADeviceWithoutItInvertsTheStringsRectangleAroundTheDraw) {
  FakeGraphicsDevice device(2, 8192);
  ASSERT_EQ(GraphicsDeviceCapabilities.subtractCapable, 0);
  ASSERT_EQ(Font_Initialize(), 0);
  const int h = Font_CreateFromFaceName("FakeGothic", 16, 6, 0, 1, 0, 0, -1);
  ASSERT_GE(h, 0);
  const FONT_HANDLE* f = Font_GetEntry(h);
  ASSERT_EQ(f->textureCache, 1);
  ASSERT_EQ(DrawState_SetArea(0, 0, 640, 480), 0);
  struct Row {
    const char* what;
    const char16_t* text;
    double xs, ys;
    int vertical;
  } rows[] = {
      {"one line", u"AbC", 1.5, 2.0, 0},
      {"three lines", u"Ab\nC\ny", 1.25, 1.5, 0},
      {"vertical, two columns", u"Ab\nC", 2.0, 1.5, 1},
  };
  const int x = 100, y = 40;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(DrawState_SetBlendMode(DrawBlend::Subtract, 255), 0);
    device.ClearCalls();
    ASSERT_EQ(Font_DrawStringScaledWide(x, y, r.xs, r.ys, r.text, 0xFFFFFF, h, 0, r.vertical), 0);
    std::vector<size_t> boxes, glyphs;
    for (size_t i = 0; i < device.calls.size(); ++i) {
      const std::string& op = device.calls[i].op;
      if (op == "RenderBoxFilled") boxes.push_back(i);
      if (op.rfind("RenderGraph", 0) == 0) glyphs.push_back(i);
    }
    ASSERT_EQ(boxes.size(), 2u) << "the string's rectangle, inverted before and after";
    ASSERT_FALSE(glyphs.empty());
    EXPECT_LT(boxes[0], glyphs.front());
    EXPECT_GT(boxes[1], glyphs.back());
    const std::vector<int64_t>& box = device.calls[boxes[0]].args;
    EXPECT_EQ(device.calls[boxes[1]].args, box);
    const int64_t left = box[0], top = box[1], right = box[2], bottom = box[3];
    const int across = static_cast<int>(f->base.size * r.ys) + 3;
    // The layout rule's rectangle.
    EXPECT_LE(left, x);
    EXPECT_LE(top, y);
    EXPECT_GE(right, r.vertical ? x + across : 640);
    EXPECT_GE(bottom, r.vertical ? 480 : y + across);
    // Every glyph drawn (horizontal glyphs are stretched rectangles).
    for (size_t i : glyphs) {
      const FakeGraphicsDevice::Call& c = device.calls[i];
      if (c.op != "RenderGraphStretched") continue;
      EXPECT_GE(std::min(c.args[0], c.args[2]), left);
      EXPECT_GE(std::min(c.args[1], c.args[3]), top);
      EXPECT_LE(std::max(c.args[0], c.args[2]), right);
      EXPECT_LE(std::max(c.args[1], c.args[3]), bottom);
    }
    if (r.vertical) {
      // The second column lies one line pitch to the left of the first.
      EXPECT_LE(left, x - static_cast<int>(f->base.height * r.xs));
    }
  }
  // Outside the draw area on the right: nothing is drawn, nothing inverted.
  ASSERT_EQ(DrawState_SetBlendMode(DrawBlend::Subtract, 255), 0);
  device.ClearCalls();
  ASSERT_EQ(Font_DrawStringScaledWide(640, y, 1.5, 1.5, u"A", 0xFFFFFF, h, 0, 0), 0);
  EXPECT_EQ(device.Count("RenderBoxFilled"), 0);
  EXPECT_EQ(device.Count("RenderGraphStretched"), 0);
  ASSERT_EQ(DrawState_SetBlendMode(DrawBlend::None, 255), 0);
}

TEST_F(FontTextureTest, NoTextureSettingKeepsTheSoftwareCache) {
  FakeGraphicsDevice device(2, 8192);
  ASSERT_EQ(Font_Initialize(), 0);
  FontCreateSettings s{};
  s.noTexture = 1;
  int h = Font_CreateOrQueue(&s, u"FakeGothic", 16, 6, 0, 1, 0, 0, -1, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(Font_GetEntry(h)->textureCache, 0);
  EXPECT_NE(Font_GetEntry(h)->softCache, nullptr);
}

}  // namespace
}  // namespace DaDor::fonttest
