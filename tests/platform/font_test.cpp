#include "platform/font.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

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
  EXPECT_TRUE(face.find(u"Gothic") != std::u16string::npos || face.find(u"ゴシック") != std::u16string::npos ||
              face.find(u"Sans") != std::u16string::npos);
  platform::FontMetrics m = font->metrics();
  // A positive height is the cell: ascent + descent.
  EXPECT_EQ(m.height, m.ascent + m.descent);
  EXPECT_NEAR(m.height, 24, 1);
  EXPECT_GT(m.ascent, m.descent);
  EXPECT_GE(m.internalLeading, 0);
  EXPECT_LT(m.internalLeading, 8);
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
    int max;
  } cases[] = {
      {platform::GlyphFormat::Mono, 1}, {platform::GlyphFormat::Gray17, 16}, {platform::GlyphFormat::Gray65, 64}};
  for (const Case& c : cases) {
    platform::GlyphBitmap g;
    ASSERT_TRUE(font->glyph(U'漢', c.format, &g));
    EXPECT_GT(g.blackBoxWidth, 10);
    EXPECT_GT(g.blackBoxHeight, 10);
    EXPECT_EQ(g.pitch % 4, 0);
    EXPECT_GE(g.pitch * (c.max == 1 ? 8 : 1), g.blackBoxWidth);
    EXPECT_EQ(g.bits.size(), static_cast<size_t>(g.pitch) * g.blackBoxHeight);
    EXPECT_GT(g.originY, 0);
    EXPECT_LE(g.originY, font->metrics().ascent + 1);
    EXPECT_GE(g.advance, 20);
    int top = 0;
    for (uint8_t v : g.bits) top = std::max<int>(top, v);
    if (c.max == 1) {
      EXPECT_GT(top, 0);
    } else {
      EXPECT_EQ(top, c.max);  // full coverage reaches the top level
    }
  }
  platform::GlyphBitmap space;
  ASSERT_TRUE(font->glyph(U' ', platform::GlyphFormat::Mono, &space));
  EXPECT_EQ(space.pitch, 0);
  EXPECT_TRUE(space.bits.empty());
  EXPECT_GT(space.advance, 0);
}

TEST(PlatformFont, EnumerationReportsMappedWindowsNamesAndSkipsUnknown) {
  if (!japaneseFaceInstalled()) GTEST_SKIP() << "no Japanese font installed";
  std::vector<std::u16string> names;
  platform::fontSystem().enumerateFaces(u"ＭＳ ゴシック", platform::kCharsetShiftJis, [&](const std::u16string& n) {
    names.push_back(n);
    return true;
  });
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0], u"ＭＳ ゴシック");
  names.clear();
  platform::fontSystem().enumerateFaces(u"No Such Face Zorbe", platform::kCharsetDefault, [&](const std::u16string& n) {
    names.push_back(n);
    return true;
  });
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
  if (FILE* f = std::fopen(file, "rb")) {
    std::fclose(f);
    EXPECT_EQ(platform::fontSystem().addPrivateFontFile(file), 0);
    platform::FontRequest req;
    req.face = u"IPAPMincho";
    auto font = platform::fontSystem().create(req);
    ASSERT_TRUE(font);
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

}  // namespace
