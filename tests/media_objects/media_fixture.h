// A started library (software renderer, 640 x 480 back screen) with a
// private data folder, a recording message sink and a fresh blend cache, for
// the surface and sprite tests. Pictures are written into the data folder by
// the library's own image savers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/blend_cache.h"
#include "engine/default_settings.h"
#include "engine/startup.h"
#include "lib/base/library.h"
#include "lib/graphics/draw2d.h"
#include "lib/graphics/graph.h"
#include "lib/image/base_image.h"
#include "lib/image/image_save.h"
#include "lib/image/soft_image.h"
#include "media_objects/surface.h"
#include "tests/lib_graphics/graphics_library_fixture.h"
#include "tests/support/recording_message_sink.h"
#include "tests/support/temp_dir.h"

namespace zorbe_test {

// The colours the sprite and surface tests draw with.
inline constexpr uint32_t kRed = 0xE04040, kGreen = 0x40C060, kBlue = 0x4060E0, kWhite = 0xFFFFFF;

class MediaTest : public GraphicsLibraryTest {
 protected:
  static constexpr uint32_t kBlack = 0x000000;

  void SetUp() override {
    GraphicsLibraryTest::SetUp();
    // The soft images of point tests, as the program registers them.
    DaDor::Library_RegisterModule(DaDor::SoftImage_Module());
    StartWith(screenWidth_, 480, 32);
    ASSERT_NE(DaDor::GraphicsLayer.mainScreen, nullptr);
    ASSERT_TRUE(dir_.ok());
    savedDataPath_ = DataPath;
    DataPath = dir_.path() + "/";
    SetEngineMessageSink(&sink_);
    ResetBlendCache();
    Clear();
  }
  void TearDown() override {
    SetEngineMessageSink(nullptr);
    DataPath = savedDataPath_;
    SetGameScreenSize(0, 0);
    ResetBlendCache();
    GraphicsLibraryTest::TearDown();
    DaDor::Library_UnregisterModule("soft_image");
  }

  // Writes a picture of w x h dots of one colour (0xRRGGBB, opaque) with a
  // marker colour in its top-left dot, as PNG (jpeg false) or JPEG, under the
  // data folder (folders made as needed; `name` uses "/").
  void WritePicture(const std::string& name, int w, int h, uint32_t rgb, uint32_t corner, bool jpeg = false) {
    const std::filesystem::path p = std::filesystem::path(dir_.path()) / name;
    std::filesystem::create_directories(p.parent_path());
    DaDor::BASEIMAGE image{};
    ASSERT_EQ(DaDor::BaseImage_CreateArgb8(w, h, &image), 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t c = x == 0 && y == 0 ? corner : rgb;
        DaDor::BaseImage_SetDotRgba(&image, x, y, c >> 16 & 255, c >> 8 & 255, c & 255, 255);
      }
    const std::string s = p.string();
    const std::u16string path(s.begin(), s.end());
    const int r = jpeg ? DaDor::BaseImage_SaveJpeg(path.c_str(), &image, 100, 0)
                       : DaDor::BaseImage_SavePng(path.c_str(), &image, 6);
    DaDor::BaseImage_Release(&image);
    ASSERT_EQ(r, 0) << s;
  }
  // A file of the sample game's system parts (its skeleton: "wait.atlas",
  // "wait.json", "wait.png"), read from the source tree.
  static std::string SampleSystemPart(const std::string& name) {
    const char* root = std::getenv("ZORBE_TEST_DATA");
    const std::string tests = root ? std::string(root) : std::string(ZORBE_SOURCE_DIR) + "/tests";
    std::ifstream in(tests + "/../sample/data/system/systemparts/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void WriteBytes(const std::string& name, const std::string& bytes) {
    const std::filesystem::path p = std::filesystem::path(dir_.path()) / name;
    std::filesystem::create_directories(p.parent_path());
    ASSERT_TRUE(dir_.Write(name, bytes));
  }

  static uint32_t Dot(int x, int y) {
    const DaDor::MEMIMG* s = DaDor::GraphicsLayer.mainScreen;
    uint32_t v;
    std::memcpy(&v, s->image + static_cast<ptrdiff_t>(y) * s->base->pitch + x * 4, 4);
    return v & 0xFFFFFF;
  }
  static void Clear() {
    SetBlendModeCached(0, 255);
    const DaDor::MEMIMG* s = DaDor::GraphicsLayer.mainScreen;
    DaDor::Draw2D_BoxFilled(0, 0, s->width, s->height, 0xFF000000u);
  }
  // The bounding box of the dots that are not black: {left, top, right,
  // bottom} with right and bottom exclusive; all -1 when there are none.
  static SurfaceRect Ink() {
    SurfaceRect r{-1, -1, -1, -1};
    const DaDor::MEMIMG* s = DaDor::GraphicsLayer.mainScreen;
    for (int y = 0; y < s->height; ++y)
      for (int x = 0; x < s->width; ++x) {
        if (Dot(x, y) == kBlack) continue;
        if (r.left < 0 || x < r.left) r.left = x;
        if (r.top < 0) r.top = y;
        r.right = std::max(r.right, x + 1);
        r.bottom = y + 1;
      }
    return r;
  }

  // The main screen's width (480 dots high).
  int screenWidth_ = 640;
  TempDir dir_{"zorbe_media"};
  RecordingSink sink_;
  std::string savedDataPath_;
};

}  // namespace zorbe_test
