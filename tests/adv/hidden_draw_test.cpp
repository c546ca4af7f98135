// Draws left out because a picture above hides them, on the software
// renderer: a marked layer under a layer that may or may not cover it. For
// every case the frame is drawn twice from the same screen, once with every
// task and once leaving out what the frame would not show, and the two must
// agree dot for dot; the table says whether the marked layer is left out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adv/adv_layer.h"
#include "adv/screen_filter.h"
#include "adv/transition.h"
#include "engine/rand.h"
#include "engine/task.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/support/layer_world.h"

namespace {

class HiddenDrawTest : public zorbe_test::MediaTest, protected zorbe_test::LayerWorld {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    StartLayerWorld(640, 480);
    // Layer (0, 0) is the screen's centre; pictures are drawn centred.
    CentreLayerCamera();
  }
  void TearDown() override {
    StopLayerWorld();
    MediaTest::TearDown();
  }
  static std::vector<uint32_t> HiddenDrawScreen() {
    std::vector<uint32_t> dots;
    dots.reserve(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) dots.push_back(Dot(x, y));
    return dots;
  }
  // What lies under every task: a screen that is not black.
  static void Ground() {
    SetBlendModeCached(0, 255);
    DaDor::Draw2D_BoxFilled(0, 0, 640, 480, 0xFF808080u);
  }

  CRand shakes_;
};

// The marked layer: 100 x 80 dots centred on (220, 200) of the screen.
constexpr int kMarkX = -100, kMarkY = -40;

// A cover 20 dots larger than the mark on every side.
constexpr int kSmallCoverW = 140, kSmallCoverH = 120;

void PlaceOverMark(CAdvLayer* layer) {
  layer->X = kMarkX;
  layer->Y = kMarkY;
}

TEST_F(HiddenDrawTest, ALayerIsLeftOutOnlyWhereAnOpaquePictureAboveHidesItAndTheFrameIsTheSame) {
  WritePicture("mark.png", 100, 80, 0xE04040, 0x40E040);
  WritePicture("marksize.png", 100, 80, 0x306040, 0x306040);
  WritePicture("cover.png", 640, 480, 0x304060, 0x304060);
  WritePicture("cover.jpg", 640, 480, 0x304060, 0x304060, true);
  WritePicture("small.png", kSmallCoverW, kSmallCoverH, 0x306040, 0x306040);
  WritePicture("half.png", 320, 480, 0x603040, 0x603040);
  WritePicture("big.png", 900, 900, 0x304060, 0x304060);

  // Each case makes the cover (the marked layer is made before it, at
  // priority 3000) and whatever else it needs; `hidden` says whether the
  // mark is left out.
  struct Case {
    const char* what;
    std::function<void(CAdvLayer& mark)> make;
    bool hidden;
  };
  const auto cover = [](const char* file, float priority = 3010) {
    CAdvLayer* layer = NewAdvLayer(file);
    layer->SetPriority(priority);
    return layer;
  };
  const Case cases[] = {
      {"an opaque picture over the whole screen", [&](CAdvLayer&) { cover("cover.png"); }, true},
      {"a JPEG over the whole screen", [&](CAdvLayer&) { cover("cover.jpg"); }, true},
      {"a smaller opaque picture over all of it", [&](CAdvLayer&) { PlaceOverMark(cover("small.png")); }, true},
      {"a picture over part of it",
       [&](CAdvLayer&) {
         CAdvLayer* c = cover("small.png");
         c->X = kMarkX + 40;
         c->Y = kMarkY;
       },
       false},
      {"two pictures over it together",
       [&](CAdvLayer&) {
         // Two pictures meeting at the mark's middle (x 220): together they
         // hide it, but no one of them does (left out of the culling).
         cover("half.png")->X = kMarkX - 160;
         cover("half.png", 3011)->X = kMarkX + 160;
       },
       false},
      {"covering at alpha 0.99", [&](CAdvLayer&) { cover("cover.png")->BaseAlpha = 0.99f; }, false},
      {"covering, fading in", [&](CAdvLayer&) { cover("cover.png")->StartFadeIn(30); }, false},
      {"covering, added", [&](CAdvLayer&) { cover("cover.png")->BlendMode = 1; }, false},
      {"covering, turned", [&](CAdvLayer&) { cover("big.png")->Angle = 10; }, false},
      {"covering, zoomed", [&](CAdvLayer&) { cover("cover.png")->ZoomX = 1.5f; }, false},
      {"covering, tinted (the tint keeps it opaque)",
       [&](CAdvLayer&) {
         CAdvLayer* c = cover("cover.png");
         c->ColorR = 0.5f;
         c->ColorG = 0.25f;
       },
       true},
      {"covering, changing its picture", [&](CAdvLayer&) { cover("cover.png")->Change(3, "cover.jpg"); }, false},
      {"covering, shaking (a shake draws random numbers)",
       [&](CAdvLayer&) {
         env.rand = &shakes_;
         CAdvLayer* c = cover("big.png");
         c->ShakeFrames = 10;
         c->ShakeAmplitude = 8;
       },
       false},
      {"covering, in the camera's depth", [&](CAdvLayer&) { cover("cover.png")->ThreeD = 1; }, false},
      {"the mark turned and zoomed under a cover",
       [&](CAdvLayer& m) {
         m.Angle = 40;
         m.ZoomX = 1.3f;
         m.ZoomY = 0.7f;
         cover("cover.png");
       },
       true},
      {"the mark turned out from under a small cover",
       [&](CAdvLayer& m) {
         m.Angle = 40;
         PlaceOverMark(cover("small.png"));
       },
       false},
      {"both moved by the camera, the cover still over the mark",
       [&](CAdvLayer&) {
         env.camera.offsetX = 24;
         env.camera.offsetY = -10;
         cover("cover.png");
       },
       true},
      {"the camera zoomed (the cover is scaled)",
       [&](CAdvLayer&) {
         env.camera.zoomX = env.camera.zoomY = 1.25f;
         cover("cover.png");
       },
       false},
      {"covered, with a transition running above the cover",
       [&](CAdvLayer&) {
         cover("cover.png");
         new CTransition(TransitionSetup{});
       },
       true},
      {"a transition between the mark and the cover (it shows what was drawn before it)",
       [&](CAdvLayer&) {
         (new CTransition(TransitionSetup{}))->SetPriority(3005);
         cover("cover.png");
       },
       false},
      {"a picture of the mark's size over it", [&](CAdvLayer&) { PlaceOverMark(cover("marksize.png")); }, true},
      {"a screen filter between the mark and such a picture (its blur reads the screen)",
       [&](CAdvLayer&) {
         (new CScreenFilterGauss(4, 1))->SetPriority(3005);
         PlaceOverMark(cover("marksize.png"));
       },
       false},
      {"a cover drawn before the mark", [&](CAdvLayer&) { cover("cover.png", 2990); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StopLayerWorld();
    env = {};
    StartLayerWorld(640, 480);
    CentreLayerCamera();
    Ground();
    CAdvLayer* mark = NewAdvLayer("mark.png");
    ASSERT_NE(mark, nullptr);
    mark->SetPriority(3000);
    mark->X = kMarkX;
    mark->Y = kMarkY;
    c.make(*mark);
    UpdateAllTasks();

    DrawAllTasks();
    const std::vector<uint32_t> whole = HiddenDrawScreen();
    Ground();

    HiddenTasks hidden;
    FindHiddenTasks(640, 480, hidden);
    EXPECT_EQ(hidden.IsHidden(mark), c.hidden);
    const int leftOut = DrawShownTasks(hidden);
    EXPECT_EQ(leftOut, c.hidden ? 1 : 0);
    const std::vector<uint32_t> drawn = HiddenDrawScreen();
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
      if (drawn[i] != whole[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0u) << "first at " << first % 640 << "," << first / 640;
  }
}

}  // namespace
