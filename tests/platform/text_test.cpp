/*
 * Checks conversions between Shift-JIS, UTF-8, UTF-16 and numbered code pages, mostly in both
 * directions. The plain functions put a question mark where a character can't be converted and
 * carry on, while the Exact ones give up the whole text and return nullopt. An empty text is a
 * success for both, not a failure.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, ShiftJisAndUtf8RoundTrip) {
  struct Case {
    std::string sjis, utf8;
  } cases[] = {
      {"abc\\~", "abc\\~"},                              // 0x5C and 0x7E stay ASCII
      {"\x95\x5c\x83\x5c", "\xe8\xa1\xa8\xe3\x82\xbd"},  // 表ソ
      {"\xb1\xb2", "\xef\xbd\xb1\xef\xbd\xb2"},          // half-width ｱｲ
      {"\x8f\xee\x95\xf1", "\xe6\x83\x85\xe5\xa0\xb1"},  // 情報
      {"\x87\x40", "\xe2\x91\xa0"},                      // ① (NEC row 13)
      {"", ""},
  };
  // The second character of 表ソ tests the pairing of bytes as the first does: 95 5C and 83 5C both
  // end in the backslash's code, so a converter going byte by byte would split them.
  for (const auto& c : cases) {
    EXPECT_EQ(platform::sjisToUtf8(c.sjis), c.utf8);
    EXPECT_EQ(platform::utf8ToSjis(c.utf8), c.sjis);
    EXPECT_EQ(platform::sjisToUtf8Exact(c.sjis), c.utf8);
    EXPECT_EQ(platform::utf8ToSjisExact(c.utf8), c.sjis);
  }
}

TEST(Text, WhatCannotBeConvertedBecomesOneQuestionMark) {
  // The literal is split because a hex escape takes in every hex digit that follows, and "b" is
  // one.
  EXPECT_EQ(platform::sjisToUtf8("a\x85\x40"
                                 "b"),
            "a?b");                                // unassigned double-byte code: both bytes
  EXPECT_EQ(platform::sjisToUtf8("a\x95"), "a?");  // cut-off lead byte
  // 0x80 starts no pair, so only that byte is replaced and the x survives.
  EXPECT_EQ(platform::sjisToUtf8("\x80x"), "?x");
  EXPECT_EQ(platform::utf8ToSjis("a\xf0\x9f\x98\x80"
                                 "b"),
            "a?b");  // emoji: no Shift-JIS form
  EXPECT_EQ(platform::utf8ToSjis("a\xff"
                                 "b"),
            "a?b");  // broken UTF-8
  EXPECT_EQ(platform::sjisToUtf8Exact("a\x85\x40"), std::nullopt);
  EXPECT_EQ(platform::utf8ToSjisExact("\xf0\x9f\x98\x80"), std::nullopt);
  EXPECT_EQ(platform::utf16ToUtf8(u"a\xD800"
                                  "b"),
            "a?b");
  EXPECT_EQ(platform::utf16ToUtf8Exact(u"a\xD800"), std::nullopt);
}

TEST(Text, Utf16AndCodePages) {
  // U+1F600 lies beyond 16 bits: four bytes in UTF-8, a surrogate pair in UTF-16.
  EXPECT_EQ(platform::utf8ToUtf16("\xe8\xa1\xa8\xf0\x9f\x98\x80"), u"\u8868\U0001F600");
  EXPECT_EQ(platform::utf16ToUtf8(u"\u8868\U0001F600"), "\xe8\xa1\xa8\xf0\x9f\x98\x80");
  struct Case {
    int codePage;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {932, "\x95\x5c", u"\u8868"},       {949, "\xc7\xd1", u"\uD55C"},  // 한
      {936, "\xd6\xd0", u"\u4E2D"},                                      // 中
      {1252, "\x80", u"\u20AC"},                                         // €
      {65001, "\xe4\xb8\xad", u"\u4E2D"}, {1200, std::string("A\0\x2d\x4e", 4), u"A\u4E2D"},
  };
  // Page 1200 is little-endian UTF-16, so "A" is 41 00; its bytes are given with a length of 4, as
  // the zero would otherwise end the string.
  for (const auto& c : cases) {
    EXPECT_TRUE(platform::codePageKnown(c.codePage));
    EXPECT_EQ(platform::codePageToUtf16(c.codePage, c.bytes), c.text) << c.codePage;
    EXPECT_EQ(platform::utf16ToCodePage(c.codePage, c.text), c.bytes) << c.codePage;
  }
  EXPECT_FALSE(platform::codePageKnown(437));
  EXPECT_EQ(platform::codePageToUtf16(437, "\x95\x5c"), u"\u8868");  // unknown: read as 932
  EXPECT_EQ(platform::oemCodePage(), 932);
}

TEST(Text, LeadBytes) {
  // Both ends of the two lead ranges, 81 to 9F and E0 to FC, are tested along with their outer
  // neighbours 80, A0 and FD, so a bound off by one shows.
  EXPECT_TRUE(platform::isSjisLeadByte(0x81));
  EXPECT_TRUE(platform::isSjisLeadByte(0x9F));
  EXPECT_TRUE(platform::isSjisLeadByte(0xE0));
  EXPECT_TRUE(platform::isSjisLeadByte(0xFC));
  EXPECT_FALSE(platform::isSjisLeadByte(0x80));
  EXPECT_FALSE(platform::isSjisLeadByte(0xA0));
  EXPECT_FALSE(platform::isSjisLeadByte(0xB1));  // half-width katakana is one byte
  EXPECT_FALSE(platform::isSjisLeadByte(0xFD));
  EXPECT_FALSE(platform::isSjisLeadByte('\\'));
}

}  // namespace
