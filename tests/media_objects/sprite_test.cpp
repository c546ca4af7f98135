// CSprite and the sprite cache: the kind by extension, picture sprites and
// their draws, the refused skeleton kind, a missing profile, movies without a
// player, and the 400-entry reference-counted cache.
#include "media_objects/sprite.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/media_objects/media_fixture.h"

namespace {

using zorbe_test::MediaTest;

using zorbe_test::kRed;
using zorbe_test::kWhite;

class SpriteTest : public MediaTest {};

TEST(SpriteKindTest, FollowsTheExtension) {
  const struct {
    const char* name;
    SpriteKind kind;
  } cases[] = {
      {"a\\b.png", kSpritePicture}, {"B.PNG", kSpritePicture},       {"x.gim", kSpritePicture},
      {"x.jpg", kSpritePicture},    {"op.ogv", kSpritePicture},      {"op.MPG", kSpritePicture},
      {"op.avi", kSpritePicture},   {"op.mp4", kSpritePicture},      {"hero.atlas", kSpriteSkeleton},
      {"star.ssf", kSpriteProfile}, {"noextension", kSpriteProfile}, {"x.bmp", kSpriteProfile},
  };
  for (const auto& c : cases) EXPECT_EQ(SpriteKindForName(c.name), c.kind) << c.name;
}

TEST_F(SpriteTest, PictureSpriteLoadsAndDraws) {
  WritePicture("Chara/Face.png", 60, 30, kRed, kWhite);
  CSprite s;
  ASSERT_TRUE(s.Load("chara\\face.png", {.autoRestart = true, .loop = true}));
  EXPECT_EQ(s.Kind(), kSpritePicture);
  EXPECT_EQ(s.GetWidth(), 60);
  EXPECT_EQ(s.GetHeight(), 30);
  EXPECT_EQ(s.HalfWidth(), 30);
  EXPECT_EQ(s.HalfHeight(), 15);
  ASSERT_EQ(s.HitRectCount(), 1);
  EXPECT_EQ(s.HitRect(0).left, -20);
  EXPECT_EQ(s.HitRect(0).top, -10);
  EXPECT_EQ(s.HitRect(0).right, 20);
  EXPECT_EQ(s.HitRect(0).bottom, 10);

  s.Draw(0, 10, 20, 1.0f, 1.0f, 1.0f, 0, 0);  // top-left at (10, 20)
  EXPECT_EQ(Dot(10, 20), kWhite);
  EXPECT_EQ(Ink().right, 70);
  EXPECT_EQ(Ink().bottom, 50);

  Clear();
  s.SetDrawCentred(true);
  s.DrawF(0, 100.7f, 100.2f, 1.0f, 2.0f, 1.0f, 0, 0);  // centred, twice as wide
  EXPECT_EQ(Ink().left, 40);
  EXPECT_EQ(Ink().right, 160);
  EXPECT_EQ(Ink().top, 85);
  EXPECT_EQ(Ink().bottom, 115);

  // Turned half a round about the destination's centre: the same box.
  Clear();
  s.Draw(0, 100, 100, 1.0f, 1.0f, 1.0f, 180, 0);
  EXPECT_NEAR(Ink().left, 70, 1);
  EXPECT_NEAR(Ink().right, 130, 1);
  EXPECT_NEAR(Ink().top, 85, 1);
  EXPECT_NEAR(Ink().bottom, 115, 1);
}

// A scaled sprite turns about its destination's centre (a turning point of
// half the destination's size, taken in the picture, would move it).
TEST_F(SpriteTest, ScaledTurnedSpriteKeepsItsCentre) {
  WritePicture("wide.png", 160, 120, kRed, kRed);
  CSprite s;
  ASSERT_TRUE(s.Load("wide.png", {.autoRestart = true, .loop = true}));
  s.SetDrawCentred(true);
  for (float angle : {90.0f, 180.0f, 45.0f}) {
    Clear();
    s.Draw(0, 320, 240, 1.0f, 0.4f, 0.5f, angle, 0);
    const SurfaceRect ink = Ink();
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 320, 1.5) << angle;
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 240, 1.5) << angle;
  }
}

TEST_F(SpriteTest, DrawInCameraScalesThePositionByDepth) {
  WritePicture("dot.png", 10, 10, kWhite, kWhite);
  CSprite s;
  ASSERT_TRUE(s.Load("dot.png", {.autoRestart = true, .loop = true}));
  SpriteCamera camera;
  camera.centreX = 320;
  camera.centreY = 240;
  camera.focal = 200;
  s.DrawInCamera(camera, 0, 50, 0, 100, 1.0f, 1.0f, 1.0f, 0, 0);  // f = 2: x = 100 + 320
  EXPECT_EQ(Ink().left, 415);
  EXPECT_EQ(Ink().right, 425);
  EXPECT_EQ(Ink().top, 235);
  Clear();
  s.DrawInCamera(camera, 0, 50, 0, 0, 1.0f, 1.0f, 1.0f, 0, 0);  // at the camera: nothing
  EXPECT_EQ(Ink().left, -1);
}

// The camera's offsets move it: its depth offset brings the sprite nearer.
TEST_F(SpriteTest, CameraOffsetsMoveTheView) {
  WritePicture("dot.png", 10, 10, kWhite, kWhite);
  CSprite s;
  ASSERT_TRUE(s.Load("dot.png", {.autoRestart = true, .loop = true}));
  SpriteCamera camera;
  camera.centreX = 320;
  camera.centreY = 240;
  camera.focal = 200;
  camera.offsetZ = 100;  // depth 200: f = 1
  camera.offsetX = 10;
  s.DrawInCamera(camera, 0, 50, 0, 100, 1.0f, 1.0f, 1.0f, 0, 0);  // x = (50 + 10) * 1 + 320
  EXPECT_EQ(Ink().left, 375);
  EXPECT_EQ(Ink().top, 235);
}

// A surface pasted into a picture sprite multiplies into its picture.
TEST_F(SpriteTest, PastedSurfaceMultipliesIntoThePicture) {
  WritePicture("base.png", 40, 40, kWhite, kWhite);
  WritePicture("stamp.png", 10, 10, kRed, kRed);
  CSprite s;
  ASSERT_TRUE(s.Load("base.png", {.autoRestart = true, .loop = true}));
  CSurface stamp;
  ASSERT_TRUE(stamp.Load("stamp.png"));
  s.PasteSurface(stamp, 5, 5);
  s.Draw(0, 100, 100, 1.0f, 1.0f, 1.0f, 0, 0);
  const uint32_t stamped = Dot(100 + 7, 100 + 7);  // white times red (to the multiply's rounding)
  for (int shift : {0, 8, 16})
    EXPECT_NEAR(static_cast<int>(stamped >> shift & 255), static_cast<int>(kRed >> shift & 255), 1) << shift;
  EXPECT_EQ(Dot(100 + 20, 100 + 20), kWhite);  // outside the stamp
  EXPECT_FALSE(s.SetSkin("any"));
}

TEST(SmallSkeletonNameTest, SizeFoldersBecomeTheSmallOne) {
  EXPECT_EQ(SmallSkeletonName("data\\chara\\m\\aoi.atlas"), "data\\chara\\s\\aoi.atlas");
  EXPECT_EQ(SmallSkeletonName("data/chara/l/aoi.atlas"), "data/chara/s/aoi.atlas");
  EXPECT_EQ(SmallSkeletonName("data\\m\\l\\x.atlas"), "data\\s\\s\\x.atlas");
  EXPECT_EQ(SmallSkeletonName("data\\mm\\lamp.atlas"), "data\\mm\\lamp.atlas");
}

// A skeleton whose atlas is missing: its message, and a sprite of kind 3
// that draws nothing.
TEST_F(SpriteTest, MissingSkeletonStaysUnloaded) {
  CSprite s;
  EXPECT_FALSE(s.Load("wait.atlas", {.autoRestart = true, .loop = true}));
  EXPECT_EQ(s.Kind(), kSpriteSkeleton);
  EXPECT_FALSE(s.IsLoaded());
  EXPECT_EQ(s.GetWidth(), 0);
  s.Draw(0, 10, 10, 1.0f, 1.0f, 1.0f, 0, 0);
  ASSERT_EQ(sink_.errors.size(), 1u);
  EXPECT_NE(sink_.errors[0].find("Unable to read atlas file: "), std::string::npos) << sink_.errors[0];
  EXPECT_EQ(Ink().left, -1);
}

// A profile that cannot be read: its message, and a sprite that draws nothing.
TEST_F(SpriteTest, MissingProfileStaysUnloaded) {
  CSprite s;
  EXPECT_FALSE(s.Load("effects\\star.ssf", {.autoRestart = true, .loop = true}));
  ASSERT_EQ(sink_.errors.size(), 1u);
  EXPECT_NE(sink_.errors[0].find("star.ssf\" Profile ReadError."), std::string::npos) << sink_.errors[0];
  EXPECT_FALSE(s.IsLoaded());
  EXPECT_EQ(s.GetWidth(), 1);
  s.Draw(0, 10, 10, 1.0f, 1.0f, 1.0f, 0, 0);
  EXPECT_EQ(Ink().left, -1);
}

// A missing picture or a movie without a player: the sprite is a picture
// sprite that draws nothing (the surface showed its message).
TEST_F(SpriteTest, MissingPictureAndMovieDrawNothing) {
  WriteBytes("movie/op.ogv", "not a movie");
  for (const char* name : {"nothing.png", "movie\\op.ogv"}) {
    sink_.errors.clear();
    CSprite s;
    EXPECT_TRUE(s.Load(name, {.autoRestart = true, .loop = true})) << name;
    EXPECT_EQ(s.Kind(), kSpritePicture);
    ASSERT_NE(s.Surface(0), nullptr);
    EXPECT_FALSE(s.Surface(0)->IsLoaded());
    EXPECT_EQ(sink_.errors.size(), 1u) << name;
    s.Draw(0, 10, 10, 1.0f, 1.0f, 1.0f, 0, 0);
    s.Draw(0, 10, 10, 1.0f, 1.0f, 1.0f, 30, 0);
  }
  EXPECT_EQ(Ink().left, -1);
}

TEST_F(SpriteTest, CacheSharesByExactNameAndCountsReferences) {
  WritePicture("ui/button.png", 8, 8, kRed, kRed);
  CSpriteHandler cache;
  const int a = cache.Acquire("ui\\button.png", {.autoRestart = true, .loop = true});
  ASSERT_GE(a, 0);
  EXPECT_EQ(cache.Acquire("ui\\button.png", {.autoRestart = true, .loop = true}), a);
  EXPECT_EQ(cache.RefCount(a), 2);
  // Another letter case is another entry (loading the same file).
  const int b = cache.Acquire("UI\\button.png", {.autoRestart = true, .loop = true});
  EXPECT_NE(b, a);
  EXPECT_EQ(cache.Get(b)->GetWidth(), 8);

  CSprite* sprite = cache.Get(a);
  cache.Release(sprite);
  EXPECT_EQ(cache.Get(a), sprite);  // one reference left
  cache.Release(sprite);
  EXPECT_EQ(cache.Get(a), nullptr);  // the second release frees
  EXPECT_TRUE(cache.Name(a).empty());
  cache.Release(sprite);                                                          // no longer cached: nothing
  EXPECT_EQ(cache.Acquire("other.png", {.autoRestart = true, .loop = true}), a);  // the freed entry is reused
}

TEST_F(SpriteTest, CacheCentresNewSpritesWhenAsked) {
  WritePicture("a.png", 8, 8, kRed, kRed);
  CSpriteHandler cache;
  cache.centreNewSprites = true;
  EXPECT_TRUE(cache.Get(cache.Acquire("a.png", {.autoRestart = true, .loop = true}))->DrawCentred());
}

TEST_F(SpriteTest, The401stNameFindsNoEntry) {
  CSpriteHandler cache;
  for (int i = 0; i < CSpriteHandler::kEntries; ++i)
    ASSERT_EQ(cache.Acquire("p" + std::to_string(i) + ".ssf", {.autoRestart = true, .loop = true}),
              i);  // refused loads still occupy
  EXPECT_EQ(cache.Acquire("one-more.ssf", {.autoRestart = true, .loop = true}), -1);
  EXPECT_EQ(cache.Acquire("p7.ssf", {.autoRestart = true, .loop = true}), 7);  // known names still share
  cache.Release(cache.Get(7));
  cache.Release(cache.Get(7));
  EXPECT_EQ(cache.Acquire("one-more.ssf", {.autoRestart = true, .loop = true}), 7);
}

}  // namespace
