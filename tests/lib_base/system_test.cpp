/*
 * Checks the process-wide services of the base library: random numbers, clocks and dates, flags,
 * the last error and the current directory. Random results are made repeatable by seeding, and the
 * clock readings come from a fake clock that a test sets and advances. Because this state outlives
 * a single test, the time zone and the working directory are put back after use and the flags are
 * left at zero.
 */
#include "lib/base/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <ctime>
#include <string>

#include "lib/base/base.h"
#include "lib/base/math.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace DaDor;

// Results run from 0 to n, scaled by n + 1, so a bound of 0 leaves one possible value and negative
// bounds are treated the same way.
TEST(RandomUpTo, ZeroAndNegativeBoundsGiveZero) {
  Random_Seed(12345);
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(System_GetRandomUpTo(0), 0);
    ASSERT_EQ(System_GetRandomUpTo(-1), 0);  // n + 1 is 0
    ASSERT_EQ(System_GetRandomUpTo(-7), 0);
    ASSERT_EQ(System_GetRandomUpTo(INT_MIN), 0);
  }
}

TEST(RandomUpTo, ScalesTheGeneratorsOutputWithoutDivision) {
  Random_Seed(99);
  std::vector<uint32_t> raw;
  for (int i = 0; i < 300; ++i) raw.push_back(Random_Next());
  Random_Seed(99);
  int seen[10] = {};
  for (int i = 0; i < 300; ++i) {
    int r = System_GetRandomUpTo(9);
    // The result is the high half of raw * (n + 1): raw 0x80000000 gives 5 and 0xFFFFFFFF gives 9,
    // so 10 is never reached. The match also proves that each call uses up exactly one generator
    // output.
    ASSERT_EQ(r, static_cast<int>((static_cast<uint64_t>(raw[i]) * 10u) >> 32));
    ++seen[r];
  }
  for (int v = 0; v < 10; ++v) EXPECT_GT(seen[v], 0) << v;
  for (int i = 0; i < 100; ++i) {
    int r = System_GetRandomUpTo(INT_MAX);  // n + 1 does not overflow
    ASSERT_GE(r, 0);
  }
}

TEST(Clocks, ComeFromTheInstalledClock) {
  zorbe_test::FakeClock fake(1'500'250);
  EXPECT_EQ(System_GetMilliCount(), 1500);
  EXPECT_EQ(System_GetMicroCount(), 1'500'250u);
  fake.advanceMs(40);
  EXPECT_EQ(System_GetMilliCount(), 1540);
  // The millisecond count keeps only its low 31 bits. Advancing by 2^31 ms therefore reads 1540
  // again, and code that compares two counts has to allow for this wrap.
  fake.advanceUs(uint64_t(0x80000000u) * 1000u);  // past 31 bits of milliseconds
  EXPECT_GE(System_GetMilliCount(), 0);
  EXPECT_EQ(System_GetMilliCount(), 1540);

  // The 999 ms do not round the second up to 59.
  fake.setLocalTime({2027, 2, 28, 23, 59, 58, 999, 0});
  DateRecord d{};
  EXPECT_EQ(System_GetLocalDate(&d), 0);
  EXPECT_EQ(d.year, 2027);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 28);
  EXPECT_EQ(d.hour, 23);
  EXPECT_EQ(d.minute, 59);
  EXPECT_EQ(d.second, 58);
}

TEST(Clocks, FileTimesBecomeLocalDates) {
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the text that getenv pointed to.
  std::string saved = old ? old : "";
  // POSIX zone strings count westward, so JST-9 is nine hours ahead of UTC: 22:13:20 becomes
  // 07:13:20 on the next day.
  setenv("TZ", "JST-9", 1);
  tzset();
  DateRecord d{};
  System_FileTimeToDate(1'700'000'000, &d);  // 2023-11-14 22:13:20 UTC
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_EQ(d.year, 2023);
  EXPECT_EQ(d.month, 11);
  EXPECT_EQ(d.day, 15);
  EXPECT_EQ(d.hour, 7);
  EXPECT_EQ(d.minute, 13);
  EXPECT_EQ(d.second, 20);
}

TEST(Flags, EndRequestAsyncLoadAndMmx) {
  EXPECT_EQ(System_SetEndRequest(), 0);
  EXPECT_EQ(System_GetEndRequest(), 1);
  EXPECT_EQ(System_ClearEndRequest(), 0);
  EXPECT_EQ(System_GetEndRequest(), 0);
  EXPECT_EQ(System_SetAsyncLoadOn(5), 0);
  // Any nonzero value is stored as 1.
  EXPECT_EQ(System_IsAsyncLoadOn(), 1);
  System_SetAsyncLoadOn(0);
  EXPECT_EQ(System_IsAsyncLoadOn(), 0);
  System_SetUseMmx(1);
  EXPECT_EQ(System_GetUseMmx(), 1);
  System_SetUseMmx(0);
}

TEST(LastError, KeepsCodeAndACopyOfTheText) {
  char16_t text[] = u"\u30a6\u30a4\u30f3\u30c9\u30a6";  // ウインドウ
  EXPECT_EQ(System_SetLastError(0x01010003, text), 0);
  text[0] = u'X';
  EXPECT_EQ(System_GetLastErrorCode(), 0x01010003);
  EXPECT_EQ(std::u16string(System_GetLastErrorText()), u"\u30a6\u30a4\u30f3\u30c9\u30a6");

  System_SetLastError(7, nullptr);
  EXPECT_EQ(System_GetLastErrorCode(), 7);
  EXPECT_EQ(System_GetLastErrorText()[0], u'\0');

  std::u16string longText(10000, u'a');
  System_SetLastError(8, longText.c_str());
  EXPECT_EQ(std::u16string(System_GetLastErrorText()).size(), 4095u);  // 8,192 bytes with the terminator
  longText[4094] = u'\xD83D';                                          // a pair cut by the limit
  longText[4095] = u'\xDE00';
  System_SetLastError(9, longText.c_str());
  // Index 4094 is the last unit that fits. It now holds the first half of a pair whose second half
  // is cut off, so it is dropped too.
  EXPECT_EQ(std::u16string(System_GetLastErrorText()).size(), 4094u);
}

class CurrentDir : public ::testing::Test {
 protected:
  void SetUp() override {
    CharCode_ResetSettings();
    ASSERT_TRUE(tmp_.ok());
    root_ = tmp_.path();
    ASSERT_EQ(::mkdir((root_ + "/\xe8\xa1\xa8").c_str(), 0755), 0);  // 表
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    saved_ = cwd;
  }
  // Runs before the member tmp_ is destroyed, so the process has left the temporary directory by
  // the time that goes away.
  void TearDown() override {
    ASSERT_EQ(chdir(saved_.c_str()), 0);
    CharCode_ResetSettings();
  }
  zorbe_test::TempDir tmp_{"zorbe_cwd"};
  std::string root_, saved_;
};

TEST_F(CurrentDir, SetAndGetInTheCurrentCode) {
  // The first backslash is a separator and becomes a slash; the second is the trail byte of the
  // character and must survive the conversion.
  std::string game = root_ + "\\\x95\x5c";  // ...\表 in Shift-JIS
  ASSERT_EQ(System_SetCurrentDir(game.c_str()), 0);
  char buf[1024];
  EXPECT_EQ(System_GetCurrentDir(buf, sizeof buf), buf);
  EXPECT_EQ(std::string(buf), root_ + "/\x95\x5c");

  // Too small a buffer never ends in half a character.
  const int size = static_cast<int>(root_.size()) + 3;  // room for root + "/" + one byte
  std::string cut(size + 4, '#');
  System_GetCurrentDir(cut.data(), size);
  EXPECT_EQ(std::string(cut.c_str()), root_ + "/");

  char16_t wide[512];
  System_GetCurrentDirWide(wide, sizeof wide);
  // Widening root_ byte by byte is right only while the temporary path is plain ASCII.
  EXPECT_EQ(std::u16string(wide), std::u16string(root_.begin(), root_.end()) + u"/\u8868");

  EXPECT_EQ(System_SetCurrentDir((root_ + "\\missing").c_str()), -1);
  EXPECT_EQ(System_SetCurrentDir(nullptr), -1);
  EXPECT_EQ(System_GetCurrentDir(nullptr, 10), nullptr);
  // Goes up from the subdirectory, which also shows that the failed calls above left the current
  // directory alone.
  ASSERT_EQ(System_SetCurrentDirWide(u".."), 0);
  System_GetCurrentDir(buf, sizeof buf);
  EXPECT_EQ(std::string(buf), root_);
}

}  // namespace
