// Skeleton sprites drawn by the software renderer: the sample game's own
// skeleton (written by tools/sample_skeleton) loaded through CSprite, its
// batches, hit tests, skins and animation names, and the files that must not
// load (a malformed skeleton, a skeleton without a "root" bone).
#include "media_objects/skeleton_sprite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/path_util.h"
#include "engine/startup.h"
#include "media_objects/engine_media.h"
#include "media_objects/sprite.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/support/golden_image.h"

namespace {

using zorbe_test::MediaTest;

constexpr const char* kWait = "system\\systemparts\\wait.atlas";

class SkeletonSpriteTest : public MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    savedYDown_ = skel::YDownFlag;  // skeleton sprites turn the runtime Y-down
    for (const char* f : {"wait.atlas", "wait.json", "wait.png"}) {
      const std::string bytes = SampleSystemPart(f);
      ASSERT_FALSE(bytes.empty()) << f;
      WriteBytes(std::string("system/systemparts/") + f, bytes);
    }
  }
  void TearDown() override {
    skel::YDownFlag = savedYDown_;
    MediaTest::TearDown();
  }
  int32_t savedYDown_ = 0;
  // A sprite of the sample skeleton posed at (x, y) after `steps` frames of
  // the animation (none: the setup pose).
  std::unique_ptr<CSprite> Posed(const std::string& animation, int steps, float x, float y, float scaleX = 1) {
    auto sprite = std::make_unique<CSprite>();
    EXPECT_TRUE(sprite->Load(kWait, {.autoRestart = true, .loop = true}));
    if (!animation.empty()) sprite->Skeleton()->SetAnimation(animation, 0, Repeat::Loop);
    for (int i = 0; i < steps; ++i) sprite->Advance(i, x, y, scaleX, 1, 0);
    sprite->Advance(steps, x, y, scaleX, 1, 0);
    return sprite;
  }
  static int InkCount(int x1, int y1, int x2, int y2) {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) n += Dot(x, y) != kBlack;
    return n;
  }
};

TEST_F(SkeletonSpriteTest, LoadsAsKindThreeThroughTheCache) {
  CSpriteHandler cache;
  const int i = cache.Acquire(kWait, {.autoRestart = true, .loop = true});
  ASSERT_GE(i, 0);
  CSprite* sprite = cache.Get(i);
  EXPECT_EQ(sprite->Kind(), kSpriteSkeleton);
  ASSERT_TRUE(sprite->IsLoaded());
  ASSERT_NE(sprite->Skeleton(), nullptr);
  EXPECT_EQ(sprite->Skeleton()->RootBone()->data->name, "root");
  EXPECT_TRUE(sink_.errors.empty()) << sink_.errors.front();
  // The root sits at the figure's centre: half sizes 0.
  EXPECT_EQ(sprite->GetWidth(), 0);
  EXPECT_EQ(cache.Acquire(kWait, {.autoRestart = true, .loop = true}), i);
  cache.Release(sprite);
  cache.Release(sprite);
  EXPECT_EQ(cache.Get(i), nullptr);
}

TEST_F(SkeletonSpriteTest, DrawsAroundItsPositionAndFollowsIt) {
  auto sprite = Posed("", 0, 200, 240);
  sprite->Draw(0, 0, 0, 1.0f, 1, 1, 0, 0);
  const SurfaceRect ink = Ink();
  // Arms reach 22 + 38 + 20 dots out, the head's glow 44 + 32 up.
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 200, 6);
  EXPECT_LT(ink.top, 240 - 60);
  EXPECT_GT(ink.bottom, 240 + 20);
  EXPECT_EQ(Dot(200 + 12, 240 + 12), 0x466EC8u);  // the body's blue panel (70, 110, 200)
  Clear();
  sprite->Advance(1, 420, 240, 1, 1, 0);
  sprite->Draw(1, 0, 0, 1.0f, 1, 1, 0, 0);
  EXPECT_EQ(Dot(420 + 12, 240 + 12), 0x466EC8u);
  EXPECT_EQ(InkCount(100, 150, 300, 330), 0);
}

// The glow slot is additive between normal slots: normal, add, normal.
TEST_F(SkeletonSpriteTest, AnAdditiveSlotSplitsTheDrawIntoThreeBatches) {
  auto sprite = Posed("", 0, 320, 240);
  sprite->Draw(0, 0, 0, 1.0f, 1, 1, 0, 0);
  const auto& drawn = sprite->Skeleton()->LastDraw();
  ASSERT_EQ(drawn.size(), 3u);
  EXPECT_EQ(drawn[0].blend, 0);
  EXPECT_EQ(drawn[1].blend, 1);
  EXPECT_EQ(drawn[2].blend, 0);
  EXPECT_EQ(drawn[0].vertices, 12);         // two regions
  EXPECT_EQ(drawn[1].vertices, 6);          // the glow
  EXPECT_EQ(drawn[2].vertices, 6 + 6 + 6);  // head, arm, the flag mesh's two triangles
  // A sprite drawn with blend 7 keeps its slots' own additive blend.
  sprite->Draw(0, 0, 0, 1.0f, 1, 1, 0, 7);
  ASSERT_EQ(sprite->Skeleton()->LastDraw().size(), 3u);
  EXPECT_EQ(sprite->Skeleton()->LastDraw()[0].blend, 7);
  EXPECT_EQ(sprite->Skeleton()->LastDraw()[1].blend, 1);
}

// The body's two triangles meet on its diagonal through the centre: a point
// on that edge is inside neither.
TEST_F(SkeletonSpriteTest, HitTestsLeaveEdgesOutsideAndRememberThePage) {
  auto sprite = Posed("", 0, 320, 240);
  CSkeletonSprite& s = *sprite->Skeleton();
  EXPECT_FALSE(s.HitTest(320, 240));
  EXPECT_EQ(s.PastePage(), nullptr);
  EXPECT_TRUE(s.HitTest(330, 240));
  ASSERT_NE(s.PastePage(), nullptr);
  EXPECT_EQ(s.PastePage()->Width(), 128);
  EXPECT_GE(s.PasteOriginX(), 0);
  EXPECT_LE(s.PasteOriginX(), 48);  // the body region's corner of the page
  EXPECT_FALSE(s.HitTest(10, 10));

  // Pasting multiplies a picture into the page at the hit's page position
  // less (x, y): black dots appear in the body's blue at page (6, 6).
  auto blue = [] {
    int n = 0;
    for (int y = 200; y < 280; ++y)
      for (int x = 280; x < 360; ++x) n += Dot(x, y) == 0x466EC8u;
    return n;
  };
  Clear();
  sprite->Draw(0, 0, 0, 1.0f, 1, 1, 0, 0);
  const int before = blue();
  WritePicture("black.png", 4, 4, 0x000000, 0x000000);
  CSurface black;
  ASSERT_TRUE(black.Load("black.png"));
  sprite->PasteSurface(black, s.PasteOriginX() - 6, s.PasteOriginY() - 6);
  Clear();
  sprite->Draw(0, 0, 0, 1.0f, 1, 1, 0, 0);
  EXPECT_EQ(blue(), before - 16);
}

TEST_F(SkeletonSpriteTest, SkinsByName) {
  auto sprite = Posed("", 0, 320, 240);
  CSkeletonSprite& s = *sprite->Skeleton();
  const skel::Slot* head = s.Skeleton()->SlotByName("head");
  ASSERT_NE(head, nullptr);
  EXPECT_TRUE(sprite->SetSkin("night"));
  EXPECT_EQ(s.SkinName(), "night");
  ASSERT_NE(head->attachment, nullptr);
  EXPECT_EQ(static_cast<const skel::RegionAttachment*>(head->attachment)->region->name, "moon");
  EXPECT_FALSE(sprite->SetSkin("nope"));
  EXPECT_EQ(s.SkinName(), "night");
  EXPECT_TRUE(sprite->SetSkin("night"));  // the current one: at once

  CSprite picture;
  WritePicture("p.png", 4, 4, 0xFFFFFF, 0xFFFFFF);
  picture.Load("p.png", {.autoRestart = true, .loop = true});
  EXPECT_FALSE(picture.SetSkin("night"));
}

TEST_F(SkeletonSpriteTest, AnimationNamesShiftAndMix) {
  auto sprite = Posed("", 0, 320, 240);
  CSkeletonSprite& s = *sprite->Skeleton();
  const skel::SkeletonData& data = *s.Data();
  s.SetAnimation("wait", 0, Repeat::Loop);
  EXPECT_EQ(s.State()->Current(0)->animation, data.AnimationByName("wait"));
  s.SetAnimation("wait", 0, Repeat::Loop);  // the current name: nothing
  EXPECT_EQ(s.previousName, "");
  s.SetAnimation("update", 0, Repeat::Loop);
  EXPECT_EQ(s.previousName, "wait");
  EXPECT_EQ(s.currentName, "update");
  const skel::AnimationStateData* mix = s.State()->data;
  EXPECT_FLOAT_EQ(mix->MixDuration(data.AnimationByName("wait"), data.AnimationByName("update")), 0.4f);
  s.AddAnimation("update", 0, Repeat::Loop, 0);  // the current name still shifts
  EXPECT_EQ(s.previousName, "update");
  EXPECT_EQ(s.olderName, "wait");

  // A name the skeleton does not hold is ignored: the track plays on.
  const skel::PlaybackEntry* playing = s.State()->Current(0);
  s.SetAnimation("no such animation", 0, Repeat::Loop);
  s.AddAnimation("nor this", 0, Repeat::Loop, 0.5f);
  EXPECT_EQ(s.State()->Current(0), playing);
  for (int i = 0; i < 200; ++i) sprite->Advance(i, 320, 240, 1, 1, 0);
  sprite->Draw(0, 0, 0, 1.0f, 1, 1, 0, 0);
  EXPECT_EQ(s.State()->Current(0)->animation, data.AnimationByName("update"));
}

TEST_F(SkeletonSpriteTest, UpdateStepsByTheTimeScaleAndFiresEvents) {
  auto sprite = Posed("update", 0, 320, 240);
  CSkeletonSprite& s = *sprite->Skeleton();
  std::vector<int> ticks;
  s.State()->listener = [&](skel::AnimationState&, skel::PlaybackNotice kind, skel::PlaybackEntry*,
                            const skel::SkeletonEvent* e) {
    if (kind == skel::PlaybackNotice::kEvent) ticks.push_back(e->intValue);
  };
  // One second is 100 steps at speed 1; the tick is at 0.5 s.
  for (int i = 0; i < 49; ++i) sprite->Advance(i, 320, 240, 1, 1, 0);
  EXPECT_TRUE(ticks.empty());
  sprite->Advance(50, 320, 240, 1, 1, 0);
  sprite->Advance(51, 320, 240, 1, 1, 0);
  EXPECT_EQ(ticks, std::vector<int>{1});
  // The download screens step by 10: half a second in five steps.
  for (int i = 0; i < 10; ++i) sprite->AdvanceManual(0, 320, 240, 1, 1, 0);
  EXPECT_EQ(ticks.size(), 2u);
}

TEST_F(SkeletonSpriteTest, NegativeScaleFlipsAndKeepsTheRootScalePositive) {
  auto sprite = Posed("", 0, 320, 240, -1);
  CSkeletonSprite& s = *sprite->Skeleton();
  EXPECT_TRUE(s.Skeleton()->flipX);
  EXPECT_FALSE(s.Skeleton()->flipY);
  EXPECT_FLOAT_EQ(s.RootBone()->scaleX, 1.0f);
  // The right arm (its flag) now reaches out to the left.
  sprite->Draw(0, 0, 0, 1.0f, 1, 1, 0, 0);
  EXPECT_GT(InkCount(320 - 110, 200, 320 - 60, 280), InkCount(320 + 60, 200, 320 + 110, 280));
}

// Two poses of the sample skeleton: the setup pose turned by "update" a
// quarter second in, and "wait" half a second in with the night skin.
TEST_F(SkeletonSpriteTest, TwoPosesMatchTheGolden) {
  auto a = Posed("update", 25, 160, 240);
  auto b = Posed("wait", 50, 480, 240);
  ASSERT_TRUE(b->SetSkin("night"));
  b->Advance(51, 480, 240, 1, 1, 0);
  a->Draw(0, 0, 0, 1.0f, 1, 1, 0, 0);
  b->Draw(0, 0, 0, 1.0f, 1, 1, 0, 0);
  std::vector<uint32_t> dots;
  for (int y = 120; y < 360; ++y)
    for (int x = 0; x < 640; ++x) dots.push_back(Dot(x, y));
  zorbe_test::ExpectGoldenImage("skeleton_two_poses", 640, 240, dots);
}

TEST_F(SkeletonSpriteTest, AMalformedSkeletonStaysUnloaded) {
  WriteBytes("system/systemparts/wait.json", "{\"bones\": [{\"name\": \"root\"}], \"slots\": [");
  CSprite sprite;
  EXPECT_FALSE(sprite.Load(kWait, {.autoRestart = true, .loop = true}));
  EXPECT_EQ(sprite.Kind(), kSpriteSkeleton);
  EXPECT_FALSE(sprite.IsLoaded());
  ASSERT_EQ(sink_.errors.size(), 1u);
  EXPECT_NE(sink_.errors[0].find("Invalid skeleton JSON"), std::string::npos) << sink_.errors[0];
  EXPECT_FALSE(sprite.Skeleton()->IsLoaded());
  // Stepping, drawing, skins, animations and hit tests do nothing.
  sprite.Advance(0, 320, 240, 1, 1, 0);
  sprite.Draw(0, 0, 0, 1, 1, 1, 0, 0);
  sprite.Skeleton()->SetAnimation("wait", 0, Repeat::Loop);
  EXPECT_FALSE(sprite.Skeleton()->HitTest(320, 240));
  EXPECT_EQ(Ink().left, -1);

  // A missing skeleton file names itself.
  std::filesystem::remove(std::filesystem::path(dir_.path()) / "system/systemparts/wait.json");
  sink_.errors.clear();
  EXPECT_FALSE(sprite.Load(kWait, {.autoRestart = true, .loop = true}));
  ASSERT_EQ(sink_.errors.size(), 1u);
  EXPECT_NE(sink_.errors[0].find("Unable to read skeleton file: "), std::string::npos) << sink_.errors[0];
}

TEST_F(SkeletonSpriteTest, WithoutARootBoneTheFirstBonePlacesTheSkeleton) {
  WriteBytes("stick/stick.atlas", SampleSystemPart("wait.atlas"));
  WriteBytes("stick/wait.png", SampleSystemPart("wait.png"));
  WriteBytes("stick/stick.json", R"({"bones": [{"name": "base", "x": 7, "y": 3}, {"name": "tip", "parent": "base"}],
    "slots": [{"name": "s", "bone": "tip", "attachment": "body"}],
    "skins": {"default": {"s": {"body": {"width": 48, "height": 48}}}}})");
  CSprite sprite;
  ASSERT_TRUE(sprite.Load("stick/STICK.atlas", {.autoRestart = true, .loop = true}));
  CSkeletonSprite& s = *sprite.Skeleton();
  ASSERT_NE(s.RootBone(), nullptr);
  EXPECT_EQ(s.RootBone()->data->name, "base");
  EXPECT_EQ(sprite.HalfWidth(), 7);
  sprite.Advance(0, 300, 200, 2, 2, 90);
  EXPECT_FLOAT_EQ(s.RootBone()->scaleX, 2.0f);
  EXPECT_FLOAT_EQ(s.RootBone()->rotation, -90.0f);
  sprite.Draw(0, 0, 0, 1, 1, 1, 0, 0);
  EXPECT_GT(InkCount(0, 0, 640, 480), 90 * 90);  // twice the size
}

TEST_F(SkeletonSpriteTest, ReloadingAndDestroyingFreeEverythingOnce) {
  CSkeletonSprite s;
  const std::string atlas = DataPath + "system/systemparts/wait.atlas";
  ASSERT_TRUE(s.Load(atlas, 1.0f));
  s.SetAnimation("wait", 0, Repeat::Loop);
  s.Update(1);
  ASSERT_TRUE(s.Load(atlas, 0.5f));
  EXPECT_TRUE(s.IsLoaded());
  s.Release();
  EXPECT_FALSE(s.IsLoaded());
  s.Update(1);
  s.Draw(1, 0);
}

// The engine's material sprites (the progress screens' wait indicator and
// download bar) reach the skeleton and the picture.
TEST_F(SkeletonSpriteTest, MaterialSpritesAnimateSkeletonsAndDrawPartOfAPicture) {
  MediaObjects media;
  std::unique_ptr<EngineSprite> wait = media.MakeSprite();
  ASSERT_TRUE(wait->Load(kWait));
  wait->SetAnimation("update");
  wait->AdvanceManual(320, 240, 1.0f);
  wait->Draw(0, 320, 240, 1, 1, 1);
  EXPECT_EQ(Dot(320 + 12, 240 + 12), 0x466EC8u);
  Clear();
  for (int i = 0; i < 3; ++i) wait->AdvanceManual(100, 100, 1.0f);  // 0.3 s into the turn
  wait->Draw(0, 320, 240, 1, 1, 1);
  EXPECT_EQ(Dot(320 + 12, 240 + 12), kBlack);
  EXPECT_NE(Dot(100, 100 + 12), kBlack);

  WritePicture("bar.png", 100, 10, 0xFF8000, 0xFF8000);
  std::unique_ptr<EngineSprite> bar = media.MakeSprite();
  ASSERT_TRUE(bar->Load("bar.png"));
  EXPECT_EQ(bar->Width(), 100);
  Clear();
  bar->DrawLeftPart(10, 300, 0.25f);
  EXPECT_EQ(Ink().left, 10);
  EXPECT_EQ(Ink().right, 35);
  EXPECT_EQ(Ink().bottom, 310);
  Clear();
  bar->DrawLeftPart(10, 300, 0.0f);
  EXPECT_EQ(Ink().left, -1);
}

// Skeletons and profiles are looked up like pictures: a newer copy in the
// update folder wins, the cache folder is the last resort.
TEST_F(SkeletonSpriteTest, NamesAreLookedUpInTheUpdateAndCacheFolders) {
  namespace fs = std::filesystem;
  const fs::path oldCwd = fs::current_path();
  fs::current_path(dir_.path());
  ResetCurrentDirectoryCache();
  DataPath = "data\\";
  UpdatePath = "data\\update\\";
  NetworkCachePath = "cache\\";
  for (const char* f : {"wait.atlas", "wait.json", "wait.png"})
    WriteBytes(std::string("data/update/system/systemparts/") + f, SampleSystemPart(f));
  CSprite skeleton;
  EXPECT_TRUE(skeleton.Load(kWait, {.autoRestart = true, .loop = true}));
  EXPECT_TRUE(skeleton.IsLoaded());
  EXPECT_TRUE(sink_.errors.empty()) << sink_.errors.front();
  CSprite profile;
  EXPECT_FALSE(profile.Load("effects\\star.ssf", {.autoRestart = true, .loop = true}));
  ASSERT_EQ(sink_.errors.size(), 1u);
  EXPECT_NE(sink_.errors[0].find("data/effects/star.ssf\" Profile ReadError."), std::string::npos) << sink_.errors[0];
  fs::current_path(oldCwd);
  ResetCurrentDirectoryCache();
  UpdatePath.clear();
  NetworkCachePath.clear();
}

}  // namespace
