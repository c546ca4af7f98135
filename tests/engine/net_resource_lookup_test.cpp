#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/builtin_materials.h"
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

// The built-in materials are written on a worker while the game starts; a
// lookup of one of them in the cache folder waits for it, so the first load
// of a material never finds its file missing or half written, and lookups of
// other files do not wait.
TEST_F(ResourceLookupTest, TheCacheSearchWaitsForTheBuiltInMaterialsOnTheirWay) {
  const fs::path written = fs::path(tmp_.path()) / "cache/data/system/systemparts/wait.png";
  BuiltinMaterials_TestHoldWorker(true);
  ProvideBuiltinMaterialsInBackground(DataPath, UpdatePath, NetworkCachePath);
  std::string resolved;
  bool thereWhenResolved = false;
  std::thread lookup([&] {
    resolved = CNetworkFileCache().ResolveImage("data\\system\\systemparts\\wait.png");
    thereWhenResolved = fs::exists(written) && fs::file_size(written) > 0;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (BuiltinMaterials_TestWaiting() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  const bool waited = BuiltinMaterials_TestWaiting() == 1;
  const bool thereBefore = fs::exists(written);
  // Other names go on while the worker is held (a wait would not return).
  EXPECT_EQ(CNetworkFileCache().ResolveImage("data\\e.png"), NetworkCachePath + "data\\e.png");
  EXPECT_EQ(CNetworkFileCache().ResolveSound("data\\t.ogg"), NetworkCachePath + "data\\t.opus");
  BuiltinMaterials_TestHoldWorker(false);
  lookup.join();
  EXPECT_TRUE(waited) << "the lookup did not wait for the worker";
  EXPECT_FALSE(thereBefore);
  EXPECT_EQ(resolved, NetworkCachePath + "data\\system\\systemparts\\wait.png");
  EXPECT_TRUE(thereWhenResolved);
  EXPECT_GT(WaitForBuiltinMaterials(), 1);
  // Copies with the same bytes are left alone on the next start.
  EXPECT_EQ(ProvideBuiltinMaterials(DataPath, UpdatePath, NetworkCachePath), 0);
}

// A game's own copy wins: it is not written to the cache, and the lookups of
// the others do not wait once the worker is done.
TEST_F(ResourceLookupTest, TheGamesOwnMaterialIsNotWrittenToTheCache) {
  Touch("data/system/effects/flash/smallflash1.png");
  ProvideBuiltinMaterialsInBackground(DataPath, UpdatePath, NetworkCachePath);
  EXPECT_GT(WaitForBuiltinMaterials(), 1);
  EXPECT_FALSE(fs::exists(fs::path(tmp_.path()) / "cache/data/system/effects/flash/smallflash1.png"));
  EXPECT_TRUE(fs::exists(fs::path(tmp_.path()) / "cache/data/system/effects/star/star.ssf"));
  CNetworkFileCache lookup;
  EXPECT_EQ(lookup.ResolveImage("data\\system\\effects\\flash\\smallflash1.png"),
            "data\\system\\effects\\flash\\smallflash1.png");
  EXPECT_EQ(BuiltinMaterials_TestWaiting(), 0);
}

}  // namespace
