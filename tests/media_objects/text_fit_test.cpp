// Fitting texts into boxes (media_objects/text_fit.h): a table of texts and
// boxes measured with a plain measure (a one-byte character 10 dots, a
// two-byte one 20, the ellipsis among them), and the helper through a real
// font is checked on the screen by the end-to-end save screen test.
#include "media_objects/text_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Advances by whole characters, so the second byte of a pair is never measured alone: "a" followed
// by a two-byte character gives 10 + 20 = 30. The tests hand it to the fitting functions as their
// measure.
int TenPerByte(const std::string& text) {
  int width = 0;
  for (size_t i = 0; i < text.size(); i += SjisCharBytes(text, i)) width += SjisCharBytes(text, i) == 2 ? 20 : 10;
  return width;
}

// Five characters in ten bytes, 100 dots in all. Cutting it with substr needs even offsets and
// lengths, or a character would be split.
const std::string kAiueo = "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8";  // あいうえお
const std::string kEllipsis = kSjisEllipsis;

// The table rows fill the fields by position, so reordering them changes the meaning of each row.
// `cut` means that text was lost: a blank dropped at a wrap, as in "hello" and "world foo", does
// not count.
struct FitCase {
  const char* what;
  std::string text;
  int width;
  int lines;
  std::vector<std::string> expected;
  bool cut;
};

class TextFitTable : public ::testing::TestWithParam<FitCase> {};

TEST_P(TextFitTable, KeepsEveryLineInsideTheBox) {
  const FitCase& c = GetParam();
  const FittedText fitted = FitTextInBox(c.text, c.width, c.lines, TenPerByte);
  EXPECT_EQ(fitted.lines, c.expected) << c.what;
  EXPECT_EQ(fitted.cut, c.cut) << c.what;
  // The two checks from here on hold for any row, whatever its expected lines say, so a wrong
  // entry in the table cannot hide an overflow. The size is cast because comparing it unsigned
  // with an int limit would misjudge negative values.
  EXPECT_LE(static_cast<int>(fitted.lines.size()), std::max(c.lines, 0)) << c.what;
  for (const std::string& line : fitted.lines) EXPECT_LE(TenPerByte(line), c.width) << c.what << ": " << line;
}

// Widths decide each row. At 99 dots "abcdefg" and the ellipsis take 70 + 20 = 90, and an eighth
// letter would make 100. At 70 dots "aaa bbb" fits exactly, and "ccc d" with the ellipsis fills
// the second line with 50 + 20. At 15 dots the ellipsis itself is too wide, so "a" stands alone
// and only `cut` tells of the loss.
INSTANTIATE_TEST_SUITE_P(
    Boxes, TextFitTable,
    ::testing::Values(
        FitCase{"short", "abc", 100, 1, {"abc"}, false},
        FitCase{"a text that fits keeps its blanks", "ab ", 100, 1, {"ab "}, false},
        FitCase{"exact fit", "abcdefghij", 100, 1, {"abcdefghij"}, false},
        FitCase{"one dot over", "abcdefghij", 99, 1, {"abcdefg" + kEllipsis}, true},
        FitCase{"very long", std::string(300, 'x'), 100, 1, {"xxxxxxxx" + kEllipsis}, true},
        FitCase{"double-byte text keeps its characters whole", kAiueo, 90, 1, {kAiueo.substr(0, 6) + kEllipsis}, true},
        FitCase{"double-byte exact fit", kAiueo, 100, 1, {kAiueo}, false},
        FitCase{"wrapped at a blank", "hello world foo", 100, 2, {"hello", "world foo"}, false},
        FitCase{"wrapped, the last line cut", "aaa bbb ccc ddd eee", 70, 2, {"aaa bbb", "ccc d" + kEllipsis}, true},
        FitCase{"a word longer than the box breaks inside", "abcdefghijkl", 50, 3, {"abcde", "fghij", "kl"}, false},
        FitCase{"double-byte text wraps anywhere",
                kAiueo,
                40,
                3,
                {kAiueo.substr(0, 4), kAiueo.substr(4, 4), kAiueo.substr(8)},
                false},
        FitCase{"a closing bracket never starts a line",
                "\x82\xa0\x82\xa2\x82\xa4\x81\x76",
                60,
                2,
                {"\x82\xa0\x82\xa2", "\x82\xa4\x81\x76"},
                false},
        FitCase{"a stop and a closing bracket go down together with the character before them",
                "\x82\xa0\x82\xa2\x82\xa4\x81\x42\x81\x76",  // あいう。」
                80,
                2,
                {"\x82\xa0\x82\xa2", "\x82\xa4\x81\x42\x81\x76"},
                false},
        FitCase{"a line of marks alone breaks where it must", "!!!!!!", 30, 2, {"!!!", "!!!"}, false},
        FitCase{"a line feed breaks", "ab\ncd", 100, 2, {"ab", "cd"}, false},
        FitCase{"a line feed past the last line cuts", "ab\ncd", 100, 1, {"ab" + kEllipsis}, true},
        FitCase{"a box narrower than the ellipsis keeps what fits", "abc", 15, 1, {"a"}, true},
        FitCase{"a box narrower than one character shows nothing", "abc", 5, 1, {}, true},
        FitCase{"no width", "abc", 0, 1, {}, true}, FitCase{"no lines", "abc", 100, 0, {}, true},
        FitCase{"empty", "", 100, 1, {}, false}));

// A line too wide is shortened where it stands and does not wrap into the next one. The first has
// 16 characters, 160 dots; ten of them and the ellipsis make exactly 120.
TEST(TextFit, EachLineIsCutAlone) {
  const FittedText fitted = FitEachLineInBox("2024/01/02 10:00\nAn afternoon in the park", 120, 2, TenPerByte);
  ASSERT_EQ(fitted.lines.size(), 2u);
  EXPECT_EQ(fitted.lines[0], "2024/01/02" + kEllipsis);
  EXPECT_EQ(fitted.lines[1], "An afterno" + kEllipsis);
  EXPECT_TRUE(fitted.cut);
  EXPECT_EQ(FitEachLineInBox("a\nb\nc", 100, 2, TenPerByte).lines, (std::vector<std::string>{"a", "b" + kEllipsis}))
      << "the last line shows that more follows";
}

// The result is a plain string without a cut flag, so the ellipsis is the only sign of a loss, and
// a width of zero gives an empty string. Twelve letters need 120 dots; eight and the ellipsis fill
// the 100.
TEST(TextFit, OneLineOfAText) {
  EXPECT_EQ(FitTextToLine("abc", 100, TenPerByte), "abc");
  EXPECT_EQ(FitTextToLine("abcdefghijkl", 100, TenPerByte), "abcdefgh" + kEllipsis);
  EXPECT_EQ(FitTextToLine("abc", 0, TenPerByte), "");
}

}  // namespace
