// The screen filters on the software renderer: each kind over a fixture
// screen against its golden picture, the hue of a colour, the fast blur's
// two strengths, a still motion blur, and the SCREENFILTER commands
// through the interpreter and the program's presentation factory (the
// filter tasks, their priorities and SCREENFILTERREMOVE).
#include "adv/screen_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "adv/adv_layer.h"
#include "adv/layer_environment.h"
#include "engine/blend_cache.h"
#include "engine/global_config.h"
#include "engine/task.h"
#include "lib/graphics/draw2d.h"
#include "media_objects/curve_pool.h"
#include "script/adv_script.h"
#include "script/message_settings.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/layer_world.h"
#include "tests/support/null_presentation_factory.h"

namespace {

class ScreenFilterTest : public zorbe_test::MediaTest, protected zorbe_test::LayerWorld {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    StartLayerWorld(640, 480);
  }
  void TearDown() override {
    StopLayerWorld();
    MediaTest::TearDown();
  }
  // Coloured boxes with hard edges on a dark blue ground: every filter shows
  // on them (grey, tint, blur of the edges, turned hues).
  static void FixtureScreen() {
    SetBlendModeCached(0, 255);
    DaDor::Draw2D_BoxFilled(0, 0, 640, 480, 0xFF202040u);
    DaDor::Draw2D_BoxFilled(40, 40, 240, 200, 0xFFE03030u);
    DaDor::Draw2D_BoxFilled(260, 60, 420, 260, 0xFF30C040u);
    DaDor::Draw2D_BoxFilled(440, 40, 600, 200, 0xFF3050E0u);
    DaDor::Draw2D_BoxFilled(80, 280, 560, 320, 0xFFFFFFFFu);
    DaDor::Draw2D_BoxFilled(100, 360, 300, 440, 0xFFF0D020u);
    DaDor::Draw2D_BoxFilled(340, 360, 540, 440, 0xFF808080u);
  }
  static std::vector<uint32_t> Screen() {
    std::vector<uint32_t> dots;
    dots.reserve(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) dots.push_back(Dot(x, y));
    return dots;
  }
  static uint32_t Grey(uint32_t rgb) {
    const int r = rgb >> 16 & 255, g = rgb >> 8 & 255, b = rgb & 255;
    return static_cast<uint32_t>(std::max({r, g, b}) - std::min({r, g, b}));
  }
};

TEST(ScreenFilterHue, PrimaryColoursAndGrey) {
  struct Case {
    float r, g, b;
    int32_t hue;
  } cases[] = {
      {1, 0, 0, 0},   {0, 1, 0, 120}, {0, 0, 1, 240}, {0.5f, 0.5f, 0.5f, 0}, {0, 0, 0, 0},
      {1, 0, 1, 300}, {1, 1, 0, 60},  {0, 1, 1, 180}, {1, 0, 0.5f, 331},     {1, 0.5f, 0, 29},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenFilterHue(c.r, c.g, c.b), c.hue) << c.r << "," << c.g << "," << c.b;
}

TEST_F(ScreenFilterTest, EachFilterOverTheFixtureScreen) {
  struct Case {
    const char* golden;
    std::function<Task*()> make;
  } cases[] = {
      {"screen_filter_mono", [] { return new CScreenFilterMono(0, 0, 1); }},
      {"screen_filter_mono_tint_half", [] { return new CScreenFilterMono(0.4f, 0.2f, 0.5f); }},
      {"screen_filter_gauss", [] { return new CScreenFilterGauss(4, 1); }},
      {"screen_filter_gauss_fast", [] { return new CScreenFilterGaussFast(16, 1); }},
      {"screen_filter_gauss_fast_weak", [] { return new CScreenFilterGaussFast(4, 1); }},
      {"screen_filter_hsb", [] { return new CScreenFilterHSB(0, 1, 0, 0.5f, 0.5f, 1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    FixtureScreen();
    Task* filter = c.make();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->Key, kScreenFilterTaskKey);
    DrawAllTasks();
    zorbe_test::ExpectGoldenImage(c.golden, 640, 480, Screen());
    DeleteTask(filter);
  }
}

TEST_F(ScreenFilterTest, MonoWithoutTintIsGreyAndHalfAlphaLetsColourThrough) {
  FixtureScreen();
  const uint32_t red = Dot(100, 100);
  Task* full = new CScreenFilterMono(0, 0, 1);
  DrawAllTasks();
  EXPECT_LE(Grey(Dot(100, 100)), 2u) << std::hex << Dot(100, 100);
  EXPECT_LE(Grey(Dot(500, 100)), 2u);
  DeleteTask(full);
  FixtureScreen();
  Task* half = new CScreenFilterMono(0, 0, 0.5f);
  DrawAllTasks();
  const uint32_t mixed = Dot(100, 100);
  EXPECT_GT(Grey(mixed), 40u) << std::hex << mixed;
  EXPECT_LT(Grey(mixed), Grey(red));
  DeleteTask(half);
}

TEST_F(ScreenFilterTest, FastBlurBlursOnlyFromStrengthEight) {
  // Below 8 the eighth-size picture is only enlarged: blocks of 8 x 8 equal
  // dots; from 8 on it is blurred as well, so the edge of a box spreads
  // further than one block.
  FixtureScreen();
  Task* weak = new CScreenFilterGaussFast(7, 1);
  DrawAllTasks();
  EXPECT_EQ(Dot(16, 16), Dot(23, 23));
  const uint32_t weakOutside = Dot(28, 100);  // a block left of the red box
  DeleteTask(weak);
  FixtureScreen();
  Task* strong = new CScreenFilterGaussFast(8, 1);
  DrawAllTasks();
  EXPECT_NE(Dot(28, 100), weakOutside);
  DeleteTask(strong);
}

TEST_F(ScreenFilterTest, StillMotionBlurLeavesTheScreenAndAMovingCameraTrails) {
  FixtureScreen();
  const std::vector<uint32_t> before = Screen();
  auto* blur = new CScreenFilterMotionBlur(4, 1.0f);
  UpdateAllTasks();
  DrawAllTasks();
  EXPECT_EQ(Screen(), before);
  // The camera moved 40 dots left: copies trail to the right of the boxes.
  env.camera.offsetX = -40;
  FixtureScreen();
  UpdateAllTasks();
  DrawAllTasks();
  EXPECT_NE(Dot(250, 100), before[100 * 640 + 250]);
  DeleteTask(blur);
  // The copy count is held: a huge one neither hangs nor overflows.
  FixtureScreen();
  auto* many = new CScreenFilterMotionBlur(1 << 30, 1.0f);
  DrawAllTasks();
  DeleteTask(many);
}

// ---------------------------------------------------------------------------
// The commands

class FilterFactory final : public NullPresentationFactory {
 public:
  // The program's own filters.
  Task* CreateScreenFilter(int32_t token, const std::vector<float>& values) override {
    return NewScreenFilter(token, values);
  }
};

TEST_F(ScreenFilterTest, CommandsMakeFiltersAtTheirPriorityAndRemoveThem) {
  auto block = std::make_unique<GameStateBlock>();
  std::memset(block.get(), 0, sizeof(GameStateBlock));
  FilterFactory factory;
  ScriptHost host;
  CAdvScript script(block.get(), &host, &factory);
  script.SetScenarioText(
      "SCREENFILTERMONO 5, 40, 20\n"
      "SCREENFILTERGAUSS 6, 3, 50\n"
      "SCREENFILTERGAUSSFAST 7, 16\n"
      "SCREENFILTERHSB 8, 0, 100, 0, 50, 60, 70\n"
      "SCREENFILTERRGB 9, 0, 0, 100, 50, 60\n"
      "SCREENFILTERMOTIONBLUR 10, 4.7, 2.5\n");
  for (int i = 0; i < 5 && script.RunFlag && !(script.CurrentToken == TK_EOF && script.AtEndOfText()); ++i)
    script.StepScript();
  std::vector<Task*> filters;
  for (Task* t = TaskListHead; t; t = t->Next == TaskListHead ? nullptr : t->Next)
    if (t->Key == kScreenFilterTaskKey) filters.push_back(t);
  ASSERT_EQ(filters.size(), 6u);
  auto* mono = dynamic_cast<CScreenFilterMono*>(filters[0]);
  ASSERT_NE(mono, nullptr);
  EXPECT_EQ(mono->Priority, 3005);
  EXPECT_EQ(mono->Cb(), 102);
  EXPECT_EQ(mono->Cr(), 51);
  EXPECT_EQ(mono->Alpha(), 1.0f);
  auto* gauss = dynamic_cast<CScreenFilterGauss*>(filters[1]);
  ASSERT_NE(gauss, nullptr);
  EXPECT_EQ(gauss->Strength(), 300);
  EXPECT_EQ(gauss->Alpha(), 0.5f);
  auto* fast = dynamic_cast<CScreenFilterGaussFast*>(filters[2]);
  ASSERT_NE(fast, nullptr);
  EXPECT_EQ(fast->Strength(), 200);
  auto* hsb = dynamic_cast<CScreenFilterHSB*>(filters[3]);
  ASSERT_NE(hsb, nullptr);
  EXPECT_EQ(hsb->Hue(), 120);
  EXPECT_EQ(hsb->Saturation(), 127);
  EXPECT_EQ(hsb->Brightness(), 153);
  EXPECT_NEAR(hsb->Alpha(), 0.7f, 1e-6);
  auto* rgb = dynamic_cast<CScreenFilterHSB*>(filters[4]);
  ASSERT_NE(rgb, nullptr);
  EXPECT_EQ(rgb->Hue(), 240);
  EXPECT_EQ(rgb->Priority, 3009);
  ASSERT_NE(dynamic_cast<CScreenFilterMotionBlur*>(filters[5]), nullptr);
  EXPECT_EQ(filters[5]->Priority, 3010);

  script.SetScenarioText("SCREENFILTERREMOVE\n");
  script.StepScript();
  for (Task* t = TaskListHead; t; t = t->Next == TaskListHead ? nullptr : t->Next)
    EXPECT_NE(t->Key, kScreenFilterTaskKey);
}

// The running sample uses what is built here: its first scene ends with a
// BG picture, two characters placed side by side and a short mono filter
// made by the program's presentation factory.
class RecordingFactory final : public NullPresentationFactory {
 public:
  AdvLayer* CreateLayer(const std::string& file, LayerMovieFlags) override {
    files.push_back(file);
    AdvLayer* layer = NewAdvLayer("");
    layers.push_back(layer);
    return layer;
  }
  Task* CreateScreenFilter(int32_t token, const std::vector<float>& values) override {
    Task* filter = NewScreenFilter(token, values);
    if (dynamic_cast<CScreenFilterMono*>(filter)) ++monoFilters;
    // What stands on the screen under the filter.
    for (size_t n : {size_t(0), size_t(10), size_t(11)}) {
      AdvLayer* layer = script ? script->Layers[n] : nullptr;
      underFilter.push_back(layer ? layer->PlaceMode : -1);
      underFilter.push_back(layer ? static_cast<int>(layer->X) : -1);
    }
    return filter;
  }
  std::vector<std::string> files;
  std::vector<AdvLayer*> layers;
  int monoFilters = 0;
  CAdvScript* script = nullptr;
  std::vector<int> underFilter;  // place mode and x of layers 0, 10 and 11
};

TEST_F(ScreenFilterTest, TheSampleSceneShowsPicturesCharactersAndAFilter) {
  const char* root = std::getenv("ZORBE_TEST_DATA");
  const std::string tests = root ? std::string(root) : std::string(ZORBE_SOURCE_DIR) + "/tests";
  std::ifstream in(tests + "/../sample/data/scenario/first_scene.txt", std::ios::binary);
  ASSERT_TRUE(in.good());
  std::stringstream text;
  text << in.rdbuf();

  auto block = std::make_unique<GameStateBlock>();
  std::memset(block.get(), 0, sizeof(GameStateBlock));
  block->CharaFadeFrames = 30;
  block->CharaSlideFrames = 30;
  block->BgWaitFrames = 60;
  block->BgEffectFrames = 60;
  RecordingFactory factory;
  ScriptHost host;
  // Skipping at speed 100: message lines and waits pass at once.
  MessageSettings skipping;
  skipping.SkipMode = true;
  skipping.SkipSpeed = 100;
  SetMessageSettingsOverride(&skipping);
  {
    CAdvScript script(block.get(), &host, &factory);
    script.SkipMode = true;
    script.SetScenarioText(text.str());
    factory.script = &script;
    for (int frame = 0; frame < 2000 && script.RunFlag && !(script.CurrentToken == TK_EOF && script.AtEndOfText());
         ++frame)
      script.StepScript();
    EXPECT_TRUE(script.RunFlag);
    // The BG picture on layer 0, the two characters side by side on a
    // 640-wide screen.
    EXPECT_EQ(factory.underFilter, (std::vector<int>{0, 0, 1, 213, 1, 426}));
    EXPECT_EQ(script.Layers[10], nullptr) << "CHARAOFF";
    EXPECT_EQ(factory.monoFilters, 1);
    EXPECT_NE(std::find(factory.files.begin(), factory.files.end(), "chara\\aoi.png"), factory.files.end());
    EXPECT_NE(std::find(factory.files.begin(), factory.files.end(), "chara\\ren.png"), factory.files.end());
    EXPECT_EQ(script.BgLayer, 0);
  }
  SetMessageSettingsOverride(nullptr);
}

}  // namespace
