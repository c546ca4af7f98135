// Theora frames as Y and UV plane graphs: made only for a device that
// converts them (the recording fake device stands in for one), where the
// movie graph is written by the YUV filter from the planes, or handed to
// the device's YUV surface copy where it has one; the software renderer
// keeps the RGB image. The stream player's YUV frames go the same way.
#include <gtest/gtest.h>

#include "lib/graphics/device.h"
#include "lib/graphics/graph_filter.h"
#include "lib/movie/movie_player.h"
#include "lib/movie/theora_decoder.h"
#include "tests/lib_movie/movie_fixture.h"
#include "tests/support/fake_graphics_device.h"

using namespace DaDor;

namespace {

class MoviePlanesTest : public zorbe_test::MovieLibraryTest {
 protected:
  void TearDown() override {
    GraphicsDeviceCapabilities.libraryShaders = 0;
    GraphicsDeviceCapabilities.movieYuvSurface = 0;
    MovieLibraryTest::TearDown();
  }
  TheoraDecoder* Decoder(int graph) { return Movie_GetRecord(GraphMovie_GetMovieHandle(graph))->decoder; }
  // Byte `k` of dot (x, y) of a graph as the filters read it.
  static int GraphByte(int graph, int x, int y, int k) {
    BASEIMAGE img{};
    if (GraphFx_ReadGraphRect(graph, &img, nullptr) < 0) return -1;
    const int v = img.data[static_cast<ptrdiff_t>(y) * img.pitch + x * img.format.bytesPerDot + k];
    BaseImage_Release(&img);
    return v;
  }
};

TEST_F(MoviePlanesTest, TheSoftwareRendererKeepsTheRgbImage) {
  const int g = LoadGraph(Write("clip.ogv", zorbe_test::MakeOgv({.frames = 30, .soundSeconds = 0})));
  ASSERT_NE(g, -1);
  GraphMovie_Play(g, 1, 0);
  clock.advanceMs(500);
  EXPECT_EQ(ShownFrame(g), 15);
  EXPECT_EQ(TheoraMovie_GetYGraph(Decoder(g)), -1);
  EXPECT_EQ(TheoraMovie_GetUVGraph(Decoder(g)), -1);
}

TEST_F(MoviePlanesTest, ADeviceWithShadersConvertsThePlanes) {
  FakeGraphicsDevice dev(2);
  GraphicsDeviceCapabilities.libraryShaders = 1;
  GraphicsDeviceCapabilities.movieYuvSurface = 0;
  const int g = LoadGraph(Write("clip.ogv", zorbe_test::MakeOgv({.frames = 30, .soundSeconds = 0})));
  ASSERT_NE(g, -1);
  ASSERT_TRUE(GraphHandle_GetRecord(g, 0)->texSet->format.deviceTextures);
  EXPECT_TRUE(GraphHandle_GetRecord(g, 0)->texSet->format.drawable) << "the device writes the frames";
  GraphMovie_Play(g, 1, 0);
  clock.advanceMs(500);
  ASSERT_EQ(GraphMovie_GetFrame(g), 15);  // brings the graph up to date
  TheoraDecoder* d = Decoder(g);
  const int y = TheoraMovie_GetYGraph(d), uv = TheoraMovie_GetUVGraph(d);
  ASSERT_NE(y, -1);
  ASSERT_NE(uv, -1);
  int w = 0, h = 0;
  GraphHandle_GetSize(y, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 32);
  GraphHandle_GetSize(uv, &w, &h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 16);
  // Frame 15's flat grey: its luma level in the Y graph, neutral chroma in
  // the UV graph, and the movie graph the grey the decoder's own RGB frame
  // shows for that level (video range: not the level itself).
  const int level = zorbe_test::OgvLevelOfFrame(15);
  EXPECT_NEAR(GraphByte(y, 10, 10, 0), level, 1);
  EXPECT_NEAR(GraphByte(uv, 5, 5, 0), 128, 1);
  EXPECT_NEAR(GraphByte(uv, 5, 5, 1), 128, 1);
  const uint8_t grey[2] = {static_cast<uint8_t>(level), static_cast<uint8_t>(level)}, neutral[2] = {128, 128};
  BASEIMAGE rgb{};
  ASSERT_EQ(BaseImage_CreateXrgb8(2, 2, &rgb), 0);
  TheoraYuv_ToXrgb(grey, 0, 2, 2, neutral, 0, 1, 1, &rgb);
  const int shown = rgb.data[0];
  BaseImage_Release(&rgb);
  EXPECT_LT(shown, level - 5) << "video range darkens a mid grey";
  const uint32_t dot = dev.ReadGraphDot(g, 10, 10);
  EXPECT_NEAR(static_cast<int>(dot >> 16 & 255), shown, 2) << std::hex << dot;
  EXPECT_NEAR(static_cast<int>(dot & 255), shown, 2) << std::hex << dot;
  // Deleting the movie graph deletes the plane graphs with the movie.
  ASSERT_EQ(GraphHandle_Delete(g), 0);
  EXPECT_EQ(Handle_TypeOf(y) == kHandleTypeGraph && GraphHandle_GetRecord(y, 0) != nullptr, false);
}

// A device with a movie YUV surface copy is handed each new frame's planes
// (video range) and the movie graph, without the YUV filter; a frame that
// does not change is not handed again.
TEST_F(MoviePlanesTest, ADeviceWithAYuvSurfaceCopyIsHandedThePlanes) {
  FakeGraphicsDevice dev(1);
  GraphicsDeviceCapabilities.libraryShaders = 1;
  GraphicsDeviceCapabilities.movieYuvSurface = 1;
  const int g = LoadGraph(Write("clip.ogv", zorbe_test::MakeOgv({.frames = 30, .soundSeconds = 0})));
  ASSERT_NE(g, -1);
  EXPECT_TRUE(GraphHandle_GetRecord(g, 0)->texSet->format.drawable);
  dev.ClearCalls();
  GraphMovie_Play(g, 1, 0);
  clock.advanceMs(500);
  ASSERT_EQ(GraphMovie_GetFrame(g), 15);
  EXPECT_EQ(dev.Count("CopyMovieYuvToGraph"), 1);
  EXPECT_NE(TheoraMovie_GetYGraph(Decoder(g)), -1);
  GraphMovie_GetFrame(g);
  EXPECT_EQ(dev.Count("CopyMovieYuvToGraph"), 1) << "the same frame again";
}

// The stream player's YUV frames (a full-range Motion JPEG movie made
// here, every dot luma 100 and chroma U 160, V 90): handed over as planes to
// a device that converts them, converted by the processor for one that does
// not.
class StreamPlayerPlanesTest : public MoviePlanesTest {
 protected:
  // The clip on a device that publishes the plane shaders and the YUV
  // surface copy as given.
  int LoadJpegMovie(int shaders, int surfaceCopy) {
    GraphicsDeviceCapabilities.libraryShaders = shaders;
    GraphicsDeviceCapabilities.movieYuvSurface = surfaceCopy;
    EXPECT_TRUE(zorbe_test::WriteMpegClip(dir_.file("clip.avi"), FlatJpegClip(10)));
    return LoadGraph(Path("clip.avi"));
  }
  static MovieRecord* Record(int graph) { return Movie_GetRecord(GraphMovie_GetMovieHandle(graph)); }
  static D_CMovieRender* Renderer(int graph) { return DirectShowMovie_GetRenderer(Record(graph)); }
  // Shows the first frame, then seeks to frame 5 and shows that.
  void ShowFirstThenFifth(int g) {
    D_CMovieRender* r = Renderer(g);
    ASSERT_NE(r, nullptr);
    ASSERT_TRUE(WaitFor([&] { return r->FramesRendered() >= 1; }));
    Movie_UpdateFrame(GraphMovie_GetMovieHandle(g), 0);
    const uint64_t before = r->FramesRendered();
    GraphMovie_SeekFrame(g, 5);
    ASSERT_TRUE(WaitFor([&] { return r->FramesRendered() > before; }));
    Movie_UpdateFrame(GraphMovie_GetMovieHandle(g), 0);
  }
};

TEST_F(StreamPlayerPlanesTest, ADeviceWithShadersIsHandedThePlanes) {
  FakeGraphicsDevice dev(2);
  const int g = LoadJpegMovie(1, 0);
  ASSERT_NE(g, -1);
  EXPECT_TRUE(GraphHandle_GetRecord(g, 0)->texSet->format.drawable) << "the device writes the frames";
  ShowFirstThenFifth(g);
  MovieRecord* m = Record(g);
  EXPECT_GE(Renderer(g)->PlaneFramesRendered(), 1u);
  EXPECT_EQ(Renderer(g)->YuvFramesRendered(), 1u) << "only the first frame converted by the processor";
  EXPECT_EQ(m->frameImage.data, nullptr) << "the frame came as planes alone";
  ASSERT_NE(m->yGraph, -1);
  ASSERT_NE(m->uvGraph, -1);
  int w = 0, h = 0;
  GraphHandle_GetSize(m->yGraph, &w, &h);
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 48);
  GraphHandle_GetSize(m->uvGraph, &w, &h);
  EXPECT_EQ(w, 32);
  EXPECT_EQ(h, 24);
  EXPECT_NEAR(GraphByte(m->yGraph, 10, 10, 0), 100, 2);
  EXPECT_NEAR(GraphByte(m->uvGraph, 5, 5, 0), 160, 2);
  EXPECT_NEAR(GraphByte(m->uvGraph, 5, 5, 1), 90, 2);
  ExpectFlatJpegColour(dev.ReadGraphDot(g, 10, 10));
  // Deleting the movie graph deletes the plane graphs with the movie.
  const int y = m->yGraph;
  ASSERT_EQ(GraphHandle_Delete(g), 0);
  EXPECT_EQ(GraphHandle_GetRecord(y, 0), nullptr);
}

// A device with a YUV surface copy gets each new frame's planes (full
// range) and the movie graph; a device reset hands the shown frame over
// again, also while the movie stays paused.
TEST_F(StreamPlayerPlanesTest, ADeviceWithAYuvSurfaceCopyIsHandedThePlanes) {
  FakeGraphicsDevice dev(1);
  const int g = LoadJpegMovie(0, 1);
  ASSERT_NE(g, -1);
  EXPECT_TRUE(GraphHandle_GetRecord(g, 0)->texSet->format.drawable);
  dev.ClearCalls();
  ShowFirstThenFifth(g);
  EXPECT_EQ(dev.Count("CopyMovieYuvToGraph"), 1);
  EXPECT_EQ(Record(g)->planesVideoRange, 0);
  Movie_UpdateFrame(GraphMovie_GetMovieHandle(g), 0);
  EXPECT_EQ(dev.Count("CopyMovieYuvToGraph"), 1) << "the same frame again";
  Movie_MarkSurfaceLost(GraphMovie_GetMovieHandle(g));
  Movie_UpdateFrame(GraphMovie_GetMovieHandle(g), 0);
  EXPECT_EQ(dev.Count("CopyMovieYuvToGraph"), 2) << "written again after the loss";
}

TEST_F(StreamPlayerPlanesTest, ADeviceWithoutThePlaneConversionGetsTheProcessorsFrames) {
  FakeGraphicsDevice dev(2);
  const int g = LoadJpegMovie(0, 0);
  ASSERT_NE(g, -1);
  ShowFirstThenFifth(g);
  EXPECT_EQ(Renderer(g)->PlaneFramesRendered(), 0u);
  EXPECT_EQ(Renderer(g)->YuvFramesRendered(), Renderer(g)->FramesRendered());
  EXPECT_EQ(Record(g)->yGraph, -1);
  EXPECT_NE(Record(g)->frameImage.data, nullptr);
  ExpectFlatJpegColour(dev.ReadGraphDot(g, 10, 10));
}

}  // namespace
