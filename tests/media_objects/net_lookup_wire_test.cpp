// Pictures are loaded through the update, data and cache folder lookup.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/path_util.h"
#include "engine/startup.h"
#include "media_objects/surface.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test must come first: with a tail longer than the text the unsigned subtraction would
  // wrap and compare() would throw.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(PictureLookupWireTest, SurfacePathsComeFromTheUpdateDataAndCacheFolders) {
  zorbe_test::TempDir tmp("zorbe_lookup_wire");
  ASSERT_TRUE(tmp.ok());
  const fs::path oldCwd = fs::current_path();
  fs::current_path(tmp.path());
  ResetCurrentDirectoryCache();
  DataPath = "data\\";
  UpdatePath = "data\\update\\";
  NetworkCachePath = tmp.path() + "/cache/";
  // "a.png" lies in both data and update, so the update copy has to win; "c.png" exists only under
  // the cache.
  for (const char* f :
       {"data/a.png", "data/update/a.png", "data/b.jpg", "cache/data/c.png", "data/update/savedata/update/d.png"}) {
    fs::create_directories((fs::path(tmp.path()) / f).parent_path());
    // The temporary stream closes at the end of the statement, so each file is on disk before the
    // lookups.
    std::ofstream(fs::path(tmp.path()) / f) << "x";
  }

  EXPECT_TRUE(EndsWith(ResolvePicturePath("a.png", true), "data\\update\\a.png")) << ResolvePicturePath("a.png", true);
  // Only "b.jpg" exists, so the match must bridge both the letter case and the extension.
  EXPECT_TRUE(EndsWith(ResolvePicturePath("B.PNG", true), "data\\b.jpg")) << ResolvePicturePath("B.PNG", true);
  EXPECT_TRUE(EndsWith(ResolvePicturePath("c.png", true), "cache\\data\\c.png")) << ResolvePicturePath("c.png", true);
  // Only the leading data folder is replaced.
  EXPECT_TRUE(EndsWith(ResolvePicturePath("savedata\\update\\d.png", true), "data\\update\\savedata\\update\\d.png"))
      << ResolvePicturePath("savedata\\update\\d.png", true);

  // EXPECT carries on after a failure, so a failed lookup still reaches this restoring of
  // process-wide state.
  fs::current_path(oldCwd);
  ResetCurrentDirectoryCache();
  DataPath.clear();
  UpdatePath.clear();
  NetworkCachePath.clear();
}

}  // namespace
