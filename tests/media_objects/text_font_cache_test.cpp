// The font cache: sharing by description, reference counts that free fonts,
// failures reported once, and a text object changing fonts many times
// without running out of font handles.
#include <gtest/gtest.h>

#include "media_objects/font_cache.h"
#include "media_objects/text_object.h"
#include "tests/media_objects/text_fixture.h"

namespace {

using namespace zorbe_test;
using sjis::kFace;

class FontCacheTest : public TextTest {};

TEST_F(FontCacheTest, SameDescriptionSharesOneFontCountedOncePerRequest) {
  const int a = FontCacheAcquire(28, 4, 2, kFace);
  ASSERT_GE(a, 0);
  EXPECT_EQ(FontCacheFind(a)->references, 1);  // a new font starts at one reference
  const size_t made = fonts_->fake.requests.size();
  const int b = FontCacheAcquire(28, 4, 2, kFace);
  EXPECT_EQ(a, b);
  EXPECT_EQ(FontCacheFind(a)->references, 2);
  EXPECT_EQ(FontCacheSize(), 1u);
  EXPECT_EQ(fonts_->fake.requests.size(), made);  // not made again
  // The fonts read Shift-JIS.
  EXPECT_EQ(DaDor::Font_GetCodePage(a), 932);

  FontCacheRelease(a);
  EXPECT_EQ(FontCacheFind(a)->references, 1);
  EXPECT_EQ(DaDor::Font_IsValid(a), 1);
  FontCacheRelease(a);
  EXPECT_EQ(FontCacheFind(a), nullptr);
  EXPECT_EQ(FontCacheSize(), 0u);
  EXPECT_NE(DaDor::Font_IsValid(a), 1);  // the last reference deletes the font
}

TEST_F(FontCacheTest, EveryFieldOfTheDescriptionCounts) {
  fonts_->fake.faces[u"Gothic"] = {};
  fonts_->fake.faces[u"GOTHIC"] = {};
  const int base = FontCacheAcquire(28, 4, 2, "Gothic");
  struct Case {
    const char* what;
    int size, thickness, type;
    std::string face;
  };
  const Case cases[] = {
      {"size", 24, 4, 2, "Gothic"},
      {"thickness", 28, 6, 2, "Gothic"},
      {"type", 28, 4, 3, "Gothic"},
      {"letter case of the face", 28, 4, 2, "GOTHIC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int h = FontCacheAcquire(c.size, c.thickness, c.type, c.face);
    EXPECT_NE(h, base);
    FontCacheRelease(h);
  }
  EXPECT_EQ(FontCacheSize(), 1u);
  // A data font of the same name as a face is a font of its own.
  EXPECT_EQ(FontCacheAcquireData("Gothic", 28), -1);
  EXPECT_EQ(FontCacheSize(), 2u);
}

TEST_F(FontCacheTest, ReleasingAnUnknownHandleChangesNothing) {
  const int a = FontCacheAcquire(28, 4, 2, kFace);
  FontCacheRelease(a + 1);
  FontCacheRelease(-1);
  FontCacheRetain(-1);
  EXPECT_EQ(FontCacheFind(a)->references, 1);
  EXPECT_EQ(FontCacheFind(-1), nullptr);
}

TEST_F(FontCacheTest, AFontThatCannotBeMadeIsReportedOnceAndAnsweredMinusOne) {
  fonts_->fake.failCreate = true;
  EXPECT_EQ(FontCacheAcquire(20, 4, 2, kFace), -1);
  EXPECT_EQ(FontCacheAcquire(20, 4, 2, kFace), -1);
  ASSERT_EQ(messages_.errors.size(), 1u);
  EXPECT_EQ(messages_.errors[0], "CreateFont");
  EXPECT_EQ(FontCacheFindFace(20, 4, 2, kFace)->references, 2);

  EXPECT_EQ(FontCacheAcquireData("/no/such/font.fnt", 0), -1);
  EXPECT_EQ(FontCacheAcquireData("/no/such/font.fnt", 0), -1);
  ASSERT_EQ(messages_.errors.size(), 2u);
  // "フォント作成エラー" and the font's name.
  EXPECT_EQ(messages_.errors[1].rfind("\x83\x74\x83\x48\x83\x93\x83\x67\x8D\xEC\x90\xAC\x83\x47\x83\x89\x81\x5B", 0),
            0u);
  EXPECT_NE(messages_.errors[1].find("\n/no/such/font.fnt"), std::string::npos);
  ASSERT_EQ(messages_.missingFiles.size(), 1u);
  EXPECT_EQ(messages_.missingFiles[0], "/no/such/font.fnt");
}

// One text object going through a hundred sizes holds one font at a time:
// far past the library's 40 font handles, every font is still made.
TEST_F(FontCacheTest, ATextChangingFontsGivesTheOldOnesBack) {
  CText text;
  for (int size = 10; size < 110; ++size) {
    text.fontSize = size;
    text.SetupFont();
    ASSERT_GE(text.FontHandle(), 0) << size;
    EXPECT_EQ(FontCacheSize(), 1u) << size;
  }
  EXPECT_TRUE(messages_.errors.empty());
  // Asking again for the font it holds keeps it.
  const int h = text.FontHandle();
  text.SetupFont();
  EXPECT_EQ(text.FontHandle(), h);
  EXPECT_EQ(FontCacheFind(h)->references, 1);
}

// Elements laid out with a font keep it alive after the text changes font,
// until the next text is laid out.
TEST_F(FontCacheTest, LaidOutElementsKeepTheirFont) {
  CText text;
  text.SetupFont();
  const int first = text.FontHandle();
  text.SetText(sjis::kA);
  text.fontSize = 40;
  text.SetupFont();
  EXPECT_NE(text.FontHandle(), first);
  ASSERT_NE(FontCacheFind(first), nullptr);
  EXPECT_EQ(text.Elements()[0].font, first);
  text.DrawRevealed(0, 0, 0, 1.0f);  // draws with the old font
  EXPECT_GT(Ink(0, 0, 100, 100), 0);
  text.SetText(sjis::kI);
  EXPECT_EQ(FontCacheFind(first), nullptr);
  EXPECT_EQ(text.Elements()[0].font, text.FontHandle());
}

TEST_F(FontCacheTest, DestroyedTextsGiveTheirFontsBack) {
  {
    CText a, b;
    a.SetupFont();
    b.SetupFont();
    a.SetText(sjis::kA);
    EXPECT_EQ(a.FontHandle(), b.FontHandle());
    EXPECT_EQ(FontCacheFind(a.FontHandle())->references, 3);  // two texts and a's elements
  }
  EXPECT_EQ(FontCacheSize(), 0u);
}

}  // namespace
