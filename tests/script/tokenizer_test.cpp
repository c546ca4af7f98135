// The reader over Shift-JIS CR LF text: names, numbers, strings, comments,
// message blocks and the end of the text.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "script/script_messages.h"
#include "tests/script/script_fixture.h"

namespace script_test {
namespace {

// One token as the reader reports it: its code, and its text (names,
// strings, messages) or number.
struct Tok {
  int32_t code;
  std::string text;
  float number = 0.0f;
};

// Compares only what the code gives meaning to: the number for TK_NUMBER, the text for names,
// strings, messages and TK_EOF. For punctuation, keywords and line ends the code alone decides, so
// whatever text or number the reader still holds does not matter. TK_EOF needs its text because a
// label line is reported with that code too.
bool operator==(const Tok& a, const Tok& b) {
  if (a.code != b.code) return false;
  if (a.code == TK_NUMBER) return a.number == b.number;
  if (a.code == TK_NAME || a.code == TK_STRING || a.code == TK_MESSAGE || a.code == TK_EOF) return a.text == b.text;
  return true;
}

// GoogleTest finds this by argument lookup and uses it to print tokens when a comparison fails.
void PrintTo(const Tok& t, std::ostream* os) {
  *os << "{" << t.code << ", \"" << t.text << "\"";
  if (t.code == TK_NUMBER) *os << ", " << t.number;
  *os << "}";
}

Tok N(const char* name) { return {TK_NAME, name}; }
Tok Num(float v) { return {TK_NUMBER, "", v}; }
Tok Str(const std::string& s) { return {TK_STRING, s}; }
Tok Msg(const std::string& s) { return {TK_MESSAGE, s}; }
// The code of a punctuation token is its own character: '(' is reported as 40.
Tok P(char c) { return {static_cast<signed char>(c), ""}; }
Tok K(int32_t code) { return {code, ""}; }
const Tok kLf = {TK_LINE_END, ""};

// Shift-JIS: あ い う
const std::string kA = "\x82\xa0";
const std::string kI = "\x82\xa2";
const std::string kU = "\x82\xa4";

struct TokCase {
  const char* what;
  std::string text;
  std::vector<Tok> tokens;  // up to and without the final end of text
  // Whether reading the text must report an error, seen by RunFlag being cleared.
  bool error = false;
};

void PrintTo(const TokCase& c, std::ostream* os) { *os << c.what; }

class TokenizerTest : public ScriptFixture, public ::testing::WithParamInterface<TokCase> {};

std::vector<Tok> ReadAllTokens(CAdvScript& s, const std::string& text) {
  // Setting the text already reads the first token, so the loop stores the current token before it
  // asks for the next.
  s.SetScenarioText(text);
  std::vector<Tok> out;
  // TK_EOF alone does not end the loop, because a label such as "X:" in the middle of the text has
  // the same code; the position must be at the end as well. The bound of 200 stops a reader that
  // no longer moves on.
  for (int i = 0; i < 200 && !(s.CurrentToken == TK_EOF && s.AtEndOfText()); ++i) {
    out.push_back({s.CurrentToken, s.TokenText, s.TokenNumber});
    s.GetToken();
  }
  return out;
}

TEST_P(TokenizerTest, ReadsTokens) {
  const TokCase& c = GetParam();
  EXPECT_EQ(ReadAllTokens(*script, c.text), c.tokens) << c.what;
  EXPECT_EQ(!script->RunFlag, c.error) << c.what;
  // The reader never leaves the text and its terminating zero.
  EXPECT_LE(script->ReadPos, script->TextStart + script->TextSize() + 1) << c.what;
}

// Four characters over the limit of 126. The surplus is read and dropped, not returned as a second
// name.
const std::string kName130(130, 'Q');

// In a message each CR LF becomes one "\n", and an empty line closes the block and yields one
// TK_LINE_END; at the end of the text there is none. A line of two blanks is kept as part of the
// message. An unterminated string stops at the line feed, so it keeps the CR before it, and the
// next token comes from the following line without a TK_LINE_END in between.
INSTANTIATE_TEST_SUITE_P(
    Table, TokenizerTest,
    ::testing::Values(
        TokCase{"names are upper-cased", "abc_1 ABC_1 a@b", {N("ABC_1"), N("ABC_1"), N("A@B")}},
        TokCase{"a name with a colon is a label line", "x: Y", {{TK_EOF, "X:"}, N("Y")}},
        TokCase{"names keep 126 characters", kName130 + " Z", {N(std::string(126, 'Q').c_str()), N("Z")}},
        TokCase{"keywords have their codes",
                "if Then endm Window_Close",
                {K(TK_IF), K(TK_THEN), K(TK_ENDMACRO), K(TK_WINDOWCLOSE)}},
        TokCase{"numbers", "12.5 7 0.25", {Num(12.5f), Num(7.0f), Num(0.25f)}},
        TokCase{"a trailing point is consumed", "1.+", {Num(1.0f), P('+')}},
        TokCase{"long fractions stay finite", "1.0000000000000000000000001", {Num(1.0f)}},
        TokCase{"the sign is an operator", "-3", {P('-'), Num(3.0f)}},
        TokCase{"strings", "\"a b\" \"\"", {Str("a b"), Str("")}},
        TokCase{"a string keeps Shift-JIS bytes", "\"" + kA + "\"", {Str(kA)}},
        TokCase{"an unterminated string stops at the line end", "\"abc\r\nX", {Str("abc\r"), N("X")}, true},
        TokCase{"an unterminated string at the end of the text", "\"abc", {Str("abc")}, true},
        TokCase{"# comments out the rest of the line", "A # B C\r\nD", {N("A"), kLf, N("D")}},
        TokCase{"// comments out the rest of the line", "A // B\r\nD", {N("A"), kLf, N("D")}},
        TokCase{"/ / is two tokens", "A / / B", {N("A"), P('/'), P('/'), N("B")}},
        TokCase{"punctuation", "(,)={}<>*", {P('('), P(','), P(')'), P('='), P('{'), P('}'), P('<'), P('>'), P('*')}},
        TokCase{"a two-line message ends at an empty line",
                "A\r\n" + kA + kI + "\r\n" + kU + "\r\n\r\nB",
                {N("A"), kLf, Msg(kA + kI + "\n" + kU), kLf, N("B")}},
        TokCase{"a line of blanks is not empty",
                kA + "\r\n  \r\n" + kU + "\r\n\r\nB",
                {Msg(kA + "\n  \n" + kU), kLf, N("B")}},
        TokCase{"< in column 0 starts a message", "A\r\n<b>" + kA + "\r\n\r\n", {N("A"), kLf, Msg("<b>" + kA), kLf}},
        TokCase{"an indented < is an operator", "A\r\n <b\r\n", {N("A"), kLf, P('<'), N("B"), kLf}},
        TokCase{"the line the reader starts on takes < as an operator", "<b\r\n", {P('<'), N("B"), kLf}},
        TokCase{"a lead byte mid-line starts a message",
                "A = 1 " + kA + "\r\n\r\nB",
                {N("A"), P('='), Num(1.0f), Msg(kA), kLf, N("B")}},
        TokCase{"a message at the end of the text ends there", kA + "\r\n" + kI, {Msg(kA + "\n" + kI)}},
        TokCase{"a message ending in CR LF at the end of the text", kA + "\r\n", {Msg(kA)}},
        TokCase{"a lead byte before the line end takes no trail byte", "\x82\r\n\r\nB", {Msg("\x82"), kLf, N("B")}},
        TokCase{"a lead byte at the very end takes no trail byte", "\x82", {Msg("\x82")}},
        TokCase{"LF-only lines", kA + "\n" + kI + "\n\nB", {Msg(kA + "\n" + kI), kLf, N("B")}}));

TEST_F(ScriptFixture, EndOfTextKeepsReturningZero) {
  script->SetScenarioText("A");
  EXPECT_EQ(script->CurrentToken, TK_NAME);
  // Reading at the end must not move past the terminating zero, however often it is repeated.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(script->GetToken(), TK_EOF);
  EXPECT_TRUE(script->AtEndOfText());
}

TEST_F(ScriptFixture, OverlongStringIsReportedOnceAndCut) {
  script->SetScenarioText("\"" + std::string(5000, 'x') + "\" B");
  EXPECT_EQ(script->CurrentToken, TK_STRING);
  // Of 5000 characters 4096 are kept. The other 904 are skipped without a box for each.
  EXPECT_EQ(std::strlen(script->TokenText), 4096u);
  EXPECT_EQ(dialogs.boxes().size(), 1u);
  EXPECT_TRUE(AnyBoxContains(kMsgStringTooLong));
  EXPECT_FALSE(script->RunFlag);
  EXPECT_EQ(script->GetToken(), TK_NAME);  // the reader went on past the closing quote
}

TEST_F(ScriptFixture, OverlongMessageIsReportedOnceAndCut) {
  std::string line;
  for (int i = 0; i < 1500; ++i) line += kA;  // 3,000 bytes a line
  // The first line and its "\n" take 3001 bytes, so the limit is reached 1095 bytes into the
  // second line. It counts bytes, not two-byte characters.
  script->SetScenarioText(line + "\r\n" + line + "\r\n\r\nB");
  EXPECT_EQ(script->CurrentToken, TK_MESSAGE);
  EXPECT_EQ(std::strlen(script->TokenText), 4096u);
  EXPECT_EQ(dialogs.boxes().size(), 1u);
  // The rest of the block is skipped up to its empty line, so reading goes on as after a message
  // of normal length.
  EXPECT_EQ(script->GetToken(), TK_LINE_END);
  EXPECT_EQ(script->GetToken(), TK_NAME);
}

TEST_F(ScriptFixture, MessageStartPointsAtTheBlock) {
  script->SetScenarioText("A " + kA + "\r\n\r\n");
  script->GetToken();
  EXPECT_EQ(script->CurrentToken, TK_MESSAGE);
  // Points into the scenario text, not at the copy in TokenText: "A " is two bytes, so the message
  // starts at offset 2.
  EXPECT_EQ(script->MessageStart, script->TextStart + 2);
}

TEST_F(ScriptFixture, LineHelpersAgree) {
  script->SetScenarioText("A\r\nBB\r\nCCC\r\n");
  // A stored value of line L + 2 resumes at the first byte of line L + 1.
  EXPECT_EQ(script->PositionOfLine(2), script->TextStart);
  EXPECT_EQ(script->PositionOfLine(3), script->TextStart + 3);
  EXPECT_EQ(script->PositionOfLine(4), script->TextStart + 7);
  // Past the last line: the end of the text, never beyond.
  EXPECT_EQ(script->PositionOfLine(100), script->TextStart + script->TextSize());
  // Values too small for any line give the start of the text.
  EXPECT_EQ(script->PositionOfLine(-5), script->TextStart);
  EXPECT_EQ(script->LineOfPosition(script->TextStart + 1), 1);
  EXPECT_EQ(script->LineOfPosition(script->TextStart + 5), 2);
  EXPECT_EQ(script->LineOfPosition(script->TextStart + 9), 3);
  // Cached answers stay the same.
  EXPECT_EQ(script->LineOfPosition(script->TextStart + 9), 3);
}

// The line of a position is counted on from the last one asked about,
// forwards or back: asked in any order, about any text set since, every
// answer is the line feeds before it counted from the text's start.
TEST_F(ScriptFixture, LineOfAPositionAskedInAnyOrderCountsFromTheStart) {
  // A fixed seed, so a failure can be repeated with the same build.
  std::mt19937 rng(1109);
  for (int round = 0; round < 3; ++round) {
    std::string text;
    // Lines of 0 to 6 letters, so empty lines occur too. About one line in four ends in LF alone,
    // which keeps line lengths from following one pattern.
    for (int i = 0; i < 300; ++i) text += std::string(rng() % 7, 'A') + (rng() % 4 ? "\r\n" : "\n");
    script->SetScenarioText(text);
    const char* start = script->TextStart;
    std::vector<size_t> order(text.size());
    // Covers each offset from 1 to the end of the text once; the shuffle then makes the questions
    // jump both ways.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i + 1;
    std::shuffle(order.begin(), order.end(), rng);
    for (const size_t at : order) {
      const char* p = start + at;
      int expected = 1;
      if (p > start + 4) expected = 1 + static_cast<int>(std::count(start, p[-2] == '\n' ? p - 2 : p - 1, '\n'));
      ASSERT_EQ(script->LineOfPosition(p), expected) << "round " << round << ", byte " << at;
    }
  }
}

}  // namespace
}  // namespace script_test
