// Random token soup through the whole interpreter: whatever the text, the
// reader stays inside it, every frame ends, and errors only stop the script.
#include <random>
#include <string>
#include <vector>

#include "tests/script/script_fixture.h"

namespace script_test {
namespace {

// Two tests build texts from fixed random seeds and check where the reader stands as it goes. The
// first joins fragments from this table and runs them frame by frame. The second writes random
// non-zero bytes, reads them token by token to the end, then rewinds and runs the same text as a
// script. Both replace the interpreter each round, while block and host stay the same objects. The
// line end "\r\n" is listed three times, which makes it three times as likely as a fragment listed
// once.
const std::vector<std::string> kFragments = {"A",
                                             "B(1)",
                                             "C(A,2)",
                                             "=",
                                             "+",
                                             "-",
                                             "*",
                                             "/",
                                             " MOD ",
                                             " AND ",
                                             " OR ",
                                             " NOT ",
                                             "(",
                                             ")",
                                             ",",
                                             "{",
                                             "}",
                                             "<",
                                             ">",
                                             "1",
                                             "0",
                                             "2.5",
                                             "\"s\"",
                                             "\"",
                                             "IF ",
                                             " THEN ",
                                             "GOTO L",
                                             "GOSUB L",
                                             "RETURN",
                                             "LABEL L",
                                             "FOR I = 1 TO 3",
                                             "NEXT",
                                             "NEXT I",
                                             "STEP ",
                                             "MACRO M",
                                             "ENDMACRO",
                                             "@M",
                                             "@",
                                             "END",
                                             "RAND R, 1, 3",
                                             "PRINT",
                                             "INPUT",
                                             "SCENETITLE \"t\"",
                                             "DEBUGKAMISAMA A",
                                             "X:",
                                             "# c",
                                             "// c",
                                             "\x82\xa0",
                                             "\x82",
                                             "\r\n",
                                             "\r\n",
                                             "\r\n",
                                             "\n",
                                             " ",
                                             "\t",
                                             "\r",
                                             "GETUSERCONFIG G",
                                             "INT ",
                                             "BG \"x\", 1",
                                             "LAYERADDMOVEPASS",
                                             "STAFFROLLSYSTEM"};

TEST_F(ScriptFixture, RandomTextsNeverLeaveTheTextOrHang) {
  // The seed is fixed and draws are reduced with % instead of a library distribution, so a failing
  // round comes back the same on every run.
  std::mt19937 rng(20261212);
  for (int round = 0; round < 150; ++round) {
    std::string text;
    // Gives 1 to 120 fragments; the remainder is taken before the cast, so the count cannot turn
    // negative.
    const int n = 1 + static_cast<int>(rng() % 120);
    for (int i = 0; i < n; ++i) text += kFragments[rng() % kFragments.size()];
    // A fresh interpreter each round, so that every script starts running.
    script = std::make_unique<CAdvScript>(block.get(), &host);
    dialogs.clear();
    Load(text);
    // A script may loop for good, as LABEL L followed by GOTO L can, so the round stops after 20
    // frames even if RunFlag is still set. No assertion measures time: a frame that never ended
    // would show as a test that does not finish.
    for (int frame = 0; frame < 20 && script->RunFlag; ++frame) {
      Frame();
      ASSERT_GE(script->ReadPos, script->TextStart) << text;
      // One position past TextSize is still allowed: with a size of 10, offsets 0 to 11 pass. A
      // failure prints the text that caused it and ends the test.
      ASSERT_LE(script->ReadPos, script->TextStart + script->TextSize() + 1) << text;
    }
  }
}

TEST_F(ScriptFixture, RandomBytesNeverLeaveTheText) {
  std::mt19937 rng(7);
  for (int round = 0; round < 100; ++round) {
    std::string text(1 + rng() % 300, ' ');
    for (char& c : text) c = static_cast<char>(1 + rng() % 255);  // no zero: the text runs to its end
    script = std::make_unique<CAdvScript>(block.get(), &host);
    dialogs.clear();
    script->SetScenarioText(text);
    // TK_EOF alone does not end the loop; the reader must also be at the end of the text. The text
    // has at most 300 bytes, so 2000 tokens are ample, and the limit stops a reader that no longer
    // advances.
    for (int i = 0; i < 2000 && !(script->CurrentToken == TK_EOF && script->AtEndOfText()); ++i) {
      script->GetToken();
      ASSERT_LE(script->ReadPos, script->TextStart + script->TextSize() + 1);
    }
    // Fails when the loop above ran out of its 2000 tokens before the end was reached.
    EXPECT_TRUE(script->AtEndOfText());
    // The token loop used up the text, so the reader goes back to the start; otherwise the frames
    // below would have nothing left to run.
    script->StartAt(script->TextStart);
    for (int frame = 0; frame < 5 && script->RunFlag; ++frame) Frame();
  }
}

}  // namespace
}  // namespace script_test
