// The README's minimal game, taken from README.md itself so that the two
// cannot drift apart: its definition file, system settings and scenario,
// with pictures and music at the names they use, run without a message box
// and end normally.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "media_objects/text_transcode.h"
#include "tests/app/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The README's fenced blocks, in order.
std::vector<std::string> FencedBlocks(const std::string& text) {
  std::vector<std::string> blocks;
  const std::regex fence("```[a-z]*\n([\\s\\S]*?)```");
  for (std::sregex_iterator it(text.begin(), text.end(), fence), end; it != end; ++it) blocks.push_back((*it)[1]);
  return blocks;
}

std::string FirstBlockWith(const std::vector<std::string>& blocks, const std::string& marker) {
  for (const std::string& b : blocks)
    if (b.find(marker) != std::string::npos) return b;
  return {};
}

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
  const std::regex named("\"([A-Za-z0-9_\\\\/]+\\.(png|ogg))\"");
  std::set<std::string> names;
  for (const std::string* text : {&system, &scenario})
    for (std::sregex_iterator it(text->begin(), text->end(), named), end; it != end; ++it) names.insert((*it)[1]);
  EXPECT_GE(names.size(), 5u) << "the README's files name their pictures and music";
  for (const std::string& name : names) {
    const bool music = name.size() > 4 && name.substr(name.size() - 4) == ".ogg";
    const fs::path from = fs::path(ZORBE_SOURCE_DIR) / "sample/data" / (music ? "bgm/park.ogg" : "bg/park.png");
    fs::create_directories(Below(data, name).parent_path());
    fs::copy_file(from, Below(data, name), fs::copy_options::overwrite_existing);
  }

  const std::string err = home.path() + "/stderr.txt";
  const pid_t pid = app_test::StartProgram(
      game.string(), app_test::ProgramEnvironment(home.path(), {"ZORBE_EXIT_AFTER_FRAMES=120"}), err);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(app_test::WaitForExitWithin(pid, 300), 0);
  const std::string said = app_test::Slurp(err);
  // No box at all: nothing is missing, nothing is wrong.
  EXPECT_EQ(said.find("zorbe: ["), std::string::npos) << said;
}

}  // namespace
