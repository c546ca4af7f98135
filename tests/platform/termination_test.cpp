#include "platform/termination.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <csignal>

namespace {

class Termination : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::installTerminationHandlers();
    platform::clearTerminationRequest();
  }
  void TearDown() override { platform::clearTerminationRequest(); }
};

// The signals ask; they do not kill. The first request is the one kept.
TEST_F(Termination, SignalsBecomeARequest) {
  EXPECT_EQ(platform::terminationRequested(), 0);
  ASSERT_EQ(::raise(SIGINT), 0);
  EXPECT_EQ(platform::terminationRequested(), SIGINT);
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_EQ(platform::terminationRequested(), SIGINT);
  platform::clearTerminationRequest();
  ASSERT_EQ(::raise(SIGHUP), 0);
  EXPECT_EQ(platform::terminationRequested(), SIGHUP);
}

}  // namespace
