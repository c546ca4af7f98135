/*
 * Checks the shared code page settings and the raw memory helpers. The settings are global and the
 * first choice of a default sticks until a reset, so a fixture clears them around each test, which
 * can then watch how that choice is made. The memory tests share no state and check small stack
 * buffers after each call.
 */
#include "lib/base/base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace DaDor;

class CharCodes : public ::testing::Test {
 protected:
  void SetUp() override { CharCode_ResetSettings(); }
  void TearDown() override { CharCode_ResetSettings(); }
};

TEST_F(CharCodes, DefaultsComeFromTheOemCodePage) {
  struct Case {
    int oem, code, charSet;
  } cases[] = {
      {437, 932, 1}, {932, 932, 1},   {949, 949, 2},     {950, 950, 3},
      {936, 936, 4}, {1252, 1252, 5}, {32764, 32764, 6}, {65001, 932, 1},
  };
  for (const auto& c : cases) {
    // Without this reset the first row's choice would stay, and the second row would already find
    // set 1 instead of 0.
    CharCode_ResetSettings();
    EXPECT_EQ(CharCode_IsDefaultSet(), 0);
    CharCode_InitDefaultFrom(c.oem);
    EXPECT_EQ(Base_GetCurrentCharCode(), c.code) << c.oem;
    EXPECT_EQ(CharCode_IsDefaultSet(), c.charSet) << c.oem;
    EXPECT_EQ(Base_GetWideCharCode(), 1200);
    CharCode_InitDefaultFrom(1252);  // chosen once
    EXPECT_EQ(Base_GetCurrentCharCode(), c.code);
  }
}

// No init call here: the getters themselves make the default choice on first use.
TEST_F(CharCodes, LazyDefaultsOnThisPlatformAreShiftJis) {
  EXPECT_EQ(StrWrap_CurrentCodePage(), 932);
  EXPECT_EQ(StrWrap_WideCodePage(), 1200);
  EXPECT_EQ(CharCode_IsDefaultSet(), 1);
}

TEST_F(CharCodes, TheFirstCodePageSetChoosesTheCharacterSet) {
  EXPECT_EQ(Base_SetCurrentCharCode(932), 0);
  EXPECT_EQ(CharCode_IsDefaultSet(), 1);
  EXPECT_EQ(Base_GetWideCharCode(), 1200);
  Base_SetCurrentCharCode(949);
  EXPECT_EQ(CharCode_IsDefaultSet(), 1);  // kept
  EXPECT_EQ(Base_GetCurrentCharCode(), 949);
  EXPECT_EQ(StrWrap_CurrentCodePage(), 949);

  CharCode_ResetSettings();
  Base_SetCurrentCharCode(950);
  EXPECT_EQ(CharCode_IsDefaultSet(), 3);
  // An explicit call replaces the 3 that 950 chose, whereas a later code page change leaves the
  // set alone.
  CharCode_SetCharSet(5);
  EXPECT_EQ(CharCode_IsDefaultSet(), 5);
  CharCode_SetWideCode(65001);
  EXPECT_EQ(Base_GetWideCharCode(), 65001);
}

TEST_F(CharCodes, ACharacterSetAloneStillGetsCodePages) {
  CharCode_SetCharSet(2);
  EXPECT_EQ(Base_GetCurrentCharCode(), 932);  // not left at 0
  EXPECT_EQ(Base_GetWideCharCode(), 1200);
  EXPECT_EQ(CharCode_IsDefaultSet(), 2);
}

TEST(Mem, CopyMoveAndOverlap) {
  char buf[16];
  std::memcpy(buf, "0123456789", 11);
  // Source bytes 0 to 4 go to 2 to 6. A plain ascending byte loop would read back its own output
  // and repeat 01 instead of giving 01234.
  Mem_Copy(buf + 2, buf, 5);  // forward overlap
  EXPECT_STREQ(buf, "0101234789");
  std::memcpy(buf, "0123456789", 11);
  Mem_Move(buf, buf + 3, 5);  // backward overlap
  EXPECT_STREQ(buf, "3456756789");
  std::memcpy(buf, "0123456789", 11);
  Mem_Move(buf + 1, buf, 4);
  EXPECT_STREQ(buf, "0012356789");
  Mem_Move(buf, buf, 10);  // same address
  EXPECT_STREQ(buf, "0012356789");
  Mem_Copy(nullptr, nullptr, 0);
  Mem_Move(nullptr, buf, 0);
  Mem_Fill(nullptr, 0, 0);
}

TEST(Mem, FillAndCompare) {
  unsigned char b[9] = {};
  Mem_Fill(b, 0x1234, 8);  // low byte only
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b[i], 0x34);
  EXPECT_EQ(b[8], 0);
  unsigned char w[13] = {};
  Mem_FillInt32(w + 1, 0x11223344u, 3);  // unaligned destination
  EXPECT_EQ(w[0], 0);
  uint32_t v;
  std::memcpy(&v, w + 5, 4);
  EXPECT_EQ(v, 0x11223344u);
  // Three values fill w[1] to w[12], so this is the high byte of the third in little-endian order.
  EXPECT_EQ(w[12], 0x11);

  EXPECT_EQ(Mem_Compare(nullptr, nullptr, 0), 0);
  EXPECT_EQ(Mem_Compare("abc", "abd", 2), 0);
  EXPECT_EQ(Mem_Compare("abc", "abd", 3), 1);
  EXPECT_EQ(Mem_Compare("abd", "abc", 3), 1);  // 1 either way, never negative
}

}  // namespace
