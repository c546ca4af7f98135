// Shift-JIS characters as the library and the engine step over them, and
// the lead bytes of the narrow code pages.
#include "lib/base/sjis.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SjisTest, LeadBytesAreTheTwoRangesOfShiftJis) {
  int leads = 0;
  for (int c = 0; c < 256; ++c) {
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    EXPECT_EQ(DaDor::Sjis_IsLeadByte(static_cast<unsigned char>(c)), lead) << c;
    leads += lead ? 1 : 0;
  }
  // 0x81 to 0x9F are 31 values and 0xE0 to 0xFC are 29.
  EXPECT_EQ(leads, 31 + 29);
}

TEST(SjisTest, OneCharacterStepsOverItsTrailByteButNotPastTheEnd) {
  struct Case {
    const char* what;
    std::string text;
    size_t at;
    size_t bytes;
  };
  // The trail byte 0x5C equals an ASCII backslash, so code that looks for path separators has to
  // step by whole characters.
  const Case cases[] = {
      {"a letter", "ab", 0, 1},
      {"a two-byte character",
       "\x82\xa0" /* あ */ "b", 0, 2},
      {"a trail byte that looks like a backslash", "\x95\x5c" /* 表 */, 0, 2},
      {"a half-width katakana",
       "\xb1"
       "a",
       0, 1},
      {"a lead byte cut off by the end", "a\x82", 1, 1},
      {"the second of two characters", "\x82\xa0\x82\xa2" /* あい */, 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DaDor::Sjis_CharBytes(c.text.data(), c.at, c.text.size()), c.bytes) << c.what;
    // This form gets no length and relies on the terminator: the cut-off 0x82 is followed by the
    // zero byte and so counts as one byte.
    EXPECT_EQ(DaDor::Sjis_CharBytesZ(c.text.c_str() + c.at), c.bytes) << c.what << " (to the zero byte)";
  }
}

TEST(SjisTest, CodePagesHaveTheirOwnLeadBytes) {
  struct Case {
    int codePage;
    unsigned char c;
    bool lead;
  };
  // One byte can differ by page: 0xA0 leads in 936 but not in 932. In 65001 (UTF-8) 0xE3 is no
  // lead byte here, although it begins a three-byte sequence, because the question is only about
  // double-byte pages.
  const Case cases[] = {
      {932, 0x81, true}, {932, 0xA0, false}, {932, 0xE0, true}, {932, 0xFD, false},  {936, 0xA0, true},
      {949, 0xFE, true}, {950, 0x80, false}, {950, 0x81, true}, {1252, 0x81, false}, {65001, 0xE3, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DaDor::CodePage_IsLeadByte(c.codePage, c.c), c.lead) << c.codePage << " " << static_cast<int>(c.c);
}

}  // namespace
