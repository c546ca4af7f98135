// Movie sprites on the library as the program puts it together: the movie
// module comes up with the engine's modules, a ".ogv" sprite loads through
// the movie graph and plays by the clock, "(a)" names carry their alpha in
// the right half, and a released sprite stops its movie.
#include <gtest/gtest.h>

#include "engine/draw_key.h"
#include "engine/interfaces.h"
#include "lib/movie/movie.h"
#include "lib/movie/movie_graph.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_thread.h"
#include "media_objects/sprite.h"
#include "media_objects/surface.h"
#include "tests/lib_movie/ogv_fixture.h"
#include "tests/media_objects/media_fixture.h"
#include "tests/support/fake_audio.h"

namespace {

using zorbe_test::OgvFrameOfRed;

class MovieSpriteTest : public zorbe_test::MediaTest {
 protected:
  void SetUp() override {
    DaDor::SoundThread_TestSetProcessorCount(1);
    RegisterLibraryModules();  // the program's modules, movies among them
    MediaTest::SetUp();
  }
  void TearDown() override {
    MediaTest::TearDown();
    DaDor::Movie_UnregisterModule();
    DaDor::Sound_UnregisterModule();
    DaDor::SoundThread_TestSetProcessorCount(0);
    DaDor::Movie_SetRightHalfAlpha(0);
  }
  void WriteClip(const std::string& name, const zorbe_test::OgvClip& clip) {
    const std::string bytes = zorbe_test::MakeOgv(clip);
    ASSERT_FALSE(bytes.empty());
    WriteBytes(name, bytes);
  }
  zorbe_test::ScopedFakeAudio audio_;
};

// A surface whose graph shows a movie is never a still picture, whatever
// its name: frame after frame it neither describes its dots as unchanged
// nor reads them to learn whether they are opaque (the movie's frames are
// opaque). A movie under a picture's name is no movie at all: refused with
// the reason, as a picture.
TEST_F(MovieSpriteTest, AMovieSurfaceIsNeverAStillPictureWhateverItsName) {
  WriteClip("movie/op.ogg", {.frames = 10, .soundSeconds = 0});
  CSurface movie;
  ASSERT_TRUE(movie.Load("movie\\op.ogg"));
  EXPECT_TRUE(movie.IsMovie());
  ASSERT_EQ(DaDor::GraphMovie_Play(movie.Graph(), 1, 0), 0);
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE(frame);
    movie.Draw(0, 0, 1.0f, 0);
    EXPECT_FALSE(movie.IsOpaque());
    DrawKey key;
    EXPECT_FALSE(movie.DescribePicture(key));
    clock.advanceMs(100);
  }
  WriteClip("movie/op.png", {.frames = 10, .soundSeconds = 0});
  CSurface picture;
  EXPECT_FALSE(picture.Load("movie\\op.png"));
  EXPECT_FALSE(picture.IsMovie());
  ASSERT_EQ(sink_.warnings.size(), 1u);
  EXPECT_NE(sink_.warnings[0].find("op.png: cannot be read as a picture"), std::string::npos) << sink_.warnings[0];
}

TEST_F(MovieSpriteTest, AMovieSpritePlaysThroughItsMovieGraph) {
  WriteClip("movie/op.ogv", {});
  CSprite s;
  ASSERT_TRUE(s.Load("movie\\op.ogv", {.autoRestart = true}));
  ASSERT_NE(s.Surface(0), nullptr);
  ASSERT_TRUE(s.Surface(0)->IsLoaded());
  EXPECT_TRUE(sink_.errors.empty());
  EXPECT_TRUE(s.Surface(0)->IsMovie());
  EXPECT_EQ(s.Surface(0)->MovieFrameCount(), 100);
  EXPECT_EQ(s.GetWidth(), 64);
  const int graph = s.Surface(0)->Graph();
  EXPECT_EQ(DaDor::GraphMovie_GetState(graph), 1);  // started by the load
  s.Draw(0, 10, 10, 1.0f, 1.0f, 1.0f, 0, 0);
  EXPECT_EQ(OgvFrameOfRed(static_cast<int>(Dot(12, 12) >> 16)), 0);
  clock.advanceMs(1500);
  s.Draw(0, 10, 10, 1.0f, 1.0f, 1.0f, 0, 0);
  EXPECT_EQ(OgvFrameOfRed(static_cast<int>(Dot(12, 12) >> 16)), 45);
  // Half the speed from here.
  s.Surface(0)->SetMovieSpeed(0.5f);
  clock.advanceMs(1000);
  s.Draw(0, 10, 10, 1.0f, 1.0f, 1.0f, 0, 0);
  EXPECT_EQ(OgvFrameOfRed(static_cast<int>(Dot(12, 12) >> 16)), 60);
}

TEST_F(MovieSpriteTest, AnAlphaNameMakesAHalfWideSprite) {
  WriteClip("fx(a).ogv", {.soundSeconds = 0, .rightHalfAlpha = true, .alphaLevel = 16});
  CSprite s;
  ASSERT_TRUE(s.Load("fx(a).ogv", {.autoRestart = true, .loop = true}));
  ASSERT_TRUE(s.Surface(0)->IsLoaded());
  EXPECT_EQ(s.GetWidth(), 32);
  // Alpha level 16 is black: the sprite leaves the screen as it was.
  Clear();
  s.Draw(0, 10, 10, 1.0f, 1.0f, 1.0f, 0, 0);
  EXPECT_EQ(Dot(12, 12), kBlack);
}

TEST_F(MovieSpriteTest, ReleasingTheSpriteStopsItsMovie) {
  WriteClip("op.ogv", {.frames = 10});
  CSprite s;
  ASSERT_TRUE(s.Load("op.ogv", {.autoRestart = true, .loop = true}));
  const int graph = s.Surface(0)->Graph();
  const int movie = DaDor::GraphMovie_GetMovieHandle(graph);
  ASSERT_NE(DaDor::Movie_GetRecord(movie), nullptr);
  s.Surface(0)->Release();
  EXPECT_EQ(DaDor::Movie_GetRecord(movie), nullptr);
}

}  // namespace
