// Theora movies through their graphs: the clock picks the frame, speed and
// loops change it, seeks clamp, the window's focus pauses and resumes, right
// half alpha makes a half-wide graph with alpha, and damaged data fails
// cleanly.
#include <gtest/gtest.h>

#include "lib/graphics/present.h"
#include "lib/movie/theora_decoder.h"
#include "lib/sound/sound_handle.h"
#include "tests/lib_movie/movie_fixture.h"

using namespace DaDor;

namespace {

using zorbe_test::MakeOgv;
using zorbe_test::OgvClip;

class TheoraMovieTest : public zorbe_test::MovieLibraryTest {
 protected:
  // A 100-frame 30 fps clip with a Vorbis track, loaded as a graph.
  int LoadClip(OgvClip clip = {}) {
    const std::string bytes = MakeOgv(clip);
    EXPECT_FALSE(bytes.empty());
    return LoadGraph(Write("clip.ogv", bytes));
  }
  MovieRecord* Record(int graph) { return Movie_GetRecord(GraphMovie_GetMovieHandle(graph)); }
};

TEST_F(TheoraMovieTest, OpensAsAGraphShowingFrameZeroWhilePaused) {
  const int g = LoadClip();
  ASSERT_NE(g, -1);
  int w = 0, h = 0;
  GraphHandle_GetSize(g, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  EXPECT_EQ(GraphMovie_GetStreamInfo(g), 100);
  EXPECT_EQ(GraphMovie_GetState(g), 0);
  MovieRecord* m = Record(g);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->theora, 1);
  EXPECT_NE(m->soundHandle, -1);
  EXPECT_EQ(m->durationMs, 3333);
  // Paused: the first frame is shown, and time does not move it (nor is
  // its picture written again).
  EXPECT_EQ(ShownFrame(g), 0);
  const uint64_t written = GraphMovie_PicturesWritten();
  clock.advanceMs(1000);
  EXPECT_EQ(ShownFrame(g), 0);
  EXPECT_EQ(GraphMovie_GetFrame(g), 0);
  EXPECT_EQ(GraphMovie_PicturesWritten(), written);
}

TEST_F(TheoraMovieTest, TheClockPicksTheFrame) {
  const int g = LoadClip();
  ASSERT_EQ(GraphMovie_Play(g, 1, 0), 0);
  EXPECT_EQ(GraphMovie_GetState(g), 1);
  const uint64_t written = GraphMovie_PicturesWritten();
  clock.advanceMs(1500);
  EXPECT_EQ(ShownFrame(g), 45);
  EXPECT_GT(GraphMovie_PicturesWritten(), written) << "the draw wrote the new frame's picture";
  EXPECT_EQ(GraphMovie_GetFrame(g), 45);
  // Twice the speed from here: another 0.5 s is 30 frames more.
  ASSERT_EQ(GraphMovie_SetSpeed(g, 2.0), 0);
  clock.advanceMs(500);
  EXPECT_EQ(ShownFrame(g), 75);
  // Past the end without the loop bit: the last frame stays.
  clock.advanceMs(5000);
  EXPECT_EQ(ShownFrame(g), 99);
  EXPECT_EQ(GraphMovie_GetFrame(g), 99);
}

TEST_F(TheoraMovieTest, SpeedCloseToOneCountsAsOne) {
  const int g = LoadClip({.soundSeconds = 0});
  GraphMovie_Play(g, 1, 0);
  ASSERT_EQ(GraphMovie_SetSpeed(g, 1.00000000005), 0);
  clock.advanceMs(1000);
  EXPECT_EQ(GraphMovie_GetFrame(g), 30);
  EXPECT_EQ(GraphMovie_SetSpeed(g, 0.0), -1);
}

TEST_F(TheoraMovieTest, ALoopWrapsAndRestartsTheSound) {
  const int g = LoadClip();
  MovieRecord* m = Record(g);
  ASSERT_EQ(m->soundLonger, 0);
  GraphMovie_Play(g, 3, 0);
  clock.advanceMs(3000);  // frame 90
  EXPECT_EQ(ShownFrame(g), 90);
  audio_.device.render(22050);  // the sound track has played on
  const int before = Sound_GetPositionBytes(m->soundHandle);
  EXPECT_GT(before, 0);
  // Frame 230 of a 100-frame loop is frame 30; the sound starts again.
  clock.advanceMs(7667 - 3000);
  EXPECT_EQ(ShownFrame(g), 30);
  EXPECT_LT(Sound_GetPositionBytes(m->soundHandle), before);
  EXPECT_EQ(GraphMovie_GetState(g), 1);
}

TEST_F(TheoraMovieTest, SeeksClampToTheFrames) {
  const int g = LoadClip({.soundSeconds = 0});
  const struct { int to, shown; } cases[] = {{-5, 0}, {40, 40}, {103, 99}, {12, 12}, {0, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(GraphMovie_SeekFrame(g, c.to), 0);
    EXPECT_EQ(GraphMovie_GetFrame(g), c.shown) << c.to;
    EXPECT_EQ(ShownFrame(g), c.shown) << c.to;
  }
  // Playing on from a seek counts from the frame sought.
  GraphMovie_SeekFrame(g, 50);
  GraphMovie_Play(g, 1, 0);
  clock.advanceMs(110);
  EXPECT_EQ(ShownFrame(g), 53);
}

TEST_F(TheoraMovieTest, AMovieWithoutSoundEndsOnItsLastFrame) {
  const int g = LoadClip({.frames = 10, .soundSeconds = 0});
  GraphMovie_Play(g, 1, 0);
  clock.advanceMs(2000);
  EXPECT_EQ(ShownFrame(g), 9);
  Show(g);  // the update after the last frame notices the end
  EXPECT_EQ(GraphMovie_GetState(g), 0);
}

TEST_F(TheoraMovieTest, ALongerSoundKeepsTheMoviePlayingUntilItEnds) {
  const int g = LoadClip({.frames = 10, .soundSeconds = 2.0});
  MovieRecord* m = Record(g);
  ASSERT_EQ(m->soundLonger, 1);
  GraphMovie_Play(g, 1, 0);
  clock.advanceMs(1000);
  EXPECT_EQ(ShownFrame(g), 9);
  Show(g);
  EXPECT_EQ(GraphMovie_GetState(g), 1);  // the sound is still playing
  // Once the sound track has stopped, the movie has ended.
  Sound_Stop(m->soundHandle);
  Show(g);
  EXPECT_EQ(GraphMovie_GetState(g), 0);
}

TEST_F(TheoraMovieTest, FocusLossPausesAndActivationResumesWithoutAJump) {
  const int playing = LoadClip({.soundSeconds = 0});
  const int stopped = LoadGraph(Path("clip.ogv"));
  GraphMovie_Play(playing, 1, 0);
  GraphMovie_Play(stopped, 1, 0);
  clock.advanceMs(500);
  EXPECT_EQ(ShownFrame(playing), 15);
  GraphMovie_Pause(stopped, 0);  // paused by the engine
  Library_CallActivation(0, 1);
  clock.advanceMs(2000);
  EXPECT_EQ(ShownFrame(playing), 15);
  Library_CallActivation(1, 1);
  EXPECT_EQ(GraphMovie_GetState(stopped), 0);
  clock.advanceMs(100);
  EXPECT_EQ(ShownFrame(playing), 18);
  EXPECT_EQ(GraphMovie_GetState(playing), 1);
}

// Movie_PauseAll holds every playing movie on its frame (the clock runs on
// without them); Movie_ResumeAll starts again those that were playing, but
// not one the engine paused itself.
TEST_F(TheoraMovieTest, PauseAllAndResumeAll) {
  const int playing = LoadClip({.soundSeconds = 0});
  const int stopped = LoadGraph(Path("clip.ogv"));
  GraphMovie_Play(playing, 1, 0);
  GraphMovie_Play(stopped, 1, 0);
  GraphMovie_Pause(stopped, 0);
  clock.advanceMs(500);
  EXPECT_EQ(ShownFrame(playing), 15);
  ASSERT_EQ(Movie_PauseAll(), 0);
  EXPECT_EQ(Record(playing)->paused, 1);
  clock.advanceMs(2000);
  EXPECT_EQ(ShownFrame(playing), 15) << "held";
  ASSERT_EQ(Movie_ResumeAll(), 0);
  EXPECT_EQ(Record(playing)->paused, 0);
  EXPECT_EQ(GraphMovie_GetState(playing), 1);
  EXPECT_EQ(GraphMovie_GetState(stopped), 0) << "the engine's own pause stays";
  clock.advanceMs(100);
  EXPECT_EQ(ShownFrame(playing), 18) << "on from where it was held";
}

// Movie_UpdateFrame advances a movie by the clock and writes its frame into
// its graph without a draw; a handle that is no movie is refused.
TEST_F(TheoraMovieTest, UpdateFrameAdvancesWithoutADraw) {
  const int g = LoadClip({.soundSeconds = 0});
  const int handle = GraphMovie_GetMovieHandle(g);
  GraphMovie_Play(g, 1, 0);
  clock.advanceMs(1000);
  EXPECT_EQ(Movie_UpdateFrame(handle, 0), 0);
  EXPECT_EQ(GraphMovie_GetFrame(g), 30);
  clock.advanceMs(500);
  EXPECT_EQ(Movie_UpdateFrame(handle, 0), 0);
  EXPECT_EQ(GraphMovie_GetFrame(g), 45);
  EXPECT_EQ(ShownFrame(g), 45);
  EXPECT_EQ(Movie_UpdateFrame(-1, 0), -1);
  EXPECT_EQ(Movie_UpdateFrame(GraphHandle_CreateBlank(8, 8), 0), -1) << "a graph handle is no movie";
}

TEST_F(TheoraMovieTest, PlayAndPauseFollowTheirFlags) {
  const int g = LoadClip({.soundSeconds = 0});
  MovieRecord* m = Record(g);
  EXPECT_EQ(GraphMovie_Play(g, 3, 1), 0);  // resume-only on a stopped movie: nothing
  EXPECT_EQ(m->paused, 1);
  GraphMovie_Play(g, 3, 0);
  EXPECT_EQ(m->playType, 3);
  GraphMovie_Play(g, 1, 0);  // already playing: no change
  EXPECT_EQ(m->playType, 3);
  GraphMovie_Pause(g, 1);
  EXPECT_EQ(m->playing, 1);
  GraphMovie_Play(g, -1, 1);  // resumes with the previous type
  EXPECT_EQ(m->paused, 0);
  EXPECT_EQ(m->playType, 3);
  GraphMovie_Pause(g, 0);
  EXPECT_EQ(GraphMovie_GetState(g), 0);
  // A graph without a movie, and no graph.
  const int plain = GraphHandle_CreateBlank(8, 8);
  EXPECT_EQ(GraphMovie_Play(plain, 1, 0), 0);
  EXPECT_EQ(GraphMovie_GetFrame(plain), 0);
  EXPECT_EQ(GraphMovie_Play(-1, 1, 0), -1);
}

TEST_F(TheoraMovieTest, RightHalfAlphaMakesAHalfWideGraphWithAlpha) {
  Movie_SetRightHalfAlpha(1);
  const int g = LoadClip({.soundSeconds = 0, .rightHalfAlpha = true, .alphaLevel = 235});
  ASSERT_NE(g, -1);
  int w = 0, h = 0;
  GraphHandle_GetSize(g, &w, &h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 32);
  GRAPHRECORD* r = GraphHandle_GetRecord(g, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->texSet->format.alphaChannel, 1);
  Show(g);  // writes the first frame
  r = GraphHandle_GetRecord(g, 0);
  const MEMIMG& img = r->softImage;
  const uint8_t* dot = img.image + 3 * img.base->pitch + 5 * img.base->bytesPerDot;
  // The right half's level 235 (white) became the alpha of the left half.
  EXPECT_GE(dot[3], 250);
  Movie_SetRightHalfAlpha(0);
}

// A device reset releases the graphs' dots: the graph loader's restore
// does not know movie frames, so the movie writes its frame again at the
// next draw, even while paused.
TEST_F(TheoraMovieTest, ADeviceResetWritesThePausedFrameAgain) {
  const int g = LoadClip();
  ASSERT_EQ(GraphMovie_Play(g, 1, 0), 0);
  clock.advanceMs(1000);
  ASSERT_EQ(ShownFrame(g), 30);
  ASSERT_EQ(GraphMovie_Pause(g, 1), 0);
  // What the dots hold after the loss: anything but the frame.
  ASSERT_EQ(GraphHandle_Fill(g, 255, 0, 0, 255, 0), 0);
  EXPECT_EQ(Show(g), 0xFF0000u);
  ASSERT_EQ(Graphics_RestoreDevice(), 0);
  EXPECT_EQ(ShownFrame(g), 30);
  EXPECT_EQ(Show(g) & 0xFFFF, Show(g) >> 8 & 0xFFFF);  // grey again
}

TEST_F(TheoraMovieTest, VolumeMapsOntoTheMovieScale) {
  const struct {
    int volume, movie;
  } cases[] = {{255, 10000}, {300, 10000}, {128, 8504}, {0, 0}, {-3, 0}, {1, 0}, {2, 0}, {3, 353}};
  for (const auto& c : cases) EXPECT_EQ(GraphMovie_VolumeToMovie(c.volume), c.movie) << c.volume;
}

TEST_F(TheoraMovieTest, DeletingWhilePlayingStopsTheThread) {
  for (int round = 0; round < 4; ++round) {
    const int g = LoadClip();
    GraphMovie_Play(g, 3, 0);
    clock.advanceMs(100 + 700 * round);
    Show(g);
    ASSERT_EQ(GraphHandle_Delete(g), 0);
  }
}

// Damaged and refused data: each fails (or plays what is there) without harm.
TEST_F(TheoraMovieTest, DamagedDataFailsCleanly) {
  const std::string good = MakeOgv({.frames = 30});
  ASSERT_GT(good.size(), 2000u);
  OgvClip none;
  none.frames = 0;
  none.soundSeconds = 0;
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"magic only", "OggS"},
      {"cut in the headers", good.substr(0, 200)},
      {"cut in half", good.substr(0, good.size() / 2)},
      {"cut one byte short", good.substr(0, good.size() - 1)},
      {"no frames", MakeOgv(none)},
      {"not ogg", std::string(3000, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int g = LoadGraph(Write("bad.ogv", c.bytes));
    if (g != -1) {
      GraphMovie_Play(g, 3, 0);
      for (int i = 0; i < 5; ++i) {
        clock.advanceMs(700);
        Show(g);
      }
      GraphMovie_SeekFrame(g, 1000);
      Show(g);
      GraphHandle_Delete(g);
    }
  }
  // A clip without frames is refused at open.
  EXPECT_EQ(LoadGraph(Write("none.ogv", MakeOgv(none))), -1);
}

TEST_F(TheoraMovieTest, MemoryImagesOpenAndOthersAreRefused) {
  const std::string bytes = MakeOgv({.frames = 10, .soundSeconds = 0});
  int w = 0, h = 0;
  const int m = Movie_Open(nullptr, nullptr, bytes.data(), bytes.size(), &w, &h, 0, 0);
  ASSERT_NE(m, -1);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(Movie_GetTheoraFrameCount(m), 10);
  Handle_Delete(m);
  const std::string junk(500, 'j');
  EXPECT_EQ(Movie_Open(nullptr, nullptr, junk.data(), junk.size(), &w, &h, 0, 0), -1);
}

TEST_F(TheoraMovieTest, TheHundredAndFirstMovieIsRefused) {
  const std::string bytes = MakeOgv({.width = 16, .height = 16, .frames = 2, .soundSeconds = 0});
  std::vector<int> movies;
  for (int i = 0; i < kMovieMaxCount; ++i) {
    const int m = Movie_Open(nullptr, nullptr, bytes.data(), bytes.size(), nullptr, nullptr, 0, 0);
    ASSERT_NE(m, -1) << i;
    movies.push_back(m);
  }
  EXPECT_EQ(Movie_Open(nullptr, nullptr, bytes.data(), bytes.size(), nullptr, nullptr, 0, 0), -1);
  for (int m : movies) Handle_Delete(m);
}

}  // namespace
