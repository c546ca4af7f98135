// A Theora movie on the GL 3.3 back end: the frame's Y and UV planes are
// converted by the back end's plane shader (filter kind 13, or 15 with the
// alpha in the right half), and the picture agrees with the software loop's
// conversion of the same planes.
// Runs where a GL context can be made (the gpu label runs it on SDL's
// offscreen driver); skipped elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "lib/graphics/device.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph_filter.h"
#include "lib/movie/movie.h"
#include "lib/movie/movie_graph.h"
#include "lib/movie/theora_decoder.h"
#include "lib/soft/fx.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_thread.h"
#include "tests/lib_graphics_gl3/gl3_fixture.h"
#include "tests/lib_movie/ogv_fixture.h"
#include "tests/support/graph_dots.h"
#include "tests/support/temp_dir.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

class MovieOnGl3Test : public Gl3LibraryTest {
 protected:
  void SetUp() override {
    Gl3LibraryTest::SetUp();
    SoundThread_TestSetProcessorCount(1);
    ASSERT_EQ(Sound_RegisterModule(), 0);
    ASSERT_EQ(Movie_RegisterModule(), 0);
    ASSERT_EQ(Screen_SetMode(320, 240, 32, 0), 0);
    if (Library_Startup() != 0 || !Graphics_IsHardware()) GTEST_SKIP() << "no GL 3.3 device here";
    PinGlDrivers();
    ASSERT_EQ(GraphicsDeviceCapabilities.libraryShaders, 1);
    ASSERT_TRUE(dir_.ok());
  }
  void TearDown() override {
    Gl3LibraryTest::TearDown();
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

TEST_F(MovieOnGl3Test, TheFramesPlanesOnTheDeviceMatchTheSoftwareConversion) {
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "alpha in the right half" : "colour only");
    Movie_SetRightHalfAlpha(alpha ? 1 : 0);
    OgvClip clip;
    clip.width = 64;
    clip.height = 48;
    clip.frames = 30;
    clip.soundSeconds = 0;
    clip.patterned = true;
    clip.rightHalfAlpha = alpha;
    const int g = Load(clip);
    ASSERT_GE(g, 0);
    ASSERT_EQ(GraphMovie_SeekFrame(g, 12), 0);
    GraphMovie_GetFrame(g);
    TheoraDecoder* decoder = Movie_GetRecord(GraphMovie_GetMovieHandle(g))->decoder;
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
    SoftFx_YuvToRgb(&yImage, &uvImage, &rgb, layout);
    std::vector<uint32_t> soft(static_cast<size_t>(w) * h);
    for (int row = 0; row < h; ++row)
      std::memcpy(&soft[static_cast<size_t>(row) * w], rgb.data + row * rgb.pitch, static_cast<size_t>(w) * 4);
    for (BASEIMAGE* img : {&yImage, &uvImage, &rgb}) BaseImage_Release(img);
    EXPECT_LE(WorstChannel(device, soft, 0xFFFFFFFFu), 2);

    // Drawn as the engine draws it, the movie shows what its graph holds.
    const int target = GraphHandle_CreateRenderTarget(w, h, 0);
    ASSERT_GE(target, 0);
    ASSERT_EQ(DrawState_SetTarget(target), 0);
    Draw2D_BoxFilled(0, 0, w, h, 0);
    ASSERT_EQ(Draw2D_Graph(0, 0, g, 0), 0);
    DrawState_SetTarget(kScreenBack);
    EXPECT_LE(WorstChannel(GraphDots(target), device, 0x00FFFFFFu), 0);
    GraphHandle_Delete(target);
    GraphHandle_Delete(g);
  }
}

}  // namespace
}  // namespace zorbe_test
