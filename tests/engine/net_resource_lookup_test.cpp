#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/path_util.h"
#include "engine/resource_lookup.h"
#include "engine/startup.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

class ResourceLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    oldCwd_ = fs::current_path();
    fs::current_path(tmp_.path());
    ResetCurrentDirectoryCache();
    DataPath = "data\\";
    UpdatePath = "data\\update\\";
    NetworkCachePath = tmp_.path() + "/cache/";
    for (const char* f : {"data/a.png", "data/update/a.png", "data/b.jpg", "data/update/c.jpg", "data/c.png",
                          "data/d.jpg", "cache/data/e.png", "other/f.png", "data/update/savedata/data/x.png",
                          "data/savedata/data/x.png", "data/y.png.jpg", "data/pngs/h.jpg", "data/update/s.opus",
                          "cache/data/t.opus", "data/v.ogg", "data/v.opus", "data/w.opus", "data/update/ogg.ogg"})
      Touch(f);
  }
  void TearDown() override {
    fs::current_path(oldCwd_);
    ResetCurrentDirectoryCache();
    DataPath.clear();
    UpdatePath.clear();
    NetworkCachePath.clear();
  }
  void Touch(const std::string& name) {
    const fs::path p = fs::path(tmp_.path()) / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }

  zorbe_test::TempDir tmp_{"zorbe_lookup"};
  fs::path oldCwd_;
};

TEST_F(ResourceLookupTest, UpdateFolderFirstThenDataThenCache) {
  const std::string cache = NetworkCachePath;
  struct Case {
    bool sound;
    std::string name;
    std::string expected;
  } cases[] = {
      {false, "data\\a.png", "data\\update\\a.png"},    // the update copy wins
      {false, "data\\b.png", "data\\b.jpg"},            // only the .jpg form in the data folder
      {false, "data\\c.png", "data\\update\\c.jpg"},    // the update folder's .jpg before the data .png
      {false, "Data\\D.PNG", "Data\\D.jpg"},            // any letter case
      {false, "data\\e.png", cache + "data\\e.png"},    // only in the cache
      {false, "data\\zz.png", cache + "data\\zz.png"},  // nowhere: the cache name
      {false, "other\\f.png", "other\\f.png"},          // outside the data folder
      {false, "other\\g.png", "other\\g.png"},
      // Only the leading data folder and the final extension are replaced.
      {false, "data\\savedata\\data\\x.png", "data\\update\\savedata\\data\\x.png"},
      {false, "data\\y.png.png", "data\\y.png.jpg"},
      {false, "data\\pngs\\h.png", "data\\pngs\\h.jpg"},
      {true, "data\\s.ogg", "data\\update\\s.opus"},
      {true, "data\\t.ogg", cache + "data\\t.opus"},  // only as .opus in the cache
      {true, "data\\u.ogg", cache + "data\\u.ogg"},   // nowhere
      {true, "data\\v.ogg", "data\\v.ogg"},           // the .ogg form first
      {true, "data\\w.OGG", "data\\w.opus"},
      {true, "data\\ogg.ogg", "data\\update\\ogg.ogg"},
  };
  CNetworkFileCache lookup;
  for (const Case& c : cases) {
    EXPECT_EQ(c.sound ? lookup.ResolveSound(c.name) : lookup.ResolveImage(c.name), c.expected) << c.name;
  }
}

TEST(ReplaceLeadingPathTest, OnlyTheStartAndTheEnd) {
  EXPECT_EQ(ReplaceLeadingPath("data\\savedata\\x.png", "DATA\\", "data\\update\\"), "data\\update\\savedata\\x.png");
  EXPECT_EQ(ReplaceLeadingPath("x\\data\\y", "data\\", "u\\"), "x\\data\\y");
  EXPECT_EQ(ReplaceLeadingPath("data\\y", "", "u\\"), "data\\y");
  EXPECT_EQ(ReplaceFinalExtension("a.png\\b.PNG", ".png", ".jpg"), "a.png\\b.jpg");
  EXPECT_EQ(ReplaceFinalExtension("a.png\\b.bmp", ".png", ".jpg"), "a.png\\b.bmp");
  EXPECT_EQ(ReplaceFinalExtension("png", ".png", ".jpg"), "png");
}

}  // namespace
