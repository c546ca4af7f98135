// The screen effect and camera commands through the interpreter: what each
// puts into the fade, the shake, the pads' rumble and the camera tracks; a
// scene of BG, CG, CHARA, SCREEN… and CAMERA… commands with its records,
// fade values, track points and wait counts; the faces, window parts and
// effect pictures; and the screen camera task drawing the moved screen.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "adv/adv_layer.h"
#include "adv/layer_environment.h"
#include "adv/screen_camera.h"
#include "engine/blend_cache.h"
#include "engine/main.h"
#include "engine/task.h"
#include "lib/graphics/draw2d.h"
#include "media_objects/curve_pool.h"
#include "media_objects/engine_media.h"
#include "media_objects/surface.h"
#include "script/screen_effects.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/script/script_fixture.h"
#include "tests/support/fake_engine_library.h"
#include "tests/support/layer_world.h"
#include "tests/support/null_presentation_factory.h"
#include "tests/support/recording_message_sink.h"

namespace {

using Points = std::vector<std::pair<float, float>>;

// A message window that records what the commands ask of it.
class RecordingWindow final : public NullMessageWindow {
 public:
  RecordingWindow() : NullMessageWindow(4100.0f) {}
  void Open() override { calls.push_back("Open"); }
  void Close() override { calls.push_back("Close"); }
  void SetFaceSprite(const std::string& file) override {
    calls.push_back("SetFaceSprite " + file);
    FaceZoomX = FaceZoomY = 1.0f;
  }
  bool SetFaceSkin(const std::string& utf8Name) override {
    calls.push_back("SetFaceSkin " + utf8Name);
    return knownSkins.find(utf8Name + ";") != std::string::npos;
  }
  void SetFaceAnimation(const std::string& name, Repeat repeat) override {
    calls.push_back("SetFaceAnimation " + name + (repeat == Repeat::Loop ? " loop" : ""));
  }
  void AddFaceAnimation(const std::string& name, Repeat repeat, float delay) override {
    calls.push_back("AddFaceAnimation " + name + (repeat == Repeat::Loop ? " loop " : " ") +
                    std::to_string(static_cast<int>(delay)));
  }
  void LoadWindowParts(const std::string& file) override { calls.push_back("LoadWindowParts " + file); }
  std::vector<std::string> calls;
  std::string knownSkins;  // "name;name;"
};

class SceneFactory final : public NullPresentationFactory {
 public:
  AdvMessageWindow* CreateMessageWindow() override { return window = new RecordingWindow(); }
  AdvLayer* CreateLayer(const std::string& file, LayerMovieFlags movie) override { return NewAdvLayer(file, movie); }
  RecordingWindow* window = nullptr;
};

class ScreenHost : public script_test::TestHost {
 public:
  int32_t EffectMode() override { return effectMode; }
  int32_t SkipSpeed() override { return 0; }
  int32_t Costume() override { return costume; }
  void VibratePads(int power, int milliseconds) override {
    rumbles.push_back(std::to_string(power) + " " + std::to_string(milliseconds));
  }
  int32_t effectMode = 3;
  int32_t costume = 0;
  std::vector<std::string> rumbles;
};

class ScreenCommandsTest : public script_test::ScriptFixture, protected zorbe_test::LayerWorld {
 protected:
  void SetUp() override {
    StartLayerWorld(1280, 720);
    SetEngineMedia(&media);  // the camera tracks' curves on the curve pool
    SetEngineMessageSink(&sink);
    Fresh();
  }
  void TearDown() override {
    script.reset();
    SetEngineMessageSink(nullptr);
    StopLayerWorld();
  }

 public:
  // The cases of the tables read the state through the fixture.
  using script_test::ScriptFixture::block;
  // A new block, host and interpreter (a fresh screen state).
  void Fresh() {
    script.reset();
    block = std::make_unique<GameStateBlock>();
    std::memset(block.get(), 0, sizeof(GameStateBlock));
    block->CharaFadeFrames = 30;
    block->CharaSlideFrames = 30;
    block->CgWaitFrames = 90;
    block->CgEffectFrames = 60;
    block->BgWaitFrames = 60;
    block->BgEffectFrames = 60;
    block->EffectLayerSetting = 30;
    for (int i = 0; i < 3; ++i) block->LayerTint[i] = 1.0f;
    screenHost = std::make_unique<ScreenHost>();
    script = std::make_unique<CAdvScript>(block.get(), screenHost.get(), &factory);
  }
  FadeState& Fade() { return *screenHost->ScreenEffects().Fade; }
  CameraState& Camera() { return *screenHost->ScreenEffects().Camera; }
  Camera2State& Screen2() { return *screenHost->ScreenEffects().Camera2; }
  int32_t ShakeFrames() { return *screenHost->ScreenEffects().ShakeFrames; }
  int32_t ShakeAmplitude() { return *screenHost->ScreenEffects().ShakeAmplitude; }
  CAdvLayer* Layer(int n) { return dynamic_cast<CAdvLayer*>(script->Layers[static_cast<size_t>(n)]); }
  // Frames until variable A is set (the frame of the first statement is 1).
  int FramesUntilA(int limit = 300) {
    for (int n = 1; n <= limit; ++n) {
      Frame();
      if (Var("A") == 1) return n;
    }
    return -1;
  }

  MediaObjects media;
  std::unique_ptr<ScreenHost> screenHost;
  SceneFactory factory;
  zorbe_test::RecordingSink sink;
};

// ---------------------------------------------------------------------------
// Fades, tint, shake and rumble

TEST_F(ScreenCommandsTest, EachCommandWritesTheScreenState) {
  struct Case {
    const char* text;
    std::function<void(ScreenCommandsTest&)> check;
  } cases[] = {
      {"BLACK\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.Fade().Value, -1.0f);
         EXPECT_EQ(t.Fade().Target, -1.0f);
         EXPECT_EQ(t.factory.window->calls, std::vector<std::string>{"Close"});
       }},
      {"BLACKOUT\n",
       [](ScreenCommandsTest& t) {
         EXPECT_FLOAT_EQ(t.Fade().Step, 0.02f);  // 50 frames
         EXPECT_EQ(t.Fade().Target, -1.0f);
         EXPECT_EQ(t.Fade().Value, 0.0f);
         EXPECT_EQ(t.factory.window->calls, std::vector<std::string>{"Close"});
       }},
      {"BLACKOUT 10\n", [](ScreenCommandsTest& t) { EXPECT_FLOAT_EQ(t.Fade().Step, 0.1f); }},
      {"BLACKOUT 0\n", [](ScreenCommandsTest& t) { EXPECT_FLOAT_EQ(t.Fade().Step, 0.02f); }},
      {"BLACKOUT (10)\n", [](ScreenCommandsTest& t) { EXPECT_FLOAT_EQ(t.Fade().Step, 0.02f); }},  // literals only
      {"BLACKIN 5\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.Fade().Value, -1.0f);
         EXPECT_EQ(t.Fade().Target, 0.0f);
         EXPECT_FLOAT_EQ(t.Fade().Step, 0.05f);
         EXPECT_TRUE(t.factory.window->calls.empty());
       }},
      {"WHITEOUT\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.Fade().Target, 1.0f);
         EXPECT_EQ(t.factory.window->calls, std::vector<std::string>{"Close"});
       }},
      {"WHITEIN\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.Fade().Value, 1.0f);
         EXPECT_EQ(t.Fade().Target, 0.0f);
         EXPECT_FLOAT_EQ(t.Fade().Step, 0.02f);
       }},
      {"FLASH\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.Fade().Value, 1.0f);
         EXPECT_FLOAT_EQ(t.Fade().Step, 0.05f);
       }},
      {"SCREENWHITEOUT 20\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.Fade().FramesLeft, 20);
         EXPECT_EQ(t.Fade().From, 0.0f);
         EXPECT_EQ(t.Fade().To, 1.0f);
       }},
      {"SCREENBLACKOUT 0\n", [](ScreenCommandsTest& t) { EXPECT_EQ(t.Fade().Value, -1.0f); }},  // at once
      {"SCREENFLASH 30\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.Fade().Value, 1.0f);  // white at once, clear over 30 frames
         EXPECT_EQ(t.Fade().From, 1.0f);
         EXPECT_EQ(t.Fade().To, 0.0f);
         EXPECT_EQ(t.Fade().Frames, 30);
       }},
      {"SCREENWHITEIN 30\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.Fade().From, 0.0f);  // from the clear screen to clear: nothing visible
         EXPECT_EQ(t.Fade().To, 0.0f);
       }},
      {"SCREENBLACKINMS 500\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.Fade().Value, -1.0f);
         EXPECT_EQ(t.Fade().Frames, 33);
         EXPECT_EQ(t.Fade().To, 0.0f);
       }},
      {"SCREENWHITEOUTMS 1000\n", [](ScreenCommandsTest& t) { EXPECT_EQ(t.Fade().Frames, 66); }},
      {"SCREENWHITEOUTMS 14\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.Fade().Value, 1.0f);  // 0 frames: at once
         EXPECT_EQ(t.Fade().FramesLeft, 0);
       }},
      {"SCREENWHITEINMS 150\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.Fade().From, 1.0f);
         EXPECT_EQ(t.Fade().Frames, 10);
       }},
      {"SCREENFLASHMS 300\n", [](ScreenCommandsTest& t) { EXPECT_EQ(t.Fade().Frames, 20); }},
      {"SCREENCOLOR 50, 100, 25\n",
       [](ScreenCommandsTest& t) {
         const float r = t.block->LayerTint[0], g = t.block->LayerTint[1], b = t.block->LayerTint[2];
         EXPECT_EQ(r, 0.5f);
         EXPECT_EQ(g, 1.0f);
         EXPECT_EQ(b, 0.25f);
       }},
      {"SHAKE 0\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.ShakeFrames(), 60);
         EXPECT_EQ(t.ShakeAmplitude(), 8);
         EXPECT_TRUE(t.screenHost->rumbles.empty());
       }},
      {"SHAKE 20\n", [](ScreenCommandsTest& t) { EXPECT_EQ(t.ShakeFrames(), 20); }},
      {"SCREENVIBRATION 30, 8\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.ShakeFrames(), 30);
         EXPECT_EQ(t.ShakeAmplitude(), 8);
         EXPECT_EQ(t.screenHost->rumbles, std::vector<std::string>{"5000 500"});  // half power, 30 frames
       }},
      {"SCREENVIBRATION 30, -40\n",
       [](ScreenCommandsTest& t) { EXPECT_EQ(t.screenHost->rumbles, std::vector<std::string>{"10000 500"}); }},
      {"SCREENVIBRATIONMS 1000, 4\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.ShakeFrames(), 66);
         EXPECT_EQ(t.screenHost->rumbles, std::vector<std::string>{"2500 1000"});
       }},
      {"SCREENVIBRATION 0, 8\n",
       [](ScreenCommandsTest& t) { EXPECT_EQ(t.screenHost->rumbles, std::vector<std::string>{"0 0"}); }},  // stops
      {"SCREENPOSITION 10, 20, 30\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.Screen2().X.Base, 10.0f);
         EXPECT_EQ(t.Screen2().Y.Base, 20.0f);
       }},
      {"SETCAMERACENTER 100, 200\n",
       [](ScreenCommandsTest& t) {
         EXPECT_EQ(t.Camera().CenterX, 100);
         EXPECT_EQ(t.Camera().CenterY, 200);
       }},
      {"SCREENCOLORPASS\n", [](ScreenCommandsTest& t) { EXPECT_EQ(t.Fade().Value, 0.0f); }},  // no action
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Fresh();
    // The statement after the command runs in the same frame: nothing waits.
    Load(std::string(c.text) + "A = 1\n");
    Frame();
    EXPECT_EQ(Var("A"), 1.0f);
    EXPECT_TRUE(script->RunFlag);
    c.check(*this);
  }
}

// ---------------------------------------------------------------------------
// Paths and shakes

TEST_F(ScreenCommandsTest, PathCommandsFillTheTracks) {
  Load(
      "CAMERAMOVEPASS 1, 60, 100, 0\n"
      "CAMERALOOPZOOMPASS 2, 30, 150, 50, 30, 100, 100\n"
      "SCREENZOOMPASS 1, 20, 200, 200\n"
      "SCREENMOVEPASS 0\n");
  RunToEnd();
  CameraState& c = Camera();
  EXPECT_EQ(c.Tracks[0].Points, (Points{{0, 0}, {60, 100}}));
  EXPECT_EQ(c.Tracks[1].Points, (Points{{0, 0}, {60, 0}}));
  EXPECT_EQ(c.Tracks[0].Kind, 1);
  EXPECT_EQ(c.Tracks[0].Loop, 0);
  EXPECT_EQ(c.X.Base, 100.0f);            // the path rests at its last point
  EXPECT_EQ(c.X.Base + c.X.Value, 0.0f);  // and starts where the camera is
  EXPECT_EQ(c.Tracks[2].Points, (Points{{0, 0}, {30, 1.5f}, {30, 1.0f}}));
  EXPECT_EQ(c.Tracks[3].Points, (Points{{0, 0}, {30, 0.5f}, {30, 1.0f}}));
  EXPECT_EQ(c.Tracks[2].Kind, 2);
  EXPECT_EQ(c.Tracks[2].Loop, 1);
  EXPECT_GE(c.Tracks[2].Slot, 0);
  Camera2State& s = Screen2();
  EXPECT_EQ(s.Tracks[2].Points, (Points{{0, 0}, {20, 2.0f}}));
  EXPECT_EQ(s.ScaleX.Base, 2.0f);
  EXPECT_EQ(s.ScaleX.Base + s.ScaleX.Value, 1.0f);  // from where the screen is
  // A path without points is the start point alone.
  EXPECT_EQ(s.Tracks[0].Points, (Points{{0, 0}}));
  EXPECT_EQ(s.Tracks[0].Kind, 0);
}

// CAMERAMOVEPASS 1, 60, 100, 0 moves the camera linearly from where it is
// to x 100 over 60 frames (the frame step evaluates the track at frames 0
// to 59 and then rests at the base).
TEST_F(ScreenCommandsTest, CameraPathRunsFromThePresentPlaceToItsLastPoint) {
  Camera().X.Base = 40;
  Load("CAMERAMOVEPASS 1, 60, 100, 0\n");
  RunToEnd();
  const CameraTrack& t = Camera().Tracks[0];
  EXPECT_EQ(t.EndFrame, 59);
  const float base = Camera().X.Base;
  EXPECT_EQ(base + CurveEvaluate(t.Slot, t.Kind, 0), 40.0f);
  EXPECT_FLOAT_EQ(base + CurveEvaluate(t.Slot, t.Kind, 30), 70.0f);
  EXPECT_FLOAT_EQ(base + CurveEvaluate(t.Slot, t.Kind, 59), 99.0f);
  EXPECT_EQ(base, 100.0f);
}

// Frame by frame as the frame loop runs it (the script, then the draw, then
// the track step): the frame of the command draws the start, the next one
// the path's second frame, and the camera rests at its last point on the
// 60th frame; the screen's zoom path starts the same way.
TEST_F(ScreenCommandsTest, PathsMoveFromTheFrameAfterTheirCommand) {
  Camera().X.Base = 40;
  Load("CAMERAMOVEPASS 1, 60, 100, 0\nSCREENZOOMPASS 1, 20, 300, 300\n");
  RunToEnd();
  std::vector<float> x, zoom;
  for (int frame = 0; frame < 62; ++frame) {
    x.push_back(Camera().X.Base + Camera().X.Value);  // drawn
    zoom.push_back(Screen2().ScaleX.Base + Screen2().ScaleX.Value);
    StepCameraPairTrack(Camera().Tracks[0], Camera().X);  // stepped
    StepScreenPairTrack(Screen2().Tracks[2], Screen2().ScaleX);
  }
  EXPECT_EQ(x[0], 40.0f);
  EXPECT_FLOAT_EQ(x[1], 41.0f) << "moving on the frame after the command";
  EXPECT_FLOAT_EQ(x[58], 98.0f);
  EXPECT_EQ(x[59], 100.0f) << "at rest on the 60th frame";
  EXPECT_EQ(x[61], 100.0f);
  EXPECT_EQ(zoom[0], 1.0f);
  EXPECT_FLOAT_EQ(zoom[1], 1.1f);
  EXPECT_EQ(zoom[19], 3.0f);
}

TEST_F(ScreenCommandsTest, CameraShakeDecaysAndPulsesTheZoom) {
  struct Case {
    const char* text;
    float ax, ay;
  } cases[] = {
      {"CAMERASHAKE 60, 5, 20, 10\n", 20, 10},
      // Negative amplitudes shake as far as positive ones (as a range they
      // would wrap the generator's unsigned arithmetic).
      {"CAMERASHAKE 60, 5, -20, -10\n", 20, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Fresh();
    Load(c.text);
    RunToEnd();
    const CameraState& cam = Camera();
    const Points& x = cam.Tracks[5].Points;
    const Points& y = cam.Tracks[6].Points;
    ASSERT_EQ(x.size(), 14u);  // the start, 12 random steps of 5 frames, back to 0
    ASSERT_EQ(y.size(), 14u);
    EXPECT_EQ(x.front(), (std::pair<float, float>{0, 0}));
    EXPECT_EQ(x.back(), (std::pair<float, float>{5, 0}));
    for (size_t i = 1; i + 1 < x.size(); ++i) {
      EXPECT_EQ(x[i].first, 5.0f);
      const int limit = static_cast<int>(EaseTriangular(12, static_cast<int>(i) - 1, c.ax, 1.0f));
      EXPECT_LE(std::fabs(x[i].second), static_cast<float>(limit)) << i;
      EXPECT_LE(std::fabs(y[i].second), c.ay) << i;
    }
    EXPECT_EQ(cam.Tracks[5].Kind, 7);
    const Points& zx = cam.Tracks[7].Points;
    ASSERT_EQ(zx.size(), 3u);
    EXPECT_EQ(zx[1].first, 10.0f);
    EXPECT_NEAR(zx[1].second, 60.0f / 1280.0f, 1e-6f);
    EXPECT_EQ(zx[2], (std::pair<float, float>{90, 0}));
    EXPECT_NEAR(cam.Tracks[8].Points[1].second, 30.0f / 720.0f, 1e-6f);
    EXPECT_EQ(cam.Tracks[7].Kind, 1);
  }
  // The loop shake runs on tracks 1 and 2 around the camera's place.
  Fresh();
  Camera().X.Base = 50;
  Load("CAMERALOOPSHAKE 20, 5, -4, 4\n");
  RunToEnd();
  const Points& lx = Camera().Tracks[0].Points;
  ASSERT_EQ(lx.size(), 6u);
  for (size_t i = 1; i + 1 < lx.size(); ++i) EXPECT_LE(std::fabs(lx[i].second - 50.0f), 4.0f);
  EXPECT_EQ(Camera().Tracks[0].Loop, 1);
}

// ---------------------------------------------------------------------------
// A scene

TEST_F(ScreenCommandsTest, SceneOfPicturesFadesAndCameraMoves) {
  screenHost->effectMode = 2;
  Load(
      "BG \"room.ssf\"\n"
      "CHARA 5, \"a.ssf\"\n"
      "SCREENFLASH 30\n"
      "SHAKE 20\n"
      "CAMERAMOVEPASS 1, 60, -80, 0\n"
      "CG \"event.ssf\"\n"
      "SCREENBLACKOUT 10\n"
      "A = 1\n");
  // BG waits 60 frames; CHARA and the screen commands run in that frame; CG
  // then waits 90 frames (A runs 89 frames after the CG frame).
  EXPECT_EQ(FramesUntilA(), 60 + 89);
  EXPECT_TRUE(script->RunFlag);
  EXPECT_EQ(block->LayerRecords[0].Used, 1);  // BG, then CG, on layer 0
  EXPECT_STREQ(block->LayerRecords[0].FileName, "event.ssf");
  EXPECT_STREQ(block->LayerRecords[5].FileName, "a.ssf");
  ASSERT_NE(Layer(5), nullptr);
  EXPECT_EQ(Layer(5)->X, 640);    // the one character stands in the middle
  EXPECT_EQ(Fade().Value, 1.0f);  // the flash: the frame loop (not run here) clears it
  EXPECT_EQ(Fade().To, -1.0f);
  EXPECT_EQ(Fade().Frames, 10);
  EXPECT_EQ(ShakeFrames(), 20);
  EXPECT_EQ(Camera().Tracks[0].Points, (Points{{0, 0}, {60, -80}}));
  EXPECT_EQ(Camera().X.Base, -80.0f);
}

// ---------------------------------------------------------------------------
// Faces, window parts, effects

// FACE命令にファイル名の指定がありません (its start)
const char kFaceFileMissing[] = "FACE\x96\xbd\x97\xdf";

TEST_F(ScreenCommandsTest, FaceCommandsReachTheMessageWindow) {
  Load(
      "FACE \"face\\a.png\", 10, 20, 50, 200\n"
      "FACEANIMATION \"smile\"\nFACEADDANIMATION \"blink\"\n"
      "WINDOWPARTSLOAD \"parts.png\", 4, 5\n"
      "FACESKIN \"red\"\n");
  RunToEnd();
  ASSERT_TRUE(script->RunFlag);
  RecordingWindow& w = *factory.window;
  EXPECT_EQ(w.calls, (std::vector<std::string>{"SetFaceSprite face\\a.png", "SetFaceAnimation smile loop",
                                               "AddFaceAnimation blink loop 0", "LoadWindowParts parts.png",
                                               "SetFaceSkin red"}));
  EXPECT_EQ(w.FaceX, 10);
  EXPECT_EQ(w.FaceY, 20);
  EXPECT_EQ(w.FaceZoomX, 0.5f);
  EXPECT_EQ(w.FaceZoomY, 2.0f);
  EXPECT_EQ(w.PartsX, 4);
  EXPECT_EQ(w.PartsY, 5);
  EXPECT_STREQ(block->FaceFile, "face\\a.png");

  // The costume choice: "裸エプロン" is unknown, "裸" is taken.
  w.calls.clear();
  w.knownSkins = "\xe8\xa3\xb8;";  // 裸 in UTF-8
  screenHost->costume = 2;
  Load("FACESKIN \"red\"\n");
  RunToEnd();
  ASSERT_EQ(w.calls.size(), 2u);
  EXPECT_EQ(w.calls[1], "SetFaceSkin \xe8\xa3\xb8");

  // Without a file name FACE stops the script with its message.
  Load("FACE 3\n");
  RunToEnd();
  EXPECT_FALSE(script->RunFlag);
  EXPECT_TRUE(AnyBoxContains(kFaceFileMissing));
}

TEST_F(ScreenCommandsTest, EffectPictureIsAdditiveAndNeedsEffectModeThree) {
  Load("EFFECT \"glow.ssf\"\n");
  RunToEnd();
  CAdvLayer* first = Layer(30);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->BlendMode, 1);
  EXPECT_EQ(first->Priority, 3030);
  EXPECT_EQ(block->LayerRecords[30].Used, 1);

  // A new one: the old fades out in front of it.
  Load("SETEFFECTLAYER 31\nEFFECT \"star.ssf\", 10, 20, 50, 50\nSETEFFECTLAYER 30\nEFFECT \"spark.ssf\", 1, 2\n");
  RunToEnd();
  ASSERT_NE(Layer(31), nullptr);
  EXPECT_EQ(Layer(31)->X, 10);
  EXPECT_EQ(Layer(31)->ZoomX, 0.5f);
  ASSERT_NE(Layer(30), nullptr);
  EXPECT_NE(Layer(30), first);
  EXPECT_FLOAT_EQ(first->Priority, 3030.1f);
  EXPECT_EQ(Layer(30)->GetFileName(), "spark.ssf");

  // EFFECTMODE 2: the old effect goes, nothing new shows, and no record of it is left.
  screenHost->effectMode = 2;
  Load("EFFECT \"glow.ssf\"\nA = 1\n");
  RunToEnd();
  EXPECT_EQ(Layer(30), nullptr);
  EXPECT_EQ(block->LayerRecords[30].Used, 0);
  EXPECT_EQ(Var("A"), 1.0f);

  // An empty name only removes the effect.
  screenHost->effectMode = 3;
  Load("SETEFFECTLAYER 31\nEFFECT \"\"\n");
  RunToEnd();
  EXPECT_EQ(Layer(31), nullptr);
  EXPECT_EQ(block->LayerRecords[31].Used, 0);
  EXPECT_TRUE(script->RunFlag);
}

// The running sample uses these commands: at the end of its first scene
// the screen flashes, shakes (and the pads rumble), and the camera zooms in,
// moves and comes back.
TEST_F(ScreenCommandsTest, TheSampleSceneFlashesShakesAndMovesTheCamera) {
  std::ifstream in(std::string(ZORBE_SOURCE_DIR) + "/sample/data/scenario/first_scene.txt", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();
  // Its part after the choice: from the comment 画面の効果 on.
  const size_t from = text.str().find("\x89\xe6\x96\xca\x82\xcc\x8c\xf8\x89\xca");
  ASSERT_NE(from, std::string::npos);
  Load(text.str().substr(text.str().rfind('\n', from) + 1));
  PassMessages();
  screenHost->effectMode = 2;
  int flashes = 0;
  std::vector<Points> moves;
  for (int frame = 0; frame < 3000 && script->RunFlag && !(script->CurrentToken == TK_EOF && script->AtEndOfText());
       ++frame) {
    Frame();
    if (Fade().Value == 1.0f && Fade().To == 0.0f && Fade().FramesLeft == 30) {
      ++flashes;
      Fade() = FadeState{};  // the frame loop would clear it
    }
    const Points& p = Camera().Tracks[0].Points;
    if (moves.empty() || moves.back() != p) moves.push_back(p);
  }
  EXPECT_TRUE(script->RunFlag) << (Boxes().empty() ? "" : Boxes()[0]);
  EXPECT_EQ(flashes, 1);
  EXPECT_EQ(screenHost->rumbles, std::vector<std::string>{"7500 666"});
  EXPECT_EQ(moves, (std::vector<Points>{{{0, 0}, {60, 160}}, {{0, 0}, {40, 0}}}));
  EXPECT_EQ(Camera().Tracks[2].Points, (Points{{0, 0}, {40, 1.0f}}));
  EXPECT_EQ(script->Layers[10], nullptr);
}

// ---------------------------------------------------------------------------
// ---------------------------------------------------------------------------
// The screen camera draws the moved screen

class ScreenCameraDrawTest : public zorbe_test::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    InitTaskSystem();
    SetGameScreenSize(640, 480);
    SetScreenCameraView(&view);
  }
  void TearDown() override {
    SetScreenCameraView(nullptr);
    SetGameScreenSize(0, 0);
    ShutdownTaskSystem();
    MediaTest::TearDown();
  }
  static void FixtureScreen() {
    SetBlendModeCached(0, 255);
    DaDor::Draw2D_BoxFilled(0, 0, 640, 480, 0xFF202040u);
    DaDor::Draw2D_BoxFilled(300, 220, 340, 260, 0xFFE03030u);  // a red square at the centre
  }
  ScreenCameraView view{0, 0, 1, 1, 320, 240};
};

TEST_F(ScreenCameraDrawTest, MovedAndZoomedScreenAtRestUnchanged) {
  auto* camera = new CScreenCamera();
  FixtureScreen();
  const uint32_t red = Dot(320, 240), ground = Dot(100, 100);
  DrawAllTasks();
  EXPECT_EQ(Dot(320, 240), red);  // at rest: nothing drawn
  EXPECT_EQ(Dot(0, 0), ground);

  view.x = 100;  // the picture moves right; the strip it leaves is black
  FixtureScreen();
  DrawAllTasks();
  EXPECT_EQ(Dot(320, 240), ground);
  EXPECT_EQ(Dot(420, 240), red);
  EXPECT_EQ(Dot(50, 240) & 0xFFFFFFu, 0u);

  view.x = 0;
  view.zoomX = view.zoomY = 2;  // zoomed about the centre: the square doubles
  FixtureScreen();
  DrawAllTasks();
  EXPECT_EQ(Dot(285, 210), red);
  EXPECT_EQ(Dot(355, 270), red);
  EXPECT_EQ(Dot(270, 240), ground);
  DeleteTask(camera);
}

}  // namespace
