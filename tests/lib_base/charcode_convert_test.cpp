// String conversion between code pages: the three paths, their limits and
// the characters that do not convert.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "lib/base/charcode.h"
#include "tests/support/byte_string.h"

using namespace DaDor;

namespace {

using zorbe_test::B;

// Converts into a buffer of exactly `size` bytes (on the heap, so that ASan
// catches a write past it) and returns {result, bytes of the buffer}.
struct Converted {
  int result;
  std::string bytes;
};
Converted convert(const std::string& src, int from, int size, int to) {
  // The source ends exactly with its terminator, so that reading past it is
  // caught.
  std::vector<unsigned char> heapSrc(src.begin(), src.end());
  int unit = CharCode_GetUnitSize(from);
  for (int i = 0; i < (unit > 0 ? unit : 1); ++i) heapSrc.push_back(0);
  auto* dst = new unsigned char[size > 0 ? size : 1];
  std::memset(dst, 0xEE, size > 0 ? size : 1);
  int r = CharCode_ConvertString(heapSrc.data(), from, dst, size, to);
  Converted out{r, std::string(reinterpret_cast<char*>(dst), size > 0 ? size : 0)};
  delete[] dst;
  // Measuring with a null destination gives the same result.
  if (from != to) {
    EXPECT_EQ(CharCode_ConvertString(heapSrc.data(), from, nullptr, size, to), r);
  }
  return out;
}

TEST(CharCodeConvert, EdgeCasesOfTheDedicatedPairs) {
  const struct {
    const char* what;
    std::string src;
    int from, size, to, result;
    std::string out;  // the first `result` bytes of the destination
  } cases[] = {
      {"932->1200 fits", B({0x82, 0xA0, 0x41}), 932, 6, 1200, 6, B({0x42, 0x30, 0x41, 0, 0, 0})},
      {"932->1200 4 bytes", B({0x82, 0xA0, 0x41}), 932, 4, 1200, 4, B({0x42, 0x30, 0, 0})},
      {"932->1200 2 bytes", B({0x82, 0xA0, 0x41}), 932, 2, 1200, 2, B({0, 0})},
      {"932->1200 1 byte", B({0x82, 0xA0}), 932, 1, 1200, 0, ""},
      {"932->1200 0 bytes", B({0x82, 0xA0}), 932, 0, 1200, 0, ""},
      {"932->1201", B({0x82, 0xA0}), 932, 8, 1201, 4, B({0x30, 0x42, 0, 0})},
      {"932->65001", B({0x82, 0xA0, 'a'}), 932, 16, 65001, 5, B({0xE3, 0x81, 0x82, 'a', 0})},
      {"932->32766", B({0x82, 0xA0}), 932, 16, 32766, 8, B({0x42, 0x30, 0, 0, 0, 0, 0, 0})},
      {"1200 pair->65001", B({0x3D, 0xD8, 0x00, 0xDE}), 1200, 8, 65001, 5, B({0xF0, 0x9F, 0x98, 0x80, 0})},
      {"1200 pair->65001 4 bytes", B({0x3D, 0xD8, 0x00, 0xDE}), 1200, 4, 65001, 1, B({0})},
      {"1200 pair->1201", B({0x3D, 0xD8, 0x00, 0xDE}), 1200, 6, 1201, 6, B({0xD8, 0x3D, 0xDE, 0x00, 0, 0})},
      {"1200 pair->1201 no room", B({0x3D, 0xD8, 0x00, 0xDE, 'a', 0}), 1200, 5, 1201, 4, B({0, 'a', 0, 0})},
      {"65001 stray continuation", B({0x41, 0x80, 0x42}), 65001, 8, 1200, 4, B({0x41, 0, 0, 0})},
      {"65001 cut after first byte", B({'A', 0xE3, 0x81}), 65001, 8, 1200, 4, B({'A', 0, 0, 0})},
      {"1200 cut after high surrogate", B({'A', 0, 0x3D, 0xD8}), 1200, 8, 65001, 2, B({'A', 0})},
      {"932 cut after lead byte", B({'A', 0x82}), 932, 8, 65001, 2, B({'A', 0})},
      {"1200->32765 drops above 255", B({0xE9, 0x00, 0xAC, 0x20}), 1200, 8, 32765, 2, B({0xE9, 0})},
      {"932->32765 drops half-width kana", B({0xB1, 'a'}), 932, 8, 32765, 2, B({'a', 0})},
      {"32766->32767 swaps", B({0x00, 0xF6, 0x01, 0x00}), 32766, 8, 32767, 8, B({0, 1, 0xF6, 0, 0, 0, 0, 0})},
      {"65001->932 skips what does not fit", B({0xE3, 0x81, 0x82, 'b'}), 65001, 2, 932, 2, B({'b', 0})},
      {"65001 6-byte form -> 32766", B({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF}), 65001, 8, 32766, 8,
       B({0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0})},
      {"32766 above U+10FFFF -> 1200 skipped", B({0, 0, 0x11, 0, 'a', 0, 0, 0}), 32766, 8, 1200, 4, B({'a', 0, 0, 0})},
  };
  for (const auto& c : cases) {
    Converted got = convert(c.src, c.from, c.size, c.to);
    EXPECT_EQ(got.result, c.result) << c.what;
    EXPECT_EQ(got.bytes.substr(0, c.out.size()), c.out) << c.what;
  }
}

// Unicode -> 932 of a character that 932 cannot hold drops the character; it
// is never written as a zero byte that would cut the rest of the string.
TEST(CharCodeConvert, UnconvertibleCharacterIsDroppedInEveryPath) {
  // Path 2: UTF-16 é (not in 932) between two letters.
  Converted p2 = convert(B({'a', 0, 0xE9, 0, 'b', 0}), 1200, 16, 932);
  EXPECT_EQ(p2.result, 3);
  EXPECT_EQ(p2.bytes.substr(0, 3), B({'a', 'b', 0}));
  // Path 3: Thai ก (U+0E01) into GBK, UHC, Big5, 1252, Latin-9.
  for (int to : {936, 949, 950, 1252, 32764}) {
    Converted p3 = convert(B({'a', 0, 0x01, 0x0E, 'b', 0}), 1200, 16, to);
    EXPECT_EQ(p3.result, 3) << to;
    EXPECT_EQ(p3.bytes.substr(0, 3), B({'a', 'b', 0})) << to;
  }
}

TEST(CharCodeConvert, GeneralPathStopsAtTheFirstCharacterThatDoesNotFit) {
  // 936 -> 932: 一 (GBK D2BB) is 0x88EA in 932 and needs 2 bytes plus the
  // terminator.
  std::string gbk = B({0xD2, 0xBB, 'b'});
  Converted full = convert(gbk, 936, 8, 932);
  EXPECT_EQ(full.result, 4);
  EXPECT_EQ(full.bytes.substr(0, 4), B({0x88, 0xEA, 'b', 0}));
  Converted tight = convert(gbk, 936, 2, 932);
  EXPECT_EQ(tight.result, 1);
  EXPECT_EQ(tight.bytes.substr(0, 1), B({0}));
  // ...while the dedicated 65001 -> 932 loop goes on with the shorter 'b'.
  Converted utf8 = convert(B({0xE4, 0xB8, 0x80, 'b'}), 65001, 2, 932);
  EXPECT_EQ(utf8.result, 2);
  EXPECT_EQ(utf8.bytes.substr(0, 2), B({'b', 0}));
  // Other general pairs.
  EXPECT_EQ(convert(B({0x80, 'x'}), 1252, 8, 1200).bytes.substr(0, 6), B({0xAC, 0x20, 'x', 0, 0, 0}));
  EXPECT_EQ(convert(B({0xA4}), 32764, 8, 65001).bytes.substr(0, 4), B({0xE2, 0x82, 0xAC, 0}));
  EXPECT_EQ(convert(B({0xB0, 0xA1}), 949, 8, 65001).bytes.substr(0, 4), B({0xEA, 0xB0, 0x80, 0}));
  EXPECT_EQ(convert(B({0xE9}), 32765, 8, 1200).bytes.substr(0, 4), B({0xE9, 0, 0, 0}));
  EXPECT_EQ(convert(B({'a'}), 1234, 8, 1200).result, 2);  // unknown source: just the terminator
}

TEST(CharCodeConvert, EqualCodePagesCopyWholeCharacters) {
  std::string kana = B({0x82, 0xA0, 0x82, 0xA2});
  Converted three = convert(kana, 932, 3, 932);
  EXPECT_EQ(three.result, 3);
  EXPECT_EQ(three.bytes, B({0x82, 0xA0, 0}));
  Converted two = convert(kana, 932, 2, 932);  // never half a character
  EXPECT_EQ(two.result, 1);
  EXPECT_EQ(two.bytes.substr(0, 1), B({0}));
  Converted pair = convert(B({'a', 0, 0x3D, 0xD8, 0x00, 0xDE}), 1200, 6, 1200);
  EXPECT_EQ(pair.result, 4);
  EXPECT_EQ(pair.bytes.substr(0, 4), B({'a', 0, 0, 0}));
  EXPECT_EQ(convert(B({'a', 'b'}), 932, 0, 932).result, 0);
  EXPECT_EQ(convert(B({'a'}), 1234, 8, 1234).result, -1);
  EXPECT_EQ(convert(B({'a', 0}), 1200, 8, 1234).result, 0);
  // A lone lead byte before the terminator is copied as it stands.
  Converted lone = convert(B({'a', 0x82}), 932, 8, 932);
  EXPECT_EQ(lone.result, 3);
  EXPECT_EQ(lone.bytes.substr(0, 3), B({'a', 0x82, 0}));
}

TEST(CharCodeConvert, ConvertChar) {
  const struct {
    uint32_t code;
    int from, to;
    uint32_t out;
  } cases[] = {
      {0x82A0, 932, 1200, 0x3042},     {0x3042, 65001, 932, 0x82A0}, {0x1F600, 1200, 932, 0},
      {0xB1, 932, 32765, 0xB1},        {0x82A0, 932, 32765, 0},      {0xE9, 1200, 32765, 0xE9},
      {0x20AC, 1200, 32765, 0},        {0x82A0, 932, 936, 0xA4A2},   {0x80, 1252, 32764, 0xA4},
      {0x41, 932, 932, 0x41},          {0xE9, 32765, 932, 0xE9},     {0x41, 1234, 932, 0},
      {0x1F600, 1200, 65001, 0x1F600}, {0x3042, 1200, 1234, 0},      {0x123456, 932, 1200, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CharCode_ConvertChar(c.code, c.from, c.to), c.out)
        << std::hex << c.code << " " << std::dec << c.from << "->" << c.to;
}

TEST(CharCodeConvert, ShiftJisTextRoundTripsThroughEveryUnicodeCodePage) {
  // Every standard two-byte character of 932 in one string.
  std::string sjis;
  for (uint32_t code = 0x8140; code <= 0xEAA4; ++code) {
    uint32_t lead = code >> 8;
    if ((lead >= 0x85 && lead <= 0x87) || (code & 0xFF) < 0x40) continue;
    if (!CharCode_TableToUnicode(932, code)) continue;
    sjis.push_back(static_cast<char>(code >> 8));
    sjis.push_back(static_cast<char>(code));
  }
  sjis += B({'A', 0xB1, 0xDF, '~'});
  for (int via : {1200, 1201, 32766, 32767, 65001}) {
    int need = CharCode_ConvertString(sjis.c_str(), 932, nullptr, 1 << 30, via);
    std::vector<unsigned char> mid(need);
    ASSERT_EQ(CharCode_ConvertString(sjis.c_str(), 932, mid.data(), need, via), need);
    std::vector<char> back(sjis.size() + 1);
    ASSERT_EQ(CharCode_ConvertString(mid.data(), via, back.data(), static_cast<int>(back.size()), 932),
              static_cast<int>(back.size()))
        << via;
    EXPECT_EQ(std::string(back.data()), sjis) << via;
  }
}

}  // namespace

namespace {

// Random bytes through every pair of code pages at several sizes: the result
// never exceeds the size, the output ends with a terminator, measuring equals
// converting, and nothing outside the exact-size buffers is touched.
TEST(CharCodeConvert, RandomInputKeepsEveryLimit) {
  const int pages[] = {932, 936, 949, 950, 1252, 32764, 32765, 1200, 1201, 32766, 32767, 65001, 1234};
  uint32_t seed = 2024;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 40; ++round) {
    size_t len = next() % 24;
    for (int from : pages) {
      int unit = CharCode_GetUnitSize(from) > 0 ? CharCode_GetUnitSize(from) : 1;
      std::vector<unsigned char> src(len * unit + unit, 0);
      for (size_t i = 0; i < len * unit; ++i) src[i] = static_cast<unsigned char>(next() | 1);  // no zero bytes inside
      for (int to : pages) {
        for (int size : {0, 1, 2, 3, 4, 5, 7, 16, 200}) {
          auto* dst = new unsigned char[size > 0 ? size : 1];
          int r = CharCode_ConvertString(src.data(), from, dst, size, to);
          if (from != to) {
            ASSERT_EQ(CharCode_ConvertString(src.data(), from, nullptr, size, to), r);
          }
          ASSERT_LE(r, size);
          int t = CharCode_GetUnitSize(to);
          if (r > 0) {
            ASSERT_GE(r, t);
            for (int i = 0; i < t; ++i) ASSERT_EQ(dst[r - t + i], 0) << from << "->" << to;
          }
          delete[] dst;
        }
      }
    }
  }
}

}  // namespace
