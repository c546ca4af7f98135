// The docs' games, taken from the docs themselves so that the two cannot
// drift apart: the README's minimal game (its definition file, system
// settings and scenario), the authors' guide's first game (the files it
// marks, over a game made by --new) and its layout files in a new game, run
// with pictures and music at the names they use, without a message box, and
// end normally. (tests/e2e/first_game_test plays the first game through.)
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "media_objects/text_transcode.h"
#include "tests/app/program_run.h"
#include "tests/support/doc_blocks.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using zorbe_test::FencedBlocks;
using zorbe_test::FirstBlockWith;

std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// A game path ("bg\room.png") as a path below `folder`.
fs::path Below(const fs::path& folder, std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return folder / name;
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A picture or a sound at every name the texts use ("system\\bar.png",
// "bgm\\theme.ogg"), below the data folder; how many names there were.
size_t ProvideNamedFiles(const fs::path& data, const std::vector<const std::string*>& texts) {
  const std::regex named("\"([A-Za-z0-9_\\\\/]+\\.(png|ogg))\"");
  std::set<std::string> names;
  for (const std::string* text : texts)
    for (std::sregex_iterator it(text->begin(), text->end(), named), end; it != end; ++it) names.insert((*it)[1]);
  for (const std::string& name : names) {
    const bool music = name.size() > 4 && name.substr(name.size() - 4) == ".ogg";
    const fs::path from = fs::path(ZORBE_SOURCE_DIR) / "sample/data" / (music ? "bgm/park.ogg" : "bg/park.png");
    fs::create_directories(Below(data, name).parent_path());
    fs::copy_file(from, Below(data, name), fs::copy_options::overwrite_existing);
  }
  return names.size();
}

// Runs the game for 120 frames: it ends normally and shows no box at all
// (nothing is missing, nothing is wrong).
void RunsWithoutABox(const std::string& home, const fs::path& game) {
  const std::string err = home + "/stderr.txt";
  const pid_t pid =
      app_test::StartProgram(game.string(), app_test::ProgramEnvironment(home, {"ZORBE_EXIT_AFTER_FRAMES=120"}), err);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(app_test::WaitForExitWithin(pid, 300), 0);
  const std::string said = app_test::Slurp(err);
  EXPECT_EQ(app_test::BoxesAboutTheGame(said), "") << said;
}

TEST(ReadmeGame, TheMinimalGameRunsAsWritten) {
  const std::string readme = app_test::Slurp(ZORBE_SOURCE_DIR "/README.md");
  const std::vector<std::string> blocks = FencedBlocks(readme);
  const std::string define = FirstBlockWith(blocks, "<game>");
  const std::string system = FirstBlockWith(blocks, "<scenario>");
  const std::string scenario = FirstBlockWith(blocks, "LABEL TITLE");
  ASSERT_FALSE(define.empty());
  ASSERT_FALSE(system.empty());
  ASSERT_FALSE(scenario.empty());

  zorbe_test::TempDir home("zorbe_readme");
  const fs::path game = fs::path(home.path()) / "mygame";
  std::smatch m;
  ASSERT_TRUE(std::regex_search(define, m, std::regex("<datafolder>([^<]*)</datafolder>")));
  const fs::path data = game / m[1].str();
  ASSERT_TRUE(std::regex_search(define, m, std::regex("<system file=\"([^\"]*)\"")));
  const fs::path systemFile = Below(data, m[1]);
  ASSERT_TRUE(std::regex_search(system, m, std::regex("<scenario>([^<]*)</scenario>")));
  const fs::path scenarioFile = Below(data, m[1]);

  // The definition file and the scenario are Shift-JIS with CR LF; the
  // system settings are UTF-8.
  Write(game / "zorbe.define", WithCrLf(Utf8ToSjisString(define)));
  Write(systemFile, system);
  Write(scenarioFile, WithCrLf(Utf8ToSjisString(scenario)));

  // The author's own pictures and music, at the names the files use.
  EXPECT_GE(ProvideNamedFiles(data, {&system, &scenario}), 5u) << "the README's files name their pictures and music";
  RunsWithoutABox(home.path(), game);
}

// Each layout file of the guide, in a game made by --new that opens the
// settings screen at once: every file is read (a file that could not be
// read, a picture that is missing, shows a box) and the game runs on.
TEST(GuideLayouts, TheGuidesLayoutFilesRunInANewGame) {
  const std::vector<std::string> blocks = FencedBlocks(zorbe_test::SourceFile("docs/authoring.md"));
  const struct {
    const char* file;
    const char* marker;
  } layouts[] = {{"menu.xml", "<advtopmenu>"},
                 {"dialog.xml", "<dialog>"},
                 {"config.xml", "<mainconfig"},
                 {"backlog.xml", "<backlogwindow>"}};
  zorbe_test::TempDir home("zorbe_guide");
  const fs::path game = fs::path(home.path()) / "guide";
  const std::string err = home.path() + "/new.txt";
  const pid_t made = app_test::StartProgramWith(ZORBE_PROGRAM, {"--new", game.string()}, home.path(),
                                                app_test::ProgramEnvironment(home.path(), {}), err);
  ASSERT_EQ(app_test::WaitForExitWithin(made, 300), 0) << app_test::Slurp(err);
  const fs::path data = game / "data";
  std::vector<std::string> texts;
  for (const auto& l : layouts) {
    texts.push_back(FirstBlockWith(blocks, l.marker));
    ASSERT_FALSE(texts.back().empty()) << l.marker;
    Write(data / l.file, texts.back());
  }
  std::vector<const std::string*> named;
  for (const std::string& t : texts) named.push_back(&t);
  EXPECT_GE(ProvideNamedFiles(data, named), 20u);

  const fs::path scenario = data / "scenario" / "start.txt";
  std::string script = app_test::Slurp(scenario.string());
  const size_t label = script.find("LABEL TITLE\r\n");
  ASSERT_NE(label, std::string::npos);
  script.insert(label + 13, "CONFIGSYSTEM\r\n");
  Write(scenario, script);
  RunsWithoutABox(home.path(), game);
}

// The guide's first game as its steps make it: zorbe --new, then the files
// the guide marks ("<!-- first game: FILE -->" before the fence) written over
// the new game's, as an editor on Linux saves them. It runs (up to its first
// line's wait) without a box and ends normally.
TEST(GuideFirstGame, TheGuidesFirstGameRunsAsWritten) {
  const std::string guide = zorbe_test::SourceFile("docs/authoring.md");
  const std::regex marked("<!-- first game: ([^ ]+) -->\n```[a-z]*\n([\\s\\S]*?)```");
  std::vector<std::pair<std::string, std::string>> files;
  for (std::sregex_iterator it(guide.begin(), guide.end(), marked), end; it != end; ++it)
    files.emplace_back((*it)[1], (*it)[2]);
  ASSERT_EQ(files.size(), 2u) << "the definition file and the scenario";

  zorbe_test::TempDir home("zorbe_first_game");
  const fs::path game = fs::path(home.path()) / "mygame";
  const std::string err = home.path() + "/new.txt";
  const pid_t made = app_test::StartProgramWith(ZORBE_PROGRAM, {"--new", game.string()}, home.path(),
                                                app_test::ProgramEnvironment(home.path(), {}), err);
  ASSERT_EQ(app_test::WaitForExitWithin(made, 300), 0) << app_test::Slurp(err);
  for (const auto& [name, text] : files) {
    ASSERT_TRUE(fs::exists(game / name)) << name << " is a file --new writes";
    Write(game / name, text);
  }
  RunsWithoutABox(home.path(), game);
}

}  // namespace
