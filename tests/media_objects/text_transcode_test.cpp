// The engine's Shift-JIS / UTF-16 / UTF-8 converters.
#include "media_objects/text_transcode.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

#include "tests/support/byte_string.h"

namespace {

using zorbe_test::B;

// A lead byte with a bad trail gives "?" for itself alone: {0x82, 0x20} becomes "? " because 0x20
// is read again as a space. A valid pair that maps to nothing, such as {0x85, 0x40}, is taken
// whole and gives a single "?".
TEST(SjisToUnicode, Cases) {
  const struct {
    const char* what;
    std::string in;
    std::u16string out;
  } cases[] = {
      {"hiragana", B({0x82, 0xA0}), u"\x3042"},
      {"wave dash", B({0x81, 0x60}), u"\xFF5E"},
      {"horizontal bar", B({0x81, 0x5C}), u"\x2015"},
      {"user-defined area", B({0xF0, 0x40}), u"?"},
      {"empty code", B({0x85, 0x40}), u"?"},
      {"lone lead byte at the end", B({'a', 0x82}), u"a?"},
      {"bad trail byte is read again", B({0x82, 0x20}), u"? "},
      {"trail 0x7F", B({0x82, 0x7F}), u"?\x7F"},
      {"half-width katakana", B({0xB1, 0xDF}), u"\xFF71\xFF9F"},
      {"bytes passed through", B({0x80, 0xA0, 0xFD, 0xFE, 0xFF, 0x5C, 0x7E}), u"\x80\xA0\xFD\xFE\xFF\\~"},
      {"NEC row 13", B({0x87, 0x54}), u"\x2160"},
      {"IBM extension", B({0xFA, 0x40}), u"\x2170"},
  };
  for (const auto& c : cases) EXPECT_EQ(SjisToUnicode(c.in), c.out) << c.what;
}

// The mapping back is not one to one: U+301C and U+FF5E both give 0x8160, which decodes to U+FF5E
// only. Private-use characters vanish from the output, while other characters without a code
// become "?".
TEST(UnicodeToSjis, Cases) {
  const struct {
    const char* what;
    // The private-use row splits its literal because a hex escape takes in every hex digit after
    // it, and "b" is one.
    std::u16string in;
    std::string out;
  } cases[] = {
      {"hiragana", u"\x3042", B({0x82, 0xA0})},
      {"fullwidth tilde", u"\xFF5E", B({0x81, 0x60})},
      {"wave dash one-way", u"\x301C", B({0x81, 0x60})},
      {"em dash one-way", u"\x2014", B({0x81, 0x5C})},
      {"horizontal bar", u"\x2015", B({0x81, 0x5C})},
      {"cent", u"\xA2", B({0x81, 0x91})},
      {"pound", u"\xA3", B({0x81, 0x92})},
      {"not", u"\xAC", B({0x81, 0xCA})},
      {"double vertical line", u"\x2016", B({0x81, 0x61})},
      {"minus", u"\x2212", B({0x81, 0x7C})},
      {"fullwidth not", u"\xFFE2", B({0x81, 0xCA})},
      {"approximately equal", u"\x2252", B({0x81, 0xE0})},
      {"because", u"\x2235", B({0x81, 0xE6})},
      {"roman one", u"\x2160", B({0x87, 0x54})},
      {"small roman one", u"\x2170", B({0xFA, 0x40})},
      {"IBM kanji over NEC-selected", u"\x7E8A", B({0xFA, 0x5C})},
      {"half-width katakana", u"\xFF71", B({0xB1})},
      {"private use dropped",
       u"a\xE000"
       u"b\xF8F0",
       "ab"},
      {"U+0080 unmapped", u"\x80", "?"},
      {"lone surrogate", u"\xD800", "?"},
      {"e acute", u"\xE9", "?"},
      {"ascii", u"A\\~", "A\\~"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnicodeToSjis(c.in), c.out) << c.what;
}

TEST(Utf8ToUnicode, Cases) {
  const struct {
    const char* what;
    std::string in;
    std::u16string out;
  } cases[] = {
      {"ascii", "abc", u"abc"},
      {"hiragana", B({0xE3, 0x81, 0x82}), u"\x3042"},
      {"emoji", B({0xF0, 0x9F, 0x98, 0x80}), u"\U0001F600"},
      {"cut short at the end", B({'a', 0xE3, 0x81}), u"a??"},
      {"stray continuation", B({0x80, 'a'}), u"?a"},
      {"invalid leads", B({0xFE, 0xFF}), u"??"},
      {"malformed continuation", B({0xE3, 'a', 'b'}), u"?ab"},
      {"malformed third byte", B({0xE3, 0x81, 'x'}), u"??x"},  // the lead, then the stray 0x81
      {"overlong slash", B({0xC0, 0xAF}), u"??"},
      {"overlong three bytes", B({0xE0, 0x80, 0xAF}), u"???"},
      {"above U+10FFFF", B({0xF4, 0x90, 0x80, 0x80}), u"????"},
      {"five-byte form", B({0xF8, 0x88, 0x80, 0x80, 0x80}), u"?????"},
      {"encoded surrogate kept", B({0xED, 0xA0, 0x80}), u"\xD800"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUnicode(c.in), c.out) << c.what;
}

// An unpaired surrogate is written as three bytes like any other unit, except a high one at the
// very end, where its partner could still have followed: that gives "?".
TEST(UnicodeToUtf8, Cases) {
  const struct {
    const char* what;
    std::u16string in;
    std::string out;
  } cases[] = {
      {"ascii", u"ab", "ab"},
      {"two bytes", u"\xE9", B({0xC3, 0xA9})},
      {"three bytes", u"\x3042", B({0xE3, 0x81, 0x82})},
      {"pair", u"\U0001F600", B({0xF0, 0x9F, 0x98, 0x80})},
      {"unpaired high followed",
       u"\xD800"
       u"a",
       B({0xED, 0xA0, 0x80, 'a'})},
      {"unpaired low", u"\xDC00", B({0xED, 0xB0, 0x80})},
      {"high surrogate at the end", u"a\xD800", "a?"},
  };
  for (const auto& c : cases) EXPECT_EQ(UnicodeToUtf8(c.in), c.out) << c.what;
  EXPECT_EQ(Utf8ToUnicode(UnicodeToUtf8(u"\U0001F600")), u"\U0001F600");
}

TEST(EngineConverters, StringFunctionsAndAnsi) {
  std::string sjis = B({0x8F, 0xEE, 0x95, 0xF1}); /* 情報 */
  std::string utf8 = B({0xE6, 0x83, 0x85, 0xE5, 0xA0, 0xB1});
  EXPECT_EQ(SjisToUtf8(sjis), utf8);
  EXPECT_EQ(SjisToUtf8String(sjis), utf8);
  EXPECT_EQ(SjisToUtf8Result(sjis), utf8);
  EXPECT_EQ(Utf8ToSjis(utf8), sjis);
  EXPECT_EQ(Utf8ToSjisString(utf8), sjis);
  // Starts at a value no length can have, so a call that leaves it alone is noticed.
  int len = -1;
  std::string z = utf8 + "x";
  // Without a buffer the call only reports a size: 4 Shift-JIS bytes and "x" make 5, and the
  // answer is one more, 6.
  EXPECT_EQ(Utf8ToAnsi(z.c_str(), nullptr, &len), 1);
  EXPECT_EQ(len, 6);
  char buf[8];
  // The filler shows how far the next call writes: buf[5] must still be "#", so a caller that
  // needs a C string has to end it itself.
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(Utf8ToAnsi(z.c_str(), buf, &len), 1);
  EXPECT_EQ(len, 5);
  EXPECT_EQ(std::string(buf, 6), sjis + "x#");  // no terminator written
}

// The lengths are given explicitly because a string built from a bare literal would stop at the
// first NUL and the test would prove nothing.
TEST(EngineConverters, ZeroUnitsDoNotCutTheText) {
  EXPECT_EQ(SjisToUnicode(std::string("a\0\x82\xa0", 4)), std::u16string(u"a\0\x3042", 3));
  EXPECT_EQ(UnicodeToUtf8(std::u16string(u"a\0b", 3)), std::string("a\0b", 3));
  EXPECT_EQ(Utf8ToSjis(std::string("x\0y", 3)), std::string("x\0y", 3));
}

// Unlike SjisToUnicode, which turns a lone lead byte at the end into "?", the engine holds 0x82
// back until 0xA0 arrives. Output gathers over the calls until ResetBuffers.
TEST(EngineConverters, EngineKeepsAnIncompleteCharacterPending) {
  textconv::SjisToUnicodeEngine engine;
  engine.Append(B({'a', 0x82}));
  engine.ConvertBuffered();
  EXPECT_EQ(engine.Output(), u"a");
  EXPECT_EQ(engine.Pending(), B({0x82}));
  engine.Append(B({0xA0}));
  engine.ConvertBuffered();
  EXPECT_EQ(engine.Output(), u"a\x3042");
  EXPECT_TRUE(engine.Pending().empty());
  engine.ResetBuffers();
  EXPECT_TRUE(engine.Output().empty());
}

// The decoding table equals iconv's CP932 for the lead bytes 0x81..0x9F,
// 0xE0..0xEF, 0xFA..0xFC and the bytes 0xA1..0xDF; every mapped character
// comes back to a code that decodes to it, and standard codes to themselves.
TEST(EngineConverters, TableEqualsCp932AndRoundTrips) {
  // The byte order is named so that iconv writes no byte order mark; one character is then exactly
  // two bytes.
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // Gives 0 for a failed conversion, leftover input or anything but one UTF-16 unit, matching the
  // table's own value for an unmapped code.
  auto ic = [&](const unsigned char* in, size_t n) -> uint32_t {
    // Puts the converter back in its initial state, so that a failed code cannot affect the next
    // one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char ib[2], ob[8];
    std::memcpy(ib, in, n);
    char *ip = ib, *op = ob;
    size_t il = n, ol = sizeof ob;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il || sizeof ob - ol != 2) return 0;
    return static_cast<unsigned char>(ob[0]) | static_cast<unsigned char>(ob[1]) << 8;
  };
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    // Leads 0xF0 to 0xF9, CP932's user-defined area, are still looked up but must give 0, whatever
    // iconv says.
    bool mapped = (lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEF) || lead >= 0xFA;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F || (lead > 0x9F && lead < 0xE0)) continue;
      unsigned char two[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      uint32_t code = lead << 8 | trail;
      uint16_t u = textconv::SjisTableToUnicode(code);
      ASSERT_EQ(u, mapped ? ic(two, 2) : 0u) << std::hex << code;
      if (!u) continue;
      uint16_t back = textconv::SjisTableFromUnicode(u);
      // Some characters have two codes, so the code may change on the way back, but not the
      // character: U+7E8A returns as 0xFA5C whichever code it came from.
      ASSERT_EQ(textconv::SjisTableToUnicode(back), u) << std::hex << code;
      // Leaves out the rows with vendor characters, such as 0x87 and 0xFA, whose duplicates may
      // come back as another code.
      bool standard = lead <= 0x84 || (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA);
      if (standard) {
        ASSERT_EQ(back, code) << std::hex << code;
      }
    }
  }
  // Half-width katakana are single bytes, looked up by the byte itself with no lead.
  for (unsigned b = 0xA1; b <= 0xDF; ++b) {
    unsigned char one[1] = {static_cast<unsigned char>(b)};
    ASSERT_EQ(textconv::SjisTableToUnicode(b), ic(one, 1));
  }
  iconv_close(cd);
}

}  // namespace

namespace {

// Shift-JIS -> UTF-8 in one pass gives the bytes of the two passes through
// UTF-16: every byte value, lead bytes with every kind of trail and at the
// very end, ASCII runs across the eight-byte steps, and NUL.
TEST(EngineConverters, SjisToUtf8IsTheTwoPassesThroughUtf16) {
  // A fixed seed repeats the same strings on every run, so the round number in a failure is enough
  // to find the string again.
  uint32_t seed = 4321;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    // The upper half is used because the low bits of such a generator repeat after short periods.
    return seed >> 16;
  };
  for (int round = 0; round < 3000; ++round) {
    // Lengths run from 0 to 39: the empty string, strings below eight bytes and up to four full
    // steps with a rest of seven.
    std::string s(next() % 40, '\0');
    for (char& c : s) {
      const uint32_t r = next() % 10;
      // Four in ten bytes are printable ASCII (0x20 to 0x7E), which makes runs; three in ten lie
      // in 0x81 to 0xFC, so that pairs are common; the rest are any value, NUL included.
      c = static_cast<char>(r < 4 ? 0x20 + next() % 0x5F : r < 7 ? 0x81 + next() % 0x7C : next() % 256);
    }
    ASSERT_EQ(SjisToUtf8(s), UnicodeToUtf8(SjisToUnicode(s))) << "round " << round;
  }
}

}  // namespace
