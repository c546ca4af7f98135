/*
 * Checks the machine's answers by loose bounds, since they differ between hosts, and the clock
 * parser by fixed texts.
 */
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
  // MMX and SSE2 belong to the x86-64 baseline, so these hold on such a processor.
  EXPECT_TRUE(platform::cpuHasMmx());
  EXPECT_TRUE(platform::cpuHasSse2());
  // CPUID gives the vendor as three registers of four bytes, hence 12.
  EXPECT_EQ(platform::cpuVendor().size(), 12u);
#endif
}

// The clock is read, never measured: cpufreq's kHz first, then "cpu MHz".
TEST(SysInfo, CpuSpeedFromTheSystemTexts) {
  struct Case {
    const char* khz;
    const char* cpuinfo;
    int mhz;
  };
  const Case cases[] = {
      {"2893456\n", "cpu MHz\t\t: 1200.000\n", 2893},
      {"", "processor\t: 0\ncpu MHz\t\t: 3399.998\nflags\t: fpu\n", 3399},
      {"garbage", "cpu MHz : 800.5", 800},
      {"", "processor : 0\nmodel name : x\n", 0},
      {"0", "cpu MHz : -5\n", 0},
  };
  // Fractions are cut, not rounded: 2893456 kHz gives 2893 and 3399.998 MHz gives 3399. Unreadable
  // kHz falls through to the second text, and a zero or negative clock ends as 0.
  for (const Case& c : cases) EXPECT_EQ(platform::cpuSpeedMhzFrom(c.khz, c.cpuinfo), c.mhz) << c.khz << c.cpuinfo;
  EXPECT_GE(platform::cpuSpeedMhz(), 0);
}
