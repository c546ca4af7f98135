// Layers and work blocks on the software renderer: what a frame of layers
// draws (a golden picture of three layers, one half way through a
// cross-fade and one turned and zoomed), the screen colour, and the part
// animations of a work block, and the layers left out under an opaque
// picture above them.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adv/adv_layer.h"
#include "adv/layer_environment.h"
#include "adv/screen_filter.h"
#include "adv/transition.h"
#include "engine/draw_key.h"
#include "engine/frame_damage.h"
#include "engine/rand.h"
#include "engine/startup.h"
#include "engine/task.h"
#include "lib/graphics/draw2d.h"
#include "lib/image/base_image.h"
#include "media_objects/curve_pool.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/support/golden_image.h"
#include "tests/support/layer_world.h"

namespace {

class LayerDrawTest : public zorbe_test::MediaTest, protected zorbe_test::LayerWorld {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    StartLayerWorld(640, 480);
    CentreLayerCamera();
  }
  void TearDown() override {
    StopLayerWorld();
    MediaTest::TearDown();
  }
  static std::vector<uint32_t> Screen() {
    std::vector<uint32_t> dots;
    dots.reserve(640 * 480);
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x) dots.push_back(Dot(x, y));
    return dots;
  }
};

TEST_F(LayerDrawTest, ThreeLayersGolden) {
  WritePicture("bg.png", 640, 480, 0x304060, 0x304060);
  WritePicture("old.png", 200, 160, 0xE04040, 0xFFFFFF);
  WritePicture("new.png", 160, 200, 0x40E040, 0xFFFFFF);
  WritePicture("mark.png", 120, 60, 0xF0F080, 0x000000);

  CAdvLayer* bg = NewAdvLayer("bg.png");
  bg->SetPriority(3000);
  CAdvLayer* chara = NewAdvLayer("old.png");
  chara->SetPriority(3001);
  chara->X = -140;
  chara->Change(3, "new.png");
  CAdvLayer* mark = NewAdvLayer("mark.png");
  mark->SetPriority(3002);
  mark->X = 150;
  mark->Y = 100;
  mark->Angle = 30;
  mark->ZoomX = 1.5f;
  mark->ZoomY = 0.75f;
  mark->BaseAlpha = 0.8f;
  // Half way through the 60-frame change: the new picture at 14/15 over
  // the old one, which is still whole.
  for (int i = 0; i < 30; ++i) UpdateAllTasks();
  ASSERT_NEAR(chara->FadeFactor(), 14.0f / 15, 1e-6);
  ASSERT_EQ(chara->PreviousFactor(), 1.0f);
  ASSERT_NE(chara->PreviousSprite(), nullptr);
  Clear();
  DrawAllTasks();
  zorbe_test::ExpectGoldenImage("adv_layers", 640, 480, Screen());
}

// A layer hides what was drawn before it only as a plain opaque still
// picture over the whole screen; any other draw lets something through.
TEST_F(LayerDrawTest, ALayerCoversTheScreenOnlyAsAPlainOpaquePictureOverAllOfIt) {
  WritePicture("bg.png", 640, 480, 0x304060, 0x304060);
  WritePicture("bg.jpg", 640, 480, 0x304060, 0x304060, true);
  WritePicture("big.png", 700, 500, 0x304060, 0x304060);
  WritePicture("small.png", 600, 480, 0x304060, 0x304060);
  WritePicture("keyed.png", 640, 480, 0x304060, 0x00FF00);
  {
    // One dot of the corner lets the screen through.
    DaDor::BASEIMAGE image{};
    ASSERT_EQ(DaDor::BaseImage_CreateArgb8(640, 480, &image), 0);
    DaDor::BaseImage_FillColor(&image, 0x30, 0x40, 0x60, 255);
    DaDor::BaseImage_SetDotRgba(&image, 639, 479, 0x30, 0x40, 0x60, 254);
    const std::string path = DataPath + "hole.png";
    ASSERT_EQ(DaDor::BaseImage_SavePng(std::u16string(path.begin(), path.end()).c_str(), &image, 6), 0);
    DaDor::BaseImage_Release(&image);
  }
  const struct {
    const char* what;
    const char* file;
    std::function<void(CAdvLayer&)> change;
    bool covers;
  } cases[] = {
      {"a screen-sized picture", "bg.png", [](CAdvLayer&) {}, true},
      {"a JPEG", "bg.jpg", [](CAdvLayer&) {}, true},
      {"a larger picture", "big.png", [](CAdvLayer&) {}, true},
      {"a narrower picture", "small.png", [](CAdvLayer&) {}, false},
      {"a dot not quite opaque", "hole.png", [](CAdvLayer&) {}, false},
      {"a dot of the transparent colour", "keyed.png", [](CAdvLayer&) {}, false},
      {"moved by a dot", "bg.png", [](CAdvLayer& l) { l.X = 1; }, false},
      {"zoomed", "bg.png", [](CAdvLayer& l) { l.ZoomX = 1.5f; }, false},
      {"turned", "bg.png", [](CAdvLayer& l) { l.Angle = 0.5f; }, false},
      {"at less than full alpha", "bg.png", [](CAdvLayer& l) { l.BaseAlpha = 0.99f; }, false},
      {"added", "bg.png", [](CAdvLayer& l) { l.BlendMode = 1; }, false},
      {"in the camera's depth", "bg.png", [](CAdvLayer& l) { l.ThreeD = 1; }, false},
      {"changing its picture", "bg.png", [](CAdvLayer& l) { l.Change(3, "bg.jpg"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CAdvLayer* layer = NewAdvLayer(c.file);
    ASSERT_NE(layer, nullptr);
    c.change(*layer);
    const auto covers = [layer](int width, int height) {
      TaskDrawReach reach;
      return layer->ReachOfDraw({0, 0, width, height}, reach) && reach.cover.Contains({0, 0, width, height});
    };
    EXPECT_EQ(covers(640, 480), c.covers);
    EXPECT_FALSE(covers(1000, 480)) << "a screen wider than the layer";
    if (c.covers) {
      // What the layer says: a draw over a marked screen leaves no mark.
      Clear();
      DaDor::Draw2D_BoxFilled(0, 0, 640, 480, 0xFFFF00FFu);
      DrawAllTasks();
      for (int y = 0; y < 480; y += 7)
        for (int x = 0; x < 640; x += 7) ASSERT_NE(Dot(x, y), 0xFF00FFu) << x << "," << y;
    }
    delete layer;
  }
}

// A figure of 60 x 40 dots with holes: a white bar down its left side and
// along its bottom, a white square alone at its top right, the rest clear.
void WriteFigure(const std::string& path) {
  DaDor::BASEIMAGE image{};
  ASSERT_EQ(DaDor::BaseImage_CreateArgb8(60, 40, &image), 0);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      const bool body = x < 18 || y >= 28 || (x >= 42 && x < 54 && y >= 4 && y < 16);
      DaDor::BaseImage_SetDotRgba(&image, x, y, 255, 255, 255, body ? 255 : 0);
    }
  const std::u16string name(path.begin(), path.end());
  ASSERT_EQ(DaDor::BaseImage_SavePng(name.c_str(), &image, 6), 0);
  DaDor::BaseImage_Release(&image);
}

// The click test of a layer finds the dots the layer draws: wherever the
// place, the centring, the layer's zoom and angle, its move and the camera's
// offset and zoom put the picture, a dot the draw painted is opaque to the
// click test and a dot it left black is not, on every dot, the edges of a
// turned picture included.
TEST_F(LayerDrawTest, TheClickTestFindsTheDotsTheLayerDraws) {
  WriteFigure(DataPath + "figure.png");
  const struct {
    const char* what;
    std::function<void(CAdvLayer&, LayerCamera&)> set;
  } cases[] = {
      {"placed right of the middle and up", [](CAdvLayer& l, LayerCamera&) { l.X = 100, l.Y = -50; }},
      {"the camera moved",
       [](CAdvLayer& l, LayerCamera& c) {
         l.X = 100, l.Y = -50;
         c.offsetX = -130, c.offsetY = 75;
       }},
      {"the camera moved and zoomed",
       [](CAdvLayer& l, LayerCamera& c) {
         l.X = 60, l.Y = 40;
         c.offsetX = 30, c.offsetY = -20, c.zoomX = 1.5f, c.zoomY = 1.5f;
       }},
      {"zoomed itself, the camera zoomed unevenly",
       [](CAdvLayer& l, LayerCamera& c) {
         l.X = -90, l.Y = 30, l.ZoomX = 2.0f, l.ZoomY = 0.75f;
         c.zoomX = 1.25f, c.zoomY = 1.6f, c.offsetY = 10;
       }},
      {"mirrored by a negative zoom",
       [](CAdvLayer& l, LayerCamera& c) {
         l.X = 20, l.ZoomX = -1.5f;
         c.offsetX = 12;
       }},
      {"on its running move, centred on its width",
       [](CAdvLayer& l, LayerCamera& c) {
         l.LayerType = 1;
         l.ShiftSlide(-45, 33);
         c.zoomX = c.zoomY = 0.8f;
       }},
      {"with the camera's centre correction",
       [](CAdvLayer& l, LayerCamera& c) {
         l.X = 50, l.ZoomX = 1.5f, l.ZoomY = 1.5f;
         c.centreCorrection = true;
       }},
      {"in the camera's depth",
       [](CAdvLayer& l, LayerCamera& c) {
         // Out of the camera's moves: the depth alone places it.
         l.ThreeD = 1, l.CameraEnabled = 0, l.Z = 512, l.X = -40, l.Y = 20;
         c.offsetX = 300;
       }},
      {"turned", [](CAdvLayer& l, LayerCamera&) { l.X = -60, l.Y = 20, l.Angle = 30; }},
      {"turned a little", [](CAdvLayer& l, LayerCamera&) { l.X = 35, l.Y = -10, l.Angle = 10; }},
      {"turned a quarter", [](CAdvLayer& l, LayerCamera&) { l.X = 15, l.Y = 25, l.Angle = 90; }},
      {"turned a quarter and zoomed", [](CAdvLayer& l, LayerCamera&) { l.Angle = 90, l.ZoomX = l.ZoomY = 1.5f; }},
      {"turned and zoomed, the camera zoomed",
       [](CAdvLayer& l, LayerCamera& c) {
         l.X = 40, l.Y = -30, l.Angle = -50, l.ZoomX = 2.0f, l.ZoomY = 1.5f;
         c.zoomX = c.zoomY = 1.25f, c.offsetX = -20;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env.camera = LayerCamera{};
    CentreLayerCamera();
    CAdvLayer* layer = NewAdvLayer("figure.png");
    ASSERT_NE(layer, nullptr);
    c.set(*layer, env.camera);
    Clear();
    layer->Draw();
    const SurfaceRect ink = Ink();
    ASSERT_GE(ink.left, 0) << "the layer drew nothing";
    std::vector<uint32_t> dots = Screen();
    const auto painted = [&](int x, int y) {
      return x >= 0 && y >= 0 && x < 640 && y < 480 && dots[static_cast<size_t>(y) * 640 + x] != kBlack;
    };
    int hits = 0, misses = 0;
    for (int y = std::max(0, ink.top - 8); y < std::min(480, ink.bottom + 8); ++y)
      for (int x = std::max(0, ink.left - 8); x < std::min(640, ink.right + 8); ++x) {
        const bool drawn = painted(x, y);
        ASSERT_EQ(layer->OpaqueAt(x, y), drawn) << x << ", " << y << (drawn ? " was drawn" : " was left");
        ++(drawn ? hits : misses);
      }
    EXPECT_GT(hits, 400);
    EXPECT_GT(misses, 400);
    delete layer;
  }
}

TEST_F(LayerDrawTest, ScreenColourTintsEveryLayer) {
  WritePicture("white.png", 40, 40, 0xFFFFFF, 0xFFFFFF);
  CAdvLayer* l = NewAdvLayer("white.png");
  env.screenColour[0] = 0.5f;
  l->ColorB = 0;
  l->Update();
  Clear();
  l->Draw();
  EXPECT_EQ(Dot(320, 240), 0x7FFF00u);
  // The bright is put back after the layer.
  l->ColorB = 1;
  env.screenColour[0] = 1;
  Clear();
  l->Draw();
  EXPECT_EQ(Dot(320, 240), 0xFFFFFFu);
}

TEST_F(LayerDrawTest, WorkBlockAnimationShowsItsPartsOverTime) {
  WritePicture("base.png", 20, 20, 0x2020A0, 0x2020A0);
  WritePicture("eye.png", 20, 20, 0xA02020, 0xA02020);
  CAdvLayer* l = NewAdvLayer("");
  l->CreateSub("base.png");
  CAdvLayerSub* sub = l->Sub();
  ASSERT_TRUE(sub->PartsLoaded());
  EXPECT_FALSE(sub->LoadPart(16, "eye.png"));  // only parts 0..15
  ASSERT_TRUE(sub->LoadPart(1, "eye.png"));
  sub->SetPosition(100, 116);  // drawn 16 dots higher: centred on (100, 100)
  // Idle: every part, the later on top.
  l->Draw();
  EXPECT_EQ(Dot(100, 100), 0xA02020u);
  // Part 0 for 5 frames, then part 1 for 5.
  sub->AddAnimationFrame(2, 0, 5);
  sub->AddAnimationFrame(2, 1, 5);
  sub->PushAnimation(2, 2);
  Clear();
  l->Draw();
  EXPECT_EQ(Dot(100, 100), 0x2020A0u);
  for (int i = 0; i < 6; ++i) l->Update();
  Clear();
  l->Draw();
  EXPECT_EQ(Dot(100, 100), 0xA02020u);
  // Looping: past the end of the last frame it starts again.
  for (int i = 0; i < 5; ++i) l->Update();
  EXPECT_EQ(sub->GetAnimation(2).time, 0);
  // Lip-sync: no voice, no time.
  sub->SetLipSync(2, true);
  for (int i = 0; i < 3; ++i) l->Update();
  EXPECT_EQ(sub->GetAnimation(2).time, 0);
  env.voicePlaying = true;
  l->Update();
  EXPECT_EQ(sub->GetAnimation(2).time, 1);
  // Played once, the finished animation starts over and the queue moves
  // up to the animation that was current before it.
  sub->AddAnimationFrame(3, 1, 4);
  sub->PushAnimation(3, 1);
  for (int i = 0; i < 4; ++i) l->Update();
  EXPECT_EQ(sub->CurrentAnimation(), 3);
  l->Update();
  EXPECT_EQ(sub->CurrentAnimation(), 2);
  EXPECT_EQ(sub->GetAnimation(3).time, 0);
  // An empty animation played once ends at once without reading past its
  // frames.
  sub->PushAnimation(9, 1);
  l->Update();
  EXPECT_EQ(sub->CurrentAnimation(), 2);
}

TEST_F(LayerDrawTest, WorkBlockPathsAndTheirLimits) {
  CAdvLayer* l = NewAdvLayer("");
  l->CreateSub("missing.png");
  CAdvLayerSub* sub = l->Sub();
  EXPECT_FALSE(sub->PartsLoaded());
  // Points are kept from index 0; the 32nd is refused with the message box.
  for (int i = 0; i < CAdvLayerSub::kPathPoints; ++i) sub->AddPathPoint(0, 4, 1, static_cast<float>(i), 0);
  const size_t boxes = sink_.errors.size();
  sub->AddPathPoint(0, 4, 1, 99, 0);
  EXPECT_EQ(sink_.errors.size(), boxes + 1);
  EXPECT_EQ(sub->GetFamily(0).paths[4].count, 31);
  EXPECT_EQ(sub->GetFamily(0).paths[4].points[0].x, 0);
  EXPECT_EQ(sub->GetFamily(0).paths[4].points[30].x, 30);
  // Indices outside the tables change nothing.
  sub->AddPathPoint(0, 16, 1, 5, 5);
  sub->AddPathPoint(1, -1, 1, 5, 5);
  sub->PushPath(0, 16, 1);
  sub->AddAnimationFrame(16, 0, 5);
  sub->PushAnimation(-1, 1);
  EXPECT_EQ(sub->CurrentAnimation(), 0);

  // A play-once path at half speed from the present place (path 0: 0).
  sub->ClearPath(0, 2, true);
  sub->AddPathPoint(0, 2, 10, 16, 0);
  sub->SetPathInterpolation(0, 2, 1);
  sub->PushPath(0, 2, 1);
  sub->SpeedFactor = 0.5;
  for (int i = 0; i < 10; ++i) l->Update();
  EXPECT_EQ(sub->GetPathX(), 8);
  for (int i = 0; i < 10; ++i) l->Update();
  // Ended with nothing queued behind: path 0 is current, the path rests
  // just before its end.
  EXPECT_EQ(sub->GetFamily(0).queue[0], 0);
  EXPECT_EQ(sub->GetFamily(0).paths[2].state, 0);
  EXPECT_FLOAT_EQ(sub->GetFamily(0).paths[2].time, 9.99f);
  delete l;
  int curves = 0;
  for (int i = 0; i < kCurvePoolSize; ++i) curves += CurveGet(i) != nullptr;
  EXPECT_EQ(curves, 0);
}

// Draws left out because a picture above hides them: a marked layer under
// a layer that may or may not cover it. For every case the frame is drawn
// twice from the same screen, once with every task and once leaving out
// what the frame would not show, and the two must agree dot for dot; the
// table says whether the marked layer is left out.
// The marked layer: 100 x 80 dots centred on (220, 200) of the screen.
constexpr int kMarkX = -100, kMarkY = -40;

// A cover 20 dots larger than the mark on every side.
constexpr int kSmallCoverW = 140, kSmallCoverH = 120;

void PlaceOverMark(CAdvLayer* layer) {
  layer->X = kMarkX;
  layer->Y = kMarkY;
}

TEST_F(LayerDrawTest, ALayerIsLeftOutOnlyWhereAnOpaquePictureAboveHidesItAndTheFrameIsTheSame) {
  WritePicture("mark.png", 100, 80, 0xE04040, 0x40E040);
  WritePicture("marksize.png", 100, 80, 0x306040, 0x306040);
  WritePicture("cover.png", 640, 480, 0x304060, 0x304060);
  WritePicture("cover.jpg", 640, 480, 0x304060, 0x304060, true);
  WritePicture("small.png", kSmallCoverW, kSmallCoverH, 0x306040, 0x306040);
  WritePicture("half.png", 320, 480, 0x603040, 0x603040);
  WritePicture("big.png", 900, 900, 0x304060, 0x304060);

  // What lies under every task: a screen that is not black.
  const auto ground = [] {
    SetBlendModeCached(0, 255);
    DaDor::Draw2D_BoxFilled(0, 0, 640, 480, 0xFF808080u);
  };
  CRand shakes;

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
         env.rand = &shakes;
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
    ground();
    CAdvLayer* mark = NewAdvLayer("mark.png");
    ASSERT_NE(mark, nullptr);
    mark->SetPriority(3000);
    mark->X = kMarkX;
    mark->Y = kMarkY;
    c.make(*mark);
    UpdateAllTasks();

    DrawAllTasks();
    const std::vector<uint32_t> whole = Screen();
    ground();

    HiddenTasks hidden;
    FindHiddenTasks(640, 480, hidden);
    EXPECT_EQ(hidden.IsHidden(mark), c.hidden);
    const int leftOut = DrawShownTasks(hidden);
    EXPECT_EQ(leftOut, c.hidden ? 1 : 0);
    const std::vector<uint32_t> drawn = Screen();
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < drawn.size(); ++i)
      if (drawn[i] != whole[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0u) << "first at " << first % 640 << "," << first / 640;
  }
}

}  // namespace

namespace {

// A fade kept at its end stays in the task list and draws nothing: it says
// so, so that frames under it can be left still or drawn again only where
// they change. While it runs it cannot say (it draws the old picture it
// copied, fading), nor after an end it deletes itself at.
TEST_F(LayerDrawTest, AFadeKeptAtItsEndSaysItDrawsNothing) {
  TransitionSetup setup;
  setup.Frames = 2;
  setup.End = TransitionSetup::AtEnd::Keep;
  auto* fade = new CTransition(setup);
  ASSERT_NE(fade, nullptr);
  const TaskRect target{0, 0, 640, 480};
  TaskDrawReach reach;
  DrawKey key;
  EXPECT_FALSE(fade->DescribeDraw(key)) << "running";
  EXPECT_FALSE(fade->ReachOfDraw(target, reach)) << "running";
  UpdateAllTasks();
  EXPECT_TRUE(fade->IsRunning());
  UpdateAllTasks();
  ASSERT_FALSE(fade->IsRunning());

  ASSERT_TRUE(fade->DescribeDraw(key));
  reach.bounds = target;
  ASSERT_TRUE(fade->ReachOfDraw(target, reach));
  EXPECT_TRUE(reach.bounds.Empty());
  EXPECT_TRUE(reach.cover.Empty());
  EXPECT_TRUE(reach.onlyPaints);
  HiddenTasks hidden;
  FindHiddenTasks(640, 480, hidden);
  std::vector<TaskDrawRecord> records;
  size_t used = 0;
  EXPECT_TRUE(RecordShownTaskDraws(hidden, 640, 480, records, used)) << "every shown task says its reach";
}

}  // namespace
