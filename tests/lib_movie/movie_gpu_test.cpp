// A Theora movie on the GPU back ends: the frame's Y and UV planes are
// converted by the device in the video range Theora pictures use, through
// the plane shader (filter kind 13, or 15 with the alpha in the right half)
// on GL 3.3 and through the YUV surface copy on GL 2.1 (the plane shader
// with the alpha half); with the library shaders hidden GL 2.1 still copies
// its YUV surface and GL 3.3 writes the decoder's RGB frame. Every picture
// agrees with the software loop's conversion of the same planes and with
// the decoder's own RGB frame (what the software renderer shows). Planes of
// either range convert on the device as the software converters of that
// range do.
// Runs where a GL context can be made (the gpu label runs the GL 3.3 cases
// on SDL's offscreen driver, the GL 2.1 cases with Mesa held to 2.1);
// skipped elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_filter.h"
#include "lib/image/yuv.h"
#include "lib/movie/movie.h"
#include "lib/movie/movie_graph.h"
#include "lib/movie/movie_player.h"
#include "lib/movie/theora_decoder.h"
#include "lib/soft/fx.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_thread.h"
#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/lib_movie/movie_wait.h"
#include "tests/lib_movie/mpeg_fixture.h"
#include "tests/lib_movie/ogv_fixture.h"
#include "tests/support/draw_differential.h"
#include "tests/support/graph_dots.h"
#include "tests/support/temp_dir.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

template <class Traits>
class MovieOnGpuTest : public GlLibraryTest<Traits> {
 protected:
  void SetUp() override {
    GlLibraryTest<Traits>::SetUp();
    SoundThread_TestSetProcessorCount(1);
    ASSERT_EQ(Sound_RegisterModule(), 0);
    ASSERT_EQ(Movie_RegisterModule(), 0);
    ASSERT_EQ(Screen_SetMode(320, 240, 32, 0), 0);
    if (Library_Startup() != 0 || !Graphics_IsHardware()) GTEST_SKIP() << "no " << Traits::kName << " device here";
    PinGlDrivers();
    ASSERT_EQ(GraphicsDeviceCapabilities.libraryShaders, 1);
    ASSERT_TRUE(dir_.ok());
  }
  void TearDown() override {
    GlLibraryTest<Traits>::TearDown();
    Movie_UnregisterModule();
    Sound_UnregisterModule();
    SoundThread_TestSetProcessorCount(0);
    Movie_SetRightHalfAlpha(0);
  }

  int Load(const OgvClip& clip) {
    const std::string bytes = MakeOgv(clip);
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(dir_.Write("clip.ogv", bytes));
    const std::string p = dir_.file("clip.ogv");
    const std::u16string path(p.begin(), p.end());
    return GraphHandle_LoadFileW(path.c_str(), 0);
  }

  static int WorstChannel(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t mask) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      for (int s = 0; s < 32; s += 8)
        if (mask >> s & 0xFF)
          worst =
              std::max(worst, std::abs(static_cast<int>((a[i] >> s) & 0xFF) - static_cast<int>((b[i] >> s) & 0xFF)));
    return worst;
  }

  TempDir dir_;
};

struct BackendName {
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, Gl2Traits> ? "OnGl2" : "OnGl3";
  }
};
using Backends = ::testing::Types<Gl3Traits, Gl2Traits>;
TYPED_TEST_SUITE(MovieOnGpuTest, Backends, BackendName);

TYPED_TEST(MovieOnGpuTest, TheFramesPlanesOnTheDeviceMatchTheSoftwareConversion) {
  const int shaders = GraphicsDeviceCapabilities.libraryShaders;
  for (int hidden : {0, 1})
    for (bool alpha : {false, true}) {
      SCOPED_TRACE(alpha ? "alpha in the right half" : "colour only");
      SCOPED_TRACE(hidden ? "library shaders hidden" : "library shaders");
      GraphicsDeviceCapabilities.libraryShaders = hidden ? 0 : shaders;
      // The device converts the planes unless it has neither shaders nor a
      // YUV surface copy for the frame.
      const bool planes = !hidden || (GraphicsDeviceCapabilities.movieYuvSurface && !alpha);
      Movie_SetRightHalfAlpha(alpha ? 1 : 0);
      OgvClip clip;
      clip.width = 64;
      clip.height = 48;
      clip.frames = 30;
      clip.soundSeconds = 0;
      clip.patterned = true;
      clip.rightHalfAlpha = alpha;
      if constexpr (std::is_same_v<TypeParam, Gl2Traits>) Gl2Api_SetRecording(true);
      const int g = this->Load(clip);
      ASSERT_GE(g, 0);
      ASSERT_EQ(GraphMovie_SeekFrame(g, 12), 0);
      GraphMovie_GetFrame(g);
      if constexpr (std::is_same_v<TypeParam, Gl2Traits>) {
        // The plane shader drew the frame (its constants are the passes'
        // integer uniforms): through the YUV surface copy when the shaders
        // are hidden.
        EXPECT_EQ(Gl2Api_RecordedCount("glUniform4iv") > 0, planes);
        Gl2Api_SetRecording(false);
        Gl2Api_ClearRecorded();
      }
      TheoraDecoder* decoder = Movie_GetRecord(GraphMovie_GetMovieHandle(g))->decoder;
      // The device writes into a drawable graph where it converts the frames.
      const GRAPHRECORD* record = GraphHandle_GetRecord(g, 0);
      ASSERT_TRUE(record && record->texSet);
      EXPECT_EQ(record->texSet->format.drawable != 0,
                GraphicsDeviceCapabilities.movieYuvSurface || (!alpha && GraphicsDeviceCapabilities.libraryShaders));
      if (!planes) {
        // The decoder's RGB frame was written: the planes to compare with.
        GraphicsDeviceCapabilities.libraryShaders = shaders;
        TheoraMovie_DecodeFrame(decoder, 0, 1, 0, 0);
      }
      const int y = TheoraMovie_GetYGraph(decoder), uv = TheoraMovie_GetUVGraph(decoder);
      ASSERT_GE(y, 0) << "the device takes the planes";
      ASSERT_GE(uv, 0);
      const std::vector<uint32_t> device = GraphDots(g);
      ASSERT_FALSE(device.empty());
      // The patterned frame shows: its colours spread over the range.
      uint32_t lo = 0xFFu, hi = 0;
      for (uint32_t v : device) lo = std::min(lo, v >> 8 & 0xFF), hi = std::max(hi, v >> 8 & 0xFF);
      EXPECT_GT(hi - lo, 100u) << "green from " << lo << " to " << hi;
      int w = 0, h = 0;
      GraphHandle_GetSize(g, &w, &h);
      EXPECT_EQ(w, alpha ? 32 : 64);

      // The same planes through the software loop. The plane graphs are
      // channel graphs, whose channels the device keeps in red and green;
      // the loop takes Y and U from the first byte of its images.
      auto firstChannelFirst = [](int graph, BASEIMAGE* out) {
        std::vector<uint32_t> dots = GraphDots(graph);
        int pw = 0, ph = 0;
        GraphHandle_GetSize(graph, &pw, &ph);
        if (BaseImage_CreateArgb8(pw, ph, out) != 0) return false;
        for (int row = 0; row < ph; ++row)
          for (int col = 0; col < pw; ++col) {
            const uint32_t v = dots[static_cast<size_t>(row) * pw + col];
            const uint32_t swapped = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
            std::memcpy(out->data + row * out->pitch + col * 4, &swapped, 4);
          }
        return true;
      };
      BASEIMAGE yImage{}, uvImage{}, rgb{};
      ASSERT_TRUE(firstChannelFirst(y, &yImage));
      ASSERT_TRUE(firstChannelFirst(uv, &uvImage));
      ASSERT_EQ(BaseImage_CreateArgb8(w, h, &rgb), 0);
      SoftFxYuvLayout layout{};
      layout.w = w, layout.h = h;
      layout.planeW = yImage.width, layout.uvW = uvImage.width;
      layout.groupX = layout.groupY = 2;
      layout.alphaHalf = alpha ? 1 : 0;
      layout.limitedRange = 1;
      SoftFx_YuvToRgb(&yImage, &uvImage, &rgb, layout);
      std::vector<uint32_t> soft(static_cast<size_t>(w) * h);
      for (int row = 0; row < h; ++row)
        std::memcpy(&soft[static_cast<size_t>(row) * w], rgb.data + row * rgb.pitch, static_cast<size_t>(w) * 4);
      EXPECT_LE(TestFixture::WorstChannel(device, soft, 0xFFFFFFFFu), 2);

      // The decoder's RGB frame of the same planes: the colour half.
      std::vector<uint8_t> yBytes(static_cast<size_t>(yImage.width) * yImage.height);
      std::vector<uint8_t> uvBytes(static_cast<size_t>(uvImage.width) * uvImage.height * 2);
      for (int row = 0; row < yImage.height; ++row)
        for (int col = 0; col < yImage.width; ++col)
          yBytes[static_cast<size_t>(row) * yImage.width + col] = yImage.data[row * yImage.pitch + col * 4];
      for (int row = 0; row < uvImage.height; ++row)
        for (int col = 0; col < uvImage.width; ++col)
          for (int k = 0; k < 2; ++k)
            uvBytes[(static_cast<size_t>(row) * uvImage.width + col) * 2 + k] =
                uvImage.data[row * uvImage.pitch + col * 4 + k];
      BASEIMAGE decoded{};
      ASSERT_EQ(BaseImage_CreateXrgb8(yImage.width, yImage.height, &decoded), 0);
      TheoraYuv_ToXrgb(yBytes.data(), yImage.width, yImage.width, yImage.height, uvBytes.data(), uvImage.width * 2,
                       uvImage.width, uvImage.height, &decoded);
      std::vector<uint32_t> shown(static_cast<size_t>(w) * h);
      for (int row = 0; row < h; ++row)
        std::memcpy(&shown[static_cast<size_t>(row) * w], decoded.data + row * decoded.pitch,
                    static_cast<size_t>(w) * 4);
      EXPECT_LE(TestFixture::WorstChannel(device, shown, 0x00FFFFFFu), 2) << "the software renderer's picture";
      for (BASEIMAGE* img : {&yImage, &uvImage, &rgb, &decoded}) BaseImage_Release(img);

      // Drawn as the engine draws it, the movie shows what its graph holds.
      const int target = GraphHandle_CreateRenderTarget(w, h, 0);
      ASSERT_GE(target, 0);
      ASSERT_EQ(DrawState_SetTarget(target), 0);
      Draw2D_BoxFilled(0, 0, w, h, 0);
      ASSERT_EQ(Draw2D_Graph(0, 0, g, 0), 0);
      DrawState_SetTarget(kScreenBack);
      EXPECT_LE(TestFixture::WorstChannel(GraphDots(target), device, 0x00FFFFFFu), 0);
      GraphHandle_Delete(target);
      GraphHandle_Delete(g);
      GraphicsDeviceCapabilities.libraryShaders = shaders;
    }
}

// Planes with every corner of the range (Y, U and V at 0, 16, 128, 235 and
// 255 among others) converted by the device in each range, against the
// software converter of that range: the decoder's for video range, the
// library's frame converter for full range, and the plane loop for both.
TYPED_TEST(MovieOnGpuTest, PlanesOfEitherRangeConvertOnTheDeviceAsInSoftware) {
  constexpr int kW = 32, kH = 16;
  const uint8_t levels[] = {0, 1, 15, 16, 17, 64, 127, 128, 129, 200, 234, 235, 236, 240, 254, 255};
  std::vector<uint8_t> nv12(kW * kH * 3 / 2);
  uint8_t* yPlane = nv12.data();
  uint8_t* uvPlane = nv12.data() + kW * kH;
  for (int row = 0; row < kH; ++row)
    for (int x = 0; x < kW; ++x) yPlane[row * kW + x] = levels[(x + row * 3) % 16];
  for (int row = 0; row < kH / 2; ++row)
    for (int x = 0; x < kW / 2; ++x) {
      uvPlane[row * kW + 2 * x] = levels[(x * 5 + row) % 16];
      uvPlane[row * kW + 2 * x + 1] = levels[(x + row * 7) % 16];
    }
  const int yGraph = MakeDotGraph(
      kW, kH, [&](int x, int row) { return 0xFF000000u | yPlane[row * kW + x]; }, false);
  const int uvGraph = MakeDotGraph(
      kW / 2, kH / 2,
      [&](int x, int row) {
        return 0xFF000000u | uint32_t{uvPlane[row * kW + 2 * x + 1]} << 8 | uvPlane[row * kW + 2 * x];
      },
      false);
  ASSERT_GE(yGraph, 0);
  ASSERT_GE(uvGraph, 0);
  BASEIMAGE yImage{}, uvImage{};
  ASSERT_EQ(GraphFx_ReadGraphRect(yGraph, &yImage, nullptr), 0);
  ASSERT_EQ(GraphFx_ReadGraphRect(uvGraph, &uvImage, nullptr), 0);

  for (int range : {kGraphFxYuvFullRange, kGraphFxYuvLimitedRange}) {
    SCOPED_TRACE(range == kGraphFxYuvLimitedRange ? "video range" : "full range");
    const int target = GraphHandle_CreateRenderTarget(kW, kH, 0);
    ASSERT_GE(target, 0);
    const int32_t params[2] = {uvGraph, range};
    ASSERT_EQ(GraphFx_Run(0, yGraph, -1, target, 0, kGraphFxYuvToRgbUv, 0, 0, kW, kH, 0, 0, 0, 0, 0, params, 2), 0);
    const std::vector<uint32_t> device = GraphDots(target);
    ASSERT_EQ(device.size(), static_cast<size_t>(kW * kH));

    BASEIMAGE frame{}, loop{};
    ASSERT_EQ(BaseImage_CreateXrgb8(kW, kH, &frame), 0);
    ASSERT_EQ(BaseImage_CreateArgb8(kW, kH, &loop), 0);
    if (range == kGraphFxYuvLimitedRange)
      TheoraYuv_ToXrgb(yPlane, kW, kW, kH, uvPlane, kW, kW / 2, kH / 2, &frame);
    else
      MovieYuv_Nv12ToXrgb(nv12.data(), kW, kH, &frame);
    SoftFxYuvLayout l{};
    l.w = kW, l.h = kH, l.planeW = kW, l.uvW = kW / 2;
    l.groupX = l.groupY = 2;
    l.limitedRange = range == kGraphFxYuvLimitedRange ? 1 : 0;
    SoftFx_YuvToRgb(&yImage, &uvImage, &loop, l);
    std::vector<uint32_t> frameDots(kW * kH), loopDots(kW * kH);
    for (int row = 0; row < kH; ++row) {
      std::memcpy(&frameDots[row * kW], frame.data + row * frame.pitch, kW * 4);
      std::memcpy(&loopDots[row * kW], loop.data + row * loop.pitch, kW * 4);
    }
    BaseImage_Release(&frame);
    BaseImage_Release(&loop);
    EXPECT_LE(TestFixture::WorstChannel(device, frameDots, 0x00FFFFFFu), 2) << "against the frame converter";
    EXPECT_LE(TestFixture::WorstChannel(device, loopDots, 0x00FFFFFFu), 2) << "against the plane loop";
    GraphHandle_Delete(target);
  }
  BaseImage_Release(&yImage);
  BaseImage_Release(&uvImage);
  GraphHandle_Delete(yGraph);
  GraphHandle_Delete(uvGraph);
}

// The stream player's movies: a frame of a patterned movie made here with
// FFmpeg's libraries, full range (Motion JPEG) and video range (MPEG-1),
// shown by the software renderer (the oracle: the renderer converts the
// frame on the processor) and by the device, which is handed the frame's
// Y and UV planes and converts them; the two pictures agree within the
// drawing differential's tolerance class of the case. With the device's
// plane conversion hidden the processor converts every frame again and the
// device shows the software renderer's picture exactly.
struct StreamPlaneCase {
  const char* name;
  const char* codec;
  const char* file;
  DiffTolerance tolerance;  // Exact, Channel1, Channel2 or Channel8
  bool rightHalfAlpha;      // the frame's right half is the alpha of its left
};

int ToleranceOf(DiffTolerance t) {
  switch (t) {
    case DiffTolerance::Exact: return 0;
    case DiffTolerance::Channel1: return 1;
    case DiffTolerance::Channel2: return 2;
    default: return 8;
  }
}

// What playing a stream-player movie to one frame showed.
struct StreamShown {
  std::vector<uint32_t> dots;      // the movie graph's
  uint64_t frames = 0;             // frames the renderer took from the source
  uint64_t converted = 0;          // of those, converted from YUV by the library
  uint64_t planes = 0;             // of those, handed over as planes
  bool planeGraphs = false;        // the movie has its plane graphs
  bool frameAsPlanesOnly = false;  // the frame shown came without 32-bit dots
};

template <class Traits>
class StreamPlanesOnGpuTest : public MovieOnGpuTest<Traits> {
 protected:
  // Ends the library and starts it again on the device or on the software
  // renderer.
  void Restart(bool device) {
    Library_Shutdown();
    Graphics_SetUseHardware(device ? 1 : 0);
    ASSERT_EQ(Screen_SetMode(320, 240, 32, 0), 0);
    ASSERT_EQ(Library_Startup(), 0);
    ASSERT_EQ(Graphics_IsHardware() != 0, device);
  }

  // Opens the movie, shows its first frame, seeks to `frame` and shows that.
  static StreamShown ShowFrame(const std::string& path, int frame) {
    StreamShown shown;
    const std::u16string name(path.begin(), path.end());
    const int g = GraphHandle_LoadFileW(name.c_str(), 0);
    EXPECT_GE(g, 0);
    if (g < 0) return shown;
    const int handle = GraphMovie_GetMovieHandle(g);
    MovieRecord* m = Movie_GetRecord(handle);
    D_CMovieRender* r = DirectShowMovie_GetRenderer(m);
    EXPECT_NE(r, nullptr);
    if (!r) return shown;
    EXPECT_TRUE(WaitForMovieThread([&] { return r->FramesRendered() >= 1; }));
    Movie_UpdateFrame(handle, 0);
    const uint64_t before = r->FramesRendered();
    GraphMovie_SeekFrame(g, frame);
    EXPECT_TRUE(WaitForMovieThread([&] { return r->FramesRendered() > before; }));
    Movie_UpdateFrame(handle, 0);
    shown.dots = GraphDots(g);
    shown.frames = r->FramesRendered();
    shown.converted = r->YuvFramesRendered();
    shown.planes = r->PlaneFramesRendered();
    shown.planeGraphs = m->yGraph != -1 && m->uvGraph != -1;
    shown.frameAsPlanesOnly = m->frameImage.data == nullptr;
    GraphHandle_Delete(g);
    return shown;
  }
};

TYPED_TEST_SUITE(StreamPlanesOnGpuTest, Backends, BackendName);

TYPED_TEST(StreamPlanesOnGpuTest, FramesHandedOverAsPlanesMatchTheSoftwareRenderer) {
  const StreamPlaneCase cases[] = {
      {"Motion JPEG, full range", "mjpeg", "clip.avi", DiffTolerance::Exact, false},
      {"MPEG-1, video range", "mpeg1video", "clip.mpg", DiffTolerance::Channel2, false},
      // The device takes the alpha from the mask's red equation, the
      // software copy from the mask's dots: the same but for the coding's
      // chroma steps.
      {"Motion JPEG, alpha in the right half", "mjpeg", "alpha.avi", DiffTolerance::Channel2, true},
  };
  constexpr int kFrame = 12;
  for (const StreamPlaneCase& c : cases) {
    SCOPED_TRACE(c.name);
    MpegClip clip;
    clip.codec = c.codec;
    clip.patterned = true;
    clip.rightHalfAlpha = c.rightHalfAlpha;
    clip.alphaLevel = 160;
    ASSERT_TRUE(WriteMpegClip(this->dir_.file(c.file), clip));
    Movie_SetRightHalfAlpha(c.rightHalfAlpha ? 1 : 0);
    const size_t dots = c.rightHalfAlpha ? 32 * 48 : 64 * 48;
    const std::string path = this->dir_.file(c.file);

    this->Restart(false);
    const StreamShown soft = TestFixture::ShowFrame(path, kFrame);
    EXPECT_EQ(soft.planes, 0u) << "the software renderer converts every frame";
    this->Restart(true);
    const int shaders = GraphicsDeviceCapabilities.libraryShaders;
    const int surface = GraphicsDeviceCapabilities.movieYuvSurface;
    if constexpr (std::is_same_v<TypeParam, Gl2Traits>) Gl2Api_SetRecording(true);
    const StreamShown device = TestFixture::ShowFrame(path, kFrame);
    if constexpr (std::is_same_v<TypeParam, Gl2Traits>) {
      // The plane shader drew the frame (its constants are the passes'
      // integer uniforms), here through the YUV surface copy.
      EXPECT_GT(Gl2Api_RecordedCount("glUniform4iv"), 0);
      Gl2Api_SetRecording(false);
      Gl2Api_ClearRecorded();
    }
    // The device was handed the planes: every frame after the first (shown
    // before the graph knew its device) came as planes, the frame sought
    // without 32-bit dots.
    EXPECT_GE(device.planes, 1u);
    EXPECT_EQ(device.planes, device.frames - 1);
    EXPECT_TRUE(device.planeGraphs);
    EXPECT_TRUE(device.frameAsPlanesOnly);
    ASSERT_EQ(device.dots.size(), dots);
    ASSERT_EQ(soft.dots.size(), device.dots.size());
    uint32_t lo = 0xFF, hi = 0;
    for (uint32_t v : soft.dots) lo = std::min(lo, v >> 8 & 0xFF), hi = std::max(hi, v >> 8 & 0xFF);
    EXPECT_GT(hi - lo, 100u) << "the pattern shows";
    if (c.rightHalfAlpha) {
      EXPECT_NEAR(static_cast<int>(soft.dots[100] >> 24), 160, 2) << "the mask's alpha";
    }
    EXPECT_LE(TestFixture::WorstChannel(device.dots, soft.dots, c.rightHalfAlpha ? 0xFFFFFFFFu : 0x00FFFFFFu),
              ToleranceOf(c.tolerance));

    // A device without the plane conversion: the processor converts every
    // frame, as on the software renderer.
    GraphicsDeviceCapabilities.libraryShaders = 0;
    GraphicsDeviceCapabilities.movieYuvSurface = 0;
    const StreamShown plain = TestFixture::ShowFrame(path, kFrame);
    GraphicsDeviceCapabilities.libraryShaders = shaders;
    GraphicsDeviceCapabilities.movieYuvSurface = surface;
    EXPECT_EQ(plain.planes, 0u);
    EXPECT_FALSE(plain.planeGraphs);
    EXPECT_FALSE(plain.frameAsPlanesOnly);
    EXPECT_EQ(plain.converted, soft.converted);
    EXPECT_EQ(TestFixture::WorstChannel(plain.dots, soft.dots, 0xFFFFFFFFu), 0);
  }
}

}  // namespace
}  // namespace zorbe_test
