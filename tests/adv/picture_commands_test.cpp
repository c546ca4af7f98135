// CG, BG and CHARA through the interpreter with the program's layers: the
// picture waits, the old picture's fade, the characters' places on the
// screen and their slides, the character paths, and the refusal of
// character numbers outside 0..127.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "adv/adv_layer.h"
#include "adv/layer_environment.h"
#include "media_objects/curve_pool.h"
#include "media_objects/surface.h"
#include "tests/script/script_fixture.h"
#include "tests/support/layer_world.h"
#include "tests/support/null_presentation_factory.h"
#include "tests/support/recording_message_sink.h"

namespace {

class LayersOnly final : public NullPresentationFactory {
 public:
  AdvLayer* CreateLayer(const std::string& file, LayerMovieFlags movie) override { return NewAdvLayer(file, movie); }
};

// レイヤ総数を超えています
const char kTooManyLayers[] = "\x83\x8c\x83\x43\x83\x84\x91\x8d\x90\x94";

class PictureHost : public script_test::TestHost {
 public:
  int32_t EffectMode() override { return effectMode; }
  int32_t SkipSpeed() override { return 0; }
  float ScreenFadeValue() override { return 0; }
  int32_t effectMode = 2;
};

class PictureCommandsTest : public script_test::ScriptFixture, protected zorbe_test::LayerWorld {
 protected:
  void SetUp() override {
    StartLayerWorld(1280, 720);
    SetEngineMessageSink(&sink);
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    block->CharaFadeFrames = 30;
    block->CharaSlideFrames = 30;
    block->CgWaitFrames = 90;
    block->CgEffectFrames = 60;
    block->BgWaitFrames = 60;
    block->BgEffectFrames = 60;
    script = std::make_unique<CAdvScript>(block.get(), &pictureHost, &factory);
  }
  void TearDown() override {
    script.reset();
    SetEngineMessageSink(nullptr);
    StopLayerWorld();
  }
  CAdvLayer* Layer(int n) { return dynamic_cast<CAdvLayer*>(script->Layers[static_cast<size_t>(n)]); }
  // Frames until variable A is set (the frame of the first statement is 1).
  int FramesUntilA(int limit = 200) {
    for (int n = 1; n <= limit; ++n) {
      Frame();
      if (Var("A") == 1) return n;
    }
    return -1;
  }

  PictureHost pictureHost;
  LayersOnly factory;
  zorbe_test::RecordingSink sink;
};

// CHARA spreads the characters over the screen's width from its left edge,
// while a layer's place counts from the camera's centre (the middle of the
// screen): the authors' guide gives each character an offset of minus half
// the width, and then two characters stand at a third and two thirds of the
// screen; without the offset a lone one stands on the right edge.
TEST_F(PictureCommandsTest, CharactersWithTheGuidesOffsetStandInThirdsOfTheScreen) {
  env.camera.centreX = 640;
  env.camera.centreY = 360;
  Load("CHARA 12, \"lone.ssf\"\n");
  RunToEnd();
  ASSERT_NE(Layer(12), nullptr);
  Layer(12)->Draw();
  EXPECT_EQ(Layer(12)->GetScreenX(CAdvLayer::Picture::Current), 1280);
  Load(
      "CHARA 12, \"\"\nCHARA_SIZE 10, \"\", -640, 20\nCHARA_SIZE 11, \"\", -640, 20\n"
      "CHARA 10, \"a.ssf\"\nCHARA 11, \"b.ssf\"\n");
  RunToEnd();
  for (int i = 0; i < 31; ++i) UpdateAllTasks();
  for (int n : {10, 11}) {
    ASSERT_NE(Layer(n), nullptr) << n;
    Layer(n)->Draw();
  }
  EXPECT_EQ(Layer(10)->GetScreenX(CAdvLayer::Picture::Current), 426);
  EXPECT_EQ(Layer(11)->GetScreenX(CAdvLayer::Picture::Current), 852);
  EXPECT_EQ(Layer(10)->GetScreenY(CAdvLayer::Picture::Current), 380);
}

TEST_F(PictureCommandsTest, CharactersStandSideBySideAndSlideToNewPlaces) {
  Load("CHARA 0, \"a.ssf\"\nCHARA 1, \"b.ssf\"\n");
  RunToEnd();
  ASSERT_NE(Layer(0), nullptr);
  ASSERT_NE(Layer(1), nullptr);
  EXPECT_EQ(Layer(0)->X, 426);
  EXPECT_EQ(Layer(1)->X, 852);
  EXPECT_EQ(Layer(0)->PlaceMode, 1);
  EXPECT_EQ(Layer(0)->MoveOffsetX(), 640 - 426);  // the first one slides from the centre
  for (int i = 0; i < 31; ++i) UpdateAllTasks();
  EXPECT_EQ(Layer(0)->MoveOffsetX(), 0);
  Load("CHARA 2, \"c.ssf\"\n");
  RunToEnd();
  ASSERT_NE(Layer(2), nullptr);
  EXPECT_EQ(Layer(0)->X, 320);
  EXPECT_EQ(Layer(1)->X, 640);
  EXPECT_EQ(Layer(2)->X, 960);
  // The first two still stand where they were and slide over 30 frames (their end is reached in the update after the
  // 30th).
  EXPECT_EQ(Layer(0)->MoveOffsetX(), 106);
  EXPECT_EQ(Layer(1)->MoveOffsetX(), 212);
  EXPECT_EQ(Layer(2)->MoveOffsetX(), 0);
  EXPECT_EQ(Layer(2)->Priority, 3002);
  for (int i = 0; i < 31; ++i) UpdateAllTasks();
  EXPECT_EQ(Layer(0)->MoveOffsetX(), 0);
  EXPECT_EQ(Layer(1)->MoveOffsetX(), 0);

  // Hiding one: the slot and record are cleared, the others re-arranged.
  Load("CHARA 1, \"\"\n");
  RunToEnd();
  EXPECT_EQ(script->Layers[1], nullptr);
  EXPECT_EQ(block->LayerRecords[1].Used, 0);
  EXPECT_EQ(Layer(0)->X, 426);
  EXPECT_EQ(Layer(2)->X, 852);
  Load("CHARAOFF\n");
  RunToEnd();
  EXPECT_EQ(script->Layers[0], nullptr);
  EXPECT_EQ(script->Layers[2], nullptr);
}

TEST_F(PictureCommandsTest, CharacterPathsFromTheRecord) {
  Load(
      "CHARA_FOLDER 0, \"Chara\"\nCHARA_NAME 0, \"A\"\nCHARA_CLOTHES 0, \"B\"\n"
      "CHARA_SIZE 0, \"\", 10, -20\n"
      "CHARA 0, \"Smile.ssf\", 5, 5, 50, 200, 30\n"
      "CHARANAME 1, \"b\"\nCHARA 1, \"x.ssf\"\n");
  RunToEnd();
  ASSERT_TRUE(script->RunFlag) << (Boxes().empty() ? "" : Boxes()[0]);
  ASSERT_NE(Layer(0), nullptr);
  EXPECT_EQ(Layer(0)->GetFileName(), "chara\\a\\b\\smile.ssf");
  EXPECT_STREQ(block->LayerRecords[0].FileName, "chara\\a\\b\\smile.ssf");
  EXPECT_EQ(Layer(0)->OffsetX, 15);
  EXPECT_EQ(Layer(0)->OffsetY, -15);
  EXPECT_EQ(Layer(0)->ZoomX, 0.5f);
  EXPECT_EQ(Layer(0)->ZoomY, 2.0f);
  EXPECT_EQ(Layer(0)->Angle, 30);
  ASSERT_NE(Layer(1), nullptr);
  EXPECT_EQ(Layer(1)->GetFileName(), "b\\x.ssf");
}

TEST_F(PictureCommandsTest, CharacterNumbersOutsideTheTableAreRefused) {
  for (const char* text : {"CHARA 128, \"a.ssf\"\n", "CHARA -1, \"a.ssf\"\n"}) {
    SCOPED_TRACE(text);
    script = std::make_unique<CAdvScript>(block.get(), &pictureHost, &factory);
    dialogs.clear();
    Load(text);
    RunToEnd();
    EXPECT_FALSE(script->RunFlag);
    EXPECT_TRUE(AnyBoxContains(kTooManyLayers));
    for (AdvLayer* l : script->Layers) EXPECT_EQ(l, nullptr);
  }
}

TEST_F(PictureCommandsTest, PictureWaits) {
  struct Case {
    const char* text;
    int effectMode;
    int frame;  // the frame in which A = 1 runs
  } cases[] = {
      {"CG \"a.ssf\"\nA = 1\n", 2, 90},                          // CG 90: 89 frames later
      {"BG \"a.ssf\"\nA = 1\n", 2, 60},                          // BG 60
      {"CHARA 0, \"c.ssf\"\nCGFAST \"a.ssf\"\nA = 1\n", 2, 60},  // 59 frames after CHARA
      {"CG \"a.ssf\"\nCGFAST \"b.ssf\"\nA = 1\n", 2, 90},        // no wait after a finished wait
      {"CG \"a.ssf\"\nA = 1\n", 1, 1},                           // shortcut: wait 1
      {"CG\nA = 1\n", 2, 90},                                    // no file: still waits
      {"SETCGWAITTIME 10\nCG \"a.ssf\"\nA = 1\n", 2, 10},
      {"BG \"a.ssf\", 30, 40\nA = 1\n", 2, 60},  // with a position
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    script = std::make_unique<CAdvScript>(block.get(), &pictureHost, &factory);
    script->SetVariable("A", 0);
    block->CgWaitFrames = 90;
    pictureHost.effectMode = c.effectMode;
    Load(c.text);
    EXPECT_EQ(FramesUntilA(), c.frame);
    EXPECT_TRUE(script->RunFlag);
  }
}

TEST_F(PictureCommandsTest, OldPictureFadesInFrontOfTheNewOne) {
  Load("SETBGLAYER 4\nSETBGEFFECTTIME 20\nBG \"a.ssf\"\nBG \"b.ssf\", 10, 20, 50, 50\n");
  Frame();
  CAdvLayer* first = Layer(4);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(script->BgLayer, 4);
  for (int i = 0; i < 60; ++i) Frame();
  CAdvLayer* second = Layer(4);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(second, first);
  EXPECT_EQ(second->GetFileName(), "b.ssf");
  EXPECT_EQ(second->X, 10);
  EXPECT_EQ(second->Y, 20);
  EXPECT_EQ(second->ZoomX, 0.5f);
  EXPECT_FLOAT_EQ(first->Priority, 3004.1f);
  EXPECT_EQ(second->Priority, 3004);
}

}  // namespace
