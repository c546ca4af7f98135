// Code pages and character access; the decoding tables against iconv.
#include "lib/base/charcode.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/base/charcode_internal.h"
#include "tests/support/byte_string.h"

using namespace DaDor;

namespace {

using zorbe_test::B;

// Pins down character access with small fixed byte strings, then checks the code-page tables over
// whole code ranges against iconv and against their own reverse direction. The access cases cover
// one character at a time (size, decoding, encoding, stepping) and what each call answers for a
// terminator, an invalid byte or an unknown code page. The tables are global to the process and
// are filled on demand, so the case about first use runs in a separate process, while the others
// hold whatever was built before them.
TEST(CharCodeUnits, UnitSizes) {
  const struct {
    int cp, unit;
  } cases[] = {
      {932, 1},   {936, 1},  {949, 1},  {950, 1},   {1252, 1},  {32764, 1}, {32765, 1},
      {65001, 1}, {1200, 2}, {1201, 2}, {32766, 4}, {32767, 4}, {1234, -1}, {0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(CharCode_GetUnitSize(c.cp), c.unit) << c.cp;
  unsigned char b = 'A';
  EXPECT_EQ(CharCode_GetCharBytes(&b, 1234), -1);
}

// The rows pair bytes with the code and the number of bytes used. For 1200 the bytes 3D D8 00 DE
// are the units D83D and DE00, so the code is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 and the
// count is 4. The lone low surrogate is still returned as its own value, with a count of 2.
TEST(CharCodeAccess, DecodesOneCharacter) {
  const struct {
    std::string bytes;
    int cp;
    uint32_t code;
    int count;
  } cases[] = {
      {B({0x82, 0xA0, 0}), 932, 0x82A0, 2},
      {B({0xA0, 0}), 932, 0xA0, 1},
      {B({0xFD, 0}), 932, 0xFD, 1},
      {B({0x80, 0}), 932, 0x80, 1},
      {B({0x80, 0x40, 0}), 936, 0x8040, 2},
      {B({0x80, 0x40, 0}), 949, 0x8040, 2},
      {B({0x80, 0x40, 0}), 950, 0x8040, 2},
      {B({0xE9, 0}), 1252, 0xE9, 1},
      {B({0x3D, 0xD8, 0x00, 0xDE, 0, 0}), 1200, 0x1F600, 4},
      {B({0xD8, 0x3D, 0xDE, 0x00, 0, 0}), 1201, 0x1F600, 4},
      {B({0x00, 0xDC, 0, 0}), 1200, 0xDC00, 2},  // lone low surrogate
      {B({0x00, 0xF6, 0x01, 0x00, 0, 0, 0, 0}), 32766, 0x1F600, 4},
      {B({0x00, 0x01, 0xF6, 0x00, 0, 0, 0, 0}), 32767, 0x1F600, 4},
      {B({0xF0, 0x9F, 0x98, 0x80, 0}), 65001, 0x1F600, 4},
      {B({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF, 0}), 65001, 0x7FFFFFFF, 6},
      {B({0x80, 0}), 65001, 0, 0},  // stray continuation byte
      {B({0xFE, 0}), 65001, 0, 0},
      {B({0, 0, 0, 0}), 32766, 0, 4},  // terminator
      {B({0, 0}), 1200, 0, 2},
      {B({'A'}), 1234, 0, 0},
  };
  for (const auto& c : cases) {
    // No row expects -7, so a count that was left unwritten shows up even in the rows that expect
    // 0.
    int n = -7;
    EXPECT_EQ(CharCode_GetChar(c.bytes.data(), c.cp, &n), c.code) << c.cp;
    // The count is what tells the two kinds of zero apart: a terminator gives code 0 with its own
    // width (2 or 4 here), an invalid character gives code 0 with count 0.
    EXPECT_EQ(n, c.count) << c.cp;
  }
}

// A character cut short by the terminator is invalid: nothing past the
// terminator is read (the heap buffers end exactly there, so ASan checks it).
TEST(CharCodeAccess, CharacterCutByTerminatorReadsNothingPastIt) {
  // Each row holds one 'A' and then the beginning of a longer character, so one character is
  // counted. In the 1200 row the high surrogate D83D is followed by the zero unit, and unlike a
  // lone low surrogate it ends the string.
  const struct {
    std::vector<unsigned char> bytes;
    int cp;
    int chars;
  } cases[] = {
      {{'A', 0x82, 0}, 932, 1},
      {{'A', 0x81, 0}, 936, 1},
      {{'A', 0, 0x3D, 0xD8, 0, 0}, 1200, 1},
      {{0, 'A', 0xD8, 0x3D, 0, 0}, 1201, 1},
      {{'A', 0xE3, 0x81, 0}, 65001, 1},
      {{'A', 0xFC, 0x80, 0x80, 0}, 65001, 1},
  };
  for (const auto& c : cases) {
    auto* heap = new unsigned char[c.bytes.size()];
    std::memcpy(heap, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(CharCode_StrCharCount(heap, c.cp), c.chars) << c.cp;
    uint32_t out[4];
    // The result is in bytes and includes the terminating zero: one character gives 4 * (1 + 1) =
    // 8.
    EXPECT_EQ(CharCode_ToUtf32(heap, c.cp, out), 4 * (c.chars + 1));
    EXPECT_EQ(out[0], uint32_t('A'));
    EXPECT_EQ(out[1], 0u);
    delete[] heap;
  }
}

TEST(CharCodeAccess, EncodesOneCharacter) {
  const struct {
    // Wider than the parameter, so that a row can hold a 33-bit value. The cast in the call turns
    // 0x1234582A0 into 0x234582A0, and the 932 encoder still has to reduce that to 0x82A0.
    uint64_t code;
    int cp;
    // Room in the output, in bytes. A character that does not fit is refused whole: 0x82A0 with
    // room for 1 gives 0, not its first byte.
    int size;
    std::string bytes;  // empty: result 0
  } cases[] = {
      {0x82A0, 932, 2, B({0x82, 0xA0})},
      {0x82A0, 932, 1, ""},
      {0x41, 932, 1, "A"},
      {0x1234582A0, 932, 2, B({0x82, 0xA0})},  // higher bits dropped
      {0x3E9, 1252, 1, B({0xE9})},
      {0x1F600, 1200, 4, B({0x3D, 0xD8, 0x00, 0xDE})},
      {0x1F600, 1201, 4, B({0xD8, 0x3D, 0xDE, 0x00})},
      {0x1F600, 1200, 3, ""},
      {0xD800, 1200, 2, B({0x00, 0xD8})},
      {0x110000, 1200, 8, ""},
      {0x110000, 65001, 8, B({0xF4, 0x90, 0x80, 0x80})},
      {0x7FF, 65001, 2, B({0xDF, 0xBF})},
      {0x800, 65001, 3, B({0xE0, 0xA0, 0x80})},
      {0x200000, 65001, 5, B({0xF8, 0x88, 0x80, 0x80, 0x80})},
      {0x7FFFFFFF, 65001, 6, B({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
      {0x80000000, 65001, 8, ""},
      {0x12345678, 32767, 4, B({0x12, 0x34, 0x56, 0x78})},
      {0x41, 1234, 8, ""},
  };
  for (const auto& c : cases) {
    unsigned char out[8];
    // The fill makes a write visible in the rows that must leave the output alone.
    std::memset(out, 0xCC, sizeof out);
    int n = CharCode_PutChar(static_cast<uint32_t>(c.code), c.cp, out, c.size);
    // This has to be a fatal check, because n is used as a length on the next line and a negative
    // value would become a huge one.
    ASSERT_EQ(n, static_cast<int>(c.bytes.size())) << std::hex << c.code << " cp " << std::dec << c.cp;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes);
    if (n == 0) {
      EXPECT_EQ(out[0], 0xCC);  // untouched
    }
    // A null output only measures, but the room is still respected, so the answer must be the same
    // as for the real write.
    EXPECT_EQ(CharCode_PutChar(static_cast<uint32_t>(c.code), c.cp, nullptr, c.size), n);
    // The unbounded form has no limit to respect, so rows that failed are left out: 0x1F600 in
    // 1200 fails with room for 3 only because it needs 4.
    if (n) {
      EXPECT_EQ(CharCode_PutCharUnbounded(static_cast<uint32_t>(c.code), c.cp, nullptr), n);
    }
  }
}

TEST(CharCodeAccess, StepsAndCounts) {
  const char* ab = "AB";
  EXPECT_EQ(CharCode_StrAdvance(ab, 932, 0), ab);
  EXPECT_EQ(CharCode_StrAdvance("", 932, 0), static_cast<const void*>(""));
  // Stepping by exactly the length lands on the terminator and is allowed; one step more gives
  // null.
  EXPECT_EQ(CharCode_StrAdvance(ab, 932, 2), ab + 2);
  EXPECT_EQ(CharCode_StrAdvance(ab, 932, 3), nullptr);
  EXPECT_EQ(CharCode_StrAdvance(ab, 1234, 1), nullptr);
  std::string kana = B({0x82, 0xA0, 'x', 0x82, 0xA2, 0});
  // Steps are characters, not bytes: two bytes for the first kana and one for 'x' make an offset
  // of 3.
  EXPECT_EQ(CharCode_StrAdvance(kana.data(), 932, 2), kana.data() + 3);
  EXPECT_EQ(CharCode_StrCharCount(kana.data(), 932), 3);
  // Counting stops at the first invalid byte, so the 'A' behind it is not reached.
  EXPECT_EQ(CharCode_StrCharCount(B({0x80, 'A', 0}).data(), 65001), 0);
  EXPECT_EQ(CharCode_StrCharCount(B({'A', 0xC0, 0x80, 'B', 0}).data(), 65001), 1);  // overlong zero ends
  EXPECT_EQ(CharCode_StrCharCount("abc", 1234), 0);
  uint32_t out[2] = {9, 9};
  EXPECT_EQ(CharCode_ToUtf32("", 932, out), 4);
  EXPECT_EQ(out[0], 0u);
  // An unknown code page gives the same size as an empty string, one terminating value of 4 bytes.
  EXPECT_EQ(CharCode_ToUtf32("abc", 1234, out), 4);
  uint32_t codes[4];
  // The surrogate pair becomes a single value, so the result is 'a', the emoji and the terminator:
  // 3 * 4 = 12 bytes.
  EXPECT_EQ(CharCode_ToUtf32(u"a\U0001F600", 1200, codes), 12);
  EXPECT_EQ(codes[1], 0x1F600u);
}

// ---- tables ------------------------------------------------------------------

class IconvDecoder {
 public:
  // Naming the byte order keeps iconv from putting a byte-order mark in front, which would break
  // the test for exactly 4 output bytes in decode.
  explicit IconvDecoder(const char* name) : cd_(iconv_open("UTF-32LE", name)) {}
  ~IconvDecoder() {
    if (ok()) iconv_close(cd_);
  }
  // iconv_open reports failure as -1 cast to its handle type, not as null, and such a value must
  // not be passed to iconv_close.
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // 0 when the bytes are not exactly one BMP character.
  uint32_t decode(const unsigned char* bytes, size_t n) {
    // Puts the converter back into its initial state, so that a rejected sequence from the
    // previous call cannot affect this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // The input holds two bytes, so n must be 1 or 2.
    char in[2], out[16];
    std::memcpy(in, bytes, n);
    char *ip = in, *op = out;
    size_t il = n, ol = sizeof out;
    // Bytes are rejected on a conversion error, when input is left over, or when the output is not
    // one 4-byte value. Two bytes that decode as two separate characters give 8 bytes and so
    // return 0, which is also the table's answer for a code without a character.
    if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il || sizeof out - ol != 4) return 0;
    uint32_t v;
    std::memcpy(&v, out, 4);
    return v > 0xFFFF ? 0 : v;
  }

 private:
  iconv_t cd_;
};

TEST(CharCodeTables, Cp932DecodingEqualsIconv) {
  IconvDecoder ic("CP932");
  ASSERT_TRUE(ic.ok());
  // A failed ASSERT inside the lambda leaves only the lambda, so the loops below go on with the
  // next lead byte. Trails such as 0x7F that form no character are compared as well, with 0
  // expected on both sides.
  auto checkLead = [&](unsigned lead) {
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      unsigned char two[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      uint32_t code = lead << 8 | trail;
      ASSERT_EQ(CharCode_TableToUnicode(932, code), ic.decode(two, 2)) << std::hex << code;
    }
  };
  // The three ranges leave out 0xA0 to 0xDF, where the single-byte kana checked below lie, and
  // 0xF0 to 0xF9, which are not compared.
  for (unsigned lead = 0x81; lead <= 0x9F; ++lead) checkLead(lead);
  for (unsigned lead = 0xE0; lead <= 0xEF; ++lead) checkLead(lead);
  for (unsigned lead = 0xFA; lead <= 0xFC; ++lead) checkLead(lead);
  for (unsigned b = 0xA1; b <= 0xDF; ++b) {
    unsigned char one[1] = {static_cast<unsigned char>(b)};
    ASSERT_EQ(CharCode_TableToUnicode(932, b), ic.decode(one, 1)) << std::hex << b;
  }
  for (unsigned b = 0x01; b <= 0x7F; ++b) EXPECT_EQ(CharCode_TableToUnicode(932, b), b);
}

TEST(CharCodeTables, OtherCodePagesEqualIconv) {
  const struct {
    int cp;
    const char* name;
  } pages[] = {{936, "CP936"}, {949, "CP949"}, {950, "CP950"}, {32764, "ISO-8859-15"}};
  for (const auto& page : pages) {
    IconvDecoder ic(page.name);
    ASSERT_TRUE(ic.ok());
    // Differences are counted rather than asserted one by one, so a bad table gives one failure
    // for its page instead of thousands.
    int mismatches = 0;
    // 32764 has single-byte characters only, so it skips the two-byte loop; in return its single
    // bytes are compared up to 0xFF below, where the other pages stop at 0x7F.
    for (unsigned lead = 0x81; lead <= 0xFE && page.cp != 32764; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        unsigned char two[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        mismatches += CharCode_TableToUnicode(page.cp, lead << 8 | trail) != ic.decode(two, 2);
      }
    }
    for (unsigned b = 1; b <= (page.cp == 32764 ? 0xFFu : 0x7Fu); ++b) {
      unsigned char one[1] = {static_cast<unsigned char>(b)};
      mismatches += CharCode_TableToUnicode(page.cp, b) != ic.decode(one, 1);
    }
    EXPECT_EQ(mismatches, 0) << page.cp;
  }
  EXPECT_EQ(CharCode_TableToUnicode(936, 0xB0A1), 0x554A);  // 啊
  EXPECT_EQ(CharCode_TableToUnicode(949, 0xB0A1), 0xAC00);  // 가
  EXPECT_EQ(CharCode_TableToUnicode(950, 0xA440), 0x4E00);  // 一
  // 1252 takes no part in the iconv sweep above, so these points check it by value.
  EXPECT_EQ(CharCode_TableToUnicode(1252, 0x80), 0x20AC);
  EXPECT_EQ(CharCode_TableToUnicode(1252, 0x81), 0x0081);  // undefined byte kept as itself
  EXPECT_EQ(CharCode_TableToUnicode(32764, 0xA4), 0x20AC);
  EXPECT_EQ(CharCode_TableToUnicode(32764, 0xBC), 0x0152);
  // The euro sign takes the place of the currency sign at 0xA4, so the reverse table has a code
  // for one and 0 for the other.
  EXPECT_EQ(CharCode_TableFromUnicode(32764, 0x20AC), 0xA4);
  EXPECT_EQ(CharCode_TableFromUnicode(32764, 0x00A4), 0);  // ¤ is not in Latin-9
}

// Reads the arrays directly, since a lookup through the public functions could build the very
// tables being examined. Both directions must be zero throughout.
bool TablesEmpty(int index) {
  for (uint32_t i = 0; i < 65536; ++i)
    if (charcode_detail::g_toUnicode[index][i] || charcode_detail::g_fromUnicode[index][i]) return false;
  return true;
}

// A code page's tables are built by the first conversion that needs them,
// through any entry, and the other pages' are left alone. In a process of
// its own (the death-test child runs the binary afresh), where no other
// case has built any.
TEST(CharCodeTables, EachCodePageIsBuiltOnItsFirstUse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Every check in the child leaves with its own exit code, so the reported code names the step:
  // 11 means the tables at index 1 were filled before any conversion, 21 that converting from 932
  // filled them.
  EXPECT_EXIT(
      {
        for (int index = 0; index < 6; ++index)
          if (!TablesEmpty(index)) std::_Exit(10 + index);
        char16_t wide[4] = {};
        const char sjis[] = "\x82\xa0" /* あ */;
        if (CharCode_ConvertString(sjis, 932, wide, sizeof wide, 1200) <= 0 || wide[0] != u'あ') std::_Exit(2);
        for (int index = 1; index < 6; ++index)
          if (!TablesEmpty(index)) std::_Exit(20 + index);
        if (CharCode_ConvertChar(0xB0A1, 936, 1200) != 0x554A) std::_Exit(3);  // 啊
        char out[4] = {};
        const char big5[] = "\xa4\x40" /* 一 */;
        if (CharCode_ConvertString(big5, 950, out, sizeof out, 932) <= 0 || std::strcmp(out, "\x88\xea") != 0)
          std::_Exit(4);
        if (CharCode_TableFromUnicode(1252, 0x20AC) != 0x80) std::_Exit(5);
        if (!TablesEmpty(2) || !TablesEmpty(5)) std::_Exit(6);  // 949 and Latin-9 never asked for
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// Selects the 932 codes that must come back as exactly the same code. Other lead bytes can hold
// second copies of a character, for which only the character is required to survive.
bool isStandard932(uint32_t code) {
  if (code < 0x100) return true;
  uint32_t lead = code >> 8;
  return (lead >= 0x81 && lead <= 0x84) || (lead >= 0x88 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA);
}

TEST(CharCodeTables, StandardShiftJisRoundTripsThroughUnicode) {
  int checked = 0;
  for (uint32_t code = 1; code <= 0xFFFF; ++code) {
    uint16_t u = CharCode_TableToUnicode(932, code);
    if (!u || !isStandard932(code)) continue;
    ASSERT_EQ(CharCode_TableFromUnicode(932, u), code) << std::hex << code << " U+" << u;
    ++checked;
  }
  // Codes without a character are skipped, so an empty table would pass the loop; this minimum
  // rules that out.
  EXPECT_GT(checked, 7000);
  // Every code of any page maps back to a code that decodes to the same
  // character (duplicates go to one representative).
  for (int cp : {932, 936, 949, 950, 1252, 32764}) {
    for (uint32_t code = 1; code <= 0xFFFF; ++code) {
      uint16_t u = CharCode_TableToUnicode(cp, code);
      if (!u) continue;
      // For example 0xEEEF in 932 decodes to U+2170, which encodes as 0xFA40, and that decodes to
      // U+2170 again.
      ASSERT_EQ(CharCode_TableToUnicode(cp, CharCode_TableFromUnicode(cp, u)), u) << cp << " " << code;
    }
  }
}

TEST(CharCodeTables, DuplicatesPreferTheStandardCode) {
  const struct {
    uint32_t u, code;
  } cases[] = {
      {0x2252, 0x81E0}, {0xFFE2, 0x81CA}, {0x2235, 0x81E6}, {0x2261, 0x81DF},
      {0x221A, 0x81E3}, {0x2160, 0x8754},  // Roman numeral one: NEC row 13, not the IBM duplicate 0xFA4A
      {0x2170, 0xFA40},                    // small Roman numeral one: IBM rows before the NEC-selected 0xEEEF
      {0x7E8A, 0xFA5C},                    // 纊: IBM rows before the NEC-selected 0xED40
      {0x3042, 0x82A0}, {0xFF5E, 0x8160}, {0x2015, 0x815C}, {0x005C, 0x5C},
  };
  for (const auto& c : cases) EXPECT_EQ(CharCode_TableFromUnicode(932, c.u), c.code) << std::hex << c.u;
  EXPECT_EQ(CharCode_TableFromUnicode(932, 0x00E9), 0);  // é has no code in 932
  // The call may be repeated, and may come after tables are already in use; it answers 0 each
  // time.
  EXPECT_EQ(CharCode_InitTables(), 0);
  EXPECT_EQ(CharCode_InitTables(), 0);
}

}  // namespace
