/*
 * Checks the fonts handed out by platform::fontSystem() against what is installed on the running
 * machine. A test fills a FontRequest, create() turns it into a Font, and the test then reads the
 * font's resolved face, metrics or glyph bitmaps. Tests that need a Japanese face ask
 * japaneseFaceInstalled() first and skip without one, so a pass on a bare machine says little. The
 * last test renders the same characters directly with Fontconfig and FreeType and compares them
 * dot by dot. Expected sizes are mostly ranges where the substitute font may vary, and exact where
 * the request fixes them.
 */
#include "platform/font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include <gtest/gtest.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// An empty face name asks for faces of whatever name, limited to the Shift-JIS charset. The
// callback returns false, which ends the enumeration at the first face, since one is enough to
// know.
bool japaneseFaceInstalled() {
  bool any = false;
  platform::fontSystem().enumerateFaces(u"", platform::kCharsetShiftJis, [&](const std::u16string&) {
    any = true;
    return false;
  });
  return any;
}

TEST(PlatformFont, WindowsGothicResolvesToJapaneseGothic) {
  if (!japaneseFaceInstalled()) GTEST_SKIP() << "no Japanese font installed (tools/install-deps installs them)";
  platform::FontRequest req;
  req.face = u"ＭＳ ゴシック";
  req.height = 24;
  req.charset = platform::kCharsetShiftJis;
  auto font = platform::fontSystem().create(req);
  ASSERT_TRUE(font);
  std::u16string face = font->resolvedFace();
  // The requested Windows face may be resolved to another font, and which one depends on the
  // machine. So any of three name fragments is accepted rather than one exact family.
  EXPECT_TRUE(face.find(u"Gothic") != std::u16string::npos || face.find(u"ゴシック") != std::u16string::npos ||
              face.find(u"Sans") != std::u16string::npos);
  platform::FontMetrics m = font->metrics();
  // A positive height is the cell: ascent + descent.
  EXPECT_EQ(m.height, m.ascent + m.descent);
  // One dot of slack: scaling a face so that ascent plus descent gives 24 can round either way.
  EXPECT_NEAR(m.height, 24, 1);
  EXPECT_GT(m.ascent, m.descent);
  EXPECT_GE(m.internalLeading, 0);
  EXPECT_LT(m.internalLeading, 8);
  // The bounds are half the cell height, 12, and two and a half times it, 60, because the widest
  // glyph differs between substitute fonts.
  EXPECT_GE(m.maxCharWidth, 12);
  EXPECT_LE(m.maxCharWidth, 60);
  EXPECT_TRUE(font->hasOutlines());
  EXPECT_TRUE(font->hasGlyph(U'あ'));
}

TEST(PlatformFont, AFaceThatIsNotInstalledStillHasJapaneseGlyphs) {
  if (!japaneseFaceInstalled()) GTEST_SKIP() << "no Japanese font installed";
  for (int charset : {platform::kCharsetDefault, platform::kCharsetShiftJis}) {
    platform::FontRequest req;
    req.face = u"\u6e90\u668e\u30e9\u30c6\u30df\u30f3 Zorbe";  // a game's own face, not installed
    req.height = 24;
    req.charset = charset;
    auto font = platform::fontSystem().create(req);
    ASSERT_TRUE(font);
    // The glyph is a kanji, so a fallback with Latin letters alone fails. The default charset must
    // give it as well, although that request says nothing about Japanese.
    EXPECT_TRUE(font->hasGlyph(U'\u6f22')) << charset;
  }
}

TEST(PlatformFont, NegativeHeightIsTheEm) {
  if (!japaneseFaceInstalled()) GTEST_SKIP() << "no Japanese font installed";
  platform::FontRequest req;
  req.face = u"ＭＳ 明朝";
  req.height = -20;
  auto font = platform::fontSystem().create(req);
  ASSERT_TRUE(font);
  platform::FontMetrics m = font->metrics();
  // With a negative height the cell may be taller than 20; what must equal 20 exactly is the cell
  // less its internal leading.
  EXPECT_EQ(m.height - m.internalLeading, 20);
}

TEST(PlatformFont, GlyphBitmapsInEveryFormat) {
  if (!japaneseFaceInstalled()) GTEST_SKIP() << "no Japanese font installed";
  platform::FontRequest req;
  req.face = u"ＭＳ ゴシック";
  req.height = 24;
  auto font = platform::fontSystem().create(req);
  ASSERT_TRUE(font);
  struct Case {
    platform::GlyphFormat format;
    // The highest level of the format. A value of 1 also marks the bitmap as packed, eight dots to
    // a byte, in the checks below.
    int max;
  } cases[] = {
      {platform::GlyphFormat::Mono, 1}, {platform::GlyphFormat::Gray17, 16}, {platform::GlyphFormat::Gray65, 64}};
  for (const Case& c : cases) {
    platform::GlyphBitmap g;
    ASSERT_TRUE(font->glyph(U'漢', c.format, &g));
    EXPECT_GT(g.blackBoxWidth, 10);
    EXPECT_GT(g.blackBoxHeight, 10);
    // Rows are padded to whole groups of four bytes: a box 22 dots wide needs a pitch of at least
    // 4 as Mono and 24 as gray.
    EXPECT_EQ(g.pitch % 4, 0);
    EXPECT_GE(g.pitch * (c.max == 1 ? 8 : 1), g.blackBoxWidth);
    EXPECT_EQ(g.bits.size(), static_cast<size_t>(g.pitch) * g.blackBoxHeight);
    EXPECT_GT(g.originY, 0);
    // originY is measured from the baseline up to the top of the box, so it stays within the
    // ascent, with one dot allowed for rounding.
    EXPECT_LE(g.originY, font->metrics().ascent + 1);
    EXPECT_GE(g.advance, 20);
    int top = 0;
    for (uint8_t v : g.bits) top = std::max<int>(top, v);
    // A Mono byte holds eight dots, so its value is a bit pattern and not a level; only some ink
    // can be asked for.
    if (c.max == 1) {
      EXPECT_GT(top, 0);
    } else {
      EXPECT_EQ(top, c.max);  // full coverage reaches the top level
    }
  }
  platform::GlyphBitmap space;
  ASSERT_TRUE(font->glyph(U' ', platform::GlyphFormat::Mono, &space));
  // A blank glyph succeeds with no bitmap at all, so callers must not rely on a non-zero pitch;
  // the advance still moves the pen.
  EXPECT_EQ(space.pitch, 0);
  EXPECT_TRUE(space.bits.empty());
  EXPECT_GT(space.advance, 0);
}

// Mappings of font files (by their extension) in this process.
int FontFileMappings() {
  std::ifstream maps("/proc/self/maps");
  int n = 0;
  // The path ends its line in the maps file, so the last four characters are the extension. The
  // length test comes first because size() - 4 would wrap around on a shorter line. A file mapped
  // twice counts twice.
  for (std::string line; std::getline(maps, line);)
    for (const char* ext : {".ttf", ".ttc", ".otf", ".otc"})
      if (line.size() > 4 && line.compare(line.size() - 4, 4, ext) == 0) ++n;
  return n;
}

// The sizes and weights made of one face share one mapping of its file,
// which stays while any of them lives: a glyph drawn after the others have
// gone is the same as before.
TEST(PlatformFont, FontsOfOneFaceShareTheMappingOfItsFile) {
  if (!japaneseFaceInstalled()) GTEST_SKIP() << "no Japanese font installed";
  // Counted after the face check above, so font files already mapped by then are part of the
  // baseline and only differences are tested.
  const int before = FontFileMappings();
  std::vector<std::unique_ptr<platform::Font>> fonts;
  for (const int height : {16, 24, 32, -20}) {
    platform::FontRequest req;
    req.face = u"ＭＳ ゴシック";
    req.height = height;
    req.weight = height == 32 ? 700 : 400;
    fonts.push_back(platform::fontSystem().create(req));
    ASSERT_TRUE(fonts.back());
  }
  EXPECT_EQ(FontFileMappings(), before + 1);
  platform::GlyphBitmap first, last;
  ASSERT_TRUE(fonts[1]->glyph(U'漢', platform::GlyphFormat::Gray65, &first));
  // The tail goes first so that the remaining positions hold: heights 16, 24, 32, -20 become 16,
  // 24, and dropping the front leaves 24. The fonts[0] below is therefore the font that drew
  // `first` as fonts[1].
  fonts.erase(fonts.begin() + 2, fonts.end());
  fonts.erase(fonts.begin());
  ASSERT_TRUE(fonts[0]->glyph(U'漢', platform::GlyphFormat::Gray65, &last));
  EXPECT_EQ(first.bits, last.bits);
  EXPECT_EQ(first.advance, last.advance);
  fonts.clear();
  EXPECT_EQ(FontFileMappings(), before) << "the file is let go with its last font";
  // And mapped again for the next one.
  platform::FontRequest req;
  req.face = u"ＭＳ ゴシック";
  req.height = 24;
  auto again = platform::fontSystem().create(req);
  ASSERT_TRUE(again);
  platform::GlyphBitmap g;
  ASSERT_TRUE(again->glyph(U'漢', platform::GlyphFormat::Gray65, &g));
  EXPECT_EQ(g.bits, first.bits);
  EXPECT_EQ(FontFileMappings(), before + 1);
}

TEST(PlatformFont, EnumerationReportsMappedWindowsNamesAndSkipsUnknown) {
  if (!japaneseFaceInstalled()) GTEST_SKIP() << "no Japanese font installed";
  std::vector<std::u16string> names;
  platform::fontSystem().enumerateFaces(u"ＭＳ ゴシック", platform::kCharsetShiftJis, [&](const std::u16string& n) {
    names.push_back(n);
    return true;
  });
  // The callback returns true and so would accept more names; exactly one must come, under the
  // Windows name asked for and not that of the font standing in for it.
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], u"ＭＳ ゴシック");
  names.clear();
  platform::fontSystem().enumerateFaces(u"No Such Face Zorbe", platform::kCharsetDefault, [&](const std::u16string& n) {
    names.push_back(n);
    return true;
  });
  // Unlike create(), which finds a substitute for a missing face, enumeration reports nothing for
  // a name it does not know.
  EXPECT_TRUE(names.empty());
  // Stopping early.
  int count = 0;
  platform::fontSystem().enumerateFaces(u"", platform::kCharsetDefault, [&](const std::u16string&) {
    ++count;
    return false;
  });
  EXPECT_EQ(count, 1);
}

TEST(PlatformFont, PrivateFontFiles) {
  EXPECT_EQ(platform::fontSystem().addPrivateFontFile("/nonexistent/zorbe-font.ttf"), -1);
  // A font file registered for this process is found by its family name.
  const char* file = "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf";
  // Opening the file only probes whether it is there; on a machine without it, just the refusals
  // for the nonexistent path are checked.
  if (FILE* f = std::fopen(file, "rb")) {
    std::fclose(f);
    EXPECT_EQ(platform::fontSystem().addPrivateFontFile(file), 0);
    platform::FontRequest req;
    req.face = u"IPAPMincho";
    auto font = platform::fontSystem().create(req);
    ASSERT_TRUE(font);
    // The exact family name shows that the registered file was used and not a substitute.
    EXPECT_EQ(font->resolvedFace(), u"IPAPMincho");
    // Taken back once; a second time there is nothing to take back.
    EXPECT_EQ(platform::fontSystem().removePrivateFontFile(file), 0);
    EXPECT_EQ(platform::fontSystem().removePrivateFontFile(file), -1);
  }
  EXPECT_EQ(platform::fontSystem().removePrivateFontFile("/nonexistent/zorbe-font.ttf"), -1) << "never added";
}

TEST(PlatformFont, BoldAndItalicWidenTheGlyphs) {
  if (!japaneseFaceInstalled()) GTEST_SKIP() << "no Japanese font installed";
  platform::FontRequest req;
  req.face = u"ＭＳ ゴシック";
  req.height = 32;
  auto plain = platform::fontSystem().create(req);
  // The same request is changed after `plain` was made, so the two fonts differ in weight and
  // slant alone.
  req.weight = 900;
  req.italic = true;
  auto styled = platform::fontSystem().create(req);
  ASSERT_TRUE(plain && styled);
  platform::GlyphBitmap a, b;
  ASSERT_TRUE(plain->glyph(U'H', platform::GlyphFormat::Gray65, &a));
  ASSERT_TRUE(styled->glyph(U'H', platform::GlyphFormat::Gray65, &b));
  EXPECT_GT(b.blackBoxWidth, a.blackBoxWidth);
  EXPECT_GE(styled->metrics().maxCharWidth, plain->metrics().maxCharWidth);
}

// Glyph bitmaps are FreeType's own dots at the em asked for, bold made
// bolder the way FreeType does it, in each format: a set bit of a 1-bit
// bitmap counts as 255, 1-bit output keeps 128 and more, gray output is the
// coverage in 16 or 64 steps, rounded.
TEST(PlatformFont, GlyphBitmapsAreFreeTypesDots) {
  FcInit();
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("IPAGothic"));
  // Fontconfig expects both substitutions before matching. FcFontMatch gives the nearest font even
  // when the named one is missing, hence the comparison of the family name below.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  // Both strings belong to `match`, so it must stay alive until FT_New_Face has read the file
  // name.
  if (!match || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch ||
      FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
      std::string(reinterpret_cast<const char*>(family)) != "IPAGothic") {
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    GTEST_SKIP() << "IPAGothic is not installed (tools/install-deps installs fonts-ipafont-gothic)";
  }
  FT_Library library;
  FT_Face face;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  ASSERT_EQ(FT_New_Face(library, reinterpret_cast<const char*>(file), 0, &face), 0);
  // Sizes are in 64ths of a point, and at 72 dpi a point is one dot, so this is an em of 24 dots,
  // the same as height -24 in the request below.
  FT_Set_Char_Size(face, 0, 24 * 64, 72, 72);
  FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  const platform::GlyphFormat formats[] = {platform::GlyphFormat::Mono, platform::GlyphFormat::Gray17,
                                           platform::GlyphFormat::Gray65};
  for (int weight : {400, 600}) {
    platform::FontRequest req;
    req.face = u"IPAGothic";
    req.height = -24;
    req.weight = weight;
    auto font = platform::fontSystem().create(req);
    ASSERT_TRUE(font);
    for (platform::GlyphFormat format : formats) {
      const bool mono = format == platform::GlyphFormat::Mono;
      const int levels = format == platform::GlyphFormat::Gray17 ? 16 : 64;
      for (char32_t code : std::u32string(U"漢字あ。gj.|Wi")) {
        SCOPED_TRACE("weight " + std::to_string(weight) + " format " + std::to_string(static_cast<int>(format)) +
                     " code " + std::to_string(static_cast<uint32_t>(code)));
        platform::GlyphBitmap got;
        ASSERT_TRUE(font->glyph(code, format, &got));
        // Embedded bitmaps are refused so that both weights start from the outline. The hinting
        // target has to suit the render mode, or the dots would differ from the font's.
        ASSERT_EQ(FT_Load_Char(face, code, FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL)),
                  0);
        // Emboldening has to come between loading and rendering, as it thickens the outline that
        // is then drawn.
        if (weight >= 600) FT_GlyphSlot_Embolden(face->glyph);
        ASSERT_EQ(FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL), 0);
        const FT_Bitmap& bm = face->glyph->bitmap;
        const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
        // These stop the test on a mismatch, because w and h index got.bits in the loops below.
        ASSERT_EQ(got.blackBoxWidth, w);
        ASSERT_EQ(got.blackBoxHeight, h);
        EXPECT_EQ(got.originX, face->glyph->bitmap_left);
        EXPECT_EQ(got.originY, face->glyph->bitmap_top);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(bm.pitch) * y;
            // The leftmost dot is the highest bit: x = 10 reads byte 1, shifted right by 5. Set
            // bits become 255, so both kinds of bitmap share one scale.
            const int v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255 : row[x];
            const uint8_t* out = got.bits.data() + static_cast<size_t>(got.pitch) * y;
            if (mono) {
              ASSERT_EQ((out[x >> 3] >> (7 - (x & 7))) & 1, v >= 128 ? 1 : 0) << x << "," << y;
            } else {
              // Adding 127 before dividing rounds to the nearest level: with 16 levels, v = 7
              // gives 239 / 255 = 0, v = 8 gives 255 / 255 = 1, and v = 255 gives 16.
              ASSERT_EQ(out[x], (v * levels + 127) / 255) << x << "," << y;
            }
          }
        // Nothing set past the width.
        for (int y = 0; mono && y < h; ++y)
          for (int x = w; x < got.pitch * 8; ++x)
            ASSERT_EQ((got.bits[static_cast<size_t>(got.pitch) * y + (x >> 3)] >> (7 - (x & 7))) & 1, 0);
      }
    }
  }
  // The face goes before the library that made it, since FT_Done_FreeType also discards the faces
  // still open.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  FcPatternDestroy(match);
  FcPatternDestroy(pattern);
}

}  // namespace
