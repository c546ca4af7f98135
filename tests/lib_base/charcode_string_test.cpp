// Code-page string functions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/base/charcode.h"
#include "lib/base/str_wrap.h"
#include "tests/support/byte_string.h"

using namespace DaDor;

namespace {

using zorbe_test::B;

// Lengths count code units, not characters: a, b and a surrogate pair make 4. An unknown code page
// such as 1234 gives 0.
TEST(CharCodeString, LengthAndCopy) {
  EXPECT_EQ(CharCode_StrLength(932, ""), 0);
  EXPECT_EQ(CharCode_StrLength(1200, u""), 0);
  EXPECT_EQ(CharCode_StrLength(32766, U""), 0);
  EXPECT_EQ(CharCode_StrLength(1234, "abc"), 0);
  EXPECT_EQ(CharCode_StrLength(1200, u"ab\U0001F600"), 4);
  char16_t w[8];
  CharCode_StrCopy(1200, w, u"xyz");
  EXPECT_EQ(std::u16string(w), u"xyz");
  CharCode_StrCat(1200, w, u"12");
  EXPECT_EQ(std::u16string(w), u"xyz12");
}

// Sizes are in bytes and include the terminator. In the "double-byte cut" row 'a' takes one of 3
// bytes; the two-byte character would fill the rest and leave no room for the zero, so only 'a' is
// kept.
TEST(CharCodeString, BoundedCopiesStopOnCharacterBoundaries) {
  const struct {
    const char* what;
    int cp;
    std::string src;
    int size;
    std::string out;  // expected bytes up to and including the terminator; empty = untouched
  } cases[] = {
      {"ascii into 4", 932, "ABCDE", 4, B({'A', 'B', 'C', 0})},
      {"into 0", 932, "ABCDE", 0, ""},
      {"double-byte at the limit", 932, B({0x82, 0xA0}), 2, B({0})},
      {"double-byte fits", 932, B({'a', 0x82, 0xA0}), 4, B({'a', 0x82, 0xA0, 0})},
      {"double-byte cut", 932, B({'a', 0x82, 0xA0}), 3, B({'a', 0})},
      {"UTF-16 two units and terminator", 1200, B({'a', 0, 'b', 0, 'c', 0, 'd', 0}), 6, B({'a', 0, 'b', 0, 0, 0})},
      {"surrogate pair cut", 1200, B({'a', 0, 0x3D, 0xD8, 0x00, 0xDE}), 6, B({'a', 0, 0, 0})},
      {"UTF-8 three-byte cut", 65001, B({'a', 0xE3, 0x81, 0x82}), 4, B({'a', 0})},
  };
  for (const auto& c : cases) {
    // Four zero bytes terminate the source for the widest unit, so one table of byte strings
    // serves all the code pages.
    std::string src = c.src + std::string(4, '\0');
    char* dst = new char[c.size > 0 ? c.size : 1];
    std::memset(dst, 0x55, c.size > 0 ? c.size : 1);
    CharCode_StrCopyBounded(c.cp, dst, c.size, src.data());
    // With size 0 not even a terminator may be written, so the 0x55 fill must survive.
    if (c.out.empty()) {
      EXPECT_EQ(dst[0], 0x55) << c.what;
    } else {
      EXPECT_EQ(std::string(dst, c.out.size()), c.out) << c.what;
    }
    delete[] dst;
  }
}

TEST(CharCodeString, CopyNBounded) {
  char d[8];
  std::memset(d, 'z', sizeof d);
  CharCode_StrCopyNBounded(932, d, 8, "ABCDE", 3);
  EXPECT_EQ(std::string(d, 4), "ABCz");  // no terminator when the source fills n
  std::memset(d, 'z', sizeof d);
  // Zero padding runs up to n, not up to the buffer size: bytes 1 and 2 are cleared and the 'z' at
  // 3 stays.
  CharCode_StrCopyNBounded(932, d, 8, "A", 3);
  EXPECT_EQ(std::string(d, 4), B({'A', 0, 0, 'z'}));
  std::memset(d, 'z', sizeof d);
  CharCode_StrCopyNBounded(932, d, 2, "ABCDE", 3);  // the size bounds n
  EXPECT_EQ(std::string(d, 3), "ABz");
  std::memset(d, 'z', sizeof d);
  CharCode_StrCopyNBounded(932, d, 8, B({'a', 0x82, 0xA0}).c_str(), 2);  // no half character
  EXPECT_EQ(std::string(d, 3), B({'a', 0, 'z'}));
  std::memset(d, 'z', sizeof d);
  CharCode_StrCopyNBounded(932, d, 8, "ABC", 0);
  EXPECT_EQ(d[0], 'z');
  std::memset(d, 'z', sizeof d);
  // This variant takes no destination size, so the caller must provide room for all n bytes,
  // padding included.
  CharCode_StrNCopy(932, d, "AB", 4);
  EXPECT_EQ(std::string(d, 5), B({'A', 'B', 0, 0, 'z'}));
}

TEST(CharCodeString, CatBounded) {
  char d[8] = "ABC";
  CharCode_StrCatBounded(932, d, 4, "xyz");
  EXPECT_STREQ(d, "ABC");
  // The size covers the whole destination, including the text already there: 3 old bytes, "xy" and
  // the terminator make 6.
  CharCode_StrCatBounded(932, d, 6, "xyz");
  EXPECT_STREQ(d, "ABCxy");
  char16_t w[4] = u"a";
  CharCode_StrCatBounded(1200, w, 6, u"\U0001F600");  // 4 bytes left: the pair and a terminator need 6
  EXPECT_EQ(std::u16string(w), u"a");
  CharCode_StrCatBounded(1200, w, 8, u"bcd");
  EXPECT_EQ(std::u16string(w), u"abc");
}

// Results are exactly -1, 0 or 1. Bytes compare unsigned, so 0x82 ranks above 'A', although it
// would be negative as a signed char.
TEST(CharCodeString, Compare) {
  const struct {
    int cp;
    std::string a, b;
    int r;
  } cases[] = {
      {932, "a", "ab", -1}, {932, "b", "ab", 1}, {932, "", "", 0}, {932, B({0x82}), "A", 1}, {932, "abc", "abc", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CharCode_StrCompare(c.cp, c.a.c_str(), c.b.c_str()), c.r) << c.a << "|" << c.b;
  EXPECT_EQ(CharCode_StrCompare(1200, u"\xFF00", u"a"), 1);  // units compare unsigned
  EXPECT_EQ(CharCode_StrCompareN(932, "abc", "abd", 2), 0);
  EXPECT_EQ(CharCode_StrCompareN(932, "abc", "abd", 3), -1);
  EXPECT_EQ(CharCode_StrCompareN(932, "abc", "xyz", 0), 0);
  // The comparison ends at the common terminator and does not read on to the fifth unit.
  EXPECT_EQ(CharCode_StrCompareN(932, "ab", "ab", 5), 0);
  EXPECT_EQ(CharCode_StrCompareAscii(1200, u"Graph", "Graph"), 0);
  EXPECT_EQ(CharCode_StrCompareAscii(1200, u"Grap", "Graph"), -1);
  EXPECT_EQ(CharCode_StrCompareAscii(32766, U"Graq", "Graph"), 1);
}

TEST(CharCodeString, ChrAndStrStepByCharacters) {
  std::string s = B({0x82, 0x41, 0x41, 0});
  // The 0x41 at index 1 is the trail byte of 0x8241, so the first real match is at index 2. A
  // two-byte code is the lead byte shifted up by 8 plus the trail byte.
  EXPECT_EQ(CharCode_StrChr(932, s.data(), 0x41), s.data() + 2);
  EXPECT_EQ(CharCode_StrChr(932, s.data(), 0x8241), s.data());
  EXPECT_EQ(CharCode_StrChr(932, s.data(), 0x42), nullptr);
  // 表 is 0x95 0x5C: its trail byte is '\'. A search for '\' must not stop
  // inside it.
  std::string path = B({0x95, 0x5C, '\\', 'x', 0});
  EXPECT_EQ(CharCode_StrChr(932, path.data(), '\\'), path.data() + 2);
  EXPECT_EQ(CharCode_StrStr(932, path.data(), "\\"), path.data() + 2);
  EXPECT_EQ(CharCode_StrStr(932, B({0x82, 0x41, 0}).data(), "A"), nullptr);
  const char* hello = "hello";
  EXPECT_EQ(CharCode_StrStr(932, hello, "llo"), hello + 2);
  EXPECT_EQ(CharCode_StrStr(932, hello, ""), hello);
  // An empty needle matches at the first character, but with no character in the text there is
  // nothing to return.
  EXPECT_EQ(CharCode_StrStr(932, "", ""), nullptr);
  EXPECT_EQ(CharCode_StrStr(932, hello, "lox"), nullptr);
  EXPECT_EQ(CharCode_StrStr(932, hello, "hellooo"), nullptr);
  const char16_t* w = u"a\U0001F600b";
  // The pair is searched by its combined code point. It occupies units 1 and 2, which puts 'b' at
  // w + 3.
  EXPECT_EQ(CharCode_StrChr(1200, w, 0x1F600), w + 1);
  EXPECT_EQ(CharCode_StrChr(1200, w, 'b'), w + 3);
  EXPECT_EQ(CharCode_StrStr(1200, w, u"b"), w + 3);
  // UTF-8: a three-byte character is passed in pieces whose codes are 0.
  std::string u8 = B({0xE3, 0x81, 0x82, 'a', 0});
  EXPECT_EQ(CharCode_StrChr(65001, u8.data(), 'a'), u8.data() + 3);
}

// The 0x61 after 0x82 equals 'a' but is a trail byte; raising it would turn the character into
// another one. '{' directly follows 'z' and checks the upper end of the range.
TEST(CharCodeString, Upper) {
  std::string s = B({0x82, 0x61, 0x61, 'z', '{', 0});
  CharCode_StrUpper(932, s.data());
  EXPECT_EQ(s, B({0x82, 0x61, 0x41, 'Z', '{', 0}));
  char16_t w[] = u"ab\U0001F600c";
  EXPECT_EQ(CharCode_StrUpper(1200, w), w);
  EXPECT_EQ(std::u16string(w), u"AB\U0001F600C");
  char32_t u[] = U"xY";
  CharCode_StrUpper(32766, u);
  EXPECT_EQ(std::u32string(u), U"XY");
}

// Leading text is skipped up to the first digit or sign, and parsing stops at the first non-digit
// after that. A sign not followed by a digit ends the number, so "--5" and "a-b3" give 0. Overflow
// wraps modulo 2^32: 4294967297 is 2^32 + 1 and gives 1.
TEST(CharCodeString, StrToInt) {
  const struct {
    const char* s;
    int v;
  } cases[] = {
      {"abc-12x", -12},           {"x+7", 7},     {"--5", 0}, {"", 0},     {"4294967297", 1},
      {"-2147483648", INT32_MIN}, {"  42  ", 42}, {"-", 0},   {"a-b3", 0}, {"99 1", 99},
  };
  for (const auto& c : cases) EXPECT_EQ(CharCode_StrToInt(932, c.s), c.v) << c.s;
  EXPECT_EQ(CharCode_StrToInt(932, nullptr), 0);
  EXPECT_EQ(CharCode_StrToInt(1200, u"\x3042-31"), -31);
  std::string longDigits(5000, '7');
  uint32_t wrapped = 0;
  for (int i = 0; i < 5000; ++i) wrapped = wrapped * 10u + 7u;  // 32-bit wrap-around
  EXPECT_EQ(CharCode_StrToInt(932, longDigits.c_str()), static_cast<int>(wrapped));
}

// Negative values are written as a minus sign and the magnitude in any base, so -10 in base 2 is
// "-1010" and not a two's complement pattern. INT32_MIN is included because its magnitude does not
// fit in an int.
TEST(CharCodeString, IntToStr) {
  const struct {
    int v, base;
    const char* s;
  } cases[] = {
      {255, 16, "ff"}, {-10, 2, "-1010"}, {0, 10, "0"}, {INT32_MIN, 10, "-2147483648"}, {35, 36, "z"}, {123, 10, "123"},
  };
  for (const auto& c : cases) {
    char buf[40];
    EXPECT_EQ(CharCode_IntToStr(932, c.v, buf, c.base), buf);
    EXPECT_STREQ(buf, c.s);
    char16_t w[40];
    CharCode_IntToStr(1200, c.v, w, c.base);
    std::u16string expect(c.s, c.s + std::strlen(c.s));
    EXPECT_EQ(std::u16string(w), expect);
  }
  char keep[4] = "xy";
  // An unknown code page leaves the buffer untouched but still returns it.
  EXPECT_EQ(CharCode_IntToStr(1234, 5, keep, 10), keep);
  EXPECT_STREQ(keep, "xy");
}

// No code page is set here, so the expected bytes hold only while the current page is 932 and the
// wide one 1200.
TEST(StrWrap, WrappersUseCurrentAndWideCodePages) {
  char d[8];
  Str_CopyCurBounded(d, 3, B({'a', 0x82, 0xA0, 0}).c_str());
  EXPECT_STREQ(d, "a");
  Str_CopyCur(d, "ab");
  Str_CatCurBounded(d, 8, "cd");
  EXPECT_STREQ(d, "abcd");
  EXPECT_EQ(Str_LengthCur(d), 4);
  EXPECT_EQ(Str_CompareCur("a", "b"), -1);
  char16_t w[16];
  Str_CopyWide(w, u"ab");
  Str_CatWide(w, u"c");
  // 10 bytes are five UTF-16 units: "abc", one more letter and the terminator, so 'e' is dropped.
  Str_CatWideBounded(w, 10, u"de");
  EXPECT_EQ(std::u16string(w), u"abcd");
  EXPECT_EQ(Str_LengthWide(w), 4);
  EXPECT_EQ(Str_ChrWide(w, 'c'), w + 2);
  EXPECT_EQ(Str_StrWide(w, u"cd"), w + 2);
  EXPECT_EQ(Str_CompareWide(w, u"abcd"), 0);
  Str_UpperWide(w);
  EXPECT_EQ(std::u16string(w), u"ABCD");
  Str_CopyWideBounded(w, 6, u"wxyz");
  EXPECT_EQ(std::u16string(w), u"wx");
  // The count of 2 means units: 'q' and one zero unit that overwrites the old 'x'. Two bytes would
  // leave "qx".
  Str_CopyNWideBounded(w, 16, u"q", 2);
  EXPECT_EQ(std::u16string(w), u"q");
  Str_IntToStrWide(-42, w, 10);
  EXPECT_EQ(std::u16string(w), u"-42");
  EXPECT_EQ(Str_SnprintfCur(d, 8, "%s=%d", B({0x82, 0xA0, 0}).c_str(), 5), 4);
  EXPECT_EQ(std::string(d), B({0x82, 0xA0, '=', '5'}));
  // Here 16 counts units, unlike the byte sizes of the bounded copies: 11 units and a terminator
  // take 24 bytes. In a wide format %s takes a wide argument and %S a narrow one.
  EXPECT_EQ(Str_SnprintfWideCode(w, 16, u"%s|%S", u"wide", "narrow"), 11);
  EXPECT_EQ(std::u16string(w), u"wide|narrow");
  EXPECT_EQ(Str_SprintfWide(w, u"%c%C%d", u'\x3042', 0xB1, 7), 3);  // %C: one narrow byte (ｱ)
  // The literal is split because a hex escape takes every hex digit that follows, so the 7 would
  // become part of \xFF71.
  EXPECT_EQ(std::u16string(w),
            u"\x3042\xFF71"
            u"7");
}

}  // namespace
