#include "engine/main.h"

#include <box2d/box2d.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/blend_cache.h"
#include "engine/cursor.h"
#include "engine/default_settings.h"
#include "engine/draw_key.h"
#include "engine/game_data.h"
#include "engine/global_config.h"
#include "engine/materials.h"
#include "engine/path_util.h"
#include "engine/physics.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "tests/support/fake_engine_library.h"
#include "tests/support/quiet_screen_mode.h"
#include "tests/support/temp_dir.h"

namespace {

// Time that the test moves: by default each sleep advances it, so frames are
// never late; `read` can answer anything.
class TestFrameClock final : public FrameClock {
 public:
  uint32_t MilliCount() override { return read ? read() : now; }
  void Sleep(uint32_t ms) override { now += ms; }
  uint32_t now = 1000;
  std::function<uint32_t()> read;
};

class ScriptedScript final : public EngineScript {
 public:
  bool LoadAdvSystem(const std::string& path) override {
    loadedPath = path;
    return loadResult;
  }
  bool IsActive() override { return true; }
  void Step() override {
    ++steps;
    if (onStep) onStep(steps);
  }
  bool IsSkipping() override { return skipping; }
  void ToggleAutoMode() override { autoMode = !autoMode; }
  bool loadResult = true;
  bool skipping = false;
  bool autoMode = false;
  int steps = 0;
  std::string loadedPath;
  std::function<void(int)> onStep;
};

class CountingMedia final : public EngineMedia {
 public:
  class Sprite final : public EngineSprite {
   public:
    explicit Sprite(CountingMedia* m) : media(m) {}
    bool Load(const std::string& f) override {
      media->loads.push_back(f);
      return true;
    }
    bool IsLoaded() const override { return true; }
    void SetCentre(bool c) override { centre = c; }
    bool Centre() const override { return centre; }
    void Draw(int, float, float, float, float, float) override { media->draws += centre ? 1 : 1000; }
    // A picture 16 dots wide at scale 1, centred or not; says so only when
    // the media says sprites can.
    bool DescribeDraw(DrawKey& key, int frame, float x, float y, float alpha, float sx, float sy) override {
      key.Add(frame);
      key.Add(centre);
      for (const float v : {x, y, alpha, sx, sy}) key.AddFloat(v);
      return media->spritesSay;
    }
    bool ReachOfDraw(int, float x, float y, float, float sx, float sy, TaskDrawReach& reach) override {
      const float w = 16 * sx, h = 16 * sy, left = centre ? x - w / 2 : x, top = centre ? y - h / 2 : y;
      reach = TaskDrawReach{{static_cast<int>(left) - 1, static_cast<int>(top) - 1, static_cast<int>(left + w) + 1,
                             static_cast<int>(top + h) + 1},
                            {},
                            true};
      return media->spritesSay;
    }
    CountingMedia* media;
    bool centre = false;
  };
  std::unique_ptr<EngineSprite> MakeSprite() override { return std::make_unique<Sprite>(this); }
  void CurvePoolCreate() override {
    ++poolCreates;
    inner->CurvePoolCreate();
  }
  void CurvePoolDestroy() override {
    ++poolDestroys;
    inner->CurvePoolDestroy();
  }
  int NewCurve(const float* t, const float* v, int n) override { return poolFull ? -1 : inner->NewCurve(t, v, n); }
  void FreeCurve(int slot) override { inner->FreeCurve(slot); }
  float CurveEvaluate(int slot, int kind, float time) override { return inner->CurveEvaluate(slot, kind, time); }
  void SoundUpdateAll() override { ++soundUpdates; }
  void SoundRepeatAll() override { ++soundRepeats; }

  EngineMedia* inner = nullptr;
  std::vector<std::string> loads;
  int draws = 0, poolCreates = 0, poolDestroys = 0, soundUpdates = 0, soundRepeats = 0;
  bool poolFull = false;
  bool spritesSay = false;
};

class DescribedTask;

class MainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    folder_ = tmp_.path();
    SaveBasePath = folder_ + "/";
    SaveDataPath = folder_ + "/SaveData/";
    std::filesystem::create_directories(SaveDataPath);
    SetFrameClock(&clock_);
    SetEngineMedia(nullptr);
    ResetBlendCache();  // every frame's first blend reaches the recording library
    media_.inner = &Media();
    SetEngineMedia(&media_);
    config_ = std::make_unique<CGlobalConfig>(SaveBasePath);
    TheConfig = config_.get();
    lib_.recordPerFrameCalls = true;
  }
  void TearDown() override {
    main_.reset();
    SetEngineScriptFactory(nullptr);
    SetFrameObserver(nullptr);
    TheConfig = nullptr;
    config_.reset();
    SetEngineMedia(nullptr);
    SetFrameClock(nullptr);
  }
  // Every frame is drawn unless a case turns it off: most cases are about
  // what a drawn frame does (frames left still have cases of their own).
  CMain& MakeMain(int width = 1280, int height = 720) {
    main_ = std::make_unique<CMain>(width, height, 60, 7);
    main_->Options.DrawEveryFrame = true;
    media_.CurvePoolCreate();  // the run loop makes the pool
    return *main_;
  }
  // A 640×480 main drawing only the frames that changed, on a library that
  // keeps draws to a clip, with a task covering the screen and a figure
  // on it at (100, 100)-(150, 180) that only paints.
  struct DamageScene {
    DescribedTask* back;
    DescribedTask* figure;
  };
  DamageScene MakeDamageScene();
  // A main object with a script of the test's, as the run loop would make it.
  ScriptedScript& WithScript() {
    auto script = std::make_unique<ScriptedScript>();
    ScriptedScript& ref = *script;
    main_->Script = std::move(script);
    return ref;
  }
  // Steps n full frames; returns the drawn/undrawn pattern ('D' or '.').
  std::string Frames(int n, bool full = true) {
    std::string pattern;
    for (int i = 0; i < n; ++i) {
      const int before = lib_.presents;
      main_->StepFrame(full);
      pattern += lib_.presents > before ? 'D' : '.';
    }
    return pattern;
  }

  zorbe_test::FakeEngineLibrary lib_;
  TestFrameClock clock_;
  CountingMedia media_;
  std::unique_ptr<CGlobalConfig> config_;
  std::unique_ptr<CMain> main_;
  zorbe_test::TempDir tmp_{"zorbe_main"};
  std::string folder_;
};

TEST_F(MainTest, ConstructionSetsTheDefaults) {
  CMain& m = MakeMain(1280, 720);
  EXPECT_EQ(TheMain, &m);
  EXPECT_EQ(m.MainScreen, 7);
  EXPECT_EQ(m.Camera.CenterX, 640);
  EXPECT_EQ(m.Camera.CenterY, 360);
  EXPECT_EQ(m.Camera2.CenterX, 640);
  EXPECT_EQ(m.Camera.ScaleX.Base, 1.0f);
  EXPECT_EQ(m.Camera.Distance, 1024.0f);
  for (const CameraTrack& t : m.Camera.Tracks) EXPECT_EQ(t.Slot, -1);
  EXPECT_EQ(m.ShakeAmplitude, 8);
  EXPECT_EQ(m.CameraEnabled, 1);
  EXPECT_EQ(m.FrameTimer.Fps, 60);
  EXPECT_NE(TaskHeap, nullptr);
  EXPECT_NE(TheGameData, nullptr);
  EXPECT_EQ(TheMaterials, m.Materials);
  EXPECT_TRUE(lib_.Called("ScreenPresent"));
  EXPECT_EQ(lib_.calls.back(), "BaseSetCurrentCharCode 932");
  // The materials load by name when first asked for, each once; the click
  // flash draws centred, a spare sprite loads nothing.
  EXPECT_TRUE(media_.loads.empty()) << "the start loads no material";
  EngineSprite* flash = m.Materials->GetSprite(CMaterials::ClickFlash);
  ASSERT_NE(flash, nullptr);
  EXPECT_TRUE(flash->Centre());
  EXPECT_EQ(m.Materials->GetSprite(CMaterials::ClickFlash), flash);
  EXPECT_NE(m.Materials->GetSprite(CMaterials::Spare1), nullptr);
  EXPECT_NE(m.Materials->GetSurface(CMaterials::DownloadText2), nullptr);
  EXPECT_EQ(m.Materials->GetSprite(CMaterials::kSpriteCount), nullptr);
  EXPECT_EQ(m.Materials->GetSurface(-1), nullptr);
  EXPECT_EQ(media_.loads, (std::vector<std::string>{"system\\effects\\flash\\smallflash1.png",
                                                    "system\\download\\download_text2.png"}));
}

TEST_F(MainTest, DestructionSavesTheGlobalFlags) {
  MakeMain();
  main_.reset();
  EXPECT_TRUE(std::filesystem::exists(SaveBasePath + "zorbe.global"));
  EXPECT_EQ(TheMain, nullptr);
  EXPECT_EQ(TheGameData, nullptr);
  EXPECT_EQ(TheMaterials, nullptr);
  EXPECT_EQ(TaskHeap, nullptr);
}

// While the script skips only every (SKIPSPEED / 5 + 1)-th frame is drawn.
TEST_F(MainTest, SkipSpeedDecidesHowManySkippedFramesAreDrawn) {
  struct Case {
    int skipSpeed;
    const char* pattern;
  };
  const Case cases[] = {
      {0, "DDDDDDDDDDDDDDDDDDDDDD"},
      {4, "DDDDDDDDDDDDDDDDDDDDDD"},
      {50, "..........D..........D"},
  };
  for (const Case& c : cases) {
    MakeMain();
    config_->SkipSpeed = c.skipSpeed;
    WithScript().skipping = true;
    EXPECT_EQ(Frames(22), c.pattern) << c.skipSpeed;
  }
}

TEST_F(MainTest, SkippedFramesAreNotPaced) {
  MakeMain();
  config_->SkipSpeed = 50;
  WithScript().skipping = true;
  const uint32_t start = clock_.now;
  Frames(10);
  EXPECT_EQ(clock_.now, start);  // no sleep
  Frames(1);
  EXPECT_GT(clock_.now, start);
}

TEST_F(MainTest, ForcedDrawDrawsASkippedFrameAndResetsTheCount) {
  MakeMain();
  config_->SkipSpeed = 50;
  ScriptedScript& script = WithScript();
  script.skipping = true;
  script.onStep = [](int step) {
    if (step == 4) TheMain->ForceDraw = 1;
  };
  EXPECT_EQ(Frames(3), "...");
  EXPECT_EQ(main_->SkipCounter, 3);
  EXPECT_EQ(Frames(1), "D");
  EXPECT_EQ(main_->SkipCounter, 0);
  EXPECT_EQ(Frames(11), "..........D");
  EXPECT_EQ(main_->ForceDraw, 0);
}

TEST_F(MainTest, AtMostTwoLateFramesInARowGoUndrawn) {
  MakeMain();
  // Every read is 120 ms after the frame's slot began: every frame is late.
  clock_.read = [this] { return TheMain ? TheMain->FrameTimer.Base + 120 : clock_.now; };
  EXPECT_EQ(Frames(9), "..D..D..D");
  clock_.read = nullptr;
  clock_.now = main_->FrameTimer.Base;
  EXPECT_EQ(Frames(3), "DDD");
}

// A task whose draw is described by one number (or not at all).
class DescribedTask final : public Task {
 public:
  explicit DescribedTask(float priority) : Task(priority) {}
  void Draw() override {
    ++draws;
    if (onDraw) onDraw();
  }
  bool DescribeDraw(DrawKey& key) override {
    key.Add(look);
    return describable;
  }
  bool ReachOfDraw(const TaskRect& target, TaskDrawReach& r) override {
    coveredWidth = target.right;
    coveredHeight = target.bottom;
    if (!covers && !reach) return false;
    r = reach.value_or(TaskDrawReach{});
    if (covers) r.bounds = r.cover = target;
    return true;
  }
  int look = 0;
  bool describable = true;
  // Says it covers the whole target; else what `reach` holds, if anything.
  bool covers = false;
  std::optional<TaskDrawReach> reach;
  int coveredWidth = 0, coveredHeight = 0;
  int draws = 0;
  std::function<void()> onDraw;
};

MainTest::DamageScene MainTest::MakeDamageScene() {
  main_.reset();
  MakeMain(640, 480);
  main_->Options.DrawEveryFrame = false;
  lib_.damageClips = true;
  auto* back = new DescribedTask(1);
  back->covers = true;
  auto* figure = new DescribedTask(2);
  figure->reach = TaskDrawReach{{100, 100, 150, 180}, {}, true};
  return {back, figure};
}

// A frame is drawn and presented only when what it shows changed: every
// case starts with one described task and changes one thing before the
// fourth frame.
TEST_F(MainTest, FramesAreDrawnOnlyWhenWhatTheyShowChanged) {
  struct Case {
    const char* what;
    std::function<void(CMain&, DescribedTask&, zorbe_test::FakeEngineLibrary&)> change;
    const char* pattern;
  };
  const Case cases[] = {
      {"nothing", [](CMain&, DescribedTask&, zorbe_test::FakeEngineLibrary&) {}, "D......"},
      {"the task's look", [](CMain&, DescribedTask& t, zorbe_test::FakeEngineLibrary&) { t.look = 5; }, "D..D..."},
      {"a task that cannot describe its draw",
       [](CMain&, DescribedTask& t, zorbe_test::FakeEngineLibrary&) { t.describable = false; }, "D..DDDD"},
      {"a new task", [](CMain&, DescribedTask&, zorbe_test::FakeEngineLibrary&) { new DescribedTask(5); }, "D..D..."},
      {"the window lost its contents",
       [](CMain&, DescribedTask&, zorbe_test::FakeEngineLibrary& lib) { ++lib.contentsSerial; }, "D..D..."},
      {"a redraw asked by the script",
       [](CMain& m, DescribedTask&, zorbe_test::FakeEngineLibrary&) { m.ForceDraw = 1; }, "D..D..."},
      {"a fade of two steps",
       [](CMain& m, DescribedTask&, zorbe_test::FakeEngineLibrary&) {
         m.Fade.Target = 1;
         m.Fade.Step = 0.5f;
       },
       "D..DD.."},
      {"the autosave notice of two frames",
       [](CMain& m, DescribedTask&, zorbe_test::FakeEngineLibrary&) { m.AutosaveNoticeFrames = 2; }, "D..DDD."},
      {"the present's scale",
       [](CMain&, DescribedTask&, zorbe_test::FakeEngineLibrary&) { TheConfig->PresentScale = 1.5f; }, "D..D..."},
      {"the mouse coordinates shown",
       [](CMain& m, DescribedTask&, zorbe_test::FakeEngineLibrary&) { m.ShowMouseCoords = 1; }, "D..D..."},
      {"every frame drawn",
       [](CMain& m, DescribedTask&, zorbe_test::FakeEngineLibrary&) { m.Options.DrawEveryFrame = true; }, "D..DDDD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    main_.reset();  // the old main object ends its task system as it goes
    MakeMain(320, 240);
    main_->Options.DrawEveryFrame = false;
    ScriptedScript& script = WithScript();
    auto* task = new DescribedTask(10);
    std::function<void()> change = [&] { c.change(*main_, *task, lib_); };
    // The change comes with the fourth frame's script step (a redraw the
    // script asks for is cleared when its frame begins).
    script.onStep = [&change](int step) {
      if (step == 4) change();
    };
    const std::string pattern = Frames(7);
    EXPECT_EQ(pattern, c.pattern);
    if (task->describable) {
      EXPECT_EQ(task->draws, static_cast<int>(std::count(pattern.begin(), pattern.end(), 'D')));
    }
    EXPECT_EQ(main_->Frame.LeftStill, static_cast<uint64_t>(std::count(pattern.begin(), pattern.end(), '.')));
    TheConfig->PresentScale = 1.0f;
  }
}

// A task that covers the whole screen hides the tasks drawn before it: what
// they would draw (or that they cannot say) leaves the frame as it is; the
// tasks after it still count, and so does the cover going away.
TEST_F(MainTest, TasksHiddenBehindACoverOfTheScreenLeaveFramesStill) {
  struct Case {
    const char* what;
    std::function<void(DescribedTask& back, DescribedTask& cover, DescribedTask& front)> change;
    const char* pattern;
  };
  const Case cases[] = {
      {"the hidden task's look", [](DescribedTask& b, DescribedTask&, DescribedTask&) { b.look = 5; }, "......"},
      {"the cover's look", [](DescribedTask&, DescribedTask& c, DescribedTask&) { c.look = 5; }, "D....."},
      {"the look of a task in front", [](DescribedTask&, DescribedTask&, DescribedTask& f) { f.look = 5; }, "D....."},
      {"a task in front that cannot say",
       [](DescribedTask&, DescribedTask&, DescribedTask& f) { f.describable = false; }, "DDDDDD"},
      {"the cover no longer covering", [](DescribedTask&, DescribedTask& c, DescribedTask&) { c.covers = false; },
       "DDDDDD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    main_.reset();
    MakeMain(320, 240);
    main_->Options.DrawEveryFrame = false;
    // The task at the back moves every frame and cannot say what it shows.
    auto* back = new DescribedTask(1);
    back->describable = false;
    back->onDraw = [back] { ++back->look; };
    auto* cover = new DescribedTask(2);
    cover->covers = true;
    auto* front = new DescribedTask(3);
    EXPECT_EQ(Frames(4), "D...");
    EXPECT_EQ(cover->coveredWidth, 320);
    EXPECT_EQ(cover->coveredHeight, 240);
    c.change(*back, *cover, *front);
    EXPECT_EQ(Frames(6), c.pattern);
    // A drawn frame draws the hidden task too.
    EXPECT_EQ(back->draws, cover->draws);
  }
}

// A frame that changed is drawn again only where it changed, when every
// shown task says what it draws and where and the library keeps the draws
// to that rectangle (the main screen keeps the rest); the clip ends before
// the present. Whatever cannot be bounded draws the frame whole.
TEST_F(MainTest, FramesAreDrawnAgainOnlyWhereTheyChanged) {
  struct Case {
    const char* what;
    std::function<void(CMain&, DescribedTask& figure, zorbe_test::FakeEngineLibrary&)> change;
    const char* clip;  // the clip asked for, or "whole"
  };
  const TaskRect moved{120, 90, 170, 170};
  const Case cases[] = {
      {"the figure moved",
       [&](CMain&, DescribedTask& f, zorbe_test::FakeEngineLibrary&) {
         f.look = 2;
         f.reach->bounds = moved;
       },
       "SetDamageClip 7 100 90 170 180"},
      {"the figure changed in place", [](CMain&, DescribedTask& f, zorbe_test::FakeEngineLibrary&) { f.look = 2; },
       "SetDamageClip 7 100 100 150 180"},
      {"a new task",
       [](CMain&, DescribedTask&, zorbe_test::FakeEngineLibrary&) {
         (new DescribedTask(5))->reach = TaskDrawReach{{1, 2, 3, 4}, {}, true};
       },
       "SetDamageClip 7 1 2 3 4"},
      {"a task that cannot say where it draws (a transition)",
       [](CMain&, DescribedTask& f, zorbe_test::FakeEngineLibrary&) {
         f.look = 2;
         f.reach.reset();
       },
       "whole"},
      {"a task that cannot describe its draw (an animation)",
       [](CMain&, DescribedTask& f, zorbe_test::FakeEngineLibrary&) { f.describable = false; },
       "SetDamageClip 7 100 100 150 180"},
      {"a fade over the screen",
       [](CMain& m, DescribedTask& f, zorbe_test::FakeEngineLibrary&) {
         f.look = 2;
         m.Fade.Value = 0.5f;
         m.Fade.Target = 0.5f;
       },
       "whole"},
      {"the window lost its contents (a new mode, a device made again)",
       [](CMain&, DescribedTask& f, zorbe_test::FakeEngineLibrary& lib) {
         f.look = 2;
         ++lib.contentsSerial;
       },
       "whole"},
      {"whole frames asked for",
       [](CMain& m, DescribedTask& f, zorbe_test::FakeEngineLibrary&) {
         f.look = 2;
         m.Options.WholeFrames = true;
       },
       "whole"},
      {"a library that cannot keep to the clip",
       [](CMain&, DescribedTask& f, zorbe_test::FakeEngineLibrary& lib) {
         f.look = 2;
         lib.damageClips = false;
       },
       "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [back, figure] = MakeDamageScene();
    figure->onDraw = [this] { lib_.calls.push_back("figure"); };
    lib_.calls.clear();
    EXPECT_EQ(Frames(2), "D.");
    EXPECT_FALSE(lib_.Called("SetDamageClip")) << "the first frame is drawn whole";
    lib_.calls.clear();
    c.change(*main_, *figure, lib_);
    EXPECT_EQ(Frames(1), "D");
    const int clip = lib_.IndexOf("SetDamageClip 7 ");
    const int off = lib_.IndexOf("SetDamageClip 7 off");
    const int drawn = lib_.IndexOf("figure");
    const int present = lib_.IndexOf("PresentGraph");
    const std::string asked = std::string(c.clip);
    if (asked == "whole") {
      EXPECT_EQ(clip, -1);
      EXPECT_EQ(main_->Frame.DrawnInPart, 0u);
    } else if (asked == "refused") {
      EXPECT_GE(clip, 0);
      EXPECT_EQ(off, -1) << "a clip refused is not ended";
      EXPECT_EQ(main_->Frame.DrawnInPart, 0u);
    } else {
      ASSERT_GE(clip, 0);
      EXPECT_EQ(lib_.calls[static_cast<size_t>(clip)], asked);
      // The figure is drawn when it reaches into the clip.
      ASSERT_TRUE(main_->Frame.PresentDamage.has_value());
      if (figure->reach->bounds.Intersect(*main_->Frame.PresentDamage).Empty()) {
        EXPECT_EQ(drawn, -1);
      } else {
        EXPECT_LT(clip, drawn);
        EXPECT_LT(drawn, off);
      }
      EXPECT_LT(off, present);
      EXPECT_EQ(main_->Frame.DrawnInPart, 1u);
    }
    // Both tasks are drawn either way.
    EXPECT_EQ(back->draws, 2);
    // The frame after a whole one is drawn in part again.
    if (!main_->Options.WholeFrames && lib_.damageClips && figure->reach && figure->describable &&
        main_->Fade.Value == 0) {
      lib_.calls.clear();
      figure->look = 7;
      EXPECT_EQ(Frames(1), "D");
      EXPECT_TRUE(lib_.Called("SetDamageClip 7 ")) << "after: " << c.what;
    }
  }
}

// Where the library takes a frame in the back buffer itself, the frames are
// drawn there (in part when they can be) and presented as they are, with no
// copy from the main screen; the main screen is used where the present
// places the frame otherwise or the back buffer cannot take it. A frame
// whose screen does not hold the frame before (the other screen, a back
// buffer drawn into since) is drawn whole; what reads the frame shown reads
// the screen it is in.
TEST_F(MainTest, FramesAreDrawnInTheBackBufferWhereTheLibraryTakesThem) {
  struct Case {
    const char* what;
    std::function<void(CMain&, zorbe_test::FakeEngineLibrary&)> change;
    int screen;  // the changed frame's screen
    bool whole;  // the changed frame is drawn whole
  };
  const Case cases[] = {
      {"nothing else", [](CMain&, zorbe_test::FakeEngineLibrary&) {}, kBackScreen, false},
      {"a back buffer drawn into since its present",
       [](CMain&, zorbe_test::FakeEngineLibrary& lib) { lib.SetDrawTarget(kBackScreen); }, kBackScreen, true},
      {"a present scaled", [](CMain&, zorbe_test::FakeEngineLibrary&) { TheConfig->PresentScale = 1.5f; }, 7, true},
      {"a present moved", [](CMain&, zorbe_test::FakeEngineLibrary&) { TheConfig->PresentOffsetY = 4; }, 7, true},
      {"frames kept in the main screen",
       [](CMain& m, zorbe_test::FakeEngineLibrary&) { m.Options.FramesInMainScreen = true; }, 7, true},
      {"a back buffer of another size", [](CMain&, zorbe_test::FakeEngineLibrary& lib) { lib.inPlaceWidth = 800; }, 7,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TheConfig->PresentScale = 1.0f;
    TheConfig->PresentOffsetY = 0;
    lib_.inPlaceWidth = 640;
    lib_.inPlaceHeight = 480;
    auto [back, figure] = MakeDamageScene();
    (void)back;
    lib_.calls.clear();
    EXPECT_EQ(Frames(2), "D.");
    EXPECT_TRUE(lib_.Called("SetDrawTarget -2"));
    EXPECT_FALSE(lib_.Called("SetDamageClip")) << "the first frame is drawn whole";
    EXPECT_TRUE(lib_.Called("PresentGraph -2 0 0 640 480")) << "and presented as it is";
    EXPECT_FALSE(lib_.Called("PresentGraph 7"));
    c.change(*main_, lib_);
    lib_.calls.clear();
    figure->look = 2;
    EXPECT_EQ(Frames(1), "D");
    const std::string screen = std::to_string(c.screen);
    EXPECT_TRUE(lib_.Called("SetDrawTarget " + screen));
    EXPECT_EQ(lib_.Called("SetDamageClip"), !c.whole);
    if (!c.whole) {
      EXPECT_TRUE(lib_.Called("SetDamageClip " + screen + " 100 100 150 180"));
    }
    EXPECT_TRUE(lib_.Called("PresentGraph " + screen));
    EXPECT_EQ(main_->FrameScreen, c.screen);
    // The save slots' thumbnail reads the frame where it is.
    lib_.calls.clear();
    main_->Thumbnail->Reset(2);
    main_->Thumbnail->Capture(2);
    EXPECT_TRUE(lib_.Called("ReadGraphReduced " + screen + " 2"));
  }
}

// A frame drawn outside the scene (the download progress) goes whole into
// the frame's screen; the scene's next frame is drawn and presented whole
// over it, even when nothing in the scene changed.
TEST_F(MainTest, AFrameDrawnOutsideTheSceneIsCoveredWholeByTheNextFrame) {
  for (const int width : {640, 0}) {
    SCOPED_TRACE(width ? "in the back buffer" : "in the main screen");
    lib_.inPlaceWidth = width;
    lib_.inPlaceHeight = 480;
    MakeDamageScene();
    EXPECT_EQ(Frames(2), "D.");
    lib_.calls.clear();
    main_->BeginFrameOutsideScene();
    const std::string screen = std::to_string(width ? kBackScreen : 7);
    EXPECT_TRUE(lib_.Called("SetDrawTarget " + screen));
    PresentScreen();
    EXPECT_TRUE(lib_.Called("PresentGraph " + screen + " 0 0 640 480"));
    lib_.calls.clear();
    EXPECT_EQ(Frames(2), "D.");
    EXPECT_FALSE(lib_.Called("SetDamageClip"));
  }
}

// In a frame drawn in part, a task that only paints and reaches nothing of
// the damage is not drawn (its dots would all fall outside the clip); one
// whose draw does more than paint is drawn, and a whole frame draws all.
TEST_F(MainTest, DrawsThatReachNothingOfTheDamageAreLeftOutOfAFrameDrawnInPart) {
  struct Case {
    const char* what;
    TaskRect bounds{};  // the other task's reach
    bool onlyPaints;
    bool whole;  // the frame is drawn whole
    bool drawn;  // the other task is drawn in the changed frame
  };
  const Case cases[] = {
      {"a painter away from the change", {400, 300, 450, 350}, true, false, false},
      {"a painter sharing one column with the change", {149, 100, 200, 150}, true, false, true},
      {"a painter right beside the change", {150, 100, 200, 180}, true, false, false},
      {"a draw that does more than paint", {400, 300, 450, 350}, false, false, true},
      {"a painter away from the change, whole frames", {400, 300, 450, 350}, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DescribedTask* figure = MakeDamageScene().figure;
    auto* other = new DescribedTask(3);
    other->reach = TaskDrawReach{c.bounds, {}, c.onlyPaints};
    EXPECT_EQ(Frames(2), "D.");
    ASSERT_EQ(other->draws, 1);
    main_->Options.WholeFrames = c.whole;
    figure->look = 2;
    EXPECT_EQ(Frames(1), "D");
    EXPECT_EQ(main_->Frame.DrawnInPart, c.whole ? 0u : 1u);
    EXPECT_EQ(figure->draws, 2);
    EXPECT_EQ(other->draws, c.drawn ? 2 : 1);
    EXPECT_EQ(main_->Frame.DrawsOutsideDamage, c.drawn ? 0u : 1u);
    // The next frame drawn whole draws it again.
    main_->Options.WholeFrames = true;
    figure->look = 3;
    EXPECT_EQ(Frames(1), "D");
    EXPECT_EQ(other->draws, c.drawn ? 3 : 2);
  }
}

// A task that only paints, under a picture of a task after it that covers
// all it may change, is neither drawn nor described: the frame shows the
// same without it. The black under the tasks goes too when a cover holds
// the whole screen; ZORBE_DRAW_HIDDEN draws everything.
TEST_F(MainTest, DrawsHiddenUnderAPictureAboveAreLeftOutOfTheFrameAndItsDescription) {
  struct Case {
    const char* what;
    TaskRect cover{};    // the middle task's
    TaskRect bounds{};   // what the back task may change
    bool onlyPaints;     // the back task's draw has no other effect
    bool drawHidden;     // ZORBE_DRAW_HIDDEN=1
    bool backDrawn;      // the back task is drawn
    bool blackDrawn;     // the black under the tasks is drawn
    const char* frames;  // drawn and still frames, the back task moving
  };
  const Case cases[] = {
      {"under a picture that holds it", {0, 0, 100, 100}, {10, 10, 50, 50}, true, false, false, true, "D.."},
      {"reaching past the picture", {0, 0, 100, 100}, {10, 10, 150, 50}, true, false, true, true, "DDD"},
      {"a draw that does more than paint", {0, 0, 100, 100}, {10, 10, 50, 50}, false, false, true, true, "DDD"},
      {"drawing nothing", {0, 0, 100, 100}, {}, true, false, false, true, "D.."},
      {"under a picture of the whole screen", {0, 0, 320, 240}, {0, 0, 320, 240}, true, false, false, false, "D.."},
      {"every draw asked for", {0, 0, 320, 240}, {0, 0, 320, 240}, true, true, true, true, "D.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    main_.reset();
    MakeMain(320, 240);
    main_->Options.DrawHidden = c.drawHidden;
    auto* back = new DescribedTask(1);
    back->reach = TaskDrawReach{c.bounds, {}, c.onlyPaints};
    back->describable = false;
    back->onDraw = [back] { ++back->look; };
    auto* middle = new DescribedTask(2);
    middle->reach = TaskDrawReach{c.cover, c.cover, true};
    new DescribedTask(3);
    const int boxes = lib_.drawBoxes;
    EXPECT_EQ(Frames(3), "DDD");
    EXPECT_EQ(back->draws, c.backDrawn ? 3 : 0);
    EXPECT_EQ(lib_.drawBoxes - boxes, c.blackDrawn ? 3 : 0);
    EXPECT_EQ(main_->Frame.DrawsLeftOut, static_cast<uint64_t>(3 * (!c.backDrawn + !c.blackDrawn)));
    main_->Options.DrawEveryFrame = false;
    EXPECT_EQ(Frames(3), c.frames);
    EXPECT_EQ(middle->coveredWidth, 320);
    EXPECT_EQ(middle->coveredHeight, 240);
  }
}

// The check of draws left out: a frame with some is drawn as usual, whole,
// and as usual again, and the whole draw is compared with the usual ones; a
// task that reads what lies under it though it said it only paints makes
// them differ. A frame whose two usual draws differ (a picture moving on
// between draws) is not compared.
TEST_F(MainTest, CheckedFramesWithDrawsLeftOutAreComparedWithTheirWholeDraw) {
  MakeMain(8, 4);
  main_->Options.CheckHiddenDraws = true;
  auto* back = new DescribedTask(1);
  back->reach = TaskDrawReach{{0, 0, 4, 4}, {}, true};
  auto* cover = new DescribedTask(2);
  cover->covers = true;
  auto* front = new DescribedTask(3);
  EXPECT_EQ(Frames(2), "DD");
  EXPECT_EQ(back->draws, 2) << "drawn in the whole draws only";
  EXPECT_EQ(cover->draws, 6);
  EXPECT_EQ(main_->Frame.HiddenCheck.Checked, 2u);
  EXPECT_EQ(main_->Frame.HiddenCheck.Differing, 0u);
  EXPECT_EQ(main_->Frame.DrawsLeftOut, 4u) << "the back task and the black under it, once a frame";
  bool backDrawn = false;
  back->onDraw = [&backDrawn] { backDrawn = true; };
  front->onDraw = [&] {
    lib_.screenDots = backDrawn ? 1 : 2;
    backDrawn = false;
  };
  EXPECT_EQ(Frames(1), "D");
  EXPECT_EQ(main_->Frame.HiddenCheck.Checked, 3u);
  EXPECT_EQ(main_->Frame.HiddenCheck.Differing, 1u);
  // Every draw shows something new: nothing can be compared.
  back->onDraw = nullptr;
  uint32_t shown = 10;
  front->onDraw = [&] { lib_.screenDots = ++shown; };
  EXPECT_EQ(Frames(1), "D");
  EXPECT_EQ(main_->Frame.HiddenCheck.Checked, 3u);
  EXPECT_EQ(main_->Frame.HiddenCheck.Differing, 1u);
  EXPECT_EQ(main_->Frame.HiddenCheck.Unsteady, 1u);
  // Nothing left out: nothing to compare.
  front->onDraw = nullptr;
  cover->covers = false;
  EXPECT_EQ(Frames(1), "D");
  EXPECT_EQ(main_->Frame.HiddenCheck.Checked, 3u);
  EXPECT_EQ(main_->Frame.HiddenCheck.Unsteady, 1u);
}

// The check of frames drawn in part: each is read, drawn again whole and
// compared. A frame whose whole draw shows something else is counted as
// differing, unless a movie moved on to its next picture in that draw: the
// two draws then show two pictures, and the frame is unsteady.
TEST_F(MainTest, CheckedDamageFramesAreComparedUnlessAMovieMovedOn) {
  struct Case {
    const char* what;
    bool drawChangesDots, movieMovesOn;
    uint64_t differing, unsteady;
  };
  const Case cases[] = {
      {"the same dots both times", false, false, 0, 0},
      {"other dots in the whole draw", true, false, 1, 0},
      {"a movie's next picture in the whole draw", true, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto [back, figure] = MakeDamageScene();
    main_->Options.CheckDamageFrames = true;
    EXPECT_EQ(Frames(2), "D.");
    EXPECT_EQ(main_->Frame.DamageCheck.Checked, 0u) << "the first frame is drawn whole";
    uint32_t shown = 10;
    figure->onDraw = [&] {
      if (c.drawChangesDots) lib_.screenDots = ++shown;
      if (c.movieMovesOn) ++lib_.moviePictures;
    };
    figure->look = 2;
    EXPECT_EQ(Frames(1), "D");
    EXPECT_EQ(main_->Frame.DrawnInPart, 1u);
    EXPECT_EQ(main_->Frame.DamageCheck.Checked, 1u - c.unsteady);
    EXPECT_EQ(main_->Frame.DamageCheck.Differing, c.differing);
    EXPECT_EQ(main_->Frame.DamageCheck.Unsteady, c.unsteady);
    EXPECT_EQ(figure->draws, 3) << "in the first frame, and in part and whole in the checked one";
    figure->onDraw = nullptr;
  }
}

// While the mouse coordinates show, a move of the mouse is a change.
TEST_F(MainTest, ShownMouseCoordinatesFollowTheMouse) {
  MakeMain(320, 240);
  main_->Options.DrawEveryFrame = false;
  main_->ShowMouseCoords = 1;
  EXPECT_EQ(Frames(3), "D..");
  lib_.mouseX = 40;
  EXPECT_EQ(Frames(3), "D..");
}

// The check of frames left still: such a frame is drawn all the same and
// compared with the one presented; a difference is counted and presented.
TEST_F(MainTest, CheckedStillFramesAreDrawnAndComparedWithTheFrameShown) {
  MakeMain(8, 4);
  main_->Options.DrawEveryFrame = false;
  main_->Options.CheckStillFrames = true;
  auto* task = new DescribedTask(10);
  EXPECT_EQ(Frames(3), "D..");
  EXPECT_EQ(task->draws, 3);
  EXPECT_EQ(main_->Frame.StillCheck.Checked, 2u);
  EXPECT_EQ(main_->Frame.StillCheck.Differing, 0u);
  // A draw that gives other dots than its description says: found and
  // presented.
  task->onDraw = [this] { lib_.screenDots = 0x00102030; };
  EXPECT_EQ(Frames(1), "D");
  EXPECT_EQ(main_->Frame.StillCheck.Differing, 1u);
  task->onDraw = nullptr;
  EXPECT_EQ(Frames(1), ".");
  EXPECT_EQ(main_->Frame.StillCheck.Checked, 4u);
  EXPECT_EQ(main_->Frame.StillCheck.Differing, 1u);
}

TEST_F(MainTest, TimedFadeEndsExactlyAtItsTarget) {
  for (int n : {1, 3, 7, 60}) {
    MakeMain();
    FadeState& f = main_->Fade;
    f.From = 0.0f;
    f.To = -0.7f;  // towards black
    f.Frames = f.FramesLeft = n;
    for (int i = 1; i <= n; ++i) {
      main_->StepFrame(true);
      if (i < n) {
        EXPECT_NE(f.Value, f.To) << n << " step " << i;
      }
      EXPECT_EQ(f.Target, f.Value);
    }
    EXPECT_EQ(f.Value, -0.7f) << n;
    EXPECT_EQ(f.FramesLeft, 0);
    main_->StepFrame(true);
    EXPECT_EQ(f.Value, -0.7f);
  }
}

TEST_F(MainTest, StepFadeStopsOnItsTarget) {
  MakeMain();
  FadeState& f = main_->Fade;
  f.Target = 1.0f;
  f.Step = 0.3f;
  std::vector<float> values;
  for (int i = 0; i < 5; ++i) {
    main_->StepFade();
    values.push_back(f.Value);
  }
  EXPECT_FLOAT_EQ(values[0], 0.3f);
  EXPECT_FLOAT_EQ(values[2], 0.9f);
  EXPECT_EQ(values[3], 1.0f);
  EXPECT_EQ(values[4], 1.0f);
  f.Target = -1.0f;  // down to black, again without passing the target
  for (int i = 0; i < 10; ++i) main_->StepFade();
  EXPECT_EQ(f.Value, -1.0f);
  // A negative step still moves toward the target (never away from it).
  f.Step = -0.5f;
  f.Target = 0.0f;
  main_->StepFade();
  EXPECT_EQ(f.Value, -0.5f);
  main_->StepFade();
  EXPECT_EQ(f.Value, 0.0f);
}

TEST_F(MainTest, FadeDrawsWhiteOrBlackOverlay) {
  MakeMain(100, 50);
  main_->Fade.Value = 0.5f;
  lib_.calls.clear();
  Frames(1);
  EXPECT_TRUE(lib_.Called("SetBlendMode 1 127"));
  EXPECT_TRUE(lib_.Called("DrawBox 0 0 100 50 4294967295"));
  main_->Fade.Value = -2.0f;  // clamped to 1: full black
  lib_.calls.clear();
  Frames(1);
  EXPECT_EQ(lib_.drawBoxes, 4);  // two frames, each the black fill and the fade
}

TEST_F(MainTest, DecideClickMakesSevenRipples) {
  MakeMain();
  lib_.mouseX = 300;
  lib_.mouseY = 200;
  lib_.mouseButtons = 1;
  Frames(1);
  EXPECT_EQ(CountTasks(), 7);
  int big = 0, delayedMax = 0;
  for (Task* t = TaskListHead; t; t = t->Next == TaskListHead ? nullptr : t->Next) {
    auto* ripple = static_cast<CCursorEffect*>(t);
    EXPECT_EQ(ripple->Key, kCursorEffectKey);
    EXPECT_EQ(ripple->Priority, kCursorEffectPriority);
    if (ripple->ScaleX == 2.0f) {
      ++big;
      EXPECT_EQ(ripple->X, 300.0f);
      EXPECT_EQ(ripple->Delay, 0);
    } else {
      EXPECT_EQ(ripple->ScaleX, 0.5f);
      EXPECT_LE(std::abs(ripple->X - 300.0f), 32.0f);
      EXPECT_LE(ripple->Delay, 15);
      delayedMax = std::max(delayedMax, ripple->Delay);
    }
  }
  EXPECT_EQ(big, 1);
  // Held: no new ripples; the ripples fade out and delete themselves.
  Frames(60);
  EXPECT_EQ(CountTasks(), 0);
  // A draw-only frame makes none.
  lib_.mouseButtons = 0;
  Frames(1);
  lib_.mouseButtons = 1;
  Frames(1, false);
  EXPECT_EQ(CountTasks(), 0);
  // Without a task heap the ripples are simply not made.
  ShutdownTaskSystem();
  lib_.mouseButtons = 0;
  Frames(1);
  lib_.mouseButtons = 1;
  EXPECT_EQ(Frames(1), "D");
  EXPECT_EQ(CountTasks(), 0);
}

// The ripples of a click say what they draw and where when their sprite
// can: the frames they play in are drawn only where they change. A sprite
// that cannot say makes those frames whole.
TEST_F(MainTest, ClickRipplesAreDrawnInPartWhereTheirSpriteSaysWhatItDraws) {
  for (const bool says : {true, false}) {
    SCOPED_TRACE(says ? "the sprite says" : "the sprite cannot say");
    media_.spritesSay = says;
    MakeDamageScene();
    EXPECT_EQ(Frames(2), "D.");
    lib_.calls.clear();
    lib_.mouseX = 300;
    lib_.mouseY = 200;
    lib_.mouseButtons = 1;
    Frames(1);
    lib_.mouseButtons = 0;
    ASSERT_EQ(CountTasks(), 2 + 7) << "the ripples play";
    const uint64_t inPart = main_->Frame.DrawnInPart;
    EXPECT_EQ(Frames(1), "D");
    if (says) {
      // The biggest ripple's reach is in it: scale 1.8 about (300, 200).
      ASSERT_TRUE(main_->Frame.PresentDamage.has_value());
      const TaskRect& d = *main_->Frame.PresentDamage;
      EXPECT_LE(d.left, 300 - 14);
      EXPECT_GE(d.right, 300 + 14);
      EXPECT_LE(d.top, 200 - 14);
      EXPECT_GE(d.bottom, 200 + 14);
      EXPECT_GT(d.left, 0) << "not the whole screen";
    }
    EXPECT_EQ(Frames(9), "DDDDDDDDD");
    EXPECT_EQ(main_->Frame.DrawnInPart - inPart, says ? 10u : 0u);
    Frames(60);
    EXPECT_EQ(CountTasks(), 2) << "the ripples have ended";
  }
}

TEST_F(MainTest, RippleShrinksFadesAndIsDrawnCentred) {
  MakeMain();
  EngineSprite* flash = main_->Materials->GetSprite(CMaterials::ClickFlash);
  flash->SetCentre(false);
  auto* ripple = new CCursorEffect(10.7f, 20.2f, flash, 2.0f, 3.9f);
  ASSERT_NE(ripple, nullptr);
  EXPECT_EQ(ripple->Delay, 3);
  for (int i = 0; i < 3; ++i) {
    ripple->Draw();
    ripple->Update();
  }
  EXPECT_EQ(media_.draws, 0);  // nothing while delayed
  EXPECT_EQ(ripple->Frame, 0);
  ripple->Update();
  EXPECT_EQ(ripple->Frame, 1);
  EXPECT_FLOAT_EQ(ripple->Alpha, 0.96f);
  EXPECT_FLOAT_EQ(ripple->ScaleX, 1.8f);
  ripple->Draw();
  EXPECT_EQ(media_.draws, 1);     // drawn centred
  EXPECT_FALSE(flash->Centre());  // and the flag restored
}

// The shake draws two numbers a frame and counts down; its offsets move the
// camera on top of what tracks 1 and 2 write (0 while inactive), and a
// negative amplitude shakes as far as a positive one.
TEST_F(MainTest, TheFreezeCounterFallsByOneAFrameToZero) {
  MakeMain();
  main_->FreezeCounter = 2;
  Frames(1);
  EXPECT_EQ(main_->FreezeCounter, 1);
  Frames(1, false);
  EXPECT_EQ(main_->FreezeCounter, 0) << "draw-only frames count too";
  Frames(1);
  EXPECT_EQ(main_->FreezeCounter, 0);
}

TEST_F(MainTest, ShakeDrawsTwoNumbersAFrameAndCountsDown) {
  MakeMain();
  main_->ShakeFrames = 3;
  main_->ShakeAmplitude = -8;
  for (int i = 0; i < 3; ++i) {
    CRand expected = main_->Rand;
    const int x = static_cast<int>(expected.Next() % 16) - 8;
    const int y = static_cast<int>(expected.Next() % 16) - 8;
    main_->StepFrame(true);
    EXPECT_EQ(main_->Rand.Next(), expected.Next());
    EXPECT_EQ(main_->Camera.X.Value, static_cast<float>(x));
    EXPECT_EQ(main_->Camera.Y.Value, static_cast<float>(y));
  }
  EXPECT_EQ(main_->ShakeFrames, 0);
  CRand expected = main_->Rand;
  main_->StepFrame(true);
  EXPECT_EQ(main_->Rand.Next(), expected.Next());  // no shake: nothing drawn
}

// While a camera path runs on track 1 the shake still moves the picture:
// the camera's x value is the track's value plus the shake's offset.
TEST_F(MainTest, ShakeAddsToARunningCameraPath) {
  MakeMain();
  CameraTrack& t = main_->Camera.Tracks[0];  // track 1: x
  t.Points = {{0.0f, 0.0f}, {10.0f, 20.0f}};
  t.Kind = 1;
  main_->Camera.X.Base = CurveBuildFromPoints(t, Repeat::Once, 0.0f);
  main_->ShakeFrames = 1;
  main_->ShakeAmplitude = 8;
  CRand expected = main_->Rand;
  const int x = static_cast<int>(expected.Next() % 16) - 8;
  main_->StepFrame(true);
  EXPECT_EQ(main_->Camera.X.Value, -20.0f + static_cast<float>(x));  // the path's first value, shaken
  main_->StepFrame(true);
  EXPECT_EQ(main_->Camera.X.Value, -18.0f);  // the shake is over
}

TEST_F(MainTest, CameraTrackWithoutLoopEndsAtZeroWithTheBaseAtTheEnd) {
  MakeMain();
  CameraTrack& t = main_->Camera.Tracks[0];  // track 1: x
  t.Points = {{10.0f, 5.0f}, {10.0f, 20.0f}};
  t.Kind = 1;
  main_->Camera.X.Base = CurveBuildFromPoints(t, Repeat::Once, 0.0f);
  EXPECT_EQ(main_->Camera.X.Base, 20.0f);
  EXPECT_EQ(t.EndFrame, 19);
  std::vector<float> positions;
  for (int i = 0; i < 20; ++i) {
    main_->StepCameraTracks();
    positions.push_back(main_->Camera.X.Base + main_->Camera.X.Value);
  }
  EXPECT_EQ(positions[0], 0.0f);  // starts where the camera was
  EXPECT_FLOAT_EQ(positions[18], 16.0f);
  EXPECT_EQ(main_->Camera.X.Value, 0.0f);  // ended
  EXPECT_EQ(positions[19], 20.0f);         // the base holds the end
  main_->StepCameraTracks();
  EXPECT_EQ(main_->Camera.X.Value, 0.0f);
}

TEST_F(MainTest, LoopingCameraTrackRestartsFromWhereItIs) {
  MakeMain();
  CameraTrack& t = main_->Camera.Tracks[5];  // track 6: single value 1
  t.Points = {{4.0f, 0.0f}, {4.0f, 8.0f}};
  t.Kind = 0;
  CurveBuildFromPoints(t, Repeat::Loop, 0.0f);
  const int firstSlot = t.Slot;
  for (int i = 0; i < 8; ++i) main_->StepCameraTracks();
  EXPECT_GE(t.Slot, 0);
  EXPECT_EQ(t.Frame, 0);  // rebuilt
  EXPECT_EQ(t.Loop, 1);
  EXPECT_EQ(main_->Camera.Single[0], -8.0f);  // the evaluated value at the end frame (step keys)
  (void)firstSlot;
  // A pair track that loops: the base takes the last point.
  CameraTrack& y = main_->Camera.Tracks[1];
  y.Points = {{2.0f, 1.0f}, {2.0f, 3.0f}};
  main_->Camera.Y.Base = CurveBuildFromPoints(y, Repeat::Loop, 0.0f);
  for (int i = 0; i < 4; ++i) main_->StepCameraTracks();
  EXPECT_EQ(main_->Camera.Y.Base, 3.0f);
  EXPECT_EQ(y.Frame, 0);
}

TEST_F(MainTest, SecondCameraInactiveTracksWriteNothing) {
  MakeMain();
  main_->Camera2.X.Value = 7.0f;
  main_->Camera.Single[2] = 7.0f;
  main_->StepCameraTracks();
  EXPECT_EQ(main_->Camera2.X.Value, 7.0f);
  EXPECT_EQ(main_->Camera.Single[2], 0.0f);   // the main camera's inactive track clears
  CameraTrack& t = main_->Camera2.Tracks[2];  // x scale
  t.Points = {{3.0f, 2.0f}, {3.0f, 4.0f}};
  main_->Camera2.ScaleX.Base = CurveBuildFromPoints(t, Repeat::Once, 1.0f);
  for (int i = 0; i < 6; ++i) main_->StepCameraTracks();
  EXPECT_EQ(main_->Camera2.ScaleX.Value, 0.0f);
  EXPECT_EQ(main_->Camera2.ScaleX.Base, 4.0f);
}

TEST_F(MainTest, FullCurvePoolLeavesTheTrackInactive) {
  MakeMain();
  media_.poolFull = true;
  CameraTrack& t = main_->Camera.Tracks[0];
  t.Points = {{3.0f, 2.0f}};
  EXPECT_EQ(CurveBuildFromPoints(t, Repeat::Once, 0.0f), 2.0f);
  EXPECT_EQ(t.Slot, -1);
  main_->StepCameraTracks();
  EXPECT_EQ(main_->Camera.X.Value, 0.0f);
}

TEST_F(MainTest, F4AndF12AreTakenOnTheirPressedEdge) {
  MakeMain(1280, 720);
  ScriptedScript& script = WithScript();
  lib_.keys[KeyCode::F4] = 1;
  lib_.keys[KeyCode::F12] = 1;
  lib_.mouseX = 640;
  lib_.mouseY = 360;
  Frames(1);  // the poll reads the keys
  EXPECT_FALSE(script.autoMode);
  Frames(1);  // pressed edge
  EXPECT_TRUE(script.autoMode);
  EXPECT_EQ(main_->ShowMouseCoords, 1);
  lib_.texts.clear();
  Frames(1);  // still held: no second toggle
  EXPECT_TRUE(script.autoMode);
  ASSERT_EQ(lib_.texts.size(), 5u);
  EXPECT_EQ(lib_.texts.back(), "(0,0)");  // the game's centre
}

// The blend cache is trusted within a frame only: every frame's first
// overlay reaches the library even when the cache already names its pair.
TEST_F(MainTest, EachFrameSetsItsFirstBlendAfresh) {
  MakeMain(320, 240);
  Frames(1);
  SetBlendModeCached(0, 255);
  lib_.calls.clear();
  Frames(1);
  const int blend = lib_.IndexOf("SetBlendMode 0 255");
  EXPECT_GE(blend, 0);
  EXPECT_LT(blend, lib_.IndexOf("DrawBox 0 0 320 240 0"));
}

TEST_F(MainTest, AutosaveNoticeCountsDown) {
  MakeMain(1280, 720);
  main_->AutosaveNoticeFrames = 255;
  lib_.calls.clear();
  Frames(1);
  EXPECT_TRUE(lib_.Called("SetBlendMode 0 255"));
  EXPECT_TRUE(lib_.Called("DrawString 576 688 4294967295 65793 Autosaved..."));
  EXPECT_EQ(main_->AutosaveNoticeFrames, 254);
  main_->AutosaveNoticeFrames = 0;
  lib_.texts.clear();
  Frames(1);
  EXPECT_TRUE(lib_.texts.empty());
}

TEST_F(MainTest, FrameOrderOfADrawnFrame) {
  MakeMain(320, 240);
  lib_.calls.clear();
  Frames(1);
  const int cursor = lib_.IndexOf("InputReadJoypadBits");
  const int target = lib_.IndexOf("SetDrawTarget 7");
  const int vblank = lib_.IndexOf("WaitVerticalBlank 0");
  const int present = lib_.IndexOf("PresentGraph 7 0 0 320 240");
  EXPECT_LT(cursor, target);
  EXPECT_LT(target, vblank);
  EXPECT_LT(vblank, present);
  EXPECT_EQ(media_.soundUpdates, 1);
  EXPECT_EQ(media_.soundRepeats, 1);
}

// Within a full frame the script runs first, then input is polled, then the
// tasks update (so they see this frame's input).
TEST_F(MainTest, ScriptThenInputPollThenTaskUpdates) {
  MakeMain(320, 240);
  std::vector<std::string> order;
  ScriptedScript& script = WithScript();
  script.onStep = [&order](int) { order.push_back("script"); };
  lib_.onRecord = [&order](const std::string& line) {
    if (line.rfind("InputReadJoypadBits", 0) == 0) order.push_back("poll");
  };
  struct Recorder final : Task {
    explicit Recorder(std::vector<std::string>* o) : Task(1.0f), out(o) {}
    void Update() override { out->push_back("update"); }
    std::vector<std::string>* out;
  };
  ASSERT_NE(new Recorder(&order), nullptr);
  Frames(1);
  EXPECT_EQ(order, (std::vector<std::string>{"script", "poll", "update"}));
  // A draw-only frame (a fade's, a load's) serves the window's events but
  // reads no input: a press made meanwhile waits for the next full frame's
  // poll, where the script and the tasks look at it. Nor does it run the
  // script or update the tasks.
  order.clear();
  const int pumps = lib_.pumpCount;
  Frames(1, false);
  EXPECT_EQ(order, std::vector<std::string>{});
  EXPECT_GT(lib_.pumpCount, pumps);
}

// The loops that fade the screen while a game loads step draw-only frames:
// deleted task blocks go back to the heap in those frames too.
TEST_F(MainTest, DrawOnlyFramesFreeDeletedTasks) {
  MakeMain(320, 240);
  Task* task = new Task(1.0f);
  ASSERT_NE(task, nullptr);
  delete task;
  EXPECT_EQ(PendingTaskFrees(), 1u);
  Frames(2, false);
  EXPECT_EQ(PendingTaskFrees(), 0u);
}

// The running main object hands the game data its thumbnail: a slot save
// writes the reduced main screen as a JPEG beside the slot.
TEST_F(MainTest, SlotSaveWritesTheThumbnailOfTheMainScreen) {
  MakeMain(1280, 720);
  ASSERT_NE(TheGameData, nullptr);
  lib_.calls.clear();
  ASSERT_TRUE(TheGameData->SaveSlot(3));
  EXPECT_TRUE(lib_.Called("ReadGraphReduced 7 8 160 90"));
  const std::string jpeg = TheGameData->GetThumbnailPath(3);
  EXPECT_EQ(jpeg, SaveDataPath + "slot003.jpg");
  ASSERT_TRUE(std::filesystem::exists(SaveDataPath + "slot003.kstrvr"));
  ASSERT_TRUE(std::filesystem::exists(jpeg));
  std::FILE* f = std::fopen(jpeg.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char magic[2] = {};
  EXPECT_EQ(std::fread(magic, 1, 2, f), 2u);
  std::fclose(f);
  EXPECT_EQ(magic[0], 0xFF);
  EXPECT_EQ(magic[1], 0xD8);
}

TEST_F(MainTest, PresentUsesTheSettingsPlacement) {
  MakeMain(1280, 720);
  config_->PresentOffsetX = 10;
  config_->PresentOffsetY = 5;
  config_->PresentScale = 0.75f;
  lib_.calls.clear();
  Frames(1);
  EXPECT_TRUE(lib_.Called("PresentGraph 7 10 5 960 540"));
}

// ---------------------------------------------------------------------------
// The run loop.

TEST_F(MainTest, RunLoopStepsUntilTheQuitFlag) {
  auto* made = new ScriptedScript;  // handed over by the factory
  SetEngineScriptFactory([made] { return std::unique_ptr<EngineScript>(made); });
  int steps = 0;
  made->onStep = [&steps](int step) {
    steps = step;
    if (step == 5) TheMain->QuitRequested = 1;
  };
  MakeMain();
  int observed = 0;
  SetFrameObserver([&](CMain&) { ++observed; });
  main_->RunLoop();
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(main_->FramesStepped, 5u);
  EXPECT_EQ(observed, 5);
  EXPECT_EQ(main_->Script, nullptr);
  EXPECT_EQ(main_->Physics, nullptr);
  EXPECT_EQ(TaskHeap, nullptr);
  EXPECT_EQ(media_.poolCreates, 2);  // the fixture's and the run's
  EXPECT_EQ(media_.poolDestroys, 1);
}

TEST_F(MainTest, RunLoopStopsWhenThePumpSaysSo) {
  MakeMain();
  lib_.pumpStopAfter = 4;  // the first pump and three after frames go on
  main_->RunLoop();
  EXPECT_EQ(main_->FramesStepped, 4u);
  EXPECT_EQ(lib_.pumpCount, 5);
}

// Without 3D drawing the loop runs without a box of its own: the start tells
// the player once per machine (StartupTest.TheNoHardwareNoticeIsShownOncePerMachine).
TEST_F(MainTest, RunLoopWithoutHardwareShowsNoBox) {
  MakeMain();
  lib_.useHardware = 0;
  lib_.pumpStopAfter = 1;
  SetEngineMessageSink(nullptr);
  InstallEngineMessageBoxes();
  main_->RunLoop();
  SetEngineMessageSink(nullptr);
  EXPECT_TRUE(lib_.boxes.empty()) << lib_.boxes[0];
  EXPECT_EQ(main_->FramesStepped, 1u);
}

// A window whose full screen can be refused; it records the switches.
class SwitchingWindow final : public zorbe_test::QuietScreenModeBackend {
 public:
  MonitorRect MainWindowRect() override { return MonitorRect{100, 100, 1380, 820}; }
  bool ChangeWindowMode(bool windowed) override {
    switches.push_back(windowed ? "window" : "full screen");
    return windowed || fullScreenWorks;
  }
  void GetScreenMode(int& w, int& h, int& bits) override { w = 1280, h = 720, bits = 32; }
  bool fullScreenWorks = true;
  std::vector<std::string> switches;
};

// Alt+Enter and F11 switch between the window and the full screen and back,
// through the settings' window mode; Enter alone or Alt alone does nothing,
// and a refused full screen leaves the window.
TEST_F(MainTest, AltEnterAndF11SwitchTheFullScreen) {
  SwitchingWindow window;
  SetScreenModeBackend(&window);
  MakeMain();
  struct Step {
    const char* name;
    std::vector<int> held;  // keys down in this poll (none in the one before)
    bool works;
    bool asked;   // the keys ask for a switch
    int mode;     // the window mode afterwards
    bool decide;  // the press still decides in the game
  };
  const Step steps[] = {
      {"F11", {KeyCode::F11}, true, true, 1, false},
      {"F11 again", {KeyCode::F11}, true, true, 0, false},
      {"Alt+Enter", {KeyCode::LeftAlt, KeyCode::Enter}, true, true, 1, false},
      {"right Alt+Enter", {KeyCode::RightAlt, KeyCode::Enter}, true, true, 0, false},
      {"Enter alone", {KeyCode::Enter}, true, false, 0, true},
      {"Alt alone", {KeyCode::LeftAlt}, true, false, 0, false},
      {"full screen refused", {KeyCode::F11}, false, true, 0, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    window.fullScreenWorks = step.works;
    window.switches.clear();
    std::memset(main_->Input.PrevKeys, 0, sizeof main_->Input.PrevKeys);
    std::memset(main_->Input.Keys, 0, sizeof main_->Input.Keys);
    for (int key : step.held) main_->Input.Keys[key] = 1;
    // Enter is one of the decide keys.
    main_->Input.PrevButtons = 0;
    main_->Input.Buttons = step.held.back() == KeyCode::Enter ? INPUT_DECIDE : 0;
    const bool asked = main_->HandleFullScreenKeys();
    EXPECT_EQ(asked, step.asked);
    EXPECT_EQ(TheConfig->WindowMode, step.mode);
    if (asked && step.mode == 0 && step.works) {
      EXPECT_EQ(window.switches, std::vector<std::string>{"window"});
    }
    if (!step.works) {
      EXPECT_EQ(window.switches, (std::vector<std::string>{"full screen", "window"}));
    }
    EXPECT_EQ(main_->Input.IsDecidePressed(), step.decide);
  }
  SetScreenModeBackend(nullptr);
}

// A scenario set that does not load ends the run without a frame and still
// tears down the tasks, the interpreter, the world and the curve pool.
TEST_F(MainTest, FailedScenarioLoadTearsTheRunDown) {
  bool destroyed = false;
  class Failing final : public EngineScript {
   public:
    explicit Failing(bool* d) : destroyed(d) {}
    ~Failing() override { *destroyed = true; }
    bool LoadAdvSystem(const std::string&) override { return false; }
    bool IsActive() override { return true; }
    void Step() override { ADD_FAILURE() << "no frame may run"; }
    bool IsSkipping() override { return false; }
    void ToggleAutoMode() override {}
    bool* destroyed;
  };
  SetEngineScriptFactory([&] { return std::make_unique<Failing>(&destroyed); });
  MakeMain();
  main_->RunLoop();
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(main_->Script, nullptr);
  EXPECT_EQ(main_->Physics, nullptr);
  EXPECT_EQ(TaskHeap, nullptr);
  EXPECT_EQ(media_.poolDestroys, 1);
  EXPECT_EQ(main_->FramesStepped, 0u);
}

TEST_F(MainTest, LayoutPathIsTheFullPathOfTheSystemFile) {
  DataPath = "data\\";
  MakeMain();
  lib_.pumpStopAfter = 0;
  auto* made = new ScriptedScript;
  SetEngineScriptFactory([made] { return std::unique_ptr<EngineScript>(made); });
  std::string seen;
  made->onStep = nullptr;
  main_->RunLoop();
  EXPECT_EQ(main_->GetLayoutPath(), GetFullPath("data\\"));
  DataPath.clear();
}

TEST(Physics, OneStaticBodyThatNothingSteps) {
  CPhysicsWorld world;
  b2World* w = world.World();
  EXPECT_EQ(w->GetGravity().x, -5.0f);
  EXPECT_EQ(w->GetGravity().y, 10.0f);
  EXPECT_EQ(w->GetBodyCount(), 1);
  b2Body* body = world.Body();
  EXPECT_EQ(body->GetType(), b2_staticBody);
  EXPECT_EQ(body->GetPosition().y, 12.5f);
  const b2Fixture* f = body->GetFixtureList();
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(f->GetDensity(), 0.4f);
  EXPECT_FLOAT_EQ(f->GetFriction(), 0.5f);
  EXPECT_FLOAT_EQ(f->GetRestitution(), 0.5f);
  EXPECT_EQ(f->GetFilterData().categoryBits, 1);
  EXPECT_EQ(f->GetFilterData().maskBits, 0xFFFF);
  const auto* box = static_cast<const b2PolygonShape*>(f->GetShape());
  EXPECT_FLOAT_EQ(box->m_vertices[2].x, 32.0f);
  EXPECT_FLOAT_EQ(box->m_vertices[2].y, 1.0f);
}

}  // namespace
