// The engine's blend cache: the table from engine blend modes to library
// calls, the skipped repeats, and the frame loop's own draws going through it.
#include "engine/blend_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/main.h"
#include "tests/support/fake_engine_library.h"

namespace {

class BlendCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetEngineLibrary(&lib_);
    ResetBlendCache();
  }
  void TearDown() override {
    SetEngineLibrary(nullptr);
    ResetBlendCache();
  }
  // The library calls one SetBlendModeCached made.
  std::vector<std::string> CallsOf(int mode, int param) {
    lib_.calls.clear();
    SetBlendModeCached(mode, param);
    return lib_.calls;
  }
  zorbe_test::FakeEngineLibrary lib_;
};

using Calls = std::vector<std::string>;

TEST_F(BlendCacheTest, MapsEngineModesOntoLibraryCalls) {
  struct Case {
    int mode, param;
    Calls calls;
    BlendCachePair cached;
  };
  // In order: each row starts from the pair the row before cached.
  const std::vector<Case> cases = {
      {0, 300, {"SetBlendMode 0 255"}, {0, 255}},  // clamped
      {0, 300, {}, {0, 255}},                      // the same pair again
      {0, 254, {"SetBlendMode 1 254"}, {0, 254}},
      {0, -5, {"SetBlendMode 1 0"}, {0, 0}},
      {1, 200, {"SetBlendMode 2 200"}, {1, 200}},
      {2, 200, {"SetBlendMode 3 200"}, {2, 200}},
      {3, 100, {}, {3, 100}},  // the library keeps its mode, the pair is cached
      {3, 100, {}, {3, 100}},
      {4, 100, {}, {4, 100}},
      {5, 90, {"SetBlendMode 1 90"}, {5, 90}},
      {6, 90, {"SetBlendMode 10 90"}, {6, 90}},
      {7, 90, {"SetBlendMode 11 90"}, {7, 90}},
      {7, 90, {}, {7, 90}},
      {42, 90, {}, {42, 90}},  // unknown: no call
      {0, 255, {"SetBlendMode 0 255"}, {0, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CallsOf(c.mode, c.param), c.calls) << c.mode << " " << c.param;
    EXPECT_EQ(CachedBlendMode().mode, c.cached.mode);
    EXPECT_EQ(CachedBlendMode().param, c.cached.param);
  }
}

// The frame loop's overlay sets its blend through the cache, so a media
// object's next draw with the same pair is rightly skipped and one with
// another pair is not.
TEST_F(BlendCacheTest, OverlayGoesThroughTheCache) {
  lib_.calls.clear();
  DrawScreenOverlay(0xFFFFFF, 1.5f);  // clamped to full strength
  EXPECT_TRUE(lib_.Called("SetBlendMode 0 255"));
  EXPECT_EQ(CachedBlendMode().param, 255);
  EXPECT_EQ(CallsOf(0, 255), Calls{});
  lib_.calls.clear();
  DrawScreenOverlay(0xFFFFFF, 0.0f);  // nothing at all
  EXPECT_TRUE(lib_.calls.empty());
  lib_.calls.clear();
  DrawScreenOverlay(0, 0.5f);
  EXPECT_TRUE(lib_.Called("SetBlendMode 1 127"));
  EXPECT_EQ(CachedBlendMode().param, 127);
}

}  // namespace
