#include <memory>

#include "lib/base/memory.h"
#include "lib/image/base_image.h"
#include "tests/lib_font/font_fixture.h"

namespace DaDor::fonttest {
namespace {

// A bare font record with a cache of its own, for the cell writer.
struct CellFont {
  std::unique_ptr<FONT_HANDLE> f{new FONT_HANDLE()};
  CellFont(uint32_t type, int edge, int maxWidth = 24, int height = 24) {
    f->fontDataFlag = 1;
    f->fontType = type;
    f->edgeSize = static_cast<uint32_t>(edge);
    f->base.maxWidth = static_cast<uint16_t>(maxWidth);
    f->base.height = static_cast<uint16_t>(height);
    FontCreateSettings s{};
    s.glyphCount = 4;
    EXPECT_EQ(Font_SetupCache(&s, f.get(), 0), 0);
  }
  // Switches to a 32-bit texture-style cache base image (edge types: twice as wide).
  void UseTexture() {
    f->textureCache = 1;
    f->textureBits = 32;
    int cell = f->base.maxWidth;
    BaseImage_CreateArgb8(cell * (FontType_HasEdge(f->fontType) ? 2 : 1), cell * 4, &f->cacheImage);
    f->cellsPerColumn = 4;
    Font_ResetCache(f.get());
  }
  ~CellFont() {
    Memory_Free(f->softCache);
    Memory_Free(f->workBuffer);
    if (f->cacheImage.data) BaseImage_Release(&f->cacheImage);
  }
  int cell() const { return f->base.maxWidth; }
  uint8_t byteAt(int x, int y) const { return f->softCache[y * f->softPitch + x]; }
  bool bitAt(int x, int y) const { return (f->softCache[y * f->softPitch + (x >> 3)] >> (7 - (x & 7))) & 1; }
  uint32_t texAt(int x, int y) const {
    uint32_t v;
    std::memcpy(&v, f->cacheImage.data + y * f->cacheImage.pitch + x * 4, 4);
    return v;
  }
  int write(int kind, const std::vector<uint8_t>& data, int w, int h, int pitch, int xo, int top, int adv,
            uint32_t code = 'A') {
    return Font_WriteGlyphCell(f.get(), &f->cells[0], code, 0, kind, data.data(), w, h, pitch, xo, top, adv, 1);
  }
};

TEST(GlyphWriter, OversampledGeometry) {
  struct Case {
    int kind, xOrigin, top, width, height, advance;
    int gx, gy, gw, gh, adv;
  } cases[] = {
      // 4 x 4: x offset floor((-3 + 1) / 4) = -1; y offset 5 / 4 = 1, r = 1.
      {1, -3, 5, 10, 7, 17, -1, 1, 3, 2, 4},
      {1, 2, 8, 16, 16, 64, 0, 2, 4, 4, 16},
      {1, 0, -1, 4, 4, 16, 0, -1, 1, 2, 4},  // a top above the line rounds down
      // 8 x 8: offsets round by t / 4 = 2.
      {2, 6, 17, 20, 9, 70, 1, 2, 3, 2, 9},
      {2, -9, 0, 8, 8, 62, -1, 0, 1, 1, 8},
      // No oversampling.
      {0, 3, 4, 7, 9, 12, 3, 4, 7, 9, 12},
  };
  for (const Case& c : cases) {
    CellFont cf(c.kind == 0 ? 0 : 18, 0, 24, 24);
    std::vector<uint8_t> data(static_cast<size_t>(4) * c.height, 0xFF);
    ASSERT_EQ(cf.write(c.kind, data, c.width, c.height, 4, c.xOrigin, c.top, c.advance), 0) << c.kind;
    const GlyphCacheEntry& g = cf.f->cells[0];
    EXPECT_EQ(g.xOffset, c.gx) << c.kind << " " << c.xOrigin;
    EXPECT_EQ(g.yOffset, c.gy) << c.kind << " " << c.top;
    EXPECT_EQ(g.width, c.gw) << c.kind << " " << c.width;
    EXPECT_EQ(g.height, c.gh) << c.kind << " " << c.height;
    EXPECT_EQ(g.advance, c.adv) << c.kind << " " << c.advance;
    EXPECT_TRUE(g.valid);
    EXPECT_EQ(cf.f->lookup['A'].record, &cf.f->cells[0]);
  }
}

TEST(GlyphWriter, LevelReductions) {
  // 4 x 4 blocks: full -> 16 -> level 15; a quarter -> 4 -> level 4.
  {
    CellFont cf(18, 0);
    std::vector<uint8_t> data = {0xF3, 0xF0, 0xF0, 0xF0};  // columns 0-3 full, 4-7: two dots in row 0
    ASSERT_EQ(cf.write(1, data, 8, 4, 1, 0, 0, 8), 0);
    EXPECT_EQ(cf.byteAt(0, 0), 15);
    EXPECT_EQ(cf.byteAt(1, 0), Font_CoverageLevel16(2));
  }
  // 8 x 8: counts divided by 4 (software), kept in a 32-bit texture (0..64).
  {
    CellFont cf(34, 0);
    std::vector<uint8_t> data(8, 0xFF);
    data[0] = data[1] = data[2] = data[3] = 0x00;  // half the block
    ASSERT_EQ(cf.write(2, data, 8, 8, 1, 0, 0, 8), 0);
    EXPECT_EQ(cf.byteAt(0, 0), Font_CoverageLevel16(8));
    CellFont tf(34, 0);
    tf.UseTexture();
    ASSERT_EQ(tf.write(2, data, 8, 8, 1, 0, 0, 8), 0);
    EXPECT_EQ(tf.texAt(1, 1) >> 24, GlyphAlpha64[32]);
  }
  // 4-bit FNTF dots: software via Level16, texture via Level64.
  {
    CellFont cf(18, 0);
    std::vector<uint8_t> data = {0xF1, 0x80};
    ASSERT_EQ(cf.write(4, data, 4, 1, 2, 0, 0, 8), 0);
    EXPECT_EQ(cf.byteAt(0, 0), 15);                       // 15 -> 16
    EXPECT_EQ(cf.byteAt(1, 0), Font_CoverageLevel16(2));  // 1 -> 2
    EXPECT_EQ(cf.byteAt(2, 0), Font_CoverageLevel16(9));  // 8 -> 9
    EXPECT_EQ(cf.byteAt(3, 0), 0);
    CellFont tf(18, 0);
    tf.UseTexture();
    ASSERT_EQ(tf.write(4, data, 4, 1, 2, 0, 0, 8), 0);
    EXPECT_EQ(tf.texAt(1, 1) >> 24, GlyphAlpha64[64]);
    EXPECT_EQ(tf.texAt(2, 1) >> 24, GlyphAlpha64[4]);
  }
  // 8-bit FNTF dots in software: 16 v / 255.
  {
    CellFont cf(34, 0);
    std::vector<uint8_t> data = {255, 128, 1, 0};
    ASSERT_EQ(cf.write(8, data, 4, 1, 4, 0, 0, 8), 0);
    EXPECT_EQ(cf.byteAt(0, 0), 15);
    EXPECT_EQ(cf.byteAt(1, 0), Font_CoverageLevel16(8));
    EXPECT_EQ(cf.byteAt(2, 0), 0);
  }
}

TEST(GlyphWriter, FullCoverageIsOpaqueAndLowCoverageVisible) {
  // Texture cache without edge: coverage 64 -> alpha 255, coverage 1 -> 3.
  CellFont tf(2, 0);
  tf.UseTexture();
  std::vector<uint8_t> data = {64, 1, 0, 0};
  ASSERT_EQ(tf.write(7, data, 2, 1, 4, 0, 0, 8), 0);
  EXPECT_EQ(tf.texAt(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(tf.texAt(2, 1), 0x03FFFFFFu);
  // Software: coverage 16 -> level 15 (opaque), coverage 1 -> level 1 (not 0).
  CellFont sf(2, 0);
  std::vector<uint8_t> gray = {16, 1, 0, 0};
  ASSERT_EQ(sf.write(6, gray, 2, 1, 4, 0, 0, 8), 0);
  EXPECT_EQ(sf.byteAt(0, 0), 15);
  EXPECT_EQ(sf.byteAt(1, 0), 1);
  // With an edge the full body is opaque and has no edge under it.
  CellFont ef(3, 1);
  ef.UseTexture();
  std::vector<uint8_t> one = {64, 0, 0, 0};
  ASSERT_EQ(ef.write(7, one, 1, 1, 4, 0, 0, 8), 0);
  const int half = ef.f->cacheImage.width / 2;
  EXPECT_EQ(ef.texAt(2, 2) >> 24, 255u);
  EXPECT_EQ(ef.texAt(2 + half, 2) >> 24, 0u);
  EXPECT_EQ(ef.texAt(1 + half, 2) >> 24, 255u);
}

TEST(GlyphWriter, EdgeMasksOneToFive) {
  struct Case {
    int n;
    int software, texture;  // edge dots around one ink dot
  } cases[] = {{1, 4, 8}, {2, 20, 20}, {3, 28, 28}, {4, 68, 68}, {5, 120, 120}};
  for (const Case& c : cases) {
    int cell = 1 + 2 * c.n + 8;
    CellFont sf(1, c.n, cell, cell);
    std::vector<uint8_t> dot = {0x80, 0, 0, 0};
    ASSERT_EQ(sf.write(0, dot, 1, 1, 4, 0, 0, 8), 0) << c.n;
    int edge = 0, ink = 0;
    for (int y = 0; y < sf.cell(); ++y)
      for (int x = 0; x < sf.cell(); ++x) {
        edge += sf.byteAt(x, y) == 2;
        ink += sf.byteAt(x, y) == 1;
      }
    EXPECT_EQ(ink, 1) << c.n;
    EXPECT_EQ(edge, c.software) << "software, edge size " << c.n;
    EXPECT_EQ(sf.byteAt(c.n, c.n), 1);
    EXPECT_EQ(sf.f->cells[0].width, 1 + 2 * c.n);
    EXPECT_EQ(sf.f->cells[0].advance, 8 + 2 * c.n);

    CellFont tf(1, c.n, cell, cell);
    tf.UseTexture();
    ASSERT_EQ(tf.write(0, dot, 1, 1, 4, 0, 0, 8), 0);
    const int half = tf.f->cacheImage.width / 2;
    int tedge = 0;
    for (int y = 0; y < tf.cell(); ++y)
      for (int x = 0; x < tf.cell(); ++x) tedge += (tf.texAt(x + half, y) >> 24) != 0;
    EXPECT_EQ(tedge, c.texture) << "texture, edge size " << c.n;
  }
  // The mask shapes themselves.
  EXPECT_FALSE(Font_EdgeMaskHit(2, -2, -2, false));
  EXPECT_TRUE(Font_EdgeMaskHit(2, -1, -2, false));
  EXPECT_TRUE(Font_EdgeMaskHit(3, 0, -3, false));
  EXPECT_FALSE(Font_EdgeMaskHit(3, 1, -3, false));
  EXPECT_TRUE(Font_EdgeMaskHit(5, 5, 5, false));
  EXPECT_FALSE(Font_EdgeMaskHit(1, 1, 1, false));
  EXPECT_TRUE(Font_EdgeMaskHit(1, 1, 1, true));
}

TEST(GlyphWriter, AntialiasedEdgeInSoftwareKeepsTheLargestNeighbour) {
  CellFont sf(3, 1, 16, 16);
  std::vector<uint8_t> gray = {16, 8, 0, 0};
  ASSERT_EQ(sf.write(6, gray, 2, 1, 4, 0, 0, 8), 0);
  EXPECT_EQ(sf.byteAt(1, 1) & 0x0F, 15);
  EXPECT_EQ(sf.byteAt(2, 1) & 0x0F, Font_CoverageLevel16(8));
  EXPECT_EQ(sf.byteAt(0, 1) >> 4, 15);                       // left of the full dot
  EXPECT_EQ(sf.byteAt(3, 1) >> 4, Font_CoverageLevel16(8));  // right of the half dot
  EXPECT_EQ(sf.byteAt(1, 0) >> 4, 15);
}

TEST(GlyphWriter, BlankAndEmptyAndOversizedGlyphs) {
  CellFont sf(1, 2, 16, 16);
  // The space: no dots, its advance plus twice the edge.
  ASSERT_EQ(Font_WriteGlyphCell(sf.f.get(), &sf.f->cells[0], ' ', 1, 0, nullptr, 0, 0, 0, 0, 0, 8, 1), 0);
  EXPECT_EQ(sf.f->cells[0].width, 0);
  EXPECT_EQ(sf.f->cells[0].advance, 12);
  // No data: everything 0.
  ASSERT_EQ(Font_WriteGlyphCell(sf.f.get(), &sf.f->cells[1], 'z', 0, 0, nullptr, 5, 5, 4, 2, 2, 9, 1), 0);
  EXPECT_EQ(sf.f->cells[1].advance, 0);
  EXPECT_EQ(sf.f->cells[1].width, 0);
  // A glyph far larger than its cell stays inside the cell.
  std::vector<uint8_t> big(8 * 64, 0xFF);
  ASSERT_EQ(Font_WriteGlyphCell(sf.f.get(), &sf.f->cells[2], 'W', 0, 0, big.data(), 64, 64, 8, 0, 0, 64, 1), 0);
  EXPECT_EQ(sf.f->cells[2].width, sf.cell());  // body clipped to the cell less its edge, edge added back
  EXPECT_EQ(sf.f->cells[2].height, sf.cell());
  EXPECT_EQ(sf.byteAt(0, 3 * sf.cell()), 0);  // the next cell is untouched
  // The dirty rectangle covers the written cells.
  EXPECT_EQ(sf.f->dirty, 1);
  // Unsupported combinations fail.
  CellFont pf(0, 0);
  std::vector<uint8_t> gray = {16, 0, 0, 0};
  EXPECT_EQ(pf.write(6, gray, 1, 1, 4, 0, 0, 8), -1);
}

}  // namespace
}  // namespace DaDor::fonttest
