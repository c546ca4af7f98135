// The float32 evaluator: precedence, MOD, NOT/AND/OR, comparisons, errors
// and array-element names.
#include <cmath>
#include <string>

#include "script/script_messages.h"
#include "tests/script/script_fixture.h"

namespace script_test {
namespace {

// Feeds texts to the expression evaluator and compares the value, the error box and RunFlag
// afterwards. A table row goes in through SetScenarioText and is evaluated by a single
// EvalExpression call without the statement loop, while the array-element tests run whole
// assignments through Load and RunToEnd. The closing tests call the helpers for bounded names,
// text tags and integer conversion directly.
struct ExprCase {
  const char* text;
  float value;
  // When this is null, the row must leave RunFlag set and open no box at all.
  const char* error = nullptr;  // the message of the box, when one is expected
};

// gtest finds this overload through the namespace of ExprCase and names a failing row by its
// expression instead of dumping its bytes.
void PrintTo(const ExprCase& c, std::ostream* os) { *os << c.text; }

class ExpressionTest : public ScriptFixture, public ::testing::WithParamInterface<ExprCase> {};

TEST_P(ExpressionTest, Evaluates) {
  const ExprCase& c = GetParam();
  script->SetScenarioText(c.text);
  const float v = script->EvalExpression();
  EXPECT_EQ(v, c.value) << c.text;
  // The result is left in TokenNumber as well as returned, and the two have to agree even after an
  // error.
  EXPECT_EQ(script->TokenNumber, c.value) << c.text;
  if (c.error) {
    EXPECT_FALSE(script->RunFlag) << c.text;
    EXPECT_TRUE(AnyBoxContains(c.error)) << c.text;
  } else {
    EXPECT_TRUE(script->RunFlag) << c.text;
    EXPECT_TRUE(dialogs.boxes().empty()) << c.text;
  }
}

// MOD cuts both operands to integers and takes the sign of the left one: 7.9 MOD 2.5 is 7 MOD 2 =
// 1, -7 MOD 3 is -1, and 5 MOD 0.5 divides by zero. AND, OR and NOT give 1 or 0, not bits, so 2
// AND 3 is 1. NOT may follow OR but not '+'. INT leaves 2.7 as it is. Error rows still have a
// value, such as 3 for the unclosed (1 + 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ExpressionTest,
    ::testing::Values(ExprCase{"7 MOD 3", 1}, ExprCase{"-7 MOD 3", -1}, ExprCase{"7 MOD -3", 1},
                      ExprCase{"7.9 MOD 2.5", 1}, ExprCase{"INT 2.7", 2.7f}, ExprCase{"NOT 0", 1}, ExprCase{"NOT 5", 0},
                      ExprCase{"2 AND 3", 1}, ExprCase{"0 OR 0", 0}, ExprCase{"2 OR 0", 1}, ExprCase{"3 = 3.0", 1},
                      ExprCase{"(1 < 2) + 1", 2}, ExprCase{"1 <> 2", 1}, ExprCase{"2 <> 2", 0}, ExprCase{"2 <= 2", 1},
                      ExprCase{"3 >= 4", 0}, ExprCase{"3 > 2", 1}, ExprCase{"1 < 1", 0}, ExprCase{"2 * 3 + 4", 10},
                      ExprCase{"2 + 3 * 4", 14}, ExprCase{"10 - 2 - 3", 5}, ExprCase{"7 / 2", 3.5f},
                      ExprCase{"-2 * -3", 6}, ExprCase{"+4", 4}, ExprCase{"1 AND 0 OR 1", 1},
                      ExprCase{"NOT 1 AND 1", 0}, ExprCase{"1 OR NOT 1", 1}, ExprCase{"5", 5}, ExprCase{"UNSET + 1", 1},
                      // Only one comparison is read: the rest stays for the statement loop.
                      ExprCase{"1 < 2 < 3", 1}, ExprCase{"1 + NOT 0", 1, kMsgSyntax},
                      ExprCase{"1 / 0", 0, kMsgDivideByZero}, ExprCase{"5 MOD 0", 0, kMsgDivideByZero},
                      ExprCase{"5 MOD 0.5", 0, kMsgDivideByZero}, ExprCase{"(1 + 2", 3, kMsgMissingParen},
                      ExprCase{"*", 0, kMsgSyntax}, ExprCase{"\"s\"", 0, kMsgSyntax},
                      // Integers beyond the int range and the quotient that does not fit
                      // are no undefined behaviour.
                      ExprCase{"99999999999 MOD 7", static_cast<float>(2147483647 % 7)},
                      ExprCase{"0 - 2147483648 MOD -1", 0}));

TEST_F(ScriptFixture, DeepNestingIsAnErrorNotACrash) {
  // One nested call for each of the 100000 parentheses would exhaust the stack, so the evaluator
  // has to give up at some depth, with a syntax error and the value 0.
  script->SetScenarioText(std::string(100000, '(') + "1");
  EXPECT_EQ(script->EvalExpression(), 0.0f);
  EXPECT_FALSE(script->RunFlag);
  EXPECT_TRUE(AnyBoxContains(kMsgSyntax));
}

TEST_F(ScriptFixture, ArrayElementsNameOneVariable) {
  // The indices are evaluated and become part of the variable's name: A(1+1) and A( 2 ) are both
  // A(2), A(1.7) is cut to A(1), and G(A(2)) is G(5) because A(2) holds 5. A(2,3) is another name,
  // so setting it to 7 leaves A(2) alone.
  Load(
      "A(1+1) = 5\r\nB = A(2)\r\nC = A( 2 )\r\nA(2,3) = 7\r\nD = A(2, 3)\r\nA(1.7) = 9\r\nE = A(1)\r\n"
      "I = 2\r\nF = A(I)\r\nG(A(2)) = 4\r\nH = G(5)\r\n");
  RunToEnd();
  EXPECT_TRUE(dialogs.boxes().empty());
  EXPECT_EQ(Var("B"), 5);
  EXPECT_EQ(Var("C"), 5);
  EXPECT_EQ(Var("D"), 7);
  EXPECT_EQ(Var("E"), 9);
  EXPECT_EQ(Var("F"), 5);
  EXPECT_EQ(Var("H"), 4);
  EXPECT_EQ(Var("A(2,3)"), 7);
  // Element names ignore case, like other names.
  EXPECT_EQ(Var("a(1)"), 9);
}

TEST_F(ScriptFixture, ArrayElementWithoutClosingParenthesis) {
  Load("A(1 = 2\r\n");
  RunToEnd();
  EXPECT_TRUE(AnyBoxContains(kMsgMissingParen));
  EXPECT_FALSE(script->RunFlag);
}

TEST_F(ScriptFixture, OverlongElementNameIsCutAndShown) {
  // 120 characters of name, then indices that do not fit into 127 bytes.
  const std::string name(120, 'N');
  Load(name + "(12345,67890) = 3\r\n");
  RunToEnd();
  ASSERT_FALSE(dialogs.boxes().empty());
  EXPECT_NE(dialogs.boxes()[0].textSjis.find(
                "\x96\xbc\x91O\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xdc\x82\xb7" /* 名前が長すぎます */),
            std::string::npos);
  // The box does not stop the script.
  EXPECT_TRUE(script->RunFlag);
  // The value is stored under the cut name: 120 letters and the 7 characters (12345, fill the 127
  // bytes exactly, and 67890) is lost.
  EXPECT_EQ(Var((name + "(12345,").c_str()), 3);
}

TEST(StrCatChecked, AppendsWithinTheBuffer) {
  zorbe_test::RecordingDialogSink dialogs;
  char name[128] = "ABC";
  StrCatChecked(name, ":");
  EXPECT_STREQ(name, "ABC:");
  EXPECT_TRUE(dialogs.boxes().empty());

  std::string full(126, 'X');
  CopyTextField(name, sizeof name, full.c_str());
  StrCatChecked(name, "\x82\xa0" /* あ */);  // two bytes into one: nothing fits
  // A two-byte character is left out whole and never cut in half, whereas YZ below loses only its
  // Z. Each of the two cuts opens a box.
  EXPECT_EQ(std::string(name), full);
  StrCatChecked(name, "YZ");
  EXPECT_EQ(std::string(name), full + "Y");
  EXPECT_EQ(dialogs.boxes().size(), 2u);
}

TEST(StripTextTags, LeavesTagsOut) {
  EXPECT_EQ(StripTextTags("a<b>c<d>e"), "ace");
  EXPECT_EQ(StripTextTags("no tags"), "no tags");
  // A tag that is never closed swallows the rest of the text.
  EXPECT_EQ(StripTextTags("open <tag"), "open ");
  // The output is limited: 5000 characters come back as 4095.
  EXPECT_EQ(StripTextTags(std::string(5000, 'x')).size(), 4095u);
}

TEST(TruncateToInt, Saturates) {
  EXPECT_EQ(TruncateToInt(2.9f), 2);
  EXPECT_EQ(TruncateToInt(-2.9f), -2);
  // Converting a float outside the int range is undefined in C++, so such values have to be held
  // at the ends of the range, and NaN has to be given a value, 0.
  EXPECT_EQ(TruncateToInt(1e20f), INT32_MAX);
  EXPECT_EQ(TruncateToInt(-1e20f), INT32_MIN);
  EXPECT_EQ(TruncateToInt(std::nanf("")), 0);
  EXPECT_EQ(IntToString(-42), "-42");
}

}  // namespace
}  // namespace script_test
