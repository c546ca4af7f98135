/*
 * Tests how a font's glyph cache is sized, filled, reused and emptied. The plain TESTs pass
 * numbers straight to the sizing and decoding functions; the GlyphCacheTest cases initialise the
 * library, make a font and then read its FONT_HANDLE. Codes up to 0xFFFF are found through lookup
 * and higher ones through the ext list, while nextCell is the place in cells where the next
 * rendered glyph goes. The fake's call counters tell a cache hit from a fresh render, so they are
 * cleared just before the step being measured.
 */
#include "tests/lib_font/font_fixture.h"

namespace DaDor::fonttest {
namespace {

TEST(GlyphCacheSizing, TextureCacheTables) {
  struct Case {
    int screenW, screenH, cell;
    int w, h, cells, perColumn;
  } cases[] = {
      {1280, 720, 32, 1024, 1024, 1024, 32}, {1280, 720, 16, 1024, 512, 2024, 32},  // 2,048 would fit
      {1280, 720, 24, 1024, 1024, 1764, 42}, {640, 480, 32, 512, 512, 256, 16},    {640, 480, 16, 512, 512, 1024, 32},
  };
  for (const Case& c : cases) {
    int w = 0, h = 0, n = 0, per = 0;
    // The counts follow from whole cells per side: 1024 / 24 gives 42, and 42 x 42 = 1764. At cell
    // 16 a 1024 x 512 texture has room for 64 x 32 = 2048, but the count stops at 2024.
    Font_ComputeTextureCacheSize(c.cell, c.screenW, c.screenH, 8192, 0, &w, &h, &n, &per);
    EXPECT_EQ(w, c.w) << c.screenW << " cell " << c.cell;
    EXPECT_EQ(h, c.h) << c.screenW << " cell " << c.cell;
    EXPECT_EQ(n, c.cells) << c.screenW << " cell " << c.cell;
    EXPECT_EQ(per, c.perColumn) << c.screenW << " cell " << c.cell;
  }
  // An asked glyph count stops the growth; the device maximum too.
  int w, h, n, per;
  Font_ComputeTextureCacheSize(32, 1280, 720, 8192, 64, &w, &h, &n, &per);
  EXPECT_EQ(n, 64);
  // The 256 device limit wins over the 8192 screen: 256 / 64 = 4 cells a side, so 16.
  Font_ComputeTextureCacheSize(64, 8192, 8192, 256, 0, &w, &h, &n, &per);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 256);
  EXPECT_EQ(n, 16);
}

TEST(GlyphCacheSizing, SoftwareCellsAndCellSize) {
  // 320 cells of 32 x 32 and 80 of 64 x 64 both cover 327,680 dots. The same area would give 5120
  // cells at 8 and only 8 at 200, where 2024 and 20 are expected instead.
  EXPECT_EQ(Font_ComputeSoftCacheCells(32, 0), 320);
  EXPECT_EQ(Font_ComputeSoftCacheCells(64, 0), 80);
  EXPECT_EQ(Font_ComputeSoftCacheCells(8, 0), 2024);
  EXPECT_EQ(Font_ComputeSoftCacheCells(200, 0), 20);
  EXPECT_EQ(Font_ComputeSoftCacheCells(32, 5000), 2024);
  // The larger side decides, whichever argument holds it: 17 needs 18 here, and 30 needs 32 below.
  EXPECT_EQ(Font_ComputeCellSize(13, 17, 0, 1), 18);
  EXPECT_EQ(Font_ComputeCellSize(13, 17, 1, 2), 24);
  EXPECT_EQ(Font_ComputeCellSize(30, 17, 0, 1), 32);
}

TEST(GlyphCacheWideChar, DecodesUnitsAndPairs) {
  int bytes = 0;
  const char16_t pair[] = {0xD840, 0xDC0B, 0};
  // A surrogate pair is one character of four bytes: 0x10000 + (0x40 << 10) + 0x0B = 0x2000B.
  EXPECT_EQ(Font_GetWideChar(pair, 1200, &bytes), 0x2000Bu);
  EXPECT_EQ(bytes, 4);
  const char16_t a[] = {u'A', 0};
  EXPECT_EQ(Font_GetWideChar(a, 1200, &bytes), 0x41u);
  EXPECT_EQ(bytes, 2);
  // Code page 1201 is big-endian UTF-16, so the unit's bytes are swapped: 0x4100 reads as 0x41.
  const char16_t be[] = {0x4100, 0};
  EXPECT_EQ(Font_GetWideChar(be, 1201, &bytes), 0x41u);
  const char16_t zero[] = {0};
  EXPECT_EQ(Font_GetWideChar(zero, 1200, &bytes), 0u);
  // The terminator still reports its own two bytes.
  EXPECT_EQ(bytes, 2);
}

class GlyphCacheTest : public FontTest {
 protected:
  // A glyphCount of 0 leaves the number of cells to the library. The handle can be negative on
  // failure, so check it before use.
  int MakeFont(int glyphCount, int size = 16) {
    FontCreateSettings s{};
    s.glyphCount = glyphCount;
    return Font_CreateOrQueue(&s, u"FakeGothic", size, 6, 0, 1, 0, 0, -1, 0);
  }
};

TEST_F(GlyphCacheTest, ThreeHundredNewCharactersInTwoHundredFiftySixCells) {
  ASSERT_EQ(Font_Initialize(), 0);
  int h = MakeFont(256);
  ASSERT_GE(h, 0);
  FONT_HANDLE* f = Font_GetEntry(h);
  ASSERT_EQ(f->cellCount, 256);
  std::u16string text;
  for (int i = 0; i < 300; ++i) text.push_back(static_cast<char16_t>(0x4E00 + i));
  fake_.glyphCalls.clear();
  fake_.totalGlyphCalls = 0;
  ASSERT_EQ(Font_DrawStringWide(0, 0, text.c_str(), 0xFFFFFF, h, 0, 0), 0);
  // 256 in the batch, the other 44 one at a time while drawing.
  EXPECT_EQ(fake_.totalGlyphCalls, 300);
  // The oldest 44 cells were overwritten first in, first out.
  for (int i = 0; i < 44; ++i) EXPECT_FALSE((f->lookup[0x4E00 + i].record != nullptr)) << i;
  for (int i = 44; i < 300; ++i) EXPECT_TRUE((f->lookup[0x4E00 + i].record != nullptr)) << i;
  // 300 renders into 256 cells wrap once, leaving the position at 300 - 256 = 44.
  EXPECT_EQ(f->nextCell, 44);
  EXPECT_EQ(f->lookup[0x4E00 + 256].record, &f->cells[0]);
}

TEST_F(GlyphCacheTest, DuplicatesAreRenderedOnce) {
  ASSERT_EQ(Font_Initialize(), 0);
  int h = MakeFont(0);
  ASSERT_GE(h, 0);
  std::u16string text(50, u'字');
  fake_.glyphCalls.clear();
  ASSERT_EQ(Font_DrawStringWide(0, 0, text.c_str(), 0xFFFFFF, h, 0, 0), 0);
  EXPECT_EQ(fake_.glyphCalls[U'字'], 1);
  ASSERT_EQ(Font_DrawStringWide(0, 0, u"字字", 0xFFFFFF, h, 0, 0), 0);
  // The counter was not cleared between the draws, so a count still at 1 means the second draw
  // came wholly from the cache.
  EXPECT_EQ(fake_.glyphCalls[U'字'], 1);
}

TEST_F(GlyphCacheTest, ThousandTwentyFifthCodeAboveFfffDropsTheOldest) {
  ASSERT_EQ(Font_Initialize(), 0);
  // 2024 cells are more than the 1025 codes used, so no cell is reused and only the limit of the
  // ext list can push a glyph out.
  int h = MakeFont(2024, 8);
  ASSERT_GE(h, 0);
  FONT_HANDLE* f = Font_GetEntry(h);
  for (uint32_t i = 0; i < 1024; ++i) ASSERT_NE(Font_GetGlyph(f, 0x20000 + i), nullptr);
  EXPECT_EQ(f->extCount, 1024);
  GlyphCacheEntry* oldest = f->ext[0];
  EXPECT_EQ(oldest->code, 0x20000u);
  fake_.glyphCalls.clear();
  GlyphCacheEntry* g = Font_GetGlyph(f, 0x20000 + 1024);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(f->extCount, 1024);
  // The list stays in order of age: the rest move down one place and the newcomer takes the last.
  EXPECT_EQ(f->ext[1023], g);
  EXPECT_EQ(f->ext[0]->code, 0x20001u);
  EXPECT_FALSE(oldest->valid);
  // Found through the list without rendering again; the dropped one is rendered anew.
  EXPECT_EQ(Font_GetGlyph(f, 0x20000 + 500)->code, 0x20000u + 500);
  EXPECT_EQ(fake_.glyphCalls[0x20000 + 500], 0);
  ASSERT_NE(Font_GetGlyph(f, 0x20000), nullptr);
  EXPECT_EQ(fake_.glyphCalls[0x20000], 1);
}

TEST_F(GlyphCacheTest, ResetMarksTheRecordAfterTheLastCell) {
  ASSERT_EQ(Font_Initialize(), 0);
  int h = MakeFont(100);
  FONT_HANDLE* f = Font_GetEntry(h);
  ASSERT_NE(Font_GetGlyph(f, 'A'), nullptr);
  Font_ResetCache(f);
  // cells holds one record more than the cell count, and a reset must write this end mark there as
  // well as renumber the real cells.
  EXPECT_EQ(f->cells[100].cellIndex, 0xFFFFFFFFu);
  EXPECT_EQ(f->cells[99].cellIndex, 99u);
  EXPECT_EQ(f->cells[99].row, 99u);
  EXPECT_FALSE((f->lookup['A'].record != nullptr));
  EXPECT_EQ(f->nextCell, 0);
}

// A reset empties the whole lookup table, whatever filled it (cells used
// and reused, image glyphs), and only this font's table.
TEST_F(GlyphCacheTest, ResetEmptiesTheLookupOfThisFontOnly) {
  ASSERT_EQ(Font_Initialize(), 0);
  FONT_HANDLE* f = Font_GetEntry(MakeFont(100));
  FONT_HANDLE* other = Font_GetEntry(MakeFont(100));
  ASSERT_NE(f, nullptr);
  ASSERT_NE(other, nullptr);
  // 250 codes through 100 cells go round two and a half times, so entries of overwritten glyphs
  // are covered too.
  for (uint32_t code = 0x4E00; code < 0x4E00 + 250; ++code) ASSERT_NE(Font_GetGlyph(f, code), nullptr);
  ASSERT_NE(Font_GetGlyph(other, 'Q'), nullptr);
  // An image glyph that still points into the other font's table (as one
  // carried over from another font does).
  f->imageGlyphs[f->imageGlyphCount++] = *other->lookup['Q'].record;
  Font_ResetCache(f);
  for (int code = 0; code < 65536; ++code) ASSERT_EQ(f->lookup[code].record, nullptr) << code;
  // Clearing through the pointer kept in the copied image glyph would have emptied this entry.
  EXPECT_NE(other->lookup['Q'].record, nullptr);
  ASSERT_NE(Font_GetGlyph(f, 0x4E00), nullptr);
  EXPECT_NE(f->lookup[0x4E00].record, nullptr);
}

TEST_F(GlyphCacheTest, LongStringsAndFailedGlyphs) {
  ASSERT_EQ(Font_Initialize(), 0);
  int h = MakeFont(0);
  FONT_HANDLE* f = Font_GetEntry(h);
  std::u16string text(3000, u'a');
  // The only 'b' is the last character, so it is cached only if the whole string is scanned.
  text[2999] = u'b';
  int chars = 0;
  std::vector<uint32_t> codes(3000);
  ASSERT_EQ(Font_PrepareCodes(f, text.c_str(), -1, codes.data(), &chars), 0);
  EXPECT_EQ(chars, 3000);
  EXPECT_TRUE((f->lookup['a'].record != nullptr));
  EXPECT_TRUE((f->lookup['b'].record != nullptr));
  // A glyph the platform cannot render uses no cell.
  fake_.missing.push_back(U'x');
  int next = f->nextCell;
  EXPECT_EQ(Font_GetGlyph(f, 'x'), nullptr);
  EXPECT_EQ(f->nextCell, next);
  // Its advance is the spacing alone.
  Font_SetSpacing(2, h);
  // Spacing follows each character, the last included: 11 + 2 + 11 = 24.
  EXPECT_EQ(Font_GetStringWidthWide(u"axa", -1, h, 0), 9 + 2 + 2 + 9 + 2);  // 'a' advances 9
}

}  // namespace
}  // namespace DaDor::fonttest
