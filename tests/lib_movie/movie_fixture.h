// A started library with the graphics (software renderer, 640 x 480 x 32),
// the sound module on the manual fake device and the movie module, a fake
// clock, and a private folder for generated clips. Movies are shown by
// drawing their graph at (0, 0) of the main screen and reading its dots.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/base/library.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graph_load.h"
#include "lib/movie/movie.h"
#include "lib/movie/movie_graph.h"
#include "lib/sound/sound_module.h"
#include "lib/sound/sound_thread.h"
#include "tests/lib_graphics/graphics_library_fixture.h"
#include "tests/lib_movie/movie_wait.h"
#include "tests/lib_movie/mpeg_fixture.h"
#include "tests/lib_movie/ogv_fixture.h"
#include "tests/support/fake_audio.h"
#include "tests/support/temp_dir.h"

namespace zorbe_test {

class MovieLibraryTest : public GraphicsLibraryTest {
 protected:
  void SetUp() override {
    GraphicsLibraryTest::SetUp();
    // The sound passes run in the pump, so nothing runs behind the test.
    DaDor::SoundThread_TestSetProcessorCount(1);
    ASSERT_EQ(DaDor::Sound_RegisterModule(), 0);
    ASSERT_EQ(DaDor::Movie_RegisterModule(), 0);
    StartWith(640, 480, 32);
    ASSERT_TRUE(dir_.ok());
    DaDor::Movie_SetRightHalfAlpha(0);
  }
  void TearDown() override {
    GraphicsLibraryTest::TearDown();
    DaDor::Movie_UnregisterModule();
    DaDor::Sound_UnregisterModule();
    DaDor::SoundThread_TestSetProcessorCount(0);
    DaDor::Movie_SetRightHalfAlpha(0);
  }

  std::u16string Write(const std::string& name, const std::string& bytes) {
    EXPECT_TRUE(dir_.Write(name, bytes));
    const std::string p = dir_.file(name);
    return std::u16string(p.begin(), p.end());
  }
  std::u16string Path(const std::string& name) {
    const std::string p = dir_.file(name);
    return std::u16string(p.begin(), p.end());
  }
  int LoadGraph(const std::u16string& path) { return DaDor::GraphHandle_LoadFileW(path.c_str(), 0); }

  // Draws the graph at (0, 0) over black and answers the dot (x, y) as
  // 0xRRGGBB.
  static uint32_t Show(int graph, int x = 0, int y = 0) {
    DaDor::DrawState_SetBlendMode(0, 255);
    DaDor::Draw2D_BoxFilled(0, 0, 640, 480, 0xFF000000u);
    DaDor::Draw2D_Graph(0, 0, graph, 0);
    const DaDor::MEMIMG* s = DaDor::GraphicsLayer.mainScreen;
    uint32_t v;
    std::memcpy(&v, s->image + static_cast<ptrdiff_t>(y) * s->base->pitch + x * 4, 4);
    return v & 0xFFFFFF;
  }
  static int ShownFrame(int graph) { return OgvFrameOfRed(static_cast<int>(Show(graph) >> 16 & 255)); }

  // A Motion JPEG clip (full range) whose every dot is luma 100 and chroma
  // U 160, V 90, and the test that a dot shows its colour by the full-range
  // equations (the coding may move each sample by a step or two).
  static MpegClip FlatJpegClip(int frames) {
    MpegClip clip;
    clip.codec = "mjpeg";
    clip.frames = frames;
    clip.luma = 100;
    clip.u = 160;
    clip.v = 90;
    return clip;
  }
  static void ExpectFlatJpegColour(uint32_t dot) {
    EXPECT_NEAR(static_cast<int>(dot & 255), 100 + 1.772 * 32, 3) << "blue " << std::hex << dot;
    EXPECT_NEAR(static_cast<int>(dot >> 8 & 255), 100 - 0.344 * 32 + 0.714 * 38, 3) << "green " << std::hex << dot;
    EXPECT_NEAR(static_cast<int>(dot >> 16 & 255), 100 - 1.402 * 38, 3) << "red " << std::hex << dot;
  }

  // Waits until `done` holds, for work of the movies' own threads.
  template <class F>
  static bool WaitFor(F done) {
    return WaitForMovieThread(done);
  }

  TempDir dir_{"zorbe_movie"};
  ScopedFakeAudio audio_;
};

}  // namespace zorbe_test
