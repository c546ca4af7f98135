// Control flow and the statement loop over Shift-JIS CR LF scripts: FOR,
// GOSUB, labels, macros, IF blocks, END, the end of the text, keyword-only
// tokens and the per-frame statement budget.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "lib/base/player_text.h"
#include "script/loader_messages.h"
#include "script/script_messages.h"
#include "tests/script/script_fixture.h"

namespace script_test {
namespace {

// Runs small scripts through the interpreter and checks the variables, error boxes and nesting
// depths they leave behind. A test hands its text to Load, then either lets RunToEnd play it out
// or calls Frame itself where it matters at which statement a frame stops, and reads the results
// with Var. Frame returns false once a script has been stopped by an error or is inactive, RunFlag
// tells whether an error ended it, and the recorded dialog boxes tell which one. Errors of the
// same shape are collected in tables of cases, and the last two tests play whole scenario files
// from disk.
TEST_F(ScriptFixture, ForCountsUpAndLeavesTheVariableBeyondTheEnd) {
  Load("FOR I = 1 TO 3\r\nN = N + I\r\nC = C + 1\r\nNEXT\r\nDONE = 1\r\n");
  RunToEnd();
  EXPECT_TRUE(script->RunFlag);
  EXPECT_EQ(Var("N"), 6);
  EXPECT_EQ(Var("C"), 3);
  EXPECT_EQ(Var("I"), 4);
  EXPECT_EQ(Var("DONE"), 1);
  // A finished loop has to give its nesting level back, or later loops would pile up on top of it.
  EXPECT_EQ(block->ForDepth, 0);
}

TEST_F(ScriptFixture, ForCountsDownWithAStep) {
  Load("FOR I = 3 TO 1 STEP -1\r\nS = S * 10 + I\r\nNEXT I\r\n");
  RunToEnd();
  // The digits record the order of the passes: 0 * 10 + 3 = 3, then 32, then 321. A missed, extra
  // or misplaced pass changes the number.
  EXPECT_EQ(Var("S"), 321);
  EXPECT_EQ(Var("I"), 0);
}

TEST_F(ScriptFixture, ForWithALargerStep) {
  Load("FOR I = 0 TO 10 STEP 4\r\nC = C + 1\r\nNEXT\r\n");
  RunToEnd();
  EXPECT_EQ(Var("C"), 3);  // 0, 4, 8
  // The last pass has I = 8, and adding 4 gives 12. The end value 10 is never hit exactly, so the
  // loop must stop on passing it, not only on equality.
  EXPECT_EQ(Var("I"), 12);
}

TEST_F(ScriptFixture, ForOneToOneRunsOnce) {
  Load("FOR I = 1 TO 1\r\nC = C + 1\r\nNEXT\r\n");
  RunToEnd();
  // The end value belongs to the range, so equal bounds still give one pass.
  EXPECT_EQ(Var("C"), 1);
}

TEST_F(ScriptFixture, NestedForLoops) {
  Load("FOR I = 1 TO 3\r\nFOR J = 1 TO 4\r\nC = C + 1\r\nNEXT J\r\nNEXT I\r\n");
  RunToEnd();
  // Three outer passes times four inner ones. The inner FOR is entered anew in each outer pass, so
  // its level has to be freed every time.
  EXPECT_EQ(Var("C"), 12);
  EXPECT_EQ(block->ForDepth, 0);
}

TEST_F(ScriptFixture, NextWithTheWrongVariableIsReported) {
  // The open loop belongs to I, so NEXT J is refused instead of closing it.
  Load("FOR I = 1 TO 3\r\nNEXT J\r\n");
  RunToEnd();
  EXPECT_FALSE(script->RunFlag);
  EXPECT_TRUE(AnyBoxContains(kMsgMismatchVariable));
}

TEST_F(ScriptFixture, ForWithoutToIsReported) {
  // STEP stands where TO is required; the end value has no default.
  Load("FOR I = 1 STEP 3\r\n");
  RunToEnd();
  EXPECT_TRUE(AnyBoxContains(kMsgMissingTo));
}

TEST_F(ScriptFixture, GosubFromMidLineReturnsToTheNextLine) {
  // GOTO FIN keeps the main flow from running on into the subroutine, which would make D 2 and
  // reach a RETURN with no GOSUB open.
  Load("A = 1 GOSUB SUB B = 1\r\nC = 1\r\nGOTO FIN\r\nLABEL SUB\r\nD = D + 1\r\nRETURN\r\nLABEL FIN\r\n");
  RunToEnd();
  EXPECT_TRUE(script->RunFlag);
  EXPECT_EQ(Var("A"), 1);
  EXPECT_EQ(Var("B"), 0);  // the rest of the GOSUB line never runs
  EXPECT_EQ(Var("C"), 1);
  EXPECT_EQ(Var("D"), 1);
  EXPECT_EQ(block->GosubDepth, 0);
}

TEST_F(ScriptFixture, NestedGosubs) {
  Load(
      "GOSUB A\r\nR = R * 10 + 3\r\nGOTO FIN\r\nLABEL A\r\nGOSUB B\r\nR = R * 10 + 2\r\nRETURN\r\n"
      "LABEL B\r\nR = R * 10 + 1\r\nRETURN\r\nLABEL FIN\r\n");
  RunToEnd();
  // B adds 1, A adds 2 after its own call has returned, and the top level adds 3: 1, 12, 123. A
  // return to the wrong caller would change the digits.
  EXPECT_EQ(Var("R"), 123);
}

// A statement that closes something never opened, with the message expected for it. The text goes
// on with AFTER = 1 to show whether anything ran behind the error.
struct DepthZeroCase {
  const char* text;
  const char* message;
};

// Joins the fixture with gtest's parameter interface, so that each row gets its own script and its
// own recorded dialogs.
class DepthZeroTest : public ScriptFixture, public ::testing::WithParamInterface<DepthZeroCase> {};

TEST_P(DepthZeroTest, ReportsAndJumpsNowhere) {
  Load(GetParam().text);
  RunToEnd();
  EXPECT_FALSE(script->RunFlag);
  // An ASSERT, because the next check indexes the first box and must not run when there is none.
  ASSERT_EQ(dialogs.boxes().size(), 1u);
  EXPECT_NE(dialogs.boxes()[0].textSjis.find(GetParam().message), std::string::npos);
  EXPECT_EQ(Var("AFTER"), 0);
  // The refused statement must leave the depths at 0 and not count them down to -1.
  EXPECT_EQ(block->GosubDepth, 0);
  EXPECT_EQ(block->ForDepth, 0);
  EXPECT_EQ(block->MacroDepth, 0);
}

// ENDMACRO and ENDM both have a row, since the two spellings have to give the same message.
INSTANTIATE_TEST_SUITE_P(Table, DepthZeroTest,
                         ::testing::Values(DepthZeroCase{"RETURN\r\nAFTER = 1\r\n", kMsgReturnWithoutGosub},
                                           DepthZeroCase{"NEXT\r\nAFTER = 1\r\n", kMsgNextWithoutFor},
                                           DepthZeroCase{"ENDMACRO\r\nAFTER = 1\r\n", kMsgEndMacroWithoutMacro},
                                           DepthZeroCase{"ENDM\r\nAFTER = 1\r\n", kMsgEndMacroWithoutMacro}));

TEST_F(ScriptFixture, NestedFalseBlocksAreSkipped) {
  // The skip has to count braces: the first '}' closes the inner block and only the second one
  // ends the IF. After that the same line goes on with C = 1.
  Load("IF 0 { A = 1 { B = 1 } } C = 1\r\n");
  RunToEnd();
  EXPECT_EQ(Var("A"), 0);
  EXPECT_EQ(Var("B"), 0);
  EXPECT_EQ(Var("C"), 1);
}

TEST_F(ScriptFixture, BlocksOverSeveralLines) {
  // With X = 2 the second condition is false, and the IF 1 inside its block must not be evaluated,
  // or B would become 2. The first block is run, so its '}' is met by the statement loop and has
  // to be passed over there.
  Load("X = 2\r\nIF X = 2 {\r\nA = 1\r\n}\r\nIF X <> 2 {\r\nB = 1\r\nIF 1 {\r\nB = 2\r\n}\r\n}\r\nC = 1\r\n");
  RunToEnd();
  EXPECT_EQ(Var("A"), 1);
  EXPECT_EQ(Var("B"), 0);
  EXPECT_EQ(Var("C"), 1);
}

TEST_F(ScriptFixture, IfThenRunsOrSkipsTheRestOfTheLine) {
  // A false IF ... THEN drops the whole rest of its line, so both B = 1 and C = 1 are skipped, not
  // just the first statement.
  Load(
      "X = 1\r\nIF X THEN GOTO L\r\nA = 1\r\nLABEL L\r\nIF 0 THEN B = 1 C = 1\r\nD = 1\r\n"
      "IF 0 THEN\r\nE = 1\r\n");
  RunToEnd();
  EXPECT_EQ(Var("A"), 0);
  EXPECT_EQ(Var("B"), 0);
  EXPECT_EQ(Var("C"), 0);
  EXPECT_EQ(Var("D"), 1);
  EXPECT_EQ(Var("E"), 1);  // nothing behind THEN: the next line runs anyway
}

TEST_F(ScriptFixture, IfWithoutThenOrBraceIsReported) {
  // After the condition 1 either THEN or '{' has to follow, and A is neither.
  Load("IF 1 A = 1\r\n");
  RunToEnd();
  EXPECT_TRUE(AnyBoxContains(kMsgBadIf));
}

TEST_F(ScriptFixture, UnclosedFalseBlockStopsTheStoryWithAnErrorAtItsIf) {
  // The skip looks for the '}' up to the end of the text and no further;
  // the rest of the story is not passed over in silence.
  Load("IF 0 {\r\nA = 1\r\n{ B = 1\r\n");
  // A single frame is enough to meet the error, because the search for the '}' happens within the
  // IF statement itself.
  EXPECT_FALSE(Frame());
  EXPECT_FALSE(script->RunFlag);
  EXPECT_EQ(Var("A"), 0);
  EXPECT_EQ(Var("B"), 0);
  EXPECT_TRUE(AnyBoxContains(kMsgIfBlockUnclosed));
  EXPECT_FALSE(Frame());  // and nothing runs after it
}

TEST_F(ScriptFixture, LabelJumpLandsOnTheNextLine) {
  // A jump goes on behind the label's whole line, so B = 1 is dropped along with LABEL L, and C =
  // 1 is the first statement to run.
  Load("GOTO L\r\nA = 1\r\nLABEL L B = 1\r\nC = 1\r\n");
  RunToEnd();
  EXPECT_EQ(Var("A"), 0);
  EXPECT_EQ(Var("B"), 0);
  EXPECT_EQ(Var("C"), 1);
}

TEST_F(ScriptFixture, GotoToAMissingLabelStops) {
  Load("GOTO NOWHERE\r\nA = 1\r\n");
  RunToEnd();
  EXPECT_FALSE(script->RunFlag);
  EXPECT_EQ(Var("A"), 0);
  // The label as the author wrote it, without the ':' that marks labels
  // inside, in the system's text too.
  EXPECT_TRUE(AnyBoxContains("NOWHERE\x82\xc6\x82\xa2\x82\xa4" /* NOWHEREという */));
  EXPECT_FALSE(AnyBoxContains("NOWHERE:"));
  EXPECT_FALSE(Frame());  // a stopped script runs no more
}

TEST_F(ScriptFixture, GotoWithoutALabelNameIsReported) {
  // A number is no label name. This has a message of its own, apart from the one for a name that
  // is well formed but not found.
  Load("GOTO 5\r\n");
  RunToEnd();
  EXPECT_TRUE(AnyBoxContains(kMsgLabelMissing));
}

TEST_F(ScriptFixture, MacrosRunTheirBodyAndComeBack) {
  // Macro names are matched without regard to case, so @inc calls INC as well and the two calls
  // make A 2.
  Load("MACRO INC\r\nA = A + 1\r\nENDMACRO\r\n@INC\r\n@inc\r\nB = 1\r\n");
  RunToEnd();
  EXPECT_TRUE(script->RunFlag);
  EXPECT_EQ(Var("A"), 2);  // the definition itself is passed over
  EXPECT_EQ(Var("B"), 1);
  EXPECT_EQ(block->MacroDepth, 0);
}

TEST_F(ScriptFixture, MacroWithoutEndIsReported) {
  // Passing over the definition needs its ENDMACRO, so the missing end is reported even though M
  // is never called.
  Load("MACRO M\r\nA = 1\r\n");
  RunToEnd();
  EXPECT_TRUE(AnyBoxContains(kMsgMacroWithoutEnd));
}

TEST_F(ScriptFixture, MacroCallWithoutNameIsReported) {
  Load("@ 5\r\n");
  RunToEnd();
  EXPECT_TRUE(AnyBoxContains(kMsgMissingMacroName));
}

TEST_F(ScriptFixture, EndSplitsFrames) {
  Load("A = 1\r\nEND\r\nB = 1\r\nEND\r\nC = 1\r\n");
  // Frame is called by hand because the stopping points are what is tested: the first two frames
  // end at an END, the third at the end of the text.
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Var("A"), 1);
  EXPECT_EQ(Var("B"), 0);
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Var("B"), 1);
  EXPECT_EQ(Var("C"), 0);
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Var("C"), 1);
}

TEST_F(ScriptFixture, TheEndOfTheTextEndsTheFrame) {
  Load("A = 1\r\n");
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Var("A"), 1);
  EXPECT_TRUE(script->AtEndOfText());
  // Finished statements poll the input, so an unchanged count shows that the second frame ran
  // none. Running out of text is no error either, and RunFlag stays set.
  const int polls = host.polls;
  EXPECT_TRUE(Frame());
  EXPECT_EQ(host.polls, polls);  // nothing ran
  EXPECT_TRUE(script->RunFlag);
}

TEST_F(ScriptFixture, AnEmptyTextEndsTheFrame) {
  // This call comes before any Load: a script that was never given a text has to end its frame
  // just like one with an empty text.
  EXPECT_TRUE(Frame());
  Load("");
  EXPECT_TRUE(Frame());
}

TEST_F(ScriptFixture, KeywordOnlyTokensDoNotHang) {
  // Commands without their arguments and words that cannot begin a statement still have to move
  // the reading position on. A token that consumed nothing would hold the loop on the spot, and A
  // = 1 would not be reached within the one frame.
  Load(
      "PRINT\r\nINPUT\r\nLAYERADDMOVEPASS\r\nSTAFFROLLSYSTEM\r\nMISSIONSELECTSTART\r\nTHEN TO STEP 5 \"x\"\r\nA = "
      "1\r\n");
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Var("A"), 1);
  EXPECT_TRUE(script->RunFlag);
}

TEST_F(ScriptFixture, AGotoLoopWithoutWaitEndsEachFrameAtTheBudget) {
  Load("LABEL L\r\nN = N + 1\r\nGOTO L\r\n");
  EXPECT_TRUE(Frame());
  const float afterOne = Var("N");
  EXPECT_GT(afterOne, 0);
  // N counts passes, and a pass takes more than one statement, so N cannot exceed the budget
  // whatever share of it a pass uses.
  EXPECT_LE(afterOne, CAdvScript::kStatementBudgetPerFrame);
  EXPECT_TRUE(Frame());
  EXPECT_GT(Var("N"), afterOne);  // the loop goes on in the next frame
  EXPECT_TRUE(script->RunFlag);
}

TEST_F(ScriptFixture, ForWithoutStepDownwardsNeverEndsButFramesDo) {
  Load("FOR I = 3 TO 1\r\nC = C + 1\r\nNEXT\r\nDONE = 1\r\n");
  EXPECT_TRUE(Frame());
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Var("DONE"), 0);
  // More than 2 after two frames means that a frame goes round the loop repeatedly and does not
  // stop at each NEXT.
  EXPECT_GT(Var("C"), 2);
}

TEST_F(ScriptFixture, AssignmentWithoutEqualsIsReported) {
  // A is no command, so it is read as the target of an assignment, which needs '='.
  Load("A 5\r\n");
  RunToEnd();
  EXPECT_TRUE(AnyBoxContains(kMsgMissingEquals));
}

TEST_F(ScriptFixture, OneComparisonAndTheRestIsPassedOver) {
  // A gets the result of 1 < 2. The left-over < 3 is passed over without an error, so the script
  // goes on with B = 1.
  Load("A = 1 < 2 < 3\r\nB = 1\r\n");
  RunToEnd();
  EXPECT_EQ(Var("A"), 1);
  EXPECT_EQ(Var("B"), 1);
  EXPECT_TRUE(script->RunFlag);
}

TEST_F(ScriptFixture, AfterAnErrorNothingRuns) {
  Load("A = 1 / 0\r\nB = 1\r\n");
  // Two calls, because the stop has to last: the second frame must be refused too and not resume
  // on the line behind the error.
  EXPECT_FALSE(Frame());
  EXPECT_FALSE(Frame());
  EXPECT_EQ(Var("B"), 0);
}

TEST_F(ScriptFixture, ErrorBoxNamesTheLineAndItsText) {
  Load("A = 1\r\nB = 2 +\r\nC = 3\r\n");
  RunToEnd();
  ASSERT_EQ(dialogs.boxes().size(), 1u);
  EXPECT_EQ(dialogs.boxes()[0].kind, platform::DialogKind::Fatal);
  // The system's text, then the same in English (outside a Japanese
  // locale); the title says that the story stops while the menus go on.
  EXPECT_EQ(dialogs.boxes()[0].textSjis, std::string("ERROR : (2\x8ds\x96\xda" /* 行目 */ ")\n[") + kMsgSyntax +
                                             "]\nB = 2 +.\n\nScript error in the scenario, line 2: This is not an "
                                             "expression.");
  EXPECT_NE(dialogs.boxes()[0].titleUtf8.find("Script error (the story stops"), std::string::npos);
  // The Japanese half of the title says the same: a script error, not the
  // fatal box's words (the program goes on).
  const std::string& title = dialogs.boxes()[0].titleUtf8;
  // With position 0, rfind can match only at the very start, so this checks that the title begins
  // with these words.
  EXPECT_EQ(
      title.rfind("\xe3\x82\xb9\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\x97\xe3\x83\x88\xe3\x82\xa8\xe3\x83\xa9\xe3\x83\xbc"
                  /* スクリプトエラー */,
                  0),
      0u)
      << title;
  EXPECT_EQ(title.find("\xe8\x87\xb4\xe5\x91\xbd\xe7\x9a\x84" /* 致命的 */), std::string::npos) << title;
}

// Outside a Japanese locale every script error gives its English below the
// system's text; an unknown command is also said in plain words, in both
// languages.
struct ErrorEnglishCase {
  const char* text;
  // Only a part that the box must contain, so a row can give as much or as little of the text as
  // it needs.
  const char* english;
};

class ErrorEnglishTest : public ScriptFixture, public ::testing::WithParamInterface<ErrorEnglishCase> {};

TEST_P(ErrorEnglishTest, TheBoxGivesTheEnglish) {
  Load(GetParam().text);
  RunToEnd();
  ASSERT_EQ(dialogs.boxes().size(), 1u);
  const std::string& box = dialogs.boxes()[0].textSjis;
  EXPECT_NE(box.find(GetParam().english), std::string::npos) << box;
}

// The last two rows also hold the system's text, which fixes the order of the parts: message,
// quoted line, English. FOOBAR is first taken for a variable, so the error itself is the missing
// '=', and the note on the unknown command is added to it.
INSTANTIATE_TEST_SUITE_P(
    Table, ErrorEnglishTest,
    ::testing::Values(
        ErrorEnglishCase{"A = (1\r\n", "line 1: A ')' is missing."},
        ErrorEnglishCase{"GOTO NOWHERE\r\n", "line 1: There is no label or variable NOWHERE."},
        ErrorEnglishCase{"BGM\r\n", "line 1: BGM needs a file name."},
        ErrorEnglishCase{"A = 1\r\nFOR\r\n", "line 2: Missing variable identifier."},
        // The example of the author's guide.
        ErrorEnglishCase{"CHARA 10 \"chara\\hero.png\"\r\n",
                         "[','\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1]\n"
                         "CHARA 10 \"chara\\hero.png\".\n\nScript error in the scenario, line 1: ',' is missing."},
        ErrorEnglishCase{"FOOBAR 1\r\n",
                         "['='\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1]\nFOOBAR 1.\n"
                         "FOOBAR \x82\xc6\x82\xa2\x82\xa4\x96\xbd\x97\xdf\x82\xcd\x82\xa0\x82\xe8"
                         "\x82\xdc\x82\xb9\x82\xf1\x81\x42\n"  // という命令はありません。
                         "\nScript error in the scenario, line 1: '=' is missing.\nUnknown command FOOBAR."}));

// Every message the interpreter and the loader keep as the system's text
// has its English in the player texts.
TEST(ScriptMessages, EveryMessageHasItsEnglish) {
  // The list is kept by hand: a message added to the headers is checked here only after it has
  // been entered in this list too.
  for (const std::string& message :
       {std::string(kMsgAlreadyDefined),     std::string(kMsgSymbolOverflow),     std::string(kMsgStringTooLong),
        std::string(kMsgMissingQuote),       std::string(kMsgMissingParen),       std::string(kMsgSyntax),
        std::string(kMsgDivideByZero),       std::string(kMsgMissingEquals),      std::string(kMsgBadIf),
        std::string(kMsgIfBlockUnclosed),    std::string(kMsgLabelMissing),       std::string(kMsgReturnWithoutGosub),
        std::string(kMsgNextWithoutFor),     std::string(kMsgMacroWithoutEnd),    std::string(kMsgEndMacroWithoutMacro),
        std::string(kMsgSceneTitleMissing),  std::string(kMsgFileNameMissing),    std::string(kMsgMissingComma),
        std::string(kMsgUrlMissing),         std::string(kMsgOutOfRange),         std::string(kMsgScenarioListMissing),
        std::string(kMsgNameElementMissing), std::string(kMsgFontElementMissing), std::string(kMsgReplaceTextMissing),
        std::string(kMsgPrivateFontFailed)})
    EXPECT_FALSE(DaDor::PlayerText_EnglishOf(message).empty()) << message;
  char filled[256];
  // This message is a printf format and has to be filled in before the lookup, which must
  // recognise the text around the inserted name and carry the name over into the English.
  std::snprintf(filled, sizeof filled, kMsgSymbolMissingFmt, "LABEL:");
  // The colon is kept here, so taking it off a label name is not the work of the lookup.
  EXPECT_EQ(DaDor::PlayerText_EnglishOf(filled), "There is no label or variable LABEL:");
  std::snprintf(filled, sizeof filled, kMsgScriptFileFailedFmt, "scenario\\a.txt");
  EXPECT_EQ(DaDor::PlayerText_EnglishOf(filled),
            "The scenario file scenario\\a.txt (named in the system settings file) is missing or cannot be read.");
  // An unknown text gives an empty string, which is why the loop above can take a non-empty result
  // as a hit.
  EXPECT_EQ(DaDor::PlayerText_EnglishOf("no such text"), "");
}

struct ErrorLineCase {
  const char* text;
  int line;
  // The quote runs from the start of the line to where reading had got to, which can be short of
  // its end: B = 7 MOD 0 C = 1 is quoted as B = 7 MOD 0 C.
  const char* source;
};

class ErrorLineTest : public ScriptFixture, public ::testing::WithParamInterface<ErrorLineCase> {};

TEST_P(ErrorLineTest, BoxNamesTheLine) {
  Load(GetParam().text);
  RunToEnd();
  ASSERT_EQ(dialogs.boxes().size(), 1u);
  const std::string& box = dialogs.boxes()[0].textSjis;
  const std::string head = "ERROR : (" + std::to_string(GetParam().line) + "\x8ds\x96\xda" /* 行目 */ ")\n[";
  EXPECT_EQ(box.substr(0, head.size()), head) << box;
  // The bracket before the quote and the full stop and line break behind it make the match exact;
  // a quote that is longer or shorter fails.
  const std::string tail = std::string("]\n") + GetParam().source + ".\n";
  EXPECT_NE(JapanesePart(box).find(tail), std::string::npos) << box;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ErrorLineTest,
    ::testing::Values(ErrorLineCase{"A = 1 +\r\nB = 1\r\n", 1, "A = 1 +"},
                      ErrorLineCase{"A = 1\r\n\r\nB = 7 MOD 0 C = 1\r\n", 3, "B = 7 MOD 0 C"},
                      ErrorLineCase{"Q+", 1, "Q+"}, ErrorLineCase{"A = 1\r\nB = (2\r\n", 2, "B = (2"},
                      ErrorLineCase{"A = 1\r\nGOTO 3\r\n", 2, "GOTO 3"},
                      ErrorLineCase{"A = 1\r\nIF A = 0 {\r\nB = 1\r\n\r\nC = 1\r\n", 2, "IF A = 0 {"}));

TEST_F(ScriptFixture, SystemScreenPausesTheScript) {
  Load("A = 1\r\n");
  // The true result tells this pause from a stop. The reading position is kept, so A = 1 runs as
  // soon as the screen is gone.
  host.systemScreen = true;
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Var("A"), 0);
  host.systemScreen = false;
  EXPECT_TRUE(Frame());
  EXPECT_EQ(Var("A"), 1);
}

TEST_F(ScriptFixture, InactiveScriptDoesNotRun) {
  Load("A = 1\r\n");
  script->Active = false;
  // Unlike the pause for a system screen, this gives false, as a script stopped by an error does.
  EXPECT_FALSE(Frame());
  EXPECT_EQ(Var("A"), 0);
}

TEST_F(ScriptFixture, FinishedStatementsPollInput) {
  Load("A = 1\r\nB = 2\r\n");
  RunToEnd();
  // At least one poll for each of the two assignments; further polls are allowed.
  EXPECT_GE(host.polls, 2);
}

TEST_F(ScriptFixture, LabelLinesWithAColonArePassedOver) {
  // START: has no LABEL in front of it. Read as an assignment, it would be reported for its
  // missing '='.
  Load("START:\r\nA = 1\r\n");
  RunToEnd();
  EXPECT_EQ(Var("A"), 1);
}

TEST_F(ScriptFixture, CommandsOfOtherFamiliesArePassedOverToTheLineEnd) {
  // The arguments have to be dropped together with the command: X, read as a statement of its own,
  // would be an assignment without '=' and stop the script.
  Load("CALENDAR \"room.png\", 30\r\nSELECT X, \"a\", \"b\"\r\nA = 1\r\n");
  RunToEnd();
  EXPECT_TRUE(script->RunFlag);
  EXPECT_EQ(Var("A"), 1);
}

}  // namespace
}  // namespace script_test

namespace script_test {
namespace {

// Takes the directory named by ZORBE_TEST_DATA when it is set, otherwise the source tree. Binary
// mode keeps CR LF and the Shift-JIS bytes as they are on every platform. A file that cannot be
// opened gives an empty string and no error, so the caller has to check for that.
std::string ReadFixture(const char* name) {
  const char* root = std::getenv("ZORBE_TEST_DATA");
  std::filesystem::path dir =
      root ? std::filesystem::path(root) / "script" : std::filesystem::path(ZORBE_SOURCE_DIR) / "tests" / "script";
  std::ifstream in(dir / "data" / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(ScriptFixture, ShiftJisFixtureRunsThroughItsControlFlow) {
  const std::string text = ReadFixture("control_flow.txt");
  ASSERT_FALSE(text.empty());
  // Stops the test when the file's line ends have been converted to LF, because the script would
  // then no longer exercise CR LF.
  ASSERT_NE(text.find("\r\n"), std::string::npos);
  Load(text);
  PassMessages();
  EXPECT_TRUE(Frame());  // up to the message line, which takes its frame
  EXPECT_TRUE(Frame());  // up to END
  // On failure this prints the text of the first box; the check for an empty list keeps the index
  // valid when no box was shown.
  EXPECT_TRUE(script->RunFlag) << (dialogs.boxes().empty() ? "" : dialogs.boxes()[0].textSjis);
  EXPECT_EQ(Var("TOTAL"), 30);
  EXPECT_EQ(Var("OK"), 1);
  EXPECT_EQ(Var("NEVER"), 0);
  EXPECT_EQ(Var("SHOWN"), 2);
  EXPECT_EQ(Var("DOWN"), 321);
  EXPECT_EQ(Var("AFTER_END"), 0);
  EXPECT_STREQ(block->SceneTitle,
               "\x91\xe6\x88\xea\x98\x62\x81\x40\x82\xcd\x82\xb6\x82\xdc\x82\xe8" /* 第一話　はじまり */);
  EXPECT_TRUE(Frame());  // the statement after END runs in the next frame
  EXPECT_EQ(Var("AFTER_END"), 1);
  EXPECT_EQ(block->GosubDepth, 0);
  EXPECT_EQ(block->ForDepth, 0);
  EXPECT_EQ(block->MacroDepth, 0);
}

}  // namespace
}  // namespace script_test

namespace script_test {
namespace {

TEST_F(ScriptFixture, SampleGameVariablesSceneRuns) {
  // This path leads to the sample game's own scenario and does not follow ZORBE_TEST_DATA. A
  // change to the sums, loops or variable names in that scene has to be matched below.
  const std::filesystem::path file =
      std::filesystem::path(ZORBE_SOURCE_DIR) / "sample" / "data" / "scenario" / "variables.txt";
  std::ifstream in(file, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty()) << file;
  Load(text);
  PassMessages();
  // The scene itself says when it is done, so the number of frames is not fixed here. The limit of
  // 20 and the look at RunFlag end the loop when the scene hangs or fails, and the checks below
  // then report it.
  for (int i = 0; i < 20 && Var("SCENE_DONE") == 0 && script->RunFlag; ++i) Frame();
  EXPECT_TRUE(script->RunFlag) << (dialogs.boxes().empty() ? "" : dialogs.boxes()[0].textSjis);
  EXPECT_EQ(Var("SUM"), 55);
  EXPECT_EQ(Var("COUNT"), 3);
  EXPECT_EQ(Var("TOTAL"), 55);
  EXPECT_EQ(Var("RESULT"), 1);
  // DICE has no single expected value, only the range from 1 to 6.
  EXPECT_GE(Var("DICE"), 1);
  EXPECT_LE(Var("DICE"), 6);
  EXPECT_EQ(Var("COUNTDOWN"), 321);
  EXPECT_EQ(Var("SCENE_DONE"), 1);
}

}  // namespace
}  // namespace script_test
