// The MOVIE statement through the program's presentation: the movie plays
// on the CG statements' layer as a movie sprite of the library's movie
// module, and the statement's wait lasts until the movie ends or the player
// clicks; a picture on that layer fades out in front of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "adv/adv_layer.h"
#include "app/program_services.h"
#include "engine/input.h"
#include "engine/interfaces.h"
#include "engine/task.h"
#include "lib/movie/movie.h"
#include "lib/movie/movie_graph.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_thread.h"
#include "media_objects/curve_pool.h"
#include "script/adv_script.h"
#include "tests/lib_movie/ogv_fixture.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/support/fake_audio.h"

namespace {

class ClickHost : public ScriptHost {
 public:
  CInput* Input() override { return &input; }
  void PollInput() override { input.PrevButtons = input.Buttons; }
  float ScreenFadeValue() override { return 0; }
  int32_t EffectMode() override { return 2; }
  int32_t SkipSpeed() override { return 0; }
  CInput input;
};

class MovieStatementTest : public zorbe_test::MediaTest {
 protected:
  void SetUp() override {
    DaDor::SoundThread_TestSetProcessorCount(1);
    RegisterLibraryModules();  // the program's modules, movies among them
    MediaTest::SetUp();
    InitTaskSystem();
    CurvePoolCreate();
    block_ = std::make_unique<GameStateBlock>();
    std::memset(block_.get(), 0, sizeof(GameStateBlock));
    // A one-second clip without sound: it ends with its last frame.
    const std::string clip = zorbe_test::MakeOgv({.frames = 30, .soundSeconds = 0});
    ASSERT_FALSE(clip.empty());
    WriteBytes("movie/op.ogv", clip);
    WritePicture("cg/still.png", 64, 32, 0x3060A0, 0x3060A0);
  }
  void TearDown() override {
    script_.reset();
    ShutdownTaskSystem();
    CurvePoolDestroy();
    MediaTest::TearDown();
    DaDor::Movie_UnregisterModule();
    DaDor::Sound_UnregisterModule();
    DaDor::SoundThread_TestSetProcessorCount(0);
  }
  void Load(const std::string& text) {
    script_ = std::make_unique<CAdvScript>(block_.get(), &host_, &ProgramPresentation());
    script_->SetScenarioText(text);
    script_->StartAt(script_->TextStart);
  }
  // One frame of the program: the script's step, then every task's update
  // and draw, then 1/60 s.
  void Frame() {
    script_->StepScript();
    UpdateAllTasks();
    DrawAllTasks();
    FreeDeferredTasks();
    clock.advanceMs(17);
  }
  // Frames until variable A is 1 (-1: not within the limit).
  int FramesUntilA(int limit) {
    for (int n = 1; n <= limit; ++n) {
      Frame();
      if (script_->GetVariable("A") == 1) return n;
    }
    return -1;
  }

  ClickHost host_;
  std::unique_ptr<GameStateBlock> block_;
  std::unique_ptr<CAdvScript> script_;
  zorbe_test::ScopedFakeAudio audio_;
};

TEST_F(MovieStatementTest, TheWaitEndsWithTheMovie) {
  Load("MOVIE \"movie\\op.ogv\"\nA = 1\n");
  Frame();
  AdvLayer* layer = script_->Layers[0];
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->IsMoviePlaying());
  // Half a second in, the movie plays and the script waits.
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(script_->GetVariable("A"), 0);
  EXPECT_TRUE(layer->IsMoviePlaying());
  // The clip lasts a second (59 frames of 17 ms); the wait ends in the
  // frames after its last frame is shown.
  const int more = FramesUntilA(60);
  ASSERT_GT(more, 0);
  EXPECT_GE(31 + more, 58);
  EXPECT_LE(31 + more, 64);
  EXPECT_FALSE(layer->IsMoviePlaying());
}

TEST_F(MovieStatementTest, AClickEndsTheWait) {
  Load("MOVIE \"movie\\op.ogv\", 320, 240\nA = 1\n");
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(script_->GetVariable("A"), 0);
  ASSERT_NE(script_->Layers[0], nullptr);
  EXPECT_EQ(script_->Layers[0]->X, 320.0f);
  host_.input.Buttons |= INPUT_DECIDE;
  Frame();
  EXPECT_EQ(script_->GetVariable("A"), 1);
  // The movie itself plays on.
  EXPECT_TRUE(script_->Layers[0]->IsMoviePlaying());
}

TEST_F(MovieStatementTest, APictureOnTheLayerGivesWayAndAMovieWithoutFileDoesNotWait) {
  block_->CgWaitFrames = 5;
  block_->CgEffectFrames = 10;
  Load("CG \"cg\\still.png\"\nMOVIE \"movie\\op.ogv\"\nB = 1\nMOVIE\nA = 1\n");
  Frame();
  AdvLayer* still = script_->Layers[0];
  ASSERT_NE(still, nullptr);
  EXPECT_FALSE(still->IsMoviePlaying());  // a still picture has no movie
  for (int i = 0; i < 10 && script_->Layers[0] == still; ++i) Frame();
  ASSERT_NE(script_->Layers[0], still);
  ASSERT_NE(script_->Layers[0], nullptr);
  EXPECT_TRUE(script_->Layers[0]->IsMoviePlaying());
  EXPECT_EQ(script_->GetVariable("B"), 0);
  // The movie ends and B is set; MOVIE without a file leaves the ended
  // movie's layer as it is, and its wait ends at once.
  ASSERT_GT(FramesUntilA(90), 0);
  EXPECT_EQ(script_->GetVariable("B"), 1);
}

// Scene layers with movies: a "(lN)" name goes on from frame N at its end,
// and a layer that fades out (a picture taking its place) stops its movie.
TEST_F(MovieStatementTest, ALoopFrameMarkerAndAFadeOutOnAMovieLayer) {
  WriteBytes("movie/op(l20).ogv", zorbe_test::MakeOgv({.frames = 30, .soundSeconds = 0}));
  block_->CgEffectFrames = 30;
  Load("LAYERLOAD 0, \"movie\\op(l20).ogv\"\nA = 1\nKEYWAIT\nCG \"cg\\still.png\"\n");
  ASSERT_EQ(FramesUntilA(5), 1);
  auto* layer = dynamic_cast<CAdvLayer*>(script_->Layers[0]);
  ASSERT_NE(layer, nullptr);
  ASSERT_EQ(layer->LoopFrame(), 20);
  const int graph = layer->Sprite()->Surface(0)->Graph();
  // Two seconds: the clip's second runs out, then frames 20 .. 29 again and
  // again; the movie never stops.
  int lowest = 99;
  for (int i = 0; i < 120; ++i) {
    Frame();
    if (i > 70) lowest = std::min(lowest, DaDor::GraphMovie_GetFrame(graph));
    ASSERT_TRUE(layer->IsMoviePlaying()) << "frame " << i;
  }
  EXPECT_GE(lowest, 20);
  EXPECT_LT(lowest, 29);
  // A picture in its place: the movie layer fades out with its movie stopped.
  host_.input.Buttons |= INPUT_DECIDE;
  Frame();
  EXPECT_NE(script_->Layers[0], layer);
  EXPECT_FALSE(layer->IsMoviePlaying());
}

// The sample game's movie (tools/sample_movie) plays between its scenes:
// 90 frames of 512 x 288 with a sound track, zoomed to fill the screen.
TEST_F(MovieStatementTest, TheSampleGamesMovieOpensWithItsSoundTrack) {
  const char* root = std::getenv("ZORBE_TEST_DATA");
  const std::filesystem::path file =
      (root ? std::filesystem::path(root) / ".." : std::filesystem::path(ZORBE_SOURCE_DIR)) /
      "sample/data/movie/opening.ogv";
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  std::stringstream bytes;
  bytes << in.rdbuf();
  WriteBytes("movie/opening.ogv", bytes.str());
  Load("MOVIE \"movie\\opening.ogv\", 640, 360, 250, 250\nA = 1\n");
  Frame();
  auto* layer = dynamic_cast<CAdvLayer*>(script_->Layers[0]);
  ASSERT_NE(layer, nullptr);
  ASSERT_TRUE(layer->IsMoviePlaying());
  EXPECT_EQ(layer->ZoomX, 2.5f);
  ASSERT_NE(layer->Sprite(), nullptr);
  const int graph = layer->Sprite()->Surface(0)->Graph();
  EXPECT_EQ(DaDor::GraphMovie_GetStreamInfo(graph), 90);
  const DaDor::MovieRecord* movie = DaDor::Movie_GetRecord(DaDor::GraphMovie_GetMovieHandle(graph));
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->width, 512);
  EXPECT_EQ(movie->height, 288);
  EXPECT_NE(movie->soundHandle, -1);
  EXPECT_TRUE(sink_.fatal.empty());
}

}  // namespace
