/*
 * Checks the helpers that scan Shift-JIS script text: keyword and text matching, bounded reads,
 * number and colour tokens, replacement and 64-bit conversion. Most of them take a pointer to the
 * caller's cursor and move it past what they consumed, so the tests check the cursor as well as
 * the result. Double-byte characters whose second byte equals an ASCII character recur throughout,
 * because a plain byte search would match inside them.
 */
#include "engine/text_scan.h"

#include <gtest/gtest.h>

#include <climits>

#include "tests/support/sjis_trail_bytes.h"

namespace {

using zorbe_test::sjis_trail::kHyo;            // trail byte "\"
const std::string kA = "\x83\x41";             // "ア": trail byte "A"
const std::string kBracketTrail = "\x81\x5d";  // a double-byte character whose trail byte is "]"

// The consumed count includes the leading blanks: two spaces and seven letters give 9, and the x
// that follows shows that no word end is needed. A failed match leaves the cursor at 0, even after
// blanks. The last case differs in just the bit that separates ASCII cases, so folding trail bytes
// would match it wrongly.
TEST(TextScan, MatchKeywordTable) {
  struct Case {
    std::string text;
    const char* keyword;
    bool match;
    size_t consumed;
  } cases[] = {
      {"  MESSAGEx", "message", true, 9}, {"\tIf a", "IF", true, 3}, {"if", "ifx", false, 0},
      {"  abc", nullptr, false, 0},       {" \nIF", "if", false, 0},  // only spaces and tabs are blanks here
      {kA + "x", "\x83\x61", false, 0},                               // trail bytes compare exactly
  };
  for (const auto& c : cases) {
    const char* p = c.text.c_str();
    EXPECT_EQ(MatchKeyword(&p, c.keyword), c.match) << c.text;
    EXPECT_EQ(static_cast<size_t>(p - c.text.c_str()), c.consumed) << c.text;
  }
}

TEST(TextScan, SkipPastTextMatchesOnlyAtCharacterStarts) {
  std::string text = kA + "BA=x";  // "A" as a trail byte must not match
  const char* p = text.c_str();
  EXPECT_EQ(SkipPastText(&p, "A="), 0);
  EXPECT_STREQ(p, "x");
  // The trail byte and the n together spell the search text, yet this is no match: the result is 1
  // and the cursor stays.
  std::string t2 = kHyo + "n";
  p = t2.c_str();
  EXPECT_EQ(SkipPastText(&p, "\\n"), 1);
  EXPECT_EQ(p, t2.c_str());
}

TEST(TextScan, ReadUntilBracketIsBounded) {
  std::string text = "name" + kBracketTrail + "x]rest";
  const char* p = text.c_str();
  char buf[16];
  EXPECT_EQ(ReadUntilBracket(&p, buf, sizeof buf), 0);
  EXPECT_EQ(std::string(buf), "name" + kBracketTrail + "x");
  EXPECT_STREQ(p, "rest");

  std::string longText = std::string(40, 'z') + "]";
  p = longText.c_str();
  // Forty characters do not fit into 8 bytes. The read then fails with an emptied buffer instead
  // of a cut-off name and leaves the cursor, so the std::string form below can read the same text.
  char small[8] = "junk";
  EXPECT_EQ(ReadUntilBracket(&p, small, sizeof small), 1);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(p, longText.c_str());

  std::string out;
  EXPECT_EQ(ReadUntilBracket(&p, out), 0);
  EXPECT_EQ(out, std::string(40, 'z'));
  const char* none = "no bracket";
  EXPECT_EQ(ReadUntilBracket(&none, out), 1);
}

TEST(TextScan, ReadUntilCharAndWordTokens) {
  std::string text = "ab" + kHyo + "c,d";
  const char* p = text.c_str();
  EXPECT_EQ(ReadUntilChar(&p, '\\'), text);  // the trail byte is not the delimiter
  p = text.c_str();
  EXPECT_EQ(ReadUntilChar(&p, ','), "ab" + kHyo + "c");
  // The cursor stops on the delimiter, unlike ReadUntilBracket, which steps past it.
  EXPECT_STREQ(p, ",d");

  const char* w = "  \r\n\"two words\" next\tlast";
  EXPECT_EQ(ReadWordToken(&w), "two words");
  EXPECT_EQ(ReadWordToken(&w), "next");
  EXPECT_EQ(ReadWordToken(&w), "last");
  EXPECT_EQ(ReadWordToken(&w), "");
  const char* open = "\"unterminated";
  EXPECT_EQ(ReadWordToken(&open), "unterminated");
}

// Result 0 means a number was read, -1 that nothing but blanks was left, and 1 that no digits were
// found; value becomes 0 in both failures. A lone minus sign is consumed, while abc is left for
// the caller. 4294967297 is 2^32 + 1, so it wraps to 1.
TEST(TextScan, ParseIntTokenTable) {
  struct Case {
    const char* text;
    int result, value;
    const char* rest;
  } cases[] = {
      {" \"-12\"x", 0, -12, "x"},
      {"+7 ", 0, 7, " "},
      {"  ", -1, 0, ""},
      {"abc", 1, 0, "abc"},
      {"-", 1, 0, ""},
      {"2147483647", 0, INT_MAX, ""},
      {"-2147483648", 0, INT_MIN, ""},
      {"4294967297", 0, 1, ""},  // wraps, defined
  };
  for (const auto& c : cases) {
    const char* p = c.text;
    int v = 99;
    EXPECT_EQ(ParseIntToken(&p, v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
    EXPECT_STREQ(p, c.rest) << c.text;
  }
}

// The text is in red, green, blue order, but the value keeps red in the lowest byte: FF8000
// becomes 0x000080FF. With nine digits, 0x23456789 remains, its top byte is dropped, and 456789
// turns into 0x00896745.
TEST(TextScan, ParseColorTokenTable) {
  struct Case {
    const char* text;
    int result, value;
  } cases[] = {
      {"#FF8000", 0, 0x000080FF},
      {" \"#00ff00\"", 0, 0x0000FF00},
      {"#0000fF", 0, 0x00FF0000},
      {"FF8000", 3, 0},
      {"#", 1, 0},
      {"", -1, 0},
      {"#123456789", 0, 0x00896745},  // the last eight digits: 0x23456789
  };
  for (const auto& c : cases) {
    const char* p = c.text;
    int v = 99;
    EXPECT_EQ(ParseColorToken(&p, v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  const char* bad = "  xyz";
  int v;
  ParseColorToken(&bad, v);
  EXPECT_STREQ(bad, "xyz");
}

// Replacement runs from left to right and does not rescan its own output: three backslashes with
// two replaced by one leave two, not one. An empty search text changes nothing.
TEST(TextScan, ReplaceAllTable) {
  struct Case {
    std::string text, find, repl;
    LetterCase letters;
    bool changed;
    std::string out;
  } cases[] = {
      {"a\\\\\\b", "\\\\", "\\", LetterCase::Exact, true, "a\\\\b"},
      {"Hello hello", "HELLO", "x", LetterCase::Ignore, true, "x x"},
      {"Hello", "HELLO", "x", LetterCase::Exact, false, "Hello"},
      {kHyo + "\\", "\\", "/", LetterCase::Exact, true, kHyo + "/"},  // trail byte untouched
      {kA + "a", "A", "-", LetterCase::Ignore, true, kA + "-"},
      {"", "a", "b", LetterCase::Exact, false, ""},
      {"abc", "", "b", LetterCase::Exact, false, "abc"},
      {"aaa", "aa", "b", LetterCase::Exact, true, "ba"},
  };
  for (const auto& c : cases) {
    std::string s = c.text;
    EXPECT_EQ(ReplaceAll(s, c.find, c.repl, c.letters), c.changed) << c.text;
    EXPECT_EQ(s, c.out) << c.text;
  }
}

// INT64_MIN has no positive counterpart, so simply negating it before printing would overflow. In
// the parse table 2^63 wraps to INT64_MIN, trailing letters end the number, and a failure
// overwrites the preset 5 with 0. The unsigned parser rejects a minus sign.
TEST(TextScan, Int64Conversions) {
  std::string s;
  Int64ToString(s, INT64_MIN);
  EXPECT_EQ(s, "-9223372036854775808");
  Int64ToString(s, INT64_MAX);
  EXPECT_EQ(s, "9223372036854775807");
  Int64ToString(s, 0);
  EXPECT_EQ(s, "0");
  Int64ToString(s, -42);
  EXPECT_EQ(s, "-42");

  struct Case {
    const char* text;
    int result;
    int64_t value;
  } cases[] = {
      {"-9223372036854775808", 0, INT64_MIN},
      {"9223372036854775807", 0, INT64_MAX},
      {"9223372036854775808", 0, INT64_MIN},  // wraps, defined
      {"12abc", 0, 12},
      {"-", 1, 0},
      {"", 1, 0},
      {"x1", 1, 0},
  };
  for (const auto& c : cases) {
    int64_t v = 5;
    EXPECT_EQ(ParseInt64(c.text, v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  uint64_t u = 0;
  EXPECT_EQ(ParseUint64("18446744073709551615", u), 0);
  EXPECT_EQ(u, UINT64_MAX);
  EXPECT_EQ(ParseUint64("18446744073709551616", u), 0);
  EXPECT_EQ(u, 0u);
  EXPECT_EQ(ParseUint64("-1", u), 1);
}

TEST(TextScan, AdvFontPath) {
  AdvFontPath = "data\\zorbe.otf";
  EXPECT_EQ(GetAdvFontPath(), "data\\zorbe.otf");
  // The path is a global, so it is emptied again to keep it from reaching other tests.
  AdvFontPath.clear();
}

}  // namespace
