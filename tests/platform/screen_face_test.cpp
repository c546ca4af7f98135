// The system screens' face (源暎ラテミン) maps onto the installed Mincho, so
// their Japanese texts are drawn with Japanese glyphs.
#include <gtest/gtest.h>

#include "platform/font.h"

namespace {

TEST(PlatformFont, TheSystemScreensFaceDrawsJapanese) {
  platform::FontRequest mincho;
  mincho.face = u"ＭＳ 明朝";
  auto reference = platform::fontSystem().create(mincho);
  if (!reference || reference->resolvedFace() != u"IPAMincho") GTEST_SKIP() << "no IPA Mincho installed";
  platform::FontRequest req;
  req.face = u"源暎ラテミン";
  req.height = 24;
  auto font = platform::fontSystem().create(req);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->resolvedFace(), u"IPAMincho");
  platform::GlyphBitmap g;
  ASSERT_TRUE(font->glyph(U'漢', platform::GlyphFormat::Gray65, &g));
  EXPECT_GT(g.blackBoxWidth, 10);
}

}  // namespace
