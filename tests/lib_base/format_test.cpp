// The printf core: flags, widths, precisions, lengths, strings across code
// pages, output limits and floating-point text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "lib/base/charcode.h"

using namespace DaDor;

namespace {

// Narrow printf in 932 (strings in 932, %S in UTF-16) into `size` units.
std::string fmt932(int size, const char* format, ...) {
  // At least one unit is allocated even for size 0, so that the 'Z' filler can be inspected to
  // prove that nothing was written.
  std::vector<char> out(size > 0 ? size : 1, 'Z');
  va_list ap;
  va_start(ap, format);
  int r = CharCode_VFormat(932, 0, 932, 1200, out.data(), size, format, ap);
  va_end(ap);
  // With no room at all there is not even a terminator, so the buffer must not be read as a
  // string. The marker text keeps this case apart from the empty string that size 1 gives.
  if (size <= 0) {
    EXPECT_EQ(r, 0);
    EXPECT_EQ(out[0], 'Z');
    return "<untouched>";
  }
  std::string s(out.data());
  // The result counts the units written, without the terminator, even when the output was cut,
  // unlike vsnprintf. A stray zero byte inside the output would also fail here, since the string
  // would end before the count does.
  EXPECT_EQ(r, static_cast<int>(s.size())) << format;
  return s;
}
#define F(...) fmt932(64, __VA_ARGS__)

std::u16string fmtWide(int size, const char16_t* format, ...) {
  // The size must be at least 1, as the buffer is read as a terminated string afterwards.
  std::vector<char16_t> out(size, u'Z');
  va_list ap;
  va_start(ap, format);
  // The two code pages after the wide flag are those of narrow and wide strings. With the flag
  // set, %s takes the wide one and %S the narrow one, the reverse of the helper above.
  int r = CharCode_VFormat(1200, 1, 932, 1200, out.data(), size, format, ap);
  va_end(ap);
  std::u16string s(out.data());
  EXPECT_EQ(r, static_cast<int>(s.size()));
  return s;
}

TEST(Format, Integers) {
  EXPECT_EQ(F("%5d|%-5d|%05d", 42, 42, 42), "   42|42   |00042");
  EXPECT_EQ(F("%+d % d", 5, 5), "+5  5");
  // Standard C prints nothing for a zero value with precision 0; here one digit remains.
  EXPECT_EQ(F("%.0d", 0), "0");
  EXPECT_EQ(F("%.3d", 7), "007");
  // A precision switches off the zero flag, so the width is filled with spaces. On the next line
  // '-' overrides '0' in the same way.
  EXPECT_EQ(F("%08.3d", 7), "     007");
  EXPECT_EQ(F("%-08d|", -7), "-7      |");
  EXPECT_EQ(F("%08d", -7), "-0000007");
  // Zero keeps its "0x" prefix here, while standard C leaves it out.
  EXPECT_EQ(F("%#x %#X %#o %#x", 255, 255, 8, 0), "0xff 0XFF 010 0x0");
  EXPECT_EQ(F("%#u", 5), "5");
  EXPECT_EQ(F("%+u %+x", 5u, 5u), "5 5");
  // The prefix counts towards the width: 2 characters of "0x" and 6 digits make 8.
  EXPECT_EQ(F("%#08x", 255), "0x0000ff");
  EXPECT_EQ(F("%lld", std::numeric_limits<long long>::min()), "-9223372036854775808");
  EXPECT_EQ(F("%I64u", 18446744073709551615ull), "18446744073709551615");
  EXPECT_EQ(F("%I32d %ld %Id", -1, -2L, static_cast<ptrdiff_t>(-3)), "-1 -2 -3");
  EXPECT_EQ(F("%lx", 0x123456789abcUL), "123456789abc");
  // Only the low 16 bits are kept: 65535 reads as -1 when signed, and 65537 leaves 1.
  EXPECT_EQ(F("%hd", 65535), "-1");
  EXPECT_EQ(F("%hu", 65537), "1");
  EXPECT_EQ(F("%d", std::numeric_limits<int>::min()), "-2147483648");
  // Pointers are printed as upper-case hex without a prefix, padded to 8 digits and growing beyond
  // that when the value needs it.
  EXPECT_EQ(F("%p", reinterpret_cast<void*>(0x12)), "00000012");
  EXPECT_EQ(F("%p", reinterpret_cast<void*>(0x123456789abcULL)), "123456789ABC");
  EXPECT_EQ(F("%*d|%-*d|%.*d", 4, 1, 3, 2, 3, 3), "   1|2  |003");
  EXPECT_EQ(F("%*d", -4, 1), "1");  // a negative '*' width counts as 0
}

TEST(Format, CharactersAndStrings) {
  EXPECT_EQ(F("%-4c|", 'A'), "A   |");
  EXPECT_EQ(F("%04c", 'A'), "000A");
  EXPECT_EQ(F("%.1s", "abc"), "a");
  // The precision cuts the text to "ab" first, then the width pads the result to 5.
  EXPECT_EQ(F("%5.2s|", "abc"), "   ab|");
  EXPECT_EQ(F("%-5s|", "ab"), "ab   |");
  EXPECT_EQ(F("%05s", "ab"), "000ab");
  EXPECT_EQ(F("[%s]", static_cast<const char*>(nullptr)), "[]");
  // A precision never cuts a double-byte character.
  EXPECT_EQ(F("%.2s|", "\x82\xa0\x82\xa2" /* あい */), "\x82\xa0|");
  EXPECT_EQ(F("%.3s|", "\x82\xa0\x82\xa2"), "\x82\xa0|");
  // %c of a double-byte code.
  EXPECT_EQ(F("%c", 0x82), "\x82");        // narrow: the low 8 bits
  EXPECT_EQ(F("%C", 0x3042), "\x82\xa0");  // wide argument converted into 932
  EXPECT_EQ(F("[%C]", 0x00E9), "[]");      // é has no 932 code: nothing, not a zero byte
  // %S takes UTF-16 and converts it.
  EXPECT_EQ(F("%S|%s", u"\x3042x", "y"), "\x82\xa0x|y");
  EXPECT_EQ(F("%S", u"\x00E9z"), "z");
}

TEST(Format, ConversionsThatAreDropped) {
  // A conversion is given up at the first character that does not fit, and the text goes on from
  // that character. In "%5-d" the '-' comes too late to be a flag, so "%5" vanishes and "-d" is
  // printed.
  EXPECT_EQ(F("a%yb"), "ayb");
  EXPECT_EQ(F("%5-d", 1), "-d");
  EXPECT_EQ(F("50%"), "50");
  // Both conversions are swallowed whole. No argument is passed for them, so neither may fetch
  // one.
  EXPECT_EQ(F("%n%Z|"), "|");
  EXPECT_EQ(F("100%%"), "100%");
  EXPECT_EQ(F("%..2d", 1), ".2d");
  EXPECT_EQ(F("%h5d", 1), "5d");      // digits after a length modifier
  EXPECT_EQ(F("%lhd", 65535), "-1");  // the later length replaces the earlier
}

TEST(Format, OutputSizes) {
  EXPECT_EQ(fmt932(4, "abcdef"), "abc");
  EXPECT_EQ(fmt932(1, "abcdef"), "");
  EXPECT_EQ(fmt932(0, "abcdef"), "<untouched>");
  EXPECT_EQ(fmt932(4, "%d", 123456), "123");
  // Size 3 leaves room for two bytes beside the terminator, which would be the 'a' and the first
  // byte of a two-byte character.
  EXPECT_EQ(fmt932(3, "a\x82\xa0"), "a");  // never half a character
  EXPECT_EQ(fmt932(3, "%s", "a\x82\xa0"), "a");
  EXPECT_EQ(fmt932(6, "%10d", 1), "     ");
  // These huge precisions and widths check that the small output size still bounds the result: 7
  // characters and the terminator.
  EXPECT_EQ(fmt932(8, "%.100000000f", 1.0), "1.00000");
  EXPECT_EQ(fmt932(8, "%2000000000d", 1), "       ");
  char out[4] = "xyz";
  // A refused code page gives 0 and leaves the buffer as it was, without even writing a
  // terminator.
  EXPECT_EQ(CharCode_FormatN(1234, 0, 932, 1200, out, 4, "abc"), 0);
  EXPECT_STREQ(out, "xyz");
  // UTF-16 output: sizes count units; a surrogate pair is never cut.
  EXPECT_EQ(fmtWide(4, u"abcdef"), u"abc");
  // The emoji takes two units. Size 3 has room for only one of them after the 'a', so both are
  // dropped, while size 4 holds everything exactly.
  EXPECT_EQ(fmtWide(3, u"a\U0001F600"), u"a");
  EXPECT_EQ(fmtWide(4, u"a\U0001F600"), u"a\U0001F600");
}

TEST(Format, StringsAcrossCodePages) {
  // Output 1200, wide printf: %s takes UTF-16 unchanged, %S takes 932.
  EXPECT_EQ(fmtWide(64, u"%S", "abc"), u"abc");
  EXPECT_EQ(fmtWide(64, u"%s", u"abc"), u"abc");
  EXPECT_EQ(fmtWide(64, u"%S|%c|%C", "\x82\xa0", u'\x3044', 0xB1), u"\x3042|\x3044|\xFF71");
  // Precision and width count units of the converted output, not bytes of the source. Precision 1
  // therefore keeps a whole character that takes two bytes in 932, and four spaces fill the width
  // of 5.
  EXPECT_EQ(fmtWide(64, u"%5.1S|", "\x82\xa0\x82\xa2"), u"    \x3042|");
  // UTF-8 output with a long converted argument (over the 512-byte buffer).
  std::string sjis;
  for (int i = 0; i < 400; ++i) sjis += "\x82\xa0";
  std::vector<char> out(2000);
  int n = CharCode_FormatN(65001, 0, 932, 1200, out.data(), 2000, "%s!", sjis.c_str());
  // Each of the 400 characters grows from 2 bytes to 3 in UTF-8, so 1200 bytes and the "!" make
  // 1201. The last character starts at 1197.
  EXPECT_EQ(n, 1201);
  EXPECT_EQ(std::string(out.data() + 1197), "\xe3\x81\x82!");
  // UTF-32 output and a format longer than the on-stack work area.
  std::u32string longFormat(3000, U'x');
  longFormat += U"%d";
  std::vector<char32_t> wide(4000);
  EXPECT_EQ(CharCode_FormatN(32766, 1, 932, 1200, wide.data(), 4000, longFormat.c_str(), 7), 3001);
  EXPECT_EQ(wide[3000], U'7');
  // The heap dumps format in 32765 with Format (no limit).
  char dump[32];
  EXPECT_EQ(CharCode_Format(32765, 0, 32765, 1200, dump, "%08X:%s", 0xBEEFu, "ok"), 11);
  EXPECT_STREQ(dump, "0000BEEF:ok");
}

TEST(FormatFloat, Fixed) {
  EXPECT_EQ(F("%f", 1.5), "1.500000");
  // An exact half goes towards zero rather than to the even digit: 3.5 gives 3 below, where
  // rounding to even would give 4.
  EXPECT_EQ(F("%.0f", 2.5), "2");  // an exact half is not rounded up
  EXPECT_EQ(F("%.0f", 3.5), "3");
  EXPECT_EQ(F("%.0f", 2.6), "3");
  EXPECT_EQ(F("%.2f", 0.125), "0.12");
  EXPECT_EQ(F("%#.0f", 3.0), "3.");
  // Negative zero loses its sign.
  EXPECT_EQ(F("%f", -0.0), "0.000000");
  EXPECT_EQ(F("%+.1f", 2.0), "+2.0");
  EXPECT_EQ(F("%08.2f", -1.5), "-0001.50");
  EXPECT_EQ(F("%-8.2f|", 1.5), "1.50    |");
  EXPECT_EQ(F("% .3f", 1.0), " 1.000");
  EXPECT_EQ(F("%.5f", 3.14159), "3.14159");
  EXPECT_EQ(F("%.1f", 0.05), "0.1");  // 0.05 as a double lies above the half
  EXPECT_EQ(F("%.1f", 0.25), "0.2");
  EXPECT_EQ(F("%.2f", 9.999), "10.00");
  EXPECT_EQ(F("%.0f", 0.4), "0");
  EXPECT_EQ(F("%.0f", 0.6), "1");
  EXPECT_EQ(F("%.3f", 0.0004), "0.000");
  EXPECT_EQ(F("%.3f", 0.0006), "0.001");
  EXPECT_EQ(F("%f", 1e22), "10000000000000000000000.000000");
  // Digits come from the exact binary value of the double, not from its shortest decimal form, so
  // the 555 tail must appear.
  EXPECT_EQ(F("%.20f", 0.1), "0.10000000000000000555");
}

TEST(FormatFloat, LargeValueWithLargePrecisionFits) {
  std::vector<char> out(4000);
  int n = CharCode_FormatN(932, 0, 932, 1200, out.data(), 4000, "%.1500f", 1.7976931348623157e308);
  // The largest double has 309 digits before the point, and all 1500 after it are zeros.
  ASSERT_EQ(n, 309 + 1 + 1500);
  EXPECT_EQ(std::string(out.data(), 17), "17976931348623157");
  EXPECT_EQ(out[309], '.');
  EXPECT_EQ(std::string(out.data() + 310), std::string(1500, '0'));
  n = CharCode_FormatN(932, 0, 932, 1200, out.data(), 4000, "%.1100f", 4.9406564584124654e-324);
  // The smallest double, 2 to the power -1074, has exactly 1074 decimal places. With 1100 asked
  // for, the last ones are padding zeros, and "0." adds 2 to the count.
  ASSERT_EQ(n, 1102);
  EXPECT_EQ(std::string(out.data() + 2, 323), std::string(323, '0'));
  EXPECT_EQ(std::string(out.data() + 2 + 323, 5), "49406");
  EXPECT_EQ(out[1101], '0');
  n = CharCode_FormatN(932, 0, 932, 1200, out.data(), 4000, "%.1000e", 1.0);
  EXPECT_EQ(n, 1 + 1 + 1000 + 5);
}

TEST(FormatFloat, ExponentAndGeneral) {
  EXPECT_EQ(F("%e", 12345.678), "1.234568e+004");
  EXPECT_EQ(F("%E", 0.0), "0.000000E+000");
  // Rounding 9.999 to two places carries into 10.00, so the mantissa goes back to 1.00 and the
  // exponent rises by one.
  EXPECT_EQ(F("%.2e", 9.999), "1.00e+001");
  EXPECT_EQ(F("%.0e", 5.0), "5e+000");
  EXPECT_EQ(F("%#.0e", 5.0), "5.e+000");
  EXPECT_EQ(F("%e", 1e-300), "1.000000e-300");
  EXPECT_EQ(F("%e", 4.9406564584124654e-324), "4.940656e-324");
  EXPECT_EQ(F("%g", 100000.0), "100000");
  // The default precision is 6, and an exponent of 6 is no longer below it, so the exponent form
  // is chosen; 100000 has exponent 5 and stays fixed.
  EXPECT_EQ(F("%g", 1000000.0), "1e+006");
  EXPECT_EQ(F("%g", 0.0001), "0.0001");
  EXPECT_EQ(F("%g", 0.00001), "1e-005");
  EXPECT_EQ(F("%g", 0.5), "0.5");
  EXPECT_EQ(F("%#g", 1.0), "1.00000");
  EXPECT_EQ(F("%g", 3.14159), "3.14159");  // rounded once, not twice
  EXPECT_EQ(F("%g", 0.0), "0");
  EXPECT_EQ(F("%G", 1.5e-10), "1.5E-010");
  EXPECT_EQ(F("%.3g", 999.5), "999");  // exact half: not rounded up
  // Rounding to three digits gives 1000, whose exponent 3 reaches the precision. The form is
  // therefore chosen from the rounded value.
  EXPECT_EQ(F("%.3g", 999.51), "1e+003");
  EXPECT_EQ(F("%.0g", 123.0), "1e+002");
  EXPECT_EQ(F("%10.4g|", 3.14159), "     3.142|");
}

TEST(FormatFloat, Hex) {
  EXPECT_EQ(F("%a", 1.0), "0x1.000000p+0");
  EXPECT_EQ(F("%.1a", 3.0), "0x1.8p+1");
  EXPECT_EQ(F("%A", 0.5), "0x1.000000P-1");
  EXPECT_EQ(F("%a", 0.0), "0x0.000000p+0");
  EXPECT_EQ(F("%.0a", 1.5), "0x1p+0");  // exact half: not rounded up
  EXPECT_EQ(F("%.0a", 1.75), "0x1p+1");
  // 13 hex digits hold all 52 fraction bits of a double, so nothing is rounded here; the 15 digits
  // below are filled up with zeros.
  EXPECT_EQ(F("%.13a", 0.1), "0x1.999999999999ap-4");
  EXPECT_EQ(F("%.15a", 1.0), "0x1.000000000000000p+0");
  // A denormal is normalised to a leading 1, with the exponent lowered to match.
  EXPECT_EQ(F("%a", 4.9406564584124654e-324), "0x1.000000p-1074");
  EXPECT_EQ(F("%.2a", 1.999), "0x1.00p+1");  // the carry renormalises
}

TEST(FormatFloat, InfinityAndNan) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The text after the point is rounded as if its letters were digits, by character code. With
  // "%.2f" infinity keeps "#I"; the next character, 'N', is above '5', so 'I' becomes 'J'. With
  // "%.4f" it would be followed by '0' and stay as it is. "%.0f" gives plain "1" because '#' lies
  // below '5'.
  const struct {
    const char* format;
    double v;
    const char* out;
  } cases[] = {
      {"%f", inf, "1.#INF00"},
      {"%f", -inf, "-1.#INF00"},
      {"%f", nan, "1.#QNAN0"},
      {"%f", -nan, "1.#QNAN0"},
      {"%.2f", nan, "1.#R"},
      {"%.1f", nan, "1.$"},
      {"%.0f", inf, "1"},
      {"%#.0f", inf, "1."},
      {"%.2f", inf, "1.#J"},
      {"%.3f", inf, "1.#IO"},
      {"%.3f", nan, "1.#QO"},
      {"%.4f", nan, "1.#QNB"},
      {"%.8f", inf, "1.#INF0000"},
      {"%e", inf, "1.#INF00e+000"},
      {"%E", nan, "1.#QNAN0E+000"},
      {"%g", nan, "1.#QNAN"},
      {"%g", inf, "1.#INF"},
      {"%.1g", inf, "1"},
      {"%+f", inf, "+1.#INF00"},
      {"%+f", nan, "+1.#QNAN0"},
      {"% g", inf, " 1.#INF"},
      {"%a", inf, "001.#INF00p+0"},
      {"%A", -inf, "-001.#INF00P+0"},
      {"%10.1f", nan, "       1.$"},
      {"%-10.1f|", nan, "1.$       |"},
      {"%010.1f", -inf, "-0000001.$"},
  };
  for (const auto& c : cases) EXPECT_EQ(F(c.format, c.v), c.out) << c.format;
}

TEST(FormatFloat, AnyOutputCodePage) {
  EXPECT_EQ(fmtWide(64, u"%.2f|%e", 1.25, 2.0), u"1.25|2.000000e+000");
  std::vector<char32_t> out(32);
  // The sign, one digit, the point and one decimal make 4 units, counted in characters of UTF-32
  // and not in bytes.
  EXPECT_EQ(CharCode_FormatN(32766, 1, 932, 1200, out.data(), 32, U"%+.1f", 0.76), 4);
  EXPECT_EQ(std::u32string(out.data()), U"+0.8");
}

}  // namespace

#undef F
