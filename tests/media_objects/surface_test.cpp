// CSurface on the software renderer: loading from the data folder (mixed
// case on disk, the ".jpg" fallback, movies without a player), the draw
// forms and their edges, captures and copies.
#include "media_objects/surface.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/graphics/graph_record.h"
#include "media_objects/sprite.h"
#include "tests/lib_base/resident_pages.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/support/oversized_pictures.h"

namespace {

using zorbe_test::MediaTest;

using zorbe_test::kBlue;
using zorbe_test::kGreen;
using zorbe_test::kRed;
using zorbe_test::kWhite;

using SurfaceTest = MediaTest;

// The engine lower-cases the picture name and writes '\'; the file layer
// finds the mixed-case file on disk.
TEST_F(SurfaceTest, FindsAMixedCaseFileByItsLowerCasedName) {
  WritePicture("Pictures/Hero.PNG", 40, 20, kRed, kWhite);
  CSurface s;
  ASSERT_TRUE(s.Load("Pictures\\Hero.png"));
  EXPECT_TRUE(s.IsLoaded());
  EXPECT_EQ(s.Width(), 40);
  EXPECT_EQ(s.Height(), 20);
  EXPECT_EQ(s.CentreX(), 20);
  EXPECT_EQ(s.CentreY(), 10);
  const std::string tail = "pictures\\hero.png";
  ASSERT_GE(s.Path().size(), tail.size());
  EXPECT_EQ(s.Path().substr(s.Path().size() - tail.size()), tail);
  EXPECT_TRUE(sink_.errors.empty());
  s.Draw(10, 10, 1.0f, 0);
  EXPECT_EQ(Dot(10, 10), kWhite);
  EXPECT_EQ(Dot(49, 29), kRed);
  EXPECT_EQ(Dot(50, 10), kBlack);
}

// Only the extension changes: a folder whose name holds ".png" stays.
TEST_F(SurfaceTest, FallsBackToTheJpegOfTheSameName) {
  WritePicture("set.png/pic.jpg", 16, 8, kWhite, kWhite, true);
  CSurface s;
  ASSERT_TRUE(s.Load("set.png\\pic.png"));
  const std::string tail = "set.png\\pic.jpg";
  EXPECT_EQ(s.Path().substr(s.Path().size() - tail.size()), tail);
  EXPECT_EQ(s.Width(), 16);
  EXPECT_TRUE(sink_.errors.empty());

  // Neither file: the message names the picture asked for, not the ".jpg"
  // tried for it; the surface stays empty.
  CSurface missing;
  EXPECT_FALSE(missing.Load("set.png\\none.png"));
  EXPECT_FALSE(missing.IsLoaded());
  ASSERT_EQ(sink_.errors.size(), 1u);
  const std::string& m = sink_.errors[0];
  // The player's words, no class name (no statement asked for it here:
  // no scenario line).
  EXPECT_EQ(m.find("CSurface"), std::string::npos) << m;
  EXPECT_NE(m.find("set.png/none.png"), std::string::npos) << m;
  EXPECT_NE(m.find("\x93\xc7\x82\xdd\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1" /* 読み込めません */), std::string::npos)
      << m;
  EXPECT_EQ(m.find("\x8d\x73\x96\xda" /* 行目 */), std::string::npos) << m;
  EXPECT_EQ(m.find("none.jpg"), std::string::npos) << m;
  missing.Draw(0, 0, 1.0f, 0);  // draws nothing
  EXPECT_EQ(Ink().left, -1);
}

// A picture that is there but cannot be decoded (a save card's thumbnail
// cut short or overwritten, a header claiming more than the file holds) is
// no missing file: a warning that reads as the others do, "<path>: what",
// with the path as the caller wrote it, its size and the readers' reason,
// never a fatal-titled box and no class name.
TEST_F(SurfaceTest, ADamagedPictureIsAWarningWithItsPathAsWritten) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* why;
  };
  const Case cases[] = {
      {"SaveData/Slot001.JPG", "\xff\xd8\xff\xe0 cut short", "no picture reader takes it"},
      {"SaveData/Slot002.JPG", "", "no picture reader takes it"},
      {"SaveData/Slot003.PNG", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(40, '\0'), "no picture reader"},
      {"SaveData/Huge.PNG", zorbe_test::AsString(zorbe_test::OversizedPng()),
       "its header claims 7300 x 7300 dots, more than its 74 bytes can hold"},
      {"SaveData/Huge.bmp", zorbe_test::AsString(zorbe_test::OversizedBmp()),
       "its header claims 8000 x 6500 dots, more than its 154 bytes can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(c.name, c.bytes);
    sink_.warnings.clear();
    CSurface s;
    const std::string written = dir_.path() + "/" + c.name;
    EXPECT_FALSE(s.Load(written, {.dataFolder = false}));
    EXPECT_FALSE(s.IsLoaded());
    EXPECT_TRUE(sink_.errors.empty()) << sink_.errors[0];
    ASSERT_EQ(sink_.warnings.size(), 1u);
    const std::string& m = sink_.warnings[0];
    EXPECT_EQ(m.rfind(written + ": cannot be read as a picture (" + std::to_string(c.bytes.size()) + " bytes): ", 0),
              0u)
        << m;
    EXPECT_NE(m.find(c.why), std::string::npos) << m;
    EXPECT_EQ(m.find("CSurface"), std::string::npos) << m;
    EXPECT_EQ(m.find("File not found"), std::string::npos) << m;
  }
}

TEST_F(SurfaceTest, PngToJpgChangesTheExtensionOnly) {
  EXPECT_EQ(PngToJpgExtension("a.png\\b.PNG"), "a.png\\b.jpg");
  EXPECT_EQ(PngToJpgExtension("a.png\\b.bmp"), "a.png\\b.bmp");
  EXPECT_EQ(PngToJpgExtension("png"), "png");
}

// Without a movie player a movie fails cleanly: a message, an empty surface.
TEST_F(SurfaceTest, MovieWithoutAPlayerFailsCleanly) {
  WriteBytes("op.ogv", std::string("OggS\0\0\0\0not a real movie", 24));
  CSurface s;
  EXPECT_FALSE(s.Load("op.ogv", {.loop = true}));
  EXPECT_FALSE(s.IsLoaded());
  EXPECT_FALSE(s.IsMovie());
  ASSERT_EQ(sink_.errors.size(), 1u);
  EXPECT_NE(sink_.errors[0].find("The movie \""), std::string::npos) << sink_.errors[0];
  EXPECT_NE(sink_.errors[0].find("op.ogv\" cannot be played."), std::string::npos) << sink_.errors[0];
  EXPECT_EQ(sink_.errors[0].find("CSurface"), std::string::npos) << "no class name: " << sink_.errors[0];
  s.DrawRotated(0, 0, 0, 255, 100, 100, 0);
  EXPECT_EQ(Ink().left, -1);
}

// Angle 0 at 50 / 100 %: half the width and the full height about the
// picture's centre, right and bottom edges one dot beyond the drawn size.
TEST_F(SurfaceTest, DrawRotatedZoomKeepsTheCentreWithItsEdges) {
  WritePicture("box.png", 40, 20, kGreen, kGreen);
  CSurface s;
  ASSERT_TRUE(s.Load("box.png"));
  s.DrawRotated(100, 100, 0, 255, 50, 100, 0);
  EXPECT_EQ(s.DrawnWidth(), 20);
  EXPECT_EQ(s.DrawnHeight(), 20);
  EXPECT_EQ(s.DrawX(), 110);
  EXPECT_EQ(s.DrawY(), 100);
  const SurfaceRect ink = Ink();
  EXPECT_EQ(ink.left, 110);
  EXPECT_EQ(ink.top, 100);
  EXPECT_EQ(ink.right, 131);
  EXPECT_EQ(ink.bottom, 121);

  // Unzoomed: the top-left corner at (x, y); turned: centred on (x, y).
  Clear();
  s.DrawRotated(100, 100, 0, 255, 100, 100, 0);
  EXPECT_EQ(Ink().left, 100);
  EXPECT_EQ(Ink().right, 140);
  Clear();
  s.DrawRotated(300, 200, 0, 255, 100, 100, 180);
  const SurfaceRect turned = Ink();
  EXPECT_NEAR((turned.left + turned.right) / 2.0, 300, 1.5);
  EXPECT_NEAR((turned.top + turned.bottom) / 2.0, 200, 1.5);
  // Nothing at zoom 0 or alpha 0.
  Clear();
  s.DrawRotated(100, 100, 0, 255, 0, 100, 0);
  s.DrawRotated(100, 100, 0, 0, 100, 100, 0);
  EXPECT_EQ(Ink().left, -1);
}

TEST_F(SurfaceTest, DrawFormsPlaceThePicture) {
  WritePicture("box.png", 40, 20, kBlue, kWhite);
  CSurface s;
  ASSERT_TRUE(s.Load("box.png"));
  struct Case {
    const char* what;
    void (*draw)(CSurface&);
    SurfaceRect ink;
  };
  const Case cases[] = {
      {"centred", [](CSurface& c) { c.DrawCentered(100, 100, 1.0f, 0); }, {80, 90, 120, 110}},
      {"scaled",
       [](CSurface& c) { c.DrawScaled(10, 10, 2.0f, 0.5f, 1.0f, CSurface::ScaleAbout::TopLeft); },
       {10, 10, 90, 20}},
      {"scaled about the centre",
       [](CSurface& c) { c.DrawScaled(10, 10, 2.0f, 0.5f, 1.0f, CSurface::ScaleAbout::Centre); },
       {-10 + 10, 15, 70, 25}},
      {"rect unscaled",
       [](CSurface& c) {
         const SurfaceRect src{0, 0, 10, 10};
         c.DrawRect(1.0f, {50, 60, 60, 70}, &src, 0);
       },
       {50, 60, 60, 70}},
      {"rect stretched",
       [](CSurface& c) {
         c.DrawRect(1.0f, {50, 60, 130, 100}, nullptr, 0);
       },
       {50, 60, 130, 100}},
  };
  for (const Case& c : cases) {
    Clear();
    c.draw(s);
    const SurfaceRect ink = Ink();
    EXPECT_EQ(ink.left, c.ink.left) << c.what;
    EXPECT_EQ(ink.top, c.ink.top) << c.what;
    EXPECT_EQ(ink.right, c.ink.right) << c.what;
    EXPECT_EQ(ink.bottom, c.ink.bottom) << c.what;
  }
}

TEST_F(SurfaceTest, HalfAlphaBlendsAndTheCacheFollowsTheDraws) {
  WritePicture("box.png", 10, 10, kWhite, kWhite);
  CSurface s;
  ASSERT_TRUE(s.Load("box.png"));
  s.Draw(0, 0, 0.5f, 0);
  EXPECT_EQ(CachedBlendMode().mode, 0);
  EXPECT_EQ(CachedBlendMode().param, 127);
  EXPECT_NEAR(static_cast<int>(Dot(5, 5) & 0xFF), 127, 2);
  s.Draw(20, 0, 1.0f, 0);  // a different pair reaches the library again
  EXPECT_EQ(Dot(25, 5), kWhite);
}

// The capture takes the whole game rectangle, and a copy lands at (0, 0) of
// its own screen: drawn back, every dot where it was.
TEST_F(SurfaceTest, CaptureTakesTheWholeGameRectangle) {
  SetGameScreenSize(400, 300);
  SetBlendModeCached(0, 255);
  DaDor::Draw2D_BoxFilled(0, 0, 10, 10, 0xFF000000u | kRed);
  DaDor::Draw2D_BoxFilled(390, 290, 400, 300, 0xFF000000u | kGreen);
  CSurface shot;
  shot.CaptureScreen();
  ASSERT_TRUE(shot.IsLoaded());
  EXPECT_EQ(shot.Width(), 400);
  EXPECT_EQ(shot.Height(), 300);

  CSurface copy;
  EXPECT_TRUE(copy.CopyFrom(shot));
  EXPECT_EQ(copy.Width(), 400);
  EXPECT_EQ(copy.Height(), 300);

  for (CSurface* s : {&shot, &copy}) {
    Clear();
    s->Draw(0, 0, 1.0f, 0);
    EXPECT_EQ(Dot(0, 0), kRed);
    EXPECT_EQ(Dot(9, 9), kRed);
    EXPECT_EQ(Dot(395, 295), kGreen);
    EXPECT_EQ(Dot(399, 299), kGreen);
    EXPECT_EQ(Dot(400, 300), kBlack) << "nothing past the game rectangle";
  }
}

// A picture whose every dot is clear and of no colour (a click area that
// shows nothing) is left out of every draw under the blends it changes
// nothing by: the screen stays as it was, as the library's own draw of it
// leaves it, the draw reaches nothing, and the pages its clear dots were
// given back as are not charged again. A picture with one visible dot, and
// the blends that may change a dot where the picture has none, draw.
TEST_F(SurfaceTest, AClearPictureIsLeftOutOfItsDraws) {
  constexpr int kW = 820, kH = 100;
  const auto writeClear = [&](const std::string& name, bool oneDot) {
    DaDor::BASEIMAGE image{};
    ASSERT_EQ(DaDor::BaseImage_CreateArgb8(kW, kH, &image), 0);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) DaDor::BaseImage_SetDotRgba(&image, x, y, 0, 0, 0, 0);
    if (oneDot) DaDor::BaseImage_SetDotRgba(&image, 400, 50, 255, 255, 255, 255);
    const std::string path = dir_.path() + "/" + name;
    EXPECT_EQ(DaDor::BaseImage_SavePng(std::u16string(path.begin(), path.end()).c_str(), &image, 6), 0);
    DaDor::BaseImage_Release(&image);
  };
  writeClear("click.png", false);
  writeClear("dot.png", true);
  CSurface clear, dot;
  ASSERT_TRUE(clear.Load("click.png"));
  ASSERT_TRUE(dot.Load("dot.png"));
  EXPECT_TRUE(clear.IsClear());
  EXPECT_FALSE(dot.IsClear());
  const auto paint = [] {
    Clear();
    SetBlendModeCached(0, 255);
    DaDor::Draw2D_BoxFilled(0, 0, 640, 480, 0xFF000000u | kRed);
  };
  const DaDor::MEMIMG* screen = DaDor::GraphicsLayer.mainScreen;
  const auto unchanged = [&] {
    for (int y = 0; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (Dot(x, y) != kRed) return false;
    return true;
  };
  ASSERT_NE(screen, nullptr);
  const struct {
    EngineBlendMode blend;
    float alpha;
    bool nothing;
  } blends[] = {{0, 1.0f, true},  {0, 0.5f, true},  {1, 1.0f, true}, {2, 1.0f, true},
                {5, 0.75f, true}, {6, 1.0f, false}, {7, 1.0f, false}};
  for (const auto& b : blends) {
    SCOPED_TRACE(testing::Message() << "blend " << b.blend << " alpha " << b.alpha);
    EXPECT_EQ(clear.DrawsNothing(b.blend), b.nothing);
    EXPECT_FALSE(dot.DrawsNothing(b.blend));
    if (!b.nothing) continue;
    // What the skip stands for: the library's own draw of the picture
    // changes no dot.
    paint();
    SetBlendModeCached(b.blend, static_cast<int>(b.alpha * 255.0f));
    DaDor::Draw2D_Graph(-100, 300, clear.Graph(), 1);
    EXPECT_TRUE(unchanged());
    // The same picture loaded again (its pages given back at the load) and
    // drawn by every form: nothing changes and no page is charged.
    CSurface fresh;
    ASSERT_TRUE(fresh.Load("click.png"));
    paint();
    const SurfaceRect src{0, 0, kW, kH};
    fresh.Draw(10, 20, b.alpha, b.blend);
    fresh.DrawRect(b.alpha, {0, 0, 300, 40}, nullptr, b.blend);
    fresh.DrawRectRotated(200, 200, src, 0.5f, kW / 2, kH / 2, 0.5f, 0.5f, b.alpha, b.blend);
    fresh.DrawRotated(50, 60, b.blend, static_cast<int>(b.alpha * 255.0f), 50.0f, 50.0f, 30.0);
    EXPECT_TRUE(unchanged());
    const DaDor::MEMIMG& dots = DaDor::GraphHandle_GetRecord(fresh.Graph(), 0)->texSet->image;
    const size_t resident = zorbe_test::ResidentPages(dots.image, static_cast<size_t>(dots.base->pitch) * kH);
    // The block's first and last pages may hold other blocks' bytes.
    if (resident != SIZE_MAX) {
      EXPECT_LE(resident, 2u);
    }
    // The dot picture draws its dot.
    paint();
    dot.Draw(0, 0, 1.0f, b.blend);
    EXPECT_NE(Dot(400, 50), kRed);
  }
  CSprite sprite, dotSprite;
  ASSERT_TRUE(sprite.Load("click.png"));
  ASSERT_TRUE(dotSprite.Load("dot.png"));
  const TaskDrawReach none = sprite.ReachOfDraw(10, 20, 1.0f, 1.0f, 1.0f, 0.0f, 0);
  EXPECT_GE(none.bounds.left, none.bounds.right) << "a clear picture reaches nothing";
  const TaskDrawReach some = dotSprite.ReachOfDraw(10, 20, 1.0f, 1.0f, 1.0f, 0.0f, 0);
  EXPECT_EQ(some.bounds.right - some.bounds.left, kW);
  EXPECT_GT(sprite.ReachOfDraw(10, 20, 1.0f, 1.0f, 1.0f, 0.0f, 7).bounds.right, 10) << "multiply";
}

TEST_F(SurfaceTest, SamplePointReadsTheFileAlpha) {
  WritePicture("box.png", 10, 10, kWhite, kWhite);
  CSurface s;
  EXPECT_EQ(s.SamplePoint(1, 1), 0);  // not loaded
  ASSERT_TRUE(s.Load("box.png"));
  EXPECT_EQ(s.SamplePoint(1, 1), 255);
  EXPECT_EQ(s.SamplePoint(-1, 1), 0);
  EXPECT_EQ(s.SamplePoint(10, 1), 0);
  EXPECT_EQ(s.SamplePoint(1, 10), 0);
  s.Release();
  EXPECT_EQ(s.SamplePoint(1, 1), 0);
}

TEST_F(SurfaceTest, CreatedGraphsAndScreens) {
  CSurface g, sc;
  g.CreateGraph(32, 16);
  sc.CreateScreen(8, 4);
  EXPECT_TRUE(g.IsLoaded());
  EXPECT_EQ(g.Width(), 32);
  EXPECT_EQ(sc.Height(), 4);
  EXPECT_TRUE(g.Path().empty());
  g.Release();
  EXPECT_FALSE(g.IsLoaded());
  EXPECT_EQ(g.Graph(), -1);
}

}  // namespace
