// A layer showing the sample game's skeleton (tools/sample_skeleton): it is
// placed and stepped by the layer's update, animates by name, changes skins,
// hit-tests and keeps its skeleton on a change to the same file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adv/adv_layer.h"
#include "adv/layer_environment.h"
#include "engine/task.h"
#include "media_objects/curve_pool.h"
#include "media_objects/skeleton/skeleton.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/support/layer_world.h"

namespace {

constexpr const char* kWait = "system\\systemparts\\wait.atlas";

class LayerSkeletonTest : public zorbe_test::MediaTest, protected zorbe_test::LayerWorld {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    StartLayerWorld(640, 480);
    CentreLayerCamera();
    savedYDown_ = skel::YDownFlag;  // skeleton sprites turn the runtime Y-down
    for (const char* f : {"wait.atlas", "wait.json", "wait.png"})
      WriteBytes(std::string("system/systemparts/") + f, SampleSystemPart(f));
  }
  void TearDown() override {
    skel::YDownFlag = savedYDown_;
    StopLayerWorld();
    MediaTest::TearDown();
  }
  static std::vector<uint32_t> Area(int x1, int y1, int x2, int y2) {
    std::vector<uint32_t> dots;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) dots.push_back(Dot(x, y));
    return dots;
  }
  int32_t savedYDown_ = 0;
};

TEST_F(LayerSkeletonTest, ASkeletonLayerAnimatesWhereTheLayerIs) {
  CAdvLayer* layer = NewAdvLayer(kWait);
  ASSERT_TRUE(layer->IsSkeleton());
  ASSERT_TRUE(layer->Sprite()->IsLoaded());
  EXPECT_TRUE(sink_.errors.empty());
  layer->X = -120;
  layer->Y = 20;
  layer->SetAnimation("wait", Repeat::Loop);
  EXPECT_EQ(layer->Sprite()->Skeleton()->currentName, "wait");
  layer->Update();
  Clear();
  DrawAllTasks();
  const SurfaceRect ink = Ink();
  EXPECT_NEAR((ink.left + ink.right) / 2.0, 320 - 120, 20);
  EXPECT_EQ(Dot(200 + 12, 260 + 12), 0x466EC8u);  // the body's blue at the layer's place
  // It moves from frame to frame.
  const std::vector<uint32_t> first = Area(100, 140, 300, 360);
  for (int i = 0; i < 25; ++i) layer->Update();
  Clear();
  DrawAllTasks();
  EXPECT_NE(Area(100, 140, 300, 360), first);
  // A hit on the body, not beside the figure.
  EXPECT_TRUE(layer->HitTestSkeleton(200 + 10, 260 + 12));
  EXPECT_FALSE(layer->HitTestSkeleton(20, 20));
}

TEST_F(LayerSkeletonTest, SkinsAndTheSameFileOnAChange) {
  CAdvLayer* layer = NewAdvLayer(kWait);
  EXPECT_TRUE(layer->SetSkin("night"));
  EXPECT_FALSE(layer->SetSkin("no such skin"));
  EXPECT_EQ(layer->Sprite()->Skeleton()->SkinName(), "night");
  const CSprite* shown = layer->Sprite();
  layer->Change(3, "SYSTEM\\systemparts\\wait.atlas");
  EXPECT_EQ(layer->Sprite(), shown);  // the same skeleton: no change
  // The speed of the layer steps the skeleton.
  layer->SetPlaySpeed(2.0f);
  EXPECT_FLOAT_EQ(layer->Sprite()->Skeleton()->speed, 2.0f);
  // A picture layer takes any skin and keeps none.
  WritePicture("p.png", 8, 8, 0xFFFFFF, 0xFFFFFF);
  CAdvLayer* picture = NewAdvLayer("p.png");
  EXPECT_TRUE(picture->SetSkin("night"));
  EXPECT_FALSE(picture->HitTestSkeleton(0, 0));
}

}  // namespace
