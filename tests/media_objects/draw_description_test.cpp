// What the media objects say their next draw shows, so that the frame loop
// can leave out frames equal to the last one: still pictures by their
// contents (a picture loaded again or pasted into is new), sprites by every
// value of the draw, texts by their glyphs, and everything whose dots or
// state change as it is drawn refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/draw_key.h"
#include "media_objects/sprite.h"
#include "media_objects/surface.h"
#include "media_objects/text_object.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/media_objects/text_fixture.h"

namespace {

using zorbe_test::MediaTest;

using zorbe_test::kRed;
using zorbe_test::kWhite;

class DrawDescriptionTest : public MediaTest {
 protected:
  // The description of a surface's picture; `ok` whether it could be given.
  static DrawKey Picture(const CSurface& s, bool* ok) {
    DrawKey key;
    *ok = s.DescribePicture(key);
    return key;
  }
};

TEST_F(DrawDescriptionTest, AStillPictureIsDescribedByItsContents) {
  WritePicture("a.png", 20, 10, kRed, kWhite);
  WritePicture("b.png", 20, 10, kWhite, kRed);
  CSurface s;
  bool ok = false;
  const DrawKey empty = Picture(s, &ok);
  EXPECT_TRUE(ok);  // nothing loaded draws nothing
  ASSERT_TRUE(s.Load("a.png"));
  const DrawKey first = Picture(s, &ok);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(first == empty);
  EXPECT_TRUE(Picture(s, &ok) == first);

  // Another picture, or the same one loaded again, is new.
  ASSERT_TRUE(s.Load("b.png"));
  const DrawKey second = Picture(s, &ok);
  ASSERT_TRUE(ok);
  EXPECT_FALSE(second == first);
  ASSERT_TRUE(s.Load("b.png"));
  EXPECT_FALSE(Picture(s, &ok) == second);

  // A paste changes the dots behind the same handle.
  CSprite sprite;
  ASSERT_TRUE(sprite.Load("a.png"));
  CSurface stamp;
  ASSERT_TRUE(stamp.Load("b.png"));
  const DrawKey before = Picture(*sprite.Surface(0), &ok);
  sprite.PasteSurface(stamp, 2, 2);
  EXPECT_FALSE(Picture(*sprite.Surface(0), &ok) == before);
  EXPECT_TRUE(ok);
}

// Dots that others write, or that come from the screen, cannot be told by
// the surface.
TEST_F(DrawDescriptionTest, CapturesCopiesAndDrawableGraphsAreNotDescribed) {
  WritePicture("a.png", 20, 10, kRed, kWhite);
  CSurface picture;
  ASSERT_TRUE(picture.Load("a.png"));
  const struct {
    const char* what;
    std::function<void(CSurface&)> make;
  } cases[] = {
      {"a blank graph", [](CSurface& s) { s.CreateGraph(8, 8); }},
      {"a screen", [](CSurface& s) { s.CreateScreen(8, 8); }},
      {"a capture of the screen", [](CSurface& s) { s.CaptureScreen(); }},
      {"a copy", [&picture](CSurface& s) { s.CopyFrom(picture); }},
  };
  for (const auto& c : cases) {
    CSurface s;
    c.make(s);
    ASSERT_TRUE(s.IsLoaded()) << c.what;
    bool ok = true;
    Picture(s, &ok);
    EXPECT_FALSE(ok) << c.what;
  }
}

// Every value a picture sprite is drawn with is in its description.
TEST_F(DrawDescriptionTest, EveryDrawValueOfAPictureSpriteCounts) {
  WritePicture("a.png", 20, 10, kRed, kWhite);
  CSprite s;
  ASSERT_TRUE(s.Load("a.png"));
  struct Values {
    int x = 10, y = 20;
    float alpha = 1, scaleX = 1, scaleY = 1, angle = 0;
    EngineBlendMode blend = 0;
  };
  const auto describe = [&s](const Values& v) {
    DrawKey key;
    EXPECT_TRUE(s.DescribeDraw(key, v.x, v.y, v.alpha, v.scaleX, v.scaleY, v.angle, v.blend));
    return key;
  };
  const DrawKey base = describe({});
  EXPECT_TRUE(describe({}) == base);
  const struct {
    const char* what;
    std::function<void(Values&)> change;
  } cases[] = {
      {"x", [](Values& v) { v.x = 11; }},           {"y", [](Values& v) { v.y = 19; }},
      {"alpha", [](Values& v) { v.alpha = 0.5f; }}, {"scale x", [](Values& v) { v.scaleX = 2; }},
      {"scale y", [](Values& v) { v.scaleY = 2; }}, {"angle", [](Values& v) { v.angle = 90; }},
      {"blend", [](Values& v) { v.blend = 1; }},
  };
  for (const auto& c : cases) {
    Values v;
    c.change(v);
    EXPECT_FALSE(describe(v) == base) << c.what;
  }
  s.SetDrawCentred(true);
  EXPECT_FALSE(describe({}) == base) << "drawn centred";
  CSprite none;
  DrawKey key;
  EXPECT_TRUE(none.DescribeDraw(key, 0, 0, 1, 1, 1, 0, 0));  // draws nothing
}

using zorbe_test::TextTest;
using namespace zorbe_test::sjis;

class TextDescriptionTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    text_.SetupFont();
    ASSERT_GE(text_.FontHandle(), 0);
    text_.SetTagActions(&tags_);
  }
  bool Describe(DrawKey& key, int time, float x = 10) { return text_.DescribeRevealed(key, x, 20, time, 1.0f); }
  CText text_;
  zorbe_test::RecordingTagActions tags_;
};

// A revealed text is described once its draw would change nothing in it:
// the flag that all is shown is set by the draw of the last character, an
// event fires when it is drawn.
TEST_F(TextDescriptionTest, ARevealIsDescribedOnceItsDrawChangesNothing) {
  text_.SetText(kA + "<SE file=a.ogg >" + kI);
  DrawKey key;
  const int all = 9999;
  EXPECT_TRUE(Describe(key, -1));  // nothing revealed yet: the draw changes nothing
  EXPECT_FALSE(Describe(key, all)) << "an event waits and the text is not all shown";
  text_.DrawRevealed(10, 20, all, 1.0f);
  ASSERT_EQ(tags_.calls.size(), 1u);
  DrawKey shown, again;
  ASSERT_TRUE(Describe(shown, all));
  ASSERT_TRUE(Describe(again, all));
  EXPECT_TRUE(shown == again);
  DrawKey moved;
  ASSERT_TRUE(Describe(moved, all, 11));
  EXPECT_FALSE(moved == shown);
  text_.SetText(kA + kU);
  text_.DrawRevealed(10, 20, all, 1.0f);
  DrawKey other;
  ASSERT_TRUE(Describe(other, all));
  EXPECT_FALSE(other == shown) << "another text";
}

// A plain line is described once it has advanced as far as it goes.
TEST_F(TextDescriptionTest, APlainLineIsDescribedOnceItStoppedAdvancing) {
  text_.SetText(kA + kI + kU);
  DrawKey key;
  EXPECT_FALSE(text_.DescribeLine(key, 0, 0, 9999, 1.0f));
  text_.DrawLine(0, 0, 9999, 1.0f);
  DrawKey a, b;
  EXPECT_TRUE(text_.DescribeLine(a, 0, 0, 9999, 1.0f));
  EXPECT_TRUE(text_.DescribeLine(b, 0, 0, 9999, 0.5f));
  EXPECT_FALSE(a == b);
}

}  // namespace
