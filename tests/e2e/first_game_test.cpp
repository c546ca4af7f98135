// End to end: the authors' guide's first game, made as the guide says and
// played to its end. `zorbe --new` makes the folder; the files the guide
// gives whole (each fenced block after a "<!-- first game: FILE -->" mark)
// replace theirs; the game runs on a private Xvfb display. Enter goes from
// line to line; at the choice Down lights the second answer and Enter picks
// it; the line of that answer follows, then the last line, and the game's
// QUIT ends the program normally, without a box.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/key_presses.h"
#include "tests/support/doc_blocks.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

namespace fs = std::filesystem;
using e2e::Count;
using e2e::kDown;
using e2e::kEnter;

// The guide's marked blocks: (file below the game folder, its text).
std::vector<std::pair<std::string, std::string>> FirstGameFiles(const std::string& guide) {
  std::vector<std::pair<std::string, std::string>> files;
  const std::regex marked("<!-- first game: ([^ ]+) -->\n```[a-z]*\n([\\s\\S]*?)```");
  for (std::sregex_iterator it(guide.begin(), guide.end(), marked), end; it != end; ++it)
    files.emplace_back((*it)[1], (*it)[2]);
  return files;
}

// The lines of the scenario that are message text with a speaker's quote
// ("“" first), in order.
std::vector<std::string> QuotedLines(const std::string& scenario) {
  std::vector<std::string> lines;
  const std::regex quoted("\n(\xe2\x80\x9c[^\n]*)");
  for (std::sregex_iterator it(scenario.begin(), scenario.end(), quoted), end; it != end; ++it)
    lines.push_back((*it)[1]);
  return lines;
}

// The boxes the program showed (their lines on stderr), but the notice that
// this machine draws no 3D.
std::string Boxes(const std::string& log) {
  std::string boxes;
  for (size_t at = 0; (at = log.find("zorbe: [", at)) != std::string::npos; ++at) {
    const std::string line = log.substr(at, log.find('\n', at) - at);
    if (line.find("] 3D") == std::string::npos) boxes += line + "\n";
  }
  return boxes;
}

class FirstGame : public e2e::SampleTest {
 protected:
  void TearDown() override {
    if (!HasFailure()) return;
    run.KeepShot("e2e_first_game.xwd");
    ADD_FAILURE() << "what the program said:\n" << run.Log();
  }

  // The first step: zorbe --new in the test's home folder.
  fs::path MakeGame() { return run.MakeTemplateGame("mygame"); }

  // Enter until the program has traced message `n`.
  ::testing::AssertionResult ToMessage(int n) {
    return keys.PressUntilLogged(kEnter, "zorbe: message " + std::to_string(n) + " ");
  }

  e2e::KeyPlayer keys{run};
};

TEST_F(FirstGame, TheGuidesGamePlaysToItsEndThroughTheChoice) {
  const std::vector<std::pair<std::string, std::string>> files =
      FirstGameFiles(zorbe_test::SourceFile("docs/authoring.md"));
  ASSERT_EQ(files.size(), 2u) << "the guide gives the definition file and the scenario";
  std::string scenario;
  for (const auto& [name, text] : files)
    if (name.find("scenario") != std::string::npos) scenario = text;
  const std::vector<std::string> quoted = QuotedLines(scenario);
  ASSERT_EQ(quoted.size(), 4u) << scenario;  // the question, the two answers, the last line
  ASSERT_NE(scenario.find("SELECT "), std::string::npos);

  const fs::path game = MakeGame();
  ASSERT_FALSE(game.empty()) << "zorbe --new failed";
  // Written as an editor on Linux saves them: UTF-8, line feeds (the
  // definition file's text is ASCII, so it is Shift-JIS as well).
  for (const auto& [name, text] : files) std::ofstream(game / name, std::ios::binary) << text;

  if (!Started(game)) return;
  run.x.Move(100, 100);  // the pointer away from the choice's bars
  ASSERT_TRUE(keys.WaitFor("zorbe: message 1 "));
  EXPECT_TRUE(run.Logged("Visit number 1.")) << "the variable is shown in the line";
  ASSERT_TRUE(ToMessage(2));
  ASSERT_TRUE(keys.WaitFor(quoted[0]));

  // The choice: Down passes the question (if it still stands) and lights
  // the first answer, Down again the second; Enter picks it.
  ASSERT_TRUE(keys.PressUntilLogged(kDown, "zorbe: choice lit 0"));
  ASSERT_TRUE(keys.PressFor(kDown, "zorbe: choice lit 1"));
  ASSERT_TRUE(keys.PressFor(kEnter, "zorbe: choice picked 1"));
  ASSERT_TRUE(keys.WaitFor("zorbe: message 3 "));
  EXPECT_TRUE(run.Logged(quoted[2])) << "the second answer's line";
  EXPECT_FALSE(run.Logged(quoted[1])) << "not the first answer's";

  // The last line (with the variable the game added to), then QUIT.
  ASSERT_TRUE(ToMessage(4));
  EXPECT_TRUE(run.Logged("Friendship 10)"));
  for (int i = 0; i < 10 && run.program.Running(); ++i) {
    if (!keys.Press(kEnter)) break;
    run.WaitUntil([&] { return !run.program.Running(); }, 1);
  }
  ASSERT_TRUE(keys.WaitUntil("the game's end", [&] { return !run.program.Running(); }));
  EXPECT_EQ(run.program.exitStatus, 0);
  EXPECT_EQ(Boxes(run.Log()), "") << "no box";
}

}  // namespace
