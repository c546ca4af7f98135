#include "platform/sysinfo.h"

#include <gtest/gtest.h>

TEST(SysInfo, AnswersAreSane) {
  EXPECT_GE(platform::processorCount(), 1);
  EXPECT_GT(platform::totalMemoryBytes(), 0u);
  EXPECT_GT(platform::freeMemoryBytes(), 0u);
  EXPECT_LE(platform::freeMemoryBytes(), platform::totalMemoryBytes());
  EXPECT_EQ(platform::osDescription().rfind("Linux ", 0), 0u);
  EXPECT_FALSE(platform::cpuDescription().empty());
#if defined(__x86_64__)
  EXPECT_TRUE(platform::cpuHasMmx());
  EXPECT_TRUE(platform::cpuHasSse2());
  EXPECT_EQ(platform::cpuVendor().size(), 12u);
#endif
}
