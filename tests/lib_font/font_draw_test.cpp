#include "tests/lib_font/font_fixture.h"

#include "lib/base/memory.h"

#include <algorithm>
#include <random>
#include <string>

namespace DaDor::fonttest {
namespace {

class FontDrawTest : public FontTest {
 protected:
  int Fake(int type, int edge = 0) { return Font_CreateFromFaceName("FakeGothic", 16, 6, type, 1, edge, 0, -1); }
};

TEST_F(FontDrawTest, GoldenDotsForTheFourTypesHorizontalAndVertical) {
  ASSERT_EQ(Font_Initialize(), 0);
  struct Case {
    int type, edge;
    const char* golden;
  } cases[] = {{0, 0, "font_type0.png"}, {1, 1, "font_type1.png"}, {2, 0, "font_type2.png"}, {3, 2, "font_type3.png"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    int h = Fake(c.type, c.edge);
    ASSERT_GE(h, 0);
    ClearTarget(0x000000);
    ASSERT_EQ(Font_DrawStringWide(2, 2, u"Ab字\nx", 0xFFFFFF, h, 0x0000FF, 0), 0);
    ASSERT_EQ(Font_DrawStringWide(110, 2, u"Ab字\nx", 0xFFFFFF, h, 0x0000FF, 1), 0);
    EXPECT_GT(CountInk(), 100);
    ExpectGolden(target_, c.golden);
    Font_DeleteHandle(h);
  }
}

// A software font's glyph cache (320 KB for a 16-dot antialiased font) is
// not cleared when it is made, so that its pages cost memory only as glyphs
// reach them: that holds because text writes only its glyphs' cells and
// clears each as its glyph is put in. Whatever the cache's memory held
// before (a block the heap gives again keeps its old bytes) draws nothing.
TEST_F(FontDrawTest, SoftwareGlyphCacheDrawsTheSameOverOldBytesAndWritesOnlyItsGlyphsCells) {
  ASSERT_EQ(Font_Initialize(), 0);
  const struct { int type, edge; } kinds[] = {{0, 0}, {1, 1}, {2, 0}, {3, 2}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.type);
    // Text drawn over a cache of old bytes is the text drawn over a clean one.
    const int h = Fake(kind.type, kind.edge);
    ASSERT_GE(h, 0);
    FONT_HANDLE* f = Font_GetEntry(h);
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->softCache, nullptr);
    const size_t bytes = static_cast<size_t>(f->cacheHeight) * static_cast<size_t>(f->softPitch);
    // The cache emptied and filled with `old`, then the text drawn: its dots.
    auto drawOver = [&](int old) {
      Font_ResetCache(f);
      std::memset(f->softCache, old, bytes);
      ClearTarget(0x000000);
      EXPECT_EQ(Font_DrawStringWide(2, 2, u"Ab字x", 0xFFFFFF, h, 0x0000FF, 0), 0);
      std::vector<uint32_t> dots;
      for (int y = 0; y < target_.height; ++y)
        for (int x = 0; x < target_.width; ++x) dots.push_back(Dot(x, y));
      return dots;
    };
    const std::vector<uint32_t> clean = drawOver(0);
    EXPECT_EQ(drawOver(0x5A), clean);
    // Four glyphs: four cells written, the rest as it was.
    const size_t cellBytes = static_cast<size_t>(f->base.maxWidth) * static_cast<size_t>(f->softPitch);
    EXPECT_GE(static_cast<size_t>(std::count(f->softCache, f->softCache + bytes, 0x5A)), bytes - 4 * cellBytes);
    Font_DeleteHandle(h);
  }
}

TEST_F(FontDrawTest, MeasuringLinesSpacingAndCounts) {
  ASSERT_EQ(Font_Initialize(), 0);
  int h = Fake(0);
  ASSERT_GE(h, 0);
  // The fake: ASCII advance h / 2 at the made cell of 18 -> 9; CJK 18.
  EXPECT_EQ(Font_GetStringWidthWide(u"", -1, h, 0), 0);
  EXPECT_EQ(Font_DrawStringWide(0, 0, u"", 0xFFFFFF, h, 0, 0), 0);
  EXPECT_EQ(CountInk(), 0);
  EXPECT_EQ(Font_GetStringWidthWide(u"ab", -1, h, 0), 18);
  EXPECT_EQ(Font_GetStringWidthWide(u"ab\nabc", -1, h, 0), 27);
  EXPECT_EQ(Font_GetStringWidthWide(u"ab字cd", 3, h, 0), 36);  // the first 3 units
  int w = 0, ht = 0;
  const int H = Font_GetEntry(h)->base.height;
  Font_GetStringSizeWide(u"ab\nabc", -1, h, 0, &w, &ht);
  EXPECT_EQ(w, 27);
  EXPECT_EQ(ht, 2 * H);
  Font_GetStringSizeWide(u"ab\nabc", -1, h, 1, &w, &ht);  // vertical: across, longest column
  EXPECT_EQ(w, 2 * H);
  EXPECT_EQ(ht, 27);
  Font_SetLineSpacing(30, h);
  Font_GetStringSizeWide(u"a\nb\nc", -1, h, 0, &w, &ht);
  EXPECT_EQ(ht, 60 + H);
  Font_SetSpacing(2, h);
  EXPECT_EQ(Font_GetStringWidthWide(u"ab", -1, h, 0), 22);
  // Narrow text goes through the font's code page.
  EXPECT_EQ(Font_GetStringWidth("\x8e\x9a" /* 字 */ "a", -1, h, 0), 18 + 2 + 9 + 2);
}

// Scaled lines lie at multiples of the real pitch: ten lines at 1.1 with a
// spacing of 16 end 9 x 17.6 below the first, not 9 x 17.
TEST_F(FontDrawTest, ScaledLinePitchIsTheRealProduct) {
  ASSERT_EQ(Font_Initialize(), 0);
  int h = Fake(0);
  ASSERT_GE(h, 0);
  Font_SetLineSpacing(16, h);
  FONT_HANDLE* f = Font_GetEntry(h);
  const int H = f->base.height;
  int size[2] = {};
  Font_LayoutAndDraw(0, 0, 0, 1.0, 1.1, u"a\nb\nc\nd\ne\nf\ng\nh\ni\nj", 0, nullptr, nullptr, f, 0, -1, 0, size);
  EXPECT_EQ(size[1], static_cast<int>(H + 9 * 16 * 1.1));  // 158, not 153
}

// A selected blend graph modulates text drawn in software: a blend graph
// that lets nothing through leaves the target untouched.
TEST_F(FontDrawTest, BlendGraphModulatesSoftwareText) {
  ASSERT_EQ(Font_Initialize(), 0);
  int h = Fake(0);
  ASSERT_GE(h, 0);
  ASSERT_EQ(Font_DrawStringWide(0, 0, u"ab", 0xFFFFFF, h, 0, 0), 0);
  const int ink = CountInk();
  ASSERT_GT(ink, 0);
  ClearTarget();
  const int blend = GraphHandle_CreateBlank(160, 64);
  ASSERT_GE(blend, 0);
  MemImg_SetBlendImageParam(255, 0);  // every blend value below full lets nothing through
  GraphicsBlendGraph = blend;
  ASSERT_EQ(Font_DrawStringWide(0, 0, u"ab", 0xFFFFFF, h, 0, 0), 0);
  GraphicsBlendGraph = 0;
  EXPECT_LT(CountInk(), ink);
}

TEST_F(FontDrawTest, ExtraHeightShiftsTheLineAndVerticalLinesGoLeft) {
  ASSERT_EQ(Font_Initialize(), 0);
  FntfContents s;
  s.extraHeight = 6;
  FntfGlyph g = BoxGlyph('I', 1, 4, 0x80);
  s.glyphs.push_back(g);
  int h = LoadFntf(s);
  ASSERT_GE(h, 0);
  ASSERT_EQ(Font_DrawStringWide(10, 10, u"I", 0xFFFFFF, h, 0, 0), 0);
  EXPECT_EQ(Dot(10, 7), 0xFFFFFFu);  // 3 dots higher
  EXPECT_EQ(Dot(10, 6), 0u);
  EXPECT_EQ(CountInk(), 4);
  ClearTarget();
  // Vertical: dot (i, j) lands on (X - 1 - j, Y + i), X = x + H - 0 - C, 3 dots left.
  ASSERT_EQ(Font_DrawStringWide(40, 10, u"I\nI", 0xFFFFFF, h, 0, 1), 0);
  const int H = Font_GetEntry(h)->base.height;
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(Dot(40 - 3 + H - 1 - j, 10), 0xFFFFFFu) << j;
    EXPECT_EQ(Dot(40 - 3 + H - 1 - j - H, 10), 0xFFFFFFu) << j;  // the second line, one pitch left
  }
  EXPECT_EQ(CountInk(), 8);
}

TEST_F(FontDrawTest, ClipToTheDrawArea) {
  ASSERT_EQ(Font_Initialize(), 0);
  int h = Fake(1, 1);
  MemImgRect area{5, 5, 20, 12};
  MemImg_SetDrawArea(&area);
  ASSERT_EQ(Font_DrawStringWide(0, 0, u"字字字", 0xFFFFFF, h, 0x0000FF, 0), 0);
  for (int y = 0; y < target_.height; ++y) {
    for (int x = 0; x < target_.width; ++x) {
      if (x < 5 || x >= 20 || y < 5 || y >= 12) {
        ASSERT_EQ(Dot(x, y), 0u) << x << "," << y;
      }
    }
  }
  EXPECT_GT(CountInk(), 20);
  MemImgRect empty{5, 5, 5, 12};
  MemImg_SetDrawArea(&empty);
  ClearTarget();
  EXPECT_EQ(Font_DrawStringWide(0, 0, u"字", 0xFFFFFF, h, 0, 0), 0);
  EXPECT_EQ(CountInk(), 0);
}

// Text drawn partly off the image and cut by draw areas is the text drawn
// whole, cut afterwards: every type, at positions around every edge.
TEST_F(FontDrawTest, ClippedTextIsTheWholeTextCut) {
  ASSERT_EQ(Font_Initialize(), 0);
  constexpr int kMargin = 40;
  MEMIMG whole{};
  ASSERT_EQ(MemImg_InitDefault(&whole, target_.width + 2 * kMargin, target_.height + 2 * kMargin, 1), 0);
  auto at = [](const MEMIMG& img, int x, int y) {
    uint32_t v;
    std::memcpy(&v, img.image + static_cast<ptrdiff_t>(img.base->pitch) * y + x * 4, 4);
    return v;
  };
  std::mt19937 rng(11);
  for (int type : {0, 1, 2, 3}) {
    const int h = Fake(type, type & 1);
    ASSERT_GE(h, 0);
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE("type " + std::to_string(type) + " round " + std::to_string(round));
      const int x = static_cast<int>(rng() % (target_.width + 2 * kMargin - 20)) - kMargin;
      const int y = static_cast<int>(rng() % (target_.height + 2 * kMargin - 20)) - kMargin;
      MemImgRect area{static_cast<int>(rng() % 80), static_cast<int>(rng() % 40), 0, 0};
      area.right = area.left + static_cast<int>(rng() % 120);
      area.bottom = area.top + static_cast<int>(rng() % 50);
      // Whole, on the larger image.
      MemImg_Clear(&whole, nullptr, 0x123456);
      Font_SetSoftDrawTarget(&whole);
      MemImgRect all{0, 0, whole.width, whole.height};
      MemImg_SetDrawArea(&all);
      ASSERT_EQ(Font_DrawStringWide(x + kMargin, y + kMargin, u"Ab字", 0xFFEEDD, h, 0x0000FF, 0), 0);
      // Cut, on the target.
      ClearTarget(0x123456);
      Font_SetSoftDrawTarget(&target_);
      MemImg_SetDrawArea(&area);
      ASSERT_EQ(Font_DrawStringWide(x, y, u"Ab字", 0xFFEEDD, h, 0x0000FF, 0), 0);
      const int right = std::min(area.right, target_.width), bottom = std::min(area.bottom, target_.height);
      for (int ty = 0; ty < target_.height; ++ty)
        for (int tx = 0; tx < target_.width; ++tx) {
          const bool inside = tx >= area.left && tx < right && ty >= area.top && ty < bottom;
          if (inside)
            ASSERT_EQ(at(target_, tx, ty), at(whole, tx + kMargin, ty + kMargin)) << tx << "," << ty;
          else
            ASSERT_EQ(at(target_, tx, ty) & 0xFFFFFFu, 0x123456u) << tx << "," << ty;
        }
    }
    Font_DeleteHandle(h);
  }
  MemImgRect all{0, 0, 640, 480};
  MemImg_SetDrawArea(&all);
  MemImg_Terminate(&whole);
}

// Drawn at a scale of 1, text is the dots the stretching route gives when
// it stretches by nothing (a scale a hair above 1 keeps every size): for
// every type, blend and draw area.
TEST_F(FontDrawTest, ScaleOneDrawsTheStretchingRoutesDots) {
  ASSERT_EQ(Font_Initialize(), 0);
  MEMIMG plain{};
  ASSERT_EQ(MemImg_InitDefault(&plain, target_.width, target_.height, 1), 0);
  struct Blend {
    int mode, param;
  } blends[] = {{0, 255}, {1, 128}, {1, 255}, {2, 200}};
  for (int type : {0, 1, 2, 3}) {
    const int h = Fake(type, type & 1);
    ASSERT_GE(h, 0);
    for (const Blend& b : blends)
      for (int placing = 0; placing < 3; ++placing) {
        SCOPED_TRACE("type " + std::to_string(type) + " blend " + std::to_string(b.mode) + "/" +
                     std::to_string(b.param) + " placing " + std::to_string(placing));
        const int x = placing == 0 ? 3 : placing == 1 ? -5 : 120, y = placing == 2 ? 50 : 2;
        MemImgRect area{placing == 1 ? 10 : 0, 0, 150, placing == 2 ? 58 : 64};
        MemImg_SetDrawArea(&area);
        MemImg_SetBlendMode(b.mode, b.param);
        MemImg_Clear(&plain, nullptr, 0x203040);
        Font_SetSoftDrawTarget(&plain);
        const double hair = 1.0 + 1e-12;
        ASSERT_EQ(Font_DrawStringScaledWide(x, y, hair, hair, u"Ab字\nx", 0xFFEEDD, h, 0x0000FF, 0), 0);
        ClearTarget(0x203040);
        Font_SetSoftDrawTarget(&target_);
        ASSERT_EQ(Font_DrawStringScaledWide(x, y, 1.0, 1.0, u"Ab字\nx", 0xFFEEDD, h, 0x0000FF, 0), 0);
        for (int ty = 0; ty < target_.height; ++ty)
          ASSERT_EQ(std::memcmp(target_.image + static_cast<ptrdiff_t>(target_.base->pitch) * ty,
                                plain.image + static_cast<ptrdiff_t>(plain.base->pitch) * ty,
                                static_cast<size_t>(target_.width) * 4),
                    0)
              << "row " << ty;
      }
    Font_DeleteHandle(h);
  }
  MemImg_SetBlendMode(0, 255);
  MemImgRect all{0, 0, 640, 480};
  MemImg_SetDrawArea(&all);
  MemImg_Terminate(&plain);
}

TEST_F(FontDrawTest, BlendedPlainTextGoesThroughTheWorkImage) {
  ASSERT_EQ(Font_Initialize(), 0);
  int h = Fake(0);
  // Alpha 255 draws straight; alpha 128 blends through the work image.
  MemImg_SetBlendMode(1, 255);
  ASSERT_EQ(Font_DrawStringWide(0, 0, u"字", 0xFFFFFF, h, 0, 0), 0);
  int full = CountInk();
  uint32_t strong = 0;
  for (int y = 0; y < 20 && !strong; ++y)
    for (int x = 0; x < 20 && !strong; ++x) strong = Dot(x, y);
  EXPECT_EQ(strong, 0xFFFFFFu);
  ClearTarget();
  MemImg_SetBlendMode(1, 128);
  ASSERT_EQ(Font_DrawStringWide(0, 0, u"字", 0xFFFFFF, h, 0, 0), 0);
  EXPECT_EQ(CountInk(), full);
  uint32_t half = 0;
  for (int y = 0; y < 20 && !half; ++y)
    for (int x = 0; x < 20 && !half; ++x) half = Dot(x, y);
  EXPECT_GT(half & 0xFF, 0x70u);
  EXPECT_LT(half & 0xFF, 0x90u);
  // A text colour equal to the work image's transparent colour still shows.
  ClearTarget(0xFFFFFF);
  ASSERT_EQ(Font_DrawStringWide(0, 0, u"字", 0x000000, h, 0, 0), 0);
  EXPECT_EQ(CountInk(0xFFFFFF), full);
  MemImg_SetBlendMode(0, 255);
}

TEST_F(FontDrawTest, AntialiasedEdgeBlendOfBodyAndEdgeLevels) {
  ASSERT_EQ(Font_Initialize(), 0);
  FntfContents s;
  s.depthKind = 1;
  FntfGlyph g;
  g.code = 'o';
  g.width = 1;
  g.height = 1;
  g.pitch = 1;
  g.dots = {0xF0};
  s.glyphs.push_back(g);
  int h = LoadFntf(s, 1);
  ASSERT_GE(h, 0);
  FONT_HANDLE* f = Font_GetEntry(h);
  ASSERT_EQ(f->fontType, 19u);
  GlyphCacheEntry* e = Font_GetGlyph(f, 'o');
  ASSERT_NE(e, nullptr);
  // Body level 8 under edge level 15 at the body's dot.
  f->softCache[static_cast<size_t>(e->row) * f->base.maxWidth * f->softPitch + f->edgeSize * f->softPitch + 1] = 0xF8;
  MEMIMG dst{};
  ASSERT_EQ(MemImg_Init(&dst, 16, 16, -1, 0, 1, 0, 1, 0, nullptr), 0);
  MemImg_Clear(&dst, nullptr, 0);
  const int32_t clip[4] = {0, 0, 16, 16};
  const uint32_t text = 200u << 16, edge = 200u;  // red text, blue edge
  Font_LayoutAndDraw(1, 0, 0, 1.0, 1.0, u"o", text, &dst, clip, f, edge, -1, 0, nullptr);
  uint32_t v = 0;
  const int x = e->xOffset + 1, y = e->yOffset + 1;
  std::memcpy(&v, dst.image + y * dst.base->pitch + x * 4, 4);
  EXPECT_EQ(v >> 24, 233u);           // 128 + 7 x 15
  EXPECT_EQ((v >> 16) & 0xFF, 109u);  // 0 + floor(200 x 140 / 256)
  EXPECT_EQ(v & 0xFF, 90u);           // 200 + floor(-200 x 140 / 256)
  MemImg_Terminate(&dst);
}

TEST_F(FontDrawTest, SubtractRectangleCoversEveryLine) {
  ASSERT_EQ(Font_Initialize(), 0);
  int h = Fake(0);
  FONT_HANDLE* f = Font_GetEntry(h);
  const int32_t area[4] = {0, 0, 640, 480};
  int32_t r[4];
  ASSERT_TRUE(Font_SubtractEmulationRect(f, 10, 20, u"a\nb\nc", 0, area, r));
  const int H = f->base.height;
  EXPECT_EQ(r[0], 10);
  EXPECT_EQ(r[1], 20 - f->base.extraHeight / 2);
  EXPECT_EQ(r[2], 640);
  EXPECT_GE(r[3], r[1] + 3 * H);  // all three lines, not just the first
  ASSERT_TRUE(Font_SubtractEmulationRect(f, 300, 20, u"a\nb\nc", 1, area, r));
  EXPECT_LE(r[0], 300 + f->base.extraHeight / 2 + f->base.size - 2 * H);  // columns to the left
  EXPECT_FALSE(Font_SubtractEmulationRect(f, 700, 20, u"a", 0, area, r));
}

TEST_F(FontDrawTest, SixteenBitScreen) {
  GraphicsLayer.screenColorDepth = 16;
  ASSERT_EQ(Font_Initialize(), 0);
  MEMIMG screen16{};
  ASSERT_EQ(MemImg_InitDefault(&screen16, 64, 32, 0), 0);
  Font_SetSoftDrawTarget(&screen16);
  auto dot = [&](int x, int y) {
    uint16_t v;
    std::memcpy(&v, screen16.image + y * screen16.base->pitch + x * 2, 2);
    return v;
  };
  for (int type : {0, 1, 2, 3}) {
    SCOPED_TRACE(type);
    int h = Fake(type, type & 1);
    ASSERT_GE(h, 0);
    MemImg_Clear(&screen16, nullptr, 0);
    ASSERT_EQ(Font_DrawStringWide(0, 0, u"字", 0xFFFF, h, 0x001F, 0), 0);
    int white = 0, blue = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 64; ++x) {
        white += dot(x, y) == 0xFFFF;
        blue += dot(x, y) == 0x001F;
      }
    EXPECT_GT(white, 20);
    if (type == 1) {
      EXPECT_GT(blue, 20);
    }
    Font_DeleteHandle(h);
  }
  Font_SetSoftDrawTarget(&target_);
  MemImg_Terminate(&screen16);
  Font_Terminate();
  GraphicsLayer.screenColorDepth = 32;
}

// The layers of Font_DrawStringLayered drawn one by one, as the string
// drawing draws each.
void DrawLayerByLayer(int x, int y, const char* text, int h, const FontLayeredText& l) {
  if (l.shadow) Font_DrawStringScaled(x + l.shadowOffset, y + l.shadowOffset, 1.0, 1.0, text, l.shadowColour, h, 0, 0);
  if (l.edge)
    for (const auto& o : kFontEdgeRing)
      Font_DrawStringScaled(x + o[0], y + o[1], 1.0, 1.0, text, l.edgeColour, h, 0, 0);
  Font_DrawStringScaled(x, y, 1.0, 1.0, text, l.colour, h, 0, 0);
}

// A ground that every blend changes differently: each dot its own colour.
void PaintGround(MEMIMG& img) {
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const uint32_t v = static_cast<uint32_t>(x * 37 + y * 101) * 2654435761u;
      uint8_t* p = img.image + static_cast<ptrdiff_t>(img.base->pitch) * y + x * img.base->bytesPerDot;
      std::memcpy(p, &v, img.base->bytesPerDot);
    }
}

// Every dot (all bytes) of a character drawn in layers in one pass is the
// dot of its layers drawn one by one through the work image, over a table
// of fonts, characters, layer kinds, colours, blends, bright colours, places
// at and across the clip, on 32- and 16-bit screens.
TEST_F(FontDrawTest, LayeredCharacterIsItsLayersDrawnOneByOne) {
  struct Layers {
    const char* what;
    bool edge, shadow;
    int shadowOffset;
  } const kinds[] = {{"body", false, false, 1},
                     {"edge", true, false, 1},
                     {"shadow", false, true, 1},
                     {"edge and shadow", true, true, 4}};
  struct Colours {
    uint32_t body, edge, shadow;
  } const colours[] = {{0xFFFFFF, 0x606060, 0x000000}, {0x102030, 0xF0E0D0, 0x80FF00}};
  struct Blend {
    int mode, param;
  } const blends[] = {{0, 255}, {1, 255}, {1, 128}, {1, 1}, {1, 0}, {2, 200}};
  const char* const texts[] = {"\x8e\x9a" /* 字 */,
                               "A",
                               "g",
                               " ",
                               "\x81\x40" /* full-width space */,
                               "Ab" /* two characters: layer by layer */,
                               ""};
  const int places[][2] = {{20, 12}, {-5, -3}, {150, 54}, {61, 20}};
  const uint32_t brights[] = {0xFFFFFF, 0x80C0FF};
  for (const int depth : {32, 16}) {
    SCOPED_TRACE(depth);
    GraphicsLayer.screenColorDepth = depth;
    ASSERT_EQ(Font_Initialize(), 0);
    const int colorType = depth == 32 ? 1 : 0;
    MEMIMG old{}, one{};
    ASSERT_EQ(MemImg_InitDefault(&old, 160, 64, colorType), 0);
    ASSERT_EQ(MemImg_InitDefault(&one, 160, 64, colorType), 0);
    // Anti-aliased, anti-aliased with edge cells, plain (layer by layer).
    for (const int type : {2, 3, 0}) {
      const int h = Fake(type, type & 1);
      ASSERT_GE(h, 0);
      for (const Layers& k : kinds)
        for (const Colours& c : colours)
          for (const Blend& b : blends)
            for (const char* text : texts)
              for (const auto& at : places)
                for (const uint32_t bright : brights) {
                  SCOPED_TRACE(testing::Message()
                               << "type " << type << ", " << k.what << ", colours " << std::hex << c.body << ", blend "
                               << std::dec << b.mode << "/" << b.param << ", text \"" << text << "\" at " << at[0]
                               << "," << at[1] << ", bright " << std::hex << bright);
                  FontLayeredText l;
                  l.colour = c.body;
                  l.edge = k.edge;
                  l.edgeColour = c.edge;
                  l.shadow = k.shadow;
                  l.shadowOffset = k.shadowOffset;
                  l.shadowColour = c.shadow;
                  MemImgRect area{3, 2, 157, 60};
                  for (MEMIMG* img : {&old, &one}) {
                    PaintGround(*img);
                    Font_SetSoftDrawTarget(img);
                    MemImg_SetDrawArea(&area);
                    MemImg_SetBlendMode(b.mode, b.param);
                    MemImg_SetBright(bright);
                    if (img == &old)
                      DrawLayerByLayer(at[0], at[1], text, h, l);
                    else
                      ASSERT_EQ(Font_DrawStringLayered(at[0], at[1], 1.0, 1.0, text, h, 0, l), 0);
                    // The call leaves the state as it found it.
                    EXPECT_EQ(MemImgBright & 0xFFFFFFu, bright);
                    EXPECT_EQ(MemImgDrawArea.left, area.left);
                    EXPECT_EQ(MemImgDrawArea.bottom, area.bottom);
                  }
                  for (int y = 0; y < old.height; ++y)
                    ASSERT_EQ(std::memcmp(old.image + static_cast<ptrdiff_t>(old.base->pitch) * y,
                                          one.image + static_cast<ptrdiff_t>(one.base->pitch) * y,
                                          static_cast<size_t>(old.width) * old.base->bytesPerDot),
                              0)
                        << "row " << y;
                }
      Font_DeleteHandle(h);
    }
    MemImg_SetBlendMode(0, 255);
    MemImg_SetBright(0xFFFFFF);
    Font_SetSoftDrawTarget(&target_);
    MemImg_Terminate(&old);
    MemImg_Terminate(&one);
    Font_Terminate();
  }
  GraphicsLayer.screenColorDepth = 32;
}

// A cell whose glyph is replaced loses its edge ring: a font of two cells
// draws three characters in turn, twice over, each still its layers' dots.
TEST_F(FontDrawTest, LayeredEdgeFollowsTheCellsGlyph) {
  ASSERT_EQ(Font_Initialize(), 0);
  FontCreateSettings settings;
  Font_InitCreateParams(&settings);
  settings.glyphCount = 2;
  const int h = Font_CreateOrQueue(&settings, u"FakeGothic", 16, 6, 2, 1, 0, 0, -1, 0);
  ASSERT_GE(h, 0);
  FontLayeredText l;
  l.edge = true;
  l.edgeColour = 0x2040FF;
  MEMIMG old{};
  ASSERT_EQ(MemImg_InitDefault(&old, 160, 64, 1), 0);
  for (int round = 0; round < 2; ++round)
    for (const char* text : {"A", "W", "\x8e\x9a" /* 字 */}) {
      SCOPED_TRACE(text);
      MemImg_Clear(&old, nullptr, 0);
      Font_SetSoftDrawTarget(&old);
      DrawLayerByLayer(8, 8, text, h, l);
      ClearTarget();
      Font_SetSoftDrawTarget(&target_);
      ASSERT_EQ(Font_DrawStringLayered(8, 8, 1.0, 1.0, text, h, 0, l), 0);
      EXPECT_GT(CountInk(), 20);
      for (int y = 0; y < old.height; ++y)
        ASSERT_EQ(std::memcmp(old.image + static_cast<ptrdiff_t>(old.base->pitch) * y,
                              target_.image + static_cast<ptrdiff_t>(target_.base->pitch) * y,
                              static_cast<size_t>(old.width) * 4),
                  0)
            << "row " << y;
    }
  MemImg_Terminate(&old);
}

// Glyphs reaching out of their string rectangle (above the line, before
// the pen, past the advance, below the line, all round, wholly above) are
// cut there by each layer's string draw; the layered drawing cuts them the
// same way, with and without the edge, under a plain and a half blend, on
// 32- and 16-bit screens.
TEST_F(FontDrawTest, LayeredCharacterReachingOutOfItsBoxIsCutAsItsLayers) {
  struct Reach {
    uint32_t code;
    int16_t x, y;
    uint16_t w, h;
  } const reaches[] = {{'A', 1, 2, 6, 10}, {'B', 1, -2, 6, 10},   {'C', -2, 3, 8, 8}, {'D', 2, 3, 10, 8},
                       {'E', 0, 10, 7, 9}, {'F', -3, -3, 14, 22}, {'G', 0, -20, 6, 5}};
  FntfContents font;
  font.depthKind = 2;  // 8-bit coverage
  font.maxWidth = 24;
  for (const Reach& r : reaches) {
    FntfGlyph g;
    g.code = r.code;
    g.xOffset = r.x;
    g.yOffset = r.y;
    g.advance = 8;
    g.width = r.w;
    g.height = r.h;
    g.pitch = r.w;
    for (int j = 0; j < r.h; ++j)
      for (int i = 0; i < r.w; ++i) {
        const int k = (i * 37 + j * 11 + static_cast<int>(r.code) * 5) % 7;
        g.dots.push_back(k == 0 ? 255 : k == 1 ? 0 : static_cast<uint8_t>((i * j * 13 + r.code * 7 + k * 29) % 256));
      }
    font.glyphs.push_back(g);
  }
  struct Layers {
    bool edge, shadow;
  } const kinds[] = {{false, false}, {true, false}, {true, true}};
  struct Blend {
    int mode, param;
  } const blends[] = {{0, 255}, {1, 128}};
  const int places[][2] = {{20, 12}, {-3, -4}};
  for (const int depth : {32, 16}) {
    SCOPED_TRACE(depth);
    GraphicsLayer.screenColorDepth = depth;
    ASSERT_EQ(Font_Initialize(), 0);
    const int h = LoadFntf(font);
    ASSERT_GE(h, 0);
    const int colorType = depth == 32 ? 1 : 0;
    MEMIMG old{}, one{};
    ASSERT_EQ(MemImg_InitDefault(&old, 160, 64, colorType), 0);
    ASSERT_EQ(MemImg_InitDefault(&one, 160, 64, colorType), 0);
    for (const Reach& r : reaches)
      for (const Layers& k : kinds)
        for (const Blend& b : blends)
          for (const auto& at : places) {
            const char text[2] = {static_cast<char>(r.code), 0};
            SCOPED_TRACE(testing::Message() << text << ", edge " << k.edge << ", shadow " << k.shadow << ", blend "
                                            << b.mode << "/" << b.param << " at " << at[0] << "," << at[1]);
            FontLayeredText l;
            l.colour = 0xF0E0D0;
            l.edge = k.edge;
            l.edgeColour = 0x203040;
            l.shadow = k.shadow;
            l.shadowOffset = 4;
            l.shadowColour = 0x000000;
            MemImgRect area{0, 0, 160, 64};
            for (MEMIMG* img : {&old, &one}) {
              PaintGround(*img);
              Font_SetSoftDrawTarget(img);
              MemImg_SetDrawArea(&area);
              MemImg_SetBlendMode(b.mode, b.param);
              if (img == &old)
                DrawLayerByLayer(at[0], at[1], text, h, l);
              else
                ASSERT_EQ(Font_DrawStringLayered(at[0], at[1], 1.0, 1.0, text, h, 0, l), 0);
            }
            for (int y = 0; y < old.height; ++y)
              ASSERT_EQ(std::memcmp(old.image + static_cast<ptrdiff_t>(old.base->pitch) * y,
                                    one.image + static_cast<ptrdiff_t>(one.base->pitch) * y,
                                    static_cast<size_t>(old.width) * old.base->bytesPerDot),
                        0)
                  << "row " << y;
          }
    MemImg_SetBlendMode(0, 255);
    Font_SetSoftDrawTarget(&target_);
    MemImg_Terminate(&old);
    MemImg_Terminate(&one);
    Font_DeleteHandle(h);
    Font_Terminate();
  }
  GraphicsLayer.screenColorDepth = 32;
}

TEST_F(FontDrawTest, ScaledDrawingStretches) {
  ASSERT_EQ(Font_Initialize(), 0);
  int h = Fake(0);
  ASSERT_EQ(Font_DrawStringWide(0, 0, u"字", 0xFFFFFF, h, 0, 0), 0);
  int one = CountInk();
  ClearTarget();
  ASSERT_EQ(Font_DrawStringScaledWide(0, 0, 2.0, 2.0, u"字", 0xFFFFFF, h, 0, 0), 0);
  int four = CountInk();
  EXPECT_GT(four, 3 * one);
  EXPECT_LT(four, 5 * one);
}

TEST_F(FontDrawTest, JapaneseSentenceThroughFreeType) {
  platform::setFontSystem(nullptr);
  bool any = false;
  platform::fontSystem().enumerateFaces(u"ＭＳ ゴシック", platform::kCharsetShiftJis, [&](const std::u16string&) {
    any = true;
    return false;
  });
  if (!any) GTEST_SKIP() << "no Japanese font installed (tools/install-deps installs fonts-ipafont-gothic)";
  ASSERT_EQ(Font_Initialize(), 0);
  int h = Font_CreateFromFaceName("\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e" /* ＭＳ ゴシック */, 24, 6, 0, 1,
                                  0, 0, -1);
  ASSERT_GE(h, 0);
  FONT_HANDLE* f = Font_GetEntry(h);
  EXPECT_GE(f->base.height, 24);
  EXPECT_LE(f->base.height, 30);
  EXPECT_GT(f->base.ascent, 16);
  EXPECT_LT(f->base.ascent, f->base.height);
  int h2 = Font_CreateFromFaceName("\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e", 16, 6, 2, 1, 0, 0, -1);
  ASSERT_GE(h2, 0);
  MemImg_Terminate(&target_);
  ASSERT_EQ(MemImg_InitDefault(&target_, 320, 64, 1), 0);
  Font_SetSoftDrawTarget(&target_);
  ClearTarget(0x202040);
  ASSERT_EQ(Font_DrawStringWide(4, 2, u"吾輩は猫である。", 0xFFFFFF, h, 0, 0), 0);
  ASSERT_EQ(Font_DrawStringWide(4, 36, u"名前はまだ無い。", 0xFFFF80, h2, 0, 0), 0);
  EXPECT_GT(CountInk(0x202040), 300);
  ExpectGolden(target_, "font_japanese.png");
}

}  // namespace
}  // namespace DaDor::fonttest
