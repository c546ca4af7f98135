// Layers showing profile sprites (pictures animated by motion files): a
// one-shot motion holds its last frame, the layer's motion number selects
// the sprite's motion when drawn, and the motion steps with the layer. Also
// the main object's centre-correction switch as the layers read it, and the
// cross-fade of LAYER_LOAD_OVERLAP and LAYER_FADEOUT.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adv/adv_layer.h"
#include "adv/layer_environment.h"
#include "engine/main.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "media_objects/curve_pool.h"
#include "media_objects/sprite_motion.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/media_objects/ssad_builder.h"
#include "tests/script/script_fixture.h"
#include "tests/support/layer_world.h"
#include "tests/support/null_presentation_factory.h"
#include "tests/support/temp_dir.h"

namespace {

using zorbe_test::SsadBuilder;

class ProfileLayerTest : public zorbe_test::MediaTest, protected zorbe_test::LayerWorld {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    StartLayerWorld(640, 480);
    WritePicture("p.png", 16, 16, 0xFF0000, 0xFF0000);
    WriteMotion("short.ssa", 10);
    WriteMotion("long.ssa", 40);
    WriteBytes("hero.ssp", "[Source]\nlist_max=1\n1=p.png\n[Motion]\nlist_max=2\n1=short.ssa\n2=long.ssa\n");
  }
  void TearDown() override {
    StopLayerWorld();
    MediaTest::TearDown();
  }
  // One picture part over frames 0..lastFrame.
  void WriteMotion(const std::string& name, int lastFrame) {
    SsadBuilder::Header h;
    h.lastFrame = lastFrame;
    h.parts = 2;
    SsadBuilder b(h);
    b.Part(1).Chunk("MYID", {-1}).Chunk("PAID", {-1});
    b.Part(0).Chunk("MYID", {0}).Chunk("PAID", {-1}).Chunk("PCID", {0}).Chunk("AREA", {0, 0, 16, 16});
    WriteBytes(name, std::string(b.bytes.begin(), b.bytes.end()));
  }
};

TEST_F(ProfileLayerTest, OneShotMotionHoldsItsLastFrame) {
  CAdvLayer* layer = NewAdvLayer("hero.ssp");
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->Sprite(), nullptr);
  ASSERT_EQ(layer->Sprite()->Kind(), kSpriteProfile);
  const CSpriteMotion* motion = layer->Sprite()->Motion(0);
  ASSERT_NE(motion, nullptr);
  const int end = motion->EndFrame();
  ASSERT_GT(end, 2);
  for (int i = 0; i < end + 30; ++i) layer->Update();
  EXPECT_EQ(layer->Frame, end - 1) << "held below the end, never past it";
  EXPECT_EQ(motion->CurrentFrame(), end - 1) << "the motion stepped with the layer";
  layer->Update();
  EXPECT_EQ(layer->Frame, end - 1);
}

TEST_F(ProfileLayerTest, TheLayersMotionNumberSelectsTheSpritesMotion) {
  CAdvLayer* layer = NewAdvLayer("hero.ssp");
  ASSERT_NE(layer->Sprite(), nullptr);
  layer->Motion = 1;
  layer->Update();
  layer->Draw();
  EXPECT_EQ(layer->Sprite()->CurrentMotionIndex(), 1);
  // The longer motion lets the frame run past the short one's end.
  const int shortEnd = layer->Sprite()->Motion(0)->EndFrame();
  for (int i = 0; i < shortEnd + 5; ++i) {
    layer->Update();
    layer->Draw();
  }
  EXPECT_GT(layer->Frame, shortEnd);
  // A number without a motion leaves the current one.
  layer->Motion = 7;
  layer->Draw();
  EXPECT_EQ(layer->Sprite()->CurrentMotionIndex(), 1);
}

TEST_F(ProfileLayerTest, CentreCorrectionComesFromTheMainObject) {
  SetLayerEnvironment(nullptr);
  // The main object keeps its files in a folder of the test's own.
  zorbe_test::TempDir saves{"centre"};
  ASSERT_TRUE(saves.ok());
  const std::string savedBase = SaveBasePath, savedData = SaveDataPath;
  SaveBasePath = saves.path() + "/";
  SaveDataPath = saves.path() + "/";
  CMain main(640, 480, 60, 7);
  CMain* saved = TheMain;
  TheMain = &main;
  EXPECT_FALSE(CurrentLayerEnvironment().camera.centreCorrection) << "off at start";
  main.Camera.CenterCorrection = 1;
  EXPECT_TRUE(CurrentLayerEnvironment().camera.centreCorrection);
  // A layer centred at (10, 20), camera at rest with its centre at (320, 240):
  // the correction takes the centre off.
  CAdvLayer* layer = NewAdvLayer("");
  layer->SetCenter(10, 20);
  layer->Update();
  EXPECT_EQ(layer->GetScreenX(CAdvLayer::Picture::Current), 320 - 10);
  EXPECT_EQ(layer->GetScreenY(CAdvLayer::Picture::Current), 240 - 20);
  main.Camera.CenterCorrection = 0;
  layer->Update();
  EXPECT_EQ(layer->GetScreenX(CAdvLayer::Picture::Current), 320);
  TheMain = saved;
  SaveBasePath = savedBase;
  SaveDataPath = savedData;
  SetLayerEnvironment(&env);
}

// ---- The cross-fades of the work-block commands ----

class TransitionCounting final : public NullPresentationFactory {
 public:
  AdvLayer* CreateLayer(const std::string& file, LayerMovieFlags movie) override { return NewAdvLayer(file, movie); }
  Task* CreateTransition(const TransitionSetup& setup) override {
    const bool keep = setup.End == TransitionSetup::AtEnd::Keep;
    made.push_back(std::to_string(setup.Frames) + " " + std::to_string(setup.Range) + (keep ? " keep" : "") + " [" +
                   setup.RuleFile + "]");
    return nullptr;
  }
  std::vector<std::string> made;
};

TEST_F(ProfileLayerTest, OverlapLoadAndWorkBlockFadeOutCrossFade) {
  auto block = std::make_unique<GameStateBlock>();
  std::memset(block.get(), 0, sizeof(GameStateBlock));
  script_test::TestHost host;
  TransitionCounting factory;
  CAdvScript script(block.get(), &host, &factory);
  script.SetScenarioText(
      std::string("LAYER_LOAD 3, \"p.png\"\r\nLAYER_LOAD_OVERLAP 4, \"p.png\"\r\nLAYER_FADEOUT 4\r\nLAYER_FADEOUT 9\r\n"
                  "LAYER_LOAD_OVERLAP 200, \"p.png\"\r\nA = 1\r\n"));
  for (int i = 0; i < 20 && script.GetVariable("A") != 1; ++i) script.StepScript();
  EXPECT_EQ(factory.made, (std::vector<std::string>{"60 255 []", "60 255 []"}))
      << "the overlap load and the fade-out of an existing layer; none for a missing layer or a bad number";
  EXPECT_NE(script.Layers[4], nullptr);
}

}  // namespace
