// The progress screens drawn while the network blocks the main thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/global_config.h"
#include "engine/main.h"
#include "engine/network.h"
#include "engine/startup.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_engine_library.h"
#include "tests/support/temp_dir.h"

namespace {

class ProgressScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tmp_.ok());
    SaveBasePath = tmp_.path() + "/";
    SaveDataPath = tmp_.path() + "/SaveData/";
    std::filesystem::create_directories(SaveDataPath);
    config_ = std::make_unique<CGlobalConfig>(SaveBasePath);
    TheConfig = config_.get();
    main_ = std::make_unique<CMain>(640, 480, 60, 7);
    ResetProgressThrottle();
    clock_.advanceMs(1000);
  }
  void TearDown() override {
    main_.reset();
    TheConfig = nullptr;
    config_.reset();
  }
  long Count(const std::string& text) const { return std::count(lib_.texts.begin(), lib_.texts.end(), text); }

  zorbe_test::FakeClock clock_;
  zorbe_test::FakeEngineLibrary lib_;
  zorbe_test::TempDir tmp_{"zorbe_net_progress"};
  std::unique_ptr<CGlobalConfig> config_;
  std::unique_ptr<CMain> main_;
};

TEST_F(ProgressScreenTest, DrawsAtMostEvery30MsAndOutlinesItsText) {
  const int presents = lib_.presents;
  EXPECT_TRUE(ShowUpdateProgress("download", 0.5f));
  EXPECT_EQ(Count(" 51 \x81\x93 (1/1)"), 7);  // six white around, one black
  EXPECT_EQ(lib_.presents, presents + 1);

  clock_.advanceMs(29);
  EXPECT_TRUE(ShowDownloadProgress("update", 0.5f));
  EXPECT_EQ(lib_.presents, presents + 1);  // too soon: nothing drawn
  clock_.advanceMs(1);
  EXPECT_TRUE(ShowDownloadProgress("update", 1.0f));
  EXPECT_EQ(Count("100\x81\x93"), 7);  // a finished load reads 100, not 101
  EXPECT_EQ(lib_.presents, presents + 2);
}

// The throttle counts from the end of a frame: a frame that takes 50 ms to
// draw is not followed at once by another.
TEST_F(ProgressScreenTest, TheThrottleCountsFromTheEndOfASlowFrame) {
  lib_.onRecord = [this](const std::string& line) {
    if (line.rfind("PresentGraph", 0) == 0) clock_.advanceMs(50);
  };
  const int presents = lib_.presents;
  EXPECT_TRUE(ShowDownloadProgress("scan", 0.1f));
  EXPECT_EQ(lib_.presents, presents + 1);
  EXPECT_TRUE(ShowDownloadProgress("scan", 0.2f));
  EXPECT_EQ(lib_.presents, presents + 1);  // 0 ms after the slow frame ended
  clock_.advanceMs(29);
  EXPECT_TRUE(ShowDownloadProgress("scan", 0.3f));
  EXPECT_EQ(lib_.presents, presents + 1);
  clock_.advanceMs(1);
  EXPECT_TRUE(ShowDownloadProgress("scan", 0.4f));
  EXPECT_EQ(lib_.presents, presents + 2);
  lib_.onRecord = nullptr;
}

TEST_F(ProgressScreenTest, AClosedWindowEndsTheWait) {
  lib_.pumpStopAfter = lib_.pumpCount;
  EXPECT_FALSE(ShowUpdateProgress("download", 0.1f));
  clock_.advanceMs(30);
  EXPECT_FALSE(ShowDownloadProgress("update", 0.1f));
}

}  // namespace
