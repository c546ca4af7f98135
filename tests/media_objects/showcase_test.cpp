// The showcase scene drawn by the software renderer into the back screen of
// a started library (no window), with the sample game's own picture and the
// fake platform fonts.
#include "media_objects/showcase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/blend_cache.h"
#include "engine/task.h"
#include "lib/font/font.h"
#include "lib/graphics/graph.h"
#include "lib/image/base_image.h"
#include "lib/image/image_load.h"
#include "tests/lib_graphics/graphics_library_fixture.h"
#include "tests/support/fake_font.h"
#include "tests/support/sample_data.h"

namespace {

using namespace DaDor;

using zorbe_test::SampleData;

uint32_t Dot(int x, int y) {
  const MEMIMG* s = GraphicsLayer.mainScreen;
  uint32_t v;
  std::memcpy(&v, s->image + static_cast<ptrdiff_t>(y) * s->base->pitch + x * 4, 4);
  return v & 0xFFFFFF;
}

int Channel(uint32_t c, int shift) { return static_cast<int>(c >> shift & 0xFF); }

class ShowcaseTest : public zorbe_test::GraphicsLibraryTest {
 protected:
  void SetUp() override {
    // The fonts start with the graphics layer through its hooks, as in the
    // program (the engine installs them where it registers the modules).
    Font_RegisterGraphicsHooks();
    GraphicsLibraryTest::SetUp();
    fonts_.fake.faces[u"ＭＳ ゴシック"] = {};
    InitTaskSystem();
    StartWith(1280, 960, 32);
    ResetBlendCache();  // a fresh library: its blend is not what an earlier test left cached
    ASSERT_NE(GraphicsLayer.mainScreen, nullptr);
  }
  void TearDown() override {
    DeleteTask(task_);
    task_ = nullptr;
    ShutdownTaskSystem();
    GraphicsLibraryTest::TearDown();
    for (int k : {GraphicsHookFontInit, GraphicsHookFontTerm, GraphicsHookFontSave, GraphicsHookFontRestore})
      Graphics_SetHook(k, nullptr);
  }
  ShowcaseTask* Make(const std::string& folder) {
    task_ = new ShowcaseTask(folder);
    return task_;
  }
  // The picture file as the loader reads it.
  void LoadPictureFile(BASEIMAGE* out) {
    const std::string p8 = SampleData() + "showcase.png";
    const std::u16string p16(p8.begin(), p8.end());
    ASSERT_EQ(BaseImage_LoadFile(p16.c_str(), out, 0), 0) << p8;
  }
  // Dots of the screen rectangle that are not `background`.
  static int Ink(int x1, int y1, int x2, int y2, uint32_t background) {
    int n = 0;
    for (int y = y1; y < y2; ++y)
      for (int x = x1; x < x2; ++x) n += Dot(x, y) != background;
    return n;
  }
  // Mean x of the sprite's dots in its band.
  static double SpriteCentreX() {
    long sum = 0, n = 0;
    for (int y = ShowcaseTask::kSpriteY - 34; y < ShowcaseTask::kSpriteY + 34; ++y)
      for (int x = 0; x < 1280; ++x)
        if (Dot(x, y) != ShowcaseTask::kSpriteStrip) sum += x, ++n;
    return n ? static_cast<double>(sum) / n : -1;
  }

  zorbe_test::ScopedFakeFontSystem fonts_;
  ShowcaseTask* task_ = nullptr;
};

TEST_F(ShowcaseTest, PictureIsDrawnPlainAndHalfBlended) {
  ShowcaseTask* t = Make(SampleData());
  ASSERT_NE(t, nullptr);
  ASSERT_GE(t->Picture(), 0);
  // The engine's own objects hold the picture: a surface and a picture sprite.
  EXPECT_EQ(t->Sprite().Kind(), kSpritePicture);
  EXPECT_EQ(t->Sprite().GetWidth(), ShowcaseTask::kPictureW);
  int w = 0, h = 0;
  ASSERT_EQ(GraphHandle_GetSize(t->Picture(), &w, &h), 0);
  EXPECT_EQ(w, ShowcaseTask::kPictureW);
  EXPECT_EQ(h, ShowcaseTask::kPictureH);
  t->DrawFrame(0);

  BASEIMAGE file{};
  LoadPictureFile(&file);
  // Plain: the screen holds the file's dots, corners included.
  const int px = ShowcaseTask::kPictureX, py = ShowcaseTask::kPictureY;
  for (const auto& [x, y] : {std::pair{0, 0}, {159, 0}, {0, 119}, {159, 119}, {80, 60}, {112, 36}, {30, 100}}) {
    int r, g, b, a;
    BaseImage_GetDotRgba(&file, x, y, &r, &g, &b, &a);
    EXPECT_EQ(Dot(px + x, py + y), static_cast<uint32_t>(r << 16 | g << 8 | b)) << x << "," << y;
  }
  EXPECT_EQ(Dot(px, py), 0xFF8000u);  // the orange frame
  EXPECT_EQ(Dot(px - 1, py), ShowcaseTask::kBackground);
  BaseImage_Release(&file);

  // Half strength over the chequer board: the frame over a light square
  // and over a dark one land half way.
  struct Case {
    int x, y;
    uint32_t under;
  };
  for (const Case c : {Case{1, 1, 0xF0F0F0}, Case{21, 1, 0x303030}}) {
    const uint32_t got = Dot(ShowcaseTask::kBlendX + c.x, ShowcaseTask::kBlendY + c.y);
    for (int shift : {16, 8, 0}) {
      const int want = (Channel(0xFF8000, shift) + Channel(c.under, shift)) / 2;
      EXPECT_NEAR(Channel(got, shift), want, 2) << std::hex << got << " over " << c.under;
    }
  }
  // Stretched to 2 x 1.5: the frame is at the stretched corners.
  EXPECT_EQ(Dot(ShowcaseTask::kStretchX1, ShowcaseTask::kStretchY1), 0xFF8000u);
  EXPECT_EQ(Dot(ShowcaseTask::kStretchX2 - 1, ShowcaseTask::kStretchY2 - 1), 0xFF8000u);
  EXPECT_EQ(Dot(ShowcaseTask::kStretchX2, ShowcaseTask::kStretchY2), ShowcaseTask::kBackground);
}

TEST_F(ShowcaseTest, TitleIsInkedWithItsEdge) {
  ShowcaseTask* t = Make(SampleData());
  ASSERT_NE(t, nullptr);
  ASSERT_GE(t->TitleFont(), 0);
  t->DrawFrame(0);
  const int x1 = ShowcaseTask::kTitleX, y1 = ShowcaseTask::kTitleY;
  const int x2 = x1 + ShowcaseTask::kTitleBoxW, y2 = y1 + ShowcaseTask::kTitleBoxH;
  EXPECT_GT(Ink(x1, y1, x2, y2, ShowcaseTask::kBackground), 1000);
  // The body is white and the edge brown-red, both anti-aliased over the
  // blue-grey background: light dots and dots far redder than blue.
  int light = 0, edge = 0;
  for (int y = y1; y < y2; ++y)
    for (int x = x1; x < x2; ++x) {
      const uint32_t c = Dot(x, y);
      const int r = Channel(c, 16), g = Channel(c, 8), b = Channel(c, 0);
      light += std::min({r, g, b}) >= 0xA0;
      edge += r >= b + 0x30 && r > g;
    }
  EXPECT_GT(light, 100);
  EXPECT_GT(edge, 100);
  // Nothing above the title's box.
  EXPECT_EQ(Ink(0, 0, 1280, y1, ShowcaseTask::kBackground), 0);
}

TEST_F(ShowcaseTest, ShapesAndTheMovingSprite) {
  ShowcaseTask* t = Make(SampleData());
  ASSERT_NE(t, nullptr);
  t->DrawFrame(0);
  const int sy = ShowcaseTask::kShapesY;
  EXPECT_EQ(Dot(ShowcaseTask::kRedBoxX + 10, sy + 10), 0xE04040u);
  EXPECT_EQ(Dot(ShowcaseTask::kDiscX, sy + 60), 0x40C0C0u);
  EXPECT_EQ(Dot(ShowcaseTask::kRingX, sy + 60), ShowcaseTask::kBackground);  // a ring, not a disc
  EXPECT_EQ(Dot(ShowcaseTask::kRingX, sy + 60 - ShowcaseTask::kShapeR), 0xFFFFFFu);

  // The sprite travels 1200 / 720 dots a frame from x = 40.
  const double at0 = SpriteCentreX();
  EXPECT_NEAR(at0, 40, 2);
  t->DrawFrame(72);
  EXPECT_NEAR(SpriteCentreX() - at0, 120, 2);
  t->DrawFrame(720);  // round again
  EXPECT_NEAR(SpriteCentreX(), at0, 0.01);
}

// The sample's profile sprite (written by tools/sample_motion) is loaded
// from the data folder and plays: the orange square slides right of the
// title and its bar turns.
TEST_F(ShowcaseTest, TheProfileSpritePlaysItsMotion) {
  ShowcaseTask* t = Make(SampleData());
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->MotionSprite().IsLoaded());
  EXPECT_EQ(t->MotionSprite().Kind(), kSpriteProfile);
  const int x = ShowcaseTask::kMotionX, y = ShowcaseTask::kMotionY;
  // The middle of the square's orange dots (the bar may cover some rows,
  // never all of them).
  const auto squareCentreX = [&] {
    int left = 1280, right = -1;
    for (int yy = y - 12; yy < y + 12; ++yy)
      for (int xx = x - 40; xx < x + 120; ++xx)
        if (Dot(xx, yy) == 0xF09030u) left = std::min(left, xx), right = std::max(right, xx + 1);
    return (left + right) / 2.0;
  };
  t->DrawFrame(0);
  EXPECT_NEAR(squareCentreX(), x, 1.5);  // at the root at frame 0
  EXPECT_EQ(t->MotionSprite().HitRectCount(), 1);
  // Sprite frame 30 is motion frame 15 (30 a second), half way out:
  // 60 dots at full size, 30 at half.
  t->DrawFrame(30);
  EXPECT_NEAR(squareCentreX(), x + 30, 1.5);
  t->DrawFrame(60);  // the far end
  EXPECT_NEAR(squareCentreX(), x + 60, 1.5);
  // The bar has turned: dots under the square's centre line differ.
  EXPECT_GT(Ink(x - 30, y - 30, x + 120, y + 30, ShowcaseTask::kBackground), 24 * 24);
}

// The number figure counts the scene's seconds with the sample's digits.
TEST_F(ShowcaseTest, TheFigureCountsTheSeconds) {
  ShowcaseTask* t = Make(SampleData());
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->Figure().visible);
  const auto lit = [](int x1, int x2) {
    int n = 0;
    for (int y = ShowcaseTask::kFigureY; y < ShowcaseTask::kFigureY + 24; ++y)
      for (int x = x1; x < x2; ++x) n += Dot(x, y) == 0x90F090u;
    return n;
  };
  const int x = ShowcaseTask::kFigureX;
  t->DrawFrame(0);
  EXPECT_GT(lit(x, x + 16), 50);  // "0"
  EXPECT_EQ(lit(x - 16, x), 0);   // nothing left of it
  // At once: the one draw of frame 600 shows its ten seconds (a frame
  // drawn twice, or a draw left out, shows what the frame's number says).
  t->DrawFrame(600);
  EXPECT_EQ(t->Figure().Text(), "10");
  EXPECT_GT(lit(x - 16, x), 20);  // the tens digit "1"
}

TEST_F(ShowcaseTest, TheTurningPictureChangesFromFrameToFrame) {
  ShowcaseTask* t = Make(SampleData());
  ASSERT_NE(t, nullptr);
  t->DrawFrame(0);
  const int x1 = ShowcaseTask::kTurnX - 100, y1 = ShowcaseTask::kTurnY - 100;
  std::vector<uint32_t> before;
  for (int y = y1; y < y1 + 200; ++y)
    for (int x = x1; x < x1 + 200; ++x) before.push_back(Dot(x, y));
  t->DrawFrame(90);
  int changed = 0;
  size_t i = 0;
  for (int y = y1; y < y1 + 200; ++y)
    for (int x = x1; x < x1 + 200; ++x) changed += Dot(x, y) != before[i++];
  EXPECT_GT(changed, 2000);
}

// The message column is drawn by the text object's typewriter: one
// character at the first frame, the whole message (ruby, coloured word and
// edge included) once the reveal has run, and again from the start after a
// round.
TEST_F(ShowcaseTest, TheMessageIsTypedOutThroughTheTextObject) {
  ShowcaseTask* t = Make(SampleData());
  ASSERT_NE(t, nullptr);
  const CText& m = t->Message();
  ASSERT_GE(m.FontHandle(), 0);
  ASSERT_GT(m.Elements().size(), 15u);
  const int x1 = ShowcaseTask::kMessageX - 4, y1 = ShowcaseTask::kMessageY - 20;
  // Closing characters pulled back after a break may run to the screen's edge.
  const int x2 = 1280, y2 = ShowcaseTask::kMessageY + ShowcaseTask::kMessageH;
  t->DrawFrame(0);
  const int first = Ink(x1, y1, x2, y2, ShowcaseTask::kBackground);
  EXPECT_GT(first, 20);
  EXPECT_FALSE(m.AllShown());
  t->DrawFrame(300);
  const int all = Ink(x1, y1, x2, y2, ShowcaseTask::kBackground);
  EXPECT_TRUE(m.AllShown());
  EXPECT_GT(all, 10 * first);
  // The ruby stands above the first line and the message wraps in its column.
  EXPECT_GT(Ink(x1, y1, x2, ShowcaseTask::kMessageY - 1, ShowcaseTask::kBackground), 10);
  EXPECT_GT(Ink(x1, ShowcaseTask::kMessageY + 40, x2, y2, ShowcaseTask::kBackground), 100);
  t->DrawFrame(ShowcaseTask::kMessageRound);
  EXPECT_EQ(Ink(x1, y1, x2, y2, ShowcaseTask::kBackground), first);
}

// Without the picture (a data folder that lacks it) the rest is still drawn.
TEST_F(ShowcaseTest, MissingPictureLeavesTheRest) {
  ShowcaseTask* t = Make(SampleData() + "no-such-folder/");
  ASSERT_NE(t, nullptr);
  EXPECT_LT(t->Picture(), 0);
  t->DrawFrame(5);
  EXPECT_EQ(Dot(ShowcaseTask::kDiscX, ShowcaseTask::kShapesY + 60), 0x40C0C0u);
  EXPECT_GT(Ink(ShowcaseTask::kTitleX, ShowcaseTask::kTitleY, ShowcaseTask::kTitleX + ShowcaseTask::kTitleBoxW,
                ShowcaseTask::kTitleY + ShowcaseTask::kTitleBoxH, ShowcaseTask::kBackground),
            1000);
  EXPECT_EQ(Dot(ShowcaseTask::kStretchX1, ShowcaseTask::kStretchY1), ShowcaseTask::kBackground);
}

}  // namespace
