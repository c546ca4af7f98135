#include "tests/lib_font/font_fixture.h"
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
