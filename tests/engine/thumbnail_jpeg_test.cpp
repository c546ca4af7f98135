// The JPEG slot thumbnail: its surface size, the screen source, the file it
// writes, and a save slot written with it.
#include "engine/thumbnail_jpeg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lib/base/file_path.h"
#include "lib/image/image_load.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

class ThumbnailJpeg : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on without its
    // folder.
    ASSERT_TRUE(temp_.ok());
    dir_ = temp_.path() + "/";
  }
  zorbe_test::TempDir temp_{"zorbe_thumb"};
  // Ends in a slash, so the tests append bare file names to it.
  std::string dir_;
};

TEST_F(ThumbnailJpeg, CapturesThroughTheSourceAndSavesAJpeg) {
  int calls = 0;
  JpegSlotThumbnail thumb(800, 600, [&](DaDor::BASEIMAGE* dest, int divisor) {
    ++calls;
    EXPECT_EQ(divisor, 8);
    DaDor::BaseImage_FillColor(dest, 200, 40, 90, 255);
  });
  EXPECT_FALSE(thumb.Exists());
  // No surface exists before Reset, so there is nothing to encode and the save has to report
  // failure.
  EXPECT_FALSE(thumb.SaveJpeg(dir_ + "none.jpg", 80));
  thumb.Reset(8);
  ASSERT_TRUE(thumb.Exists());
  // The surface is the screen divided by the divisor: 800 / 8 = 100 and 600 / 8 = 75.
  EXPECT_EQ(thumb.Surface().width, 100);
  EXPECT_EQ(thumb.Surface().height, 75);
  thumb.Capture(8);
  EXPECT_EQ(calls, 1);
  ASSERT_TRUE(thumb.SaveJpeg(dir_ + "slot001.jpg", 80));
  DaDor::BASEIMAGE back{};
  const std::u16string path = DaDor::File_Utf8ToUtf16(dir_ + "slot001.jpg");
  ASSERT_EQ(DaDor::BaseImage_LoadFile(path.c_str(), &back, 0), 0);
  EXPECT_EQ(back.width, 100);
  EXPECT_EQ(back.height, 75);
  int r = 0, g = 0, b = 0;
  DaDor::BaseImage_GetDotRgba(&back, 50, 40, &r, &g, &b, nullptr);
  // JPEG is lossy, so each channel of the flat fill is compared within 6 steps instead of exactly.
  EXPECT_NEAR(r, 200, 6);
  EXPECT_NEAR(g, 40, 6);
  EXPECT_NEAR(b, 90, 6);
  DaDor::BaseImage_Release(&back);
  EXPECT_FALSE(thumb.SaveJpeg(dir_ + "no/such/folder/x.jpg", 80));
}

TEST_F(ThumbnailJpeg, EveryScreenGetsAThumbnailOfAtLeastOneDot) {
  struct Case {
    int screenW, screenH, w, h;
  };
  // Each side is a whole-number division raised to at least 1: 6x4 gives 0x0 and becomes 1x1, 7x20
  // gives 0x2 and becomes 1x2, while 1280x720 gives 160x90 as it is.
  for (const Case c : {Case{8, 8, 1, 1}, Case{6, 4, 1, 1}, Case{7, 20, 1, 2}, Case{1280, 720, 160, 90}}) {
    JpegSlotThumbnail thumb(c.screenW, c.screenH,
                            [](DaDor::BASEIMAGE* dest, int) { DaDor::BaseImage_FillColor(dest, 10, 20, 30, 255); });
    thumb.Reset(8);
    ASSERT_TRUE(thumb.Exists()) << c.screenW << "x" << c.screenH;
    EXPECT_EQ(thumb.Surface().width, c.w) << c.screenW << "x" << c.screenH;
    EXPECT_EQ(thumb.Surface().height, c.h) << c.screenW << "x" << c.screenH;
    thumb.Capture(8);
    EXPECT_TRUE(thumb.SaveJpeg(dir_ + "tiny.jpg", 80)) << c.screenW << "x" << c.screenH;
  }
}

TEST_F(ThumbnailJpeg, AFailedSaveKeepsTheOldThumbnail) {
  // The source captures this by reference, so changing it between two captures changes the
  // picture.
  int shade = 10;
  JpegSlotThumbnail thumb(
      800, 600, [&](DaDor::BASEIMAGE* dest, int) { DaDor::BaseImage_FillColor(dest, shade, shade, shade, 255); });
  thumb.Capture(8);
  const std::string path = dir_ + "slot002.jpg";
  ASSERT_TRUE(thumb.SaveJpeg(path, 80));
  auto read = [&] {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string before = read();
  // The limit set below is 100 bytes, so a thumbnail's file has to be larger than that for its
  // write to be cut short.
  ASSERT_GT(before.size(), 100u);
  // The disk fills up part-way through the next thumbnail.
  shade = 240;
  thumb.Capture(8);
  bool saved = true;
  {
    // The limit lives as long as this block, so that the last save of the test can succeed again.
    zorbe_test::FileSizeLimit limit(100);
    ASSERT_TRUE(limit.on());
    saved = thumb.SaveJpeg(path, 80);
  }
  EXPECT_FALSE(saved);
  EXPECT_EQ(read(), before) << "the slot keeps its old thumbnail";
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  ASSERT_TRUE(thumb.SaveJpeg(path, 80));
  EXPECT_NE(read(), before);
}

TEST_F(ThumbnailJpeg, SaveSlotWritesTheThumbnailBesideIt) {
  JpegSlotThumbnail thumb(320, 240,
                          [](DaDor::BASEIMAGE* dest, int) { DaDor::BaseImage_FillColor(dest, 1, 2, 3, 255); });
  GameDataServices services;
  // The services hold a plain pointer; thumb is declared before data and therefore outlives it.
  services.thumbnail = &thumb;
  CGameData data(dir_, services);
  ASSERT_TRUE(data.SaveSlot(3));
  const std::u16string path = DaDor::File_Utf8ToUtf16(dir_ + "slot003.jpg");
  DaDor::BASEIMAGE back{};
  ASSERT_EQ(DaDor::BaseImage_LoadFile(path.c_str(), &back, 0), 0);
  // The test calls neither Reset nor Capture: SaveSlot has the picture taken itself, at an eighth
  // of the screen, 320 / 8 = 40 by 240 / 8 = 30.
  EXPECT_EQ(back.width, 40);
  EXPECT_EQ(back.height, 30);
  DaDor::BaseImage_Release(&back);
}

}  // namespace
