// The stream player: movies the Theora decoder refuses play through a movie
// source (a recording fake, a null source, and FFmpeg on MPEG and AVI files
// made here), end in the renderer, keep to the clock and stop at their end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "lib/movie/movie_player.h"
#include "lib/movie/movie_sound_stream.h"
#include "lib/sound/sound_handle.h"
#include "tests/lib_movie/movie_fixture.h"
#include "tests/lib_movie/mpeg_fixture.h"
#include "tests/support/fake_movie_source.h"

using namespace DaDor;

namespace {

using zorbe_test::FakeMovieClip;
using zorbe_test::FakeMovieColour;
using zorbe_test::MovieSourceScope;

class StreamPlayerTest : public zorbe_test::MovieLibraryTest {
 protected:
  MovieRecord* Record(int graph) { return Movie_GetRecord(GraphMovie_GetMovieHandle(graph)); }
  D_CMovieRender* Renderer(int graph) { return DirectShowMovie_GetRenderer(Record(graph)); }
  // Waits until the renderer has taken `n` frames in all.
  bool WaitRendered(int graph, uint64_t n) {
    D_CMovieRender* r = Renderer(graph);
    return r && WaitFor([&] { return r->FramesRendered() >= n; });
  }
};

TEST_F(StreamPlayerTest, FramesReachTheRendererAndTheGraphByTheClock) {
  MovieSourceScope scope(FakeMovieClip{.width = 8, .height = 4, .frameRate = 10, .frames = 20});
  const int g = LoadGraph(Write("op.mpg", "any bytes"));
  ASSERT_NE(g, -1);
  EXPECT_EQ(scope.Log().Count("open "), 2) << "one source for the pictures, one for the sound";
  EXPECT_EQ(GraphMovie_GetStreamInfo(g), -1);  // not a Theora movie
  // The first frame is there while the movie waits.
  ASSERT_TRUE(WaitRendered(g, 1));
  EXPECT_EQ(Show(g), FakeMovieColour(0));
  GraphMovie_Play(g, 1, 0);
  clock.advanceMs(550);  // frame 5 is due
  ASSERT_TRUE(WaitRendered(g, 6));
  EXPECT_EQ(Show(g), FakeMovieColour(5));
  EXPECT_EQ(GraphMovie_GetFrame(g), 5);
  EXPECT_EQ(GraphMovie_GetState(g), 1);
}

TEST_F(StreamPlayerTest, PausesAtItsStopPosition) {
  MovieSourceScope scope(FakeMovieClip{.frameRate = 10, .frames = 5, .audioRate = 0});
  const int g = LoadGraph(Write("op.mpg", "x"));
  ASSERT_NE(g, -1);
  MovieRecord* m = Record(g);
  EXPECT_EQ(m->stopPosition, 5000000);  // 0.5 s in 100 ns units
  GraphMovie_Play(g, 1, 0);
  clock.advanceMs(450);
  ASSERT_TRUE(WaitRendered(g, 5));
  EXPECT_EQ(Show(g), FakeMovieColour(4));
  clock.advanceMs(100);
  // The streaming thread finds the end of the pictures on its own time.
  EXPECT_TRUE(WaitFor([&] {
    Show(g);
    return GraphMovie_GetState(g) == 0;
  }));
  EXPECT_EQ(m->paused, 1);
  EXPECT_EQ(GraphMovie_GetFrame(g), 5);
  clock.advanceMs(1000);
  EXPECT_EQ(GraphMovie_GetFrame(g), 5);  // paused where it stopped
  EXPECT_EQ(Show(g), FakeMovieColour(4));
}

TEST_F(StreamPlayerTest, ALoopStartsAgainFromTheBeginning) {
  MovieSourceScope scope(FakeMovieClip{.frameRate = 10, .frames = 5, .audioRate = 0});
  const int g = LoadGraph(Write("op.mpg", "x"));
  GraphMovie_Play(g, 3, 0);
  clock.advanceMs(450);
  ASSERT_TRUE(WaitRendered(g, 5));
  clock.advanceMs(100);
  // The end (once the thread has found it): seek to 0 and run on.
  EXPECT_TRUE(WaitFor([&] {
    Show(g);
    return scope.Log().Count("seek 0") == 2;
  }));
  EXPECT_EQ(GraphMovie_GetState(g), 1);
  ASSERT_TRUE(WaitRendered(g, 6));
  EXPECT_EQ(Show(g), FakeMovieColour(0));
}

TEST_F(StreamPlayerTest, TheSoundTrackBecomesASoundHandle) {
  MovieSourceScope scope(FakeMovieClip{.frameRate = 10, .frames = 10, .audioRate = 8000});
  const int g = LoadGraph(Write("op.mpg", "x"));
  ASSERT_NE(g, -1);
  EXPECT_GT(scope.Log().Count("audio"), 0);
  GraphMovie_Play(g, 1, 0);
  EXPECT_EQ(GraphMovie_SetVolume(255, g), 0);
  GraphMovie_Pause(g, 0);
  EXPECT_EQ(GraphMovie_GetState(g), 0);
}

// A movie whose sound track plays 25 minutes (made here: 16-bit PCM at 8 kHz,
// mono, beside a picture a second, in AVI), played through the system's
// source: the open reads no more of the sound than the stream's first fill,
// the sound is as long as the whole track, and a place near the end plays
// that place's samples, reached by a seek of the sound, not by reading the
// track up to it. (The track was once decoded whole at open, its end cut
// off after 220 MB.)
TEST_F(StreamPlayerTest, ALongSoundTrackIsReadAsItPlays) {
  constexpr int kSeconds = 25 * 60;
  zorbe_test::MpegClip clip;
  clip.codec = "mjpeg";
  clip.width = clip.height = 16;
  clip.fps = 1;
  clip.frames = kSeconds;
  clip.soundSeconds = kSeconds;
  clip.soundRate = 8000;
  ASSERT_TRUE(zorbe_test::WriteMpegClip(dir_.file("long.avi"), clip));
  MovieSourceScope scope(MovieSourceScope::LoggedSystem{});
  const int g = LoadGraph(Path("long.avi"));
  ASSERT_NE(g, -1);
  EXPECT_LT(scope.Log().AudioFrames(), int64_t{60} * clip.soundRate) << "more than a minute read at open";
  const int sound = DirectShowMovie_GetSound(Record(g));
  ASSERT_NE(sound, -1);
  EXPECT_EQ(Sound_IsStreamSound(sound), 1);
  EXPECT_EQ(Sound_GetLengthMs(sound), kSeconds * 1000) << "the whole sound";

  const int second = 24 * 60;  // frame 1440 at a picture a second
  const int64_t readBefore = scope.Log().AudioFrames();
  ASSERT_EQ(GraphMovie_SeekFrame(g, second), 0);
  GraphMovie_Play(g, 1, 0);
  const std::vector<int16_t> out = audio_.device.render(4800);
  EXPECT_GE(Sound_GetPositionBytes(sound), int64_t{second} * clip.soundRate * 2);
  EXPECT_GE(scope.Log().Count("sound seek "), 1);
  EXPECT_LT(scope.Log().AudioFrames() - readBefore, int64_t{60} * clip.soundRate) << "the track read up to the place";
  // What plays is the level of that second (the sound is at full volume).
  ASSERT_FALSE(out.empty());
  std::vector<int16_t> sorted = out;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  EXPECT_NEAR(sorted[sorted.size() / 2], zorbe_test::MpegSoundLevel(second), 100);
  GraphMovie_Pause(g, 0);
  ASSERT_EQ(GraphHandle_Delete(g), 0);
}

TEST(MovieSoundStreamTest, AnyPlaceReadsItsOwnSamples) {
  const FakeMovieClip clip{.frameRate = 10, .frames = 1200 * 10, .audioRate = 44100, .audioChannels = 2};
  auto log = std::make_shared<zorbe_test::MovieSourceLog>();
  auto source = std::make_unique<zorbe_test::RecordingMovieSource>(clip, log);
  ASSERT_TRUE(source->open({"a.mpg"}));
  std::unique_ptr<MovieSoundStream> s = MovieSoundStream::Open(std::move(source));
  ASSERT_NE(s, nullptr);
  const int64_t frames = int64_t{1200} * 44100;
  EXPECT_EQ(s->DataBytes(), frames * 4);
  EXPECT_EQ(log->Count("audio"), 0) << "nothing read at open";
  std::vector<uint8_t> header(44);
  ASSERT_EQ(s->Read(header.data(), header.size()), 44u);
  EXPECT_EQ(std::string(header.begin(), header.begin() + 4), "RIFF");
  EXPECT_EQ(header[22], 2);

  auto readFrames = [&](int64_t first, int count) {
    EXPECT_EQ(s->Seek(44 + first * 4, 0), 0);
    std::vector<int16_t> got(static_cast<size_t>(count) * 2);
    EXPECT_EQ(s->Read(got.data(), got.size() * 2), got.size() * 2);
    for (int i = 0; i < count; ++i)
      for (int c = 0; c < 2; ++c)
        if (got[static_cast<size_t>(i) * 2 + c] != zorbe_test::FakeMovieSample(first + i, c))
          return ::testing::AssertionFailure() << "frame " << first + i << " channel " << c;
    return ::testing::AssertionSuccess();
  };
  EXPECT_TRUE(readFrames(0, 10000));
  EXPECT_TRUE(readFrames(10000, 5000)) << "read on";
  EXPECT_EQ(log->Count("sound seek "), 0);
  EXPECT_TRUE(readFrames(frames - 30007, 30007)) << "the last 30,007 frames";
  EXPECT_TRUE(readFrames(3, 5)) << "back again";
  EXPECT_EQ(log->Count("sound seek "), 2);
  EXPECT_TRUE(s->AtEnd() == false);
  EXPECT_EQ(s->Seek(0, 2), 0);
  char byte;
  EXPECT_EQ(s->Read(&byte, 1), 0u) << "nothing past the end";
  EXPECT_EQ(s->Seek(-1, 0), -1);
}

TEST_F(StreamPlayerTest, ANullSourceOpensNothing) {
  MovieSourceScope scope;
  EXPECT_EQ(LoadGraph(Write("op.mpg", "x")), -1);
}

TEST_F(StreamPlayerTest, TheRendererRefusesShortSamples) {
  D_CMovieRender r;
  ASSERT_TRUE(r.SetMediaType(4, 2));
  std::vector<uint8_t> sample(4 * 4 * 2, 7);
  EXPECT_EQ(r.DoRenderSample(sample.data(), sample.size() - 1), -1);
  EXPECT_FALSE(r.TakeFrame());
  EXPECT_EQ(r.DoRenderSample(sample.data(), sample.size()), 0);
  ASSERT_TRUE(r.TakeFrame());
  EXPECT_EQ(r.ShownData()[5], 7);
  EXPECT_FALSE(r.TakeFrame());
  EXPECT_FALSE(r.SetMediaType(0, 2));
}

// A 4 x 2 frame of luma 100 and chroma U 160, V 90 in each layout the
// renderer converts: every dot becomes blue 156, green 116, red 46 (full-range
// BT.601, truncated), so a layout read with its chroma swapped shows.
struct YuvSampleCase {
  const char* name;
  D_CMovieRender::YuvLayout layout;
  std::vector<uint8_t> sample;
};

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(StreamPlayerTest, TheRendererConvertsFullRangeYuvSamplesOfEveryLayout) {
  using L = D_CMovieRender::YuvLayout;
  const std::vector<uint8_t> luma(8, 100);
  const YuvSampleCase cases[] = {
      {"NV12", L::Nv12, Concat(luma, {160, 90, 160, 90})},
      {"YV12", L::Yv12, Concat(luma, {90, 90, 160, 160})},
      {"YUY2", L::Yuy2, {100, 160, 100, 90, 100, 160, 100, 90, 100, 160, 100, 90, 100, 160, 100, 90}},
      {"UYVY", L::Uyvy, {160, 100, 90, 100, 160, 100, 90, 100, 160, 100, 90, 100, 160, 100, 90, 100}},
      {"YVYU", L::Yvyu, {100, 90, 100, 160, 100, 90, 100, 160, 100, 90, 100, 160, 100, 90, 100, 160}},
  };
  for (const YuvSampleCase& c : cases) {
    SCOPED_TRACE(c.name);
    D_CMovieRender r;
    ASSERT_TRUE(r.SetMediaType(4, 2));
    EXPECT_EQ(r.DoRenderYuvSample(c.sample.data(), c.sample.size() - 1, c.layout), -1);
    EXPECT_FALSE(r.TakeFrame());
    ASSERT_EQ(r.DoRenderYuvSample(c.sample.data(), c.sample.size(), c.layout), 0);
    ASSERT_TRUE(r.TakeFrame());
    for (int dot = 0; dot < 8; ++dot) {
      const uint8_t* p = r.ShownData() + dot * 4;
      EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{156, 116, 46, 255})) << dot;
    }
    EXPECT_EQ(r.YuvFramesRendered(), 1u);
    EXPECT_EQ(r.FramesRendered(), 1u);
  }
}

// The system's codecs on files made here with libavcodec.
class FfmpegPlayerTest : public StreamPlayerTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FfmpegPlayerTest, MpegFilesPlayThroughTheSystemSource) {
  const std::string ext = GetParam();
  zorbe_test::MpegClip clip;
  clip.codec = ext == "mpg" ? "mpeg1video" : "mpeg4";
  clip.frames = 20;
  const std::string name = "clip." + ext;
  ASSERT_TRUE(zorbe_test::WriteMpegClip(dir_.file(name), clip));
  const int g = LoadGraph(Path(name));
  ASSERT_NE(g, -1);
  int w = 0, h = 0;
  GraphHandle_GetSize(g, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  ASSERT_TRUE(WaitRendered(g, 1));
  EXPECT_NEAR(zorbe_test::OgvFrameOfRed(static_cast<int>(Show(g, 10, 10) >> 16)), 0, 1);
  GraphMovie_Play(g, 1, 0);
  clock.advanceMs(420);  // frame 10 at 25 fps
  ASSERT_TRUE(WaitRendered(g, 11));
  EXPECT_NEAR(zorbe_test::OgvFrameOfRed(static_cast<int>(Show(g, 10, 10) >> 16)), 10, 1);
  clock.advanceMs(1000);
  EXPECT_TRUE(WaitFor([&] {
    Show(g);
    return GraphMovie_GetState(g) == 0;  // paused at its stop position
  }));
  EXPECT_GE(Renderer(g)->FramesRendered(), 19u);
  EXPECT_EQ(Renderer(g)->YuvFramesRendered(), 0u) << "limited-range frames go through the scaler";
  EXPECT_NEAR(zorbe_test::OgvFrameOfRed(static_cast<int>(Show(g, 10, 10) >> 16)), 19, 1);
  ASSERT_EQ(GraphHandle_Delete(g), 0);
}

// Motion JPEG frames are full range: the library converts them itself, with
// U and V read from their own planes.
TEST_F(StreamPlayerTest, FullRangeJpegFramesAreConvertedByTheLibrary) {
  ASSERT_TRUE(zorbe_test::WriteMpegClip(dir_.file("clip.avi"), FlatJpegClip(3)));
  const int g = LoadGraph(Path("clip.avi"));
  ASSERT_NE(g, -1);
  ASSERT_TRUE(WaitRendered(g, 1));
  EXPECT_EQ(Renderer(g)->YuvFramesRendered(), Renderer(g)->FramesRendered());
  ExpectFlatJpegColour(Show(g, 10, 10));
  ASSERT_EQ(GraphHandle_Delete(g), 0);
}

TEST_P(FfmpegPlayerTest, TruncatedFilesFailCleanly) {
  const std::string ext = GetParam();
  zorbe_test::MpegClip clip;
  clip.codec = ext == "mpg" ? "mpeg1video" : "mpeg4";
  const std::string name = "whole." + ext;
  ASSERT_TRUE(zorbe_test::WriteMpegClip(dir_.file(name), clip));
  std::string bytes;
  {
    std::FILE* f = std::fopen(dir_.file(name).c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  for (size_t cut : {size_t(0), size_t(16), bytes.size() / 3, bytes.size() - 10}) {
    const int g = LoadGraph(Write("cut." + ext, bytes.substr(0, cut)));
    if (g == -1) continue;
    GraphMovie_Play(g, 3, 0);
    for (int i = 0; i < 4; ++i) {
      clock.advanceMs(300);
      Show(g);
    }
    GraphHandle_Delete(g);
  }
}

INSTANTIATE_TEST_SUITE_P(Containers, FfmpegPlayerTest, ::testing::Values("mp4", "mpg"));

// An MPEG-1 program stream as ffmpeg writes it (tests/corpus: B-frames, a
// start time above 0, MPEG audio, and a seek to its start time that lands on
// its second key frame); frame n has a flat grey corner of luma 16 + 8n.
TEST_F(StreamPlayerTest, AnEncodersMpeg1MovieStartsAtItsFirstFrameAndLoopsBackToIt) {
  const std::string path = std::string(ZORBE_SOURCE_DIR) + "/tests/corpus/mpeg1_grey.mpg";
  const auto frameShown = [](int graph) {
    return static_cast<int>(std::lround((Show(graph, 10, 10) >> 16 & 255) / 1.164 / 8.0));
  };
  const int g = LoadGraph(std::u16string(path.begin(), path.end()));
  ASSERT_NE(g, -1);
  ASSERT_TRUE(WaitRendered(g, 1));
  EXPECT_EQ(frameShown(g), 0);
  GraphMovie_Play(g, 3, 0);
  clock.advanceMs(200);  // frame 5 at 25 fps
  ASSERT_TRUE(WaitRendered(g, 6));
  EXPECT_NEAR(frameShown(g), 5, 1);
  // At the end the loop seeks to the start: the first frame again.
  const uint64_t before = Renderer(g)->FramesRendered();
  clock.advanceMs(1500);
  EXPECT_TRUE(WaitFor([&] {
    Show(g);
    return Renderer(g)->FramesRendered() > before + 19 && GraphMovie_GetFrame(g) < 5;
  }));
  EXPECT_LE(frameShown(g), 1);
  ASSERT_EQ(GraphHandle_Delete(g), 0);
}

// A seek into the middle of the same movie (whose frames after a key frame
// partly come without a time stamp) shows the frame sought and plays on from
// there to the end.
TEST_F(StreamPlayerTest, AnEncodersMpeg1MovieSeekedMidWayPlaysOn) {
  const std::string path = std::string(ZORBE_SOURCE_DIR) + "/tests/corpus/mpeg1_grey.mpg";
  const auto frameShown = [](int graph) {
    return static_cast<int>(std::lround((Show(graph, 10, 10) >> 16 & 255) / 1.164 / 8.0));
  };
  for (const int target : {6, 12, 15}) {
    SCOPED_TRACE(target);
    const int g = LoadGraph(std::u16string(path.begin(), path.end()));
    ASSERT_NE(g, -1);
    ASSERT_TRUE(WaitRendered(g, 1));
    const uint64_t before = Renderer(g)->FramesRendered();
    GraphMovie_SeekFrame(g, target);
    ASSERT_TRUE(WaitRendered(g, before + 1));
    EXPECT_NEAR(frameShown(g), target, 1);
    GraphMovie_Play(g, 1, 0);
    clock.advanceMs(160);  // four frames at 25 fps
    ASSERT_TRUE(WaitFor([&] {
      Show(g);
      return frameShown(g) >= target + 3;
    })) << "shows "
        << frameShown(g);
    EXPECT_EQ(GraphMovie_GetState(g), 1) << "still playing";
    clock.advanceMs(2000);
    EXPECT_TRUE(WaitFor([&] {
      Show(g);
      return GraphMovie_GetState(g) == 0;
    }));
    EXPECT_GE(frameShown(g), 23) << "the last frames were shown";
    ASSERT_EQ(GraphHandle_Delete(g), 0);
  }
}

}  // namespace
