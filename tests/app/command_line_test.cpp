// The command line: what each form of it asks for, and what a bad one says.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// Messages in English whatever the machine's locale.
class CommandLineTest : public ::testing::Test {
 protected:
  // The earlier values are copied into strings before the first setenv, because a pointer from
  // getenv may stop being valid once the environment changes. Setting LC_ALL alone is enough to
  // get the C locale: it outranks both LC_MESSAGES and LANG.
  void SetUp() override {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
      const char* v = std::getenv(name);
      saved_.push_back({name, v ? v : "", v != nullptr});
    }
    setenv("LC_ALL", "C", 1);
  }
  // A variable that was unset is removed again rather than left as an empty string. The tests of
  // one process share its environment, so without this a test that sets a Japanese locale would
  // change the language seen by later ones.
  void TearDown() override {
    for (const Saved& s : saved_) {
      if (s.set)
        setenv(s.name, s.value.c_str(), 1);
      else
        unsetenv(s.name);
    }
  }
  // Builds the arguments as main would get them: {"game"} becomes argc 2 with argv {"zorbe",
  // "game", nullptr}. The closing null is not counted. The strings end with this call, so a result
  // that kept pointers into argv could not be read by the tests.
  static CommandLine Parse(std::initializer_list<const char*> words) {
    std::vector<std::string> storage{"zorbe"};
    for (const char* w : words) storage.push_back(w);
    std::vector<char*> argv;
    // The pointers are taken only once storage has all its words. A later push_back could move the
    // strings and leave earlier pointers dangling.
    for (std::string& s : storage) argv.push_back(s.data());
    argv.push_back(nullptr);
    return ParseCommandLine(static_cast<int>(storage.size()), argv.data());
  }

 private:
  // The flag keeps an unset variable apart from one set to nothing, as both are stored with an
  // empty value.
  struct Saved {
    const char* name;
    std::string value;
    bool set;
  };
  std::vector<Saved> saved_;
};

using Action = CommandLine::Action;
using Window = StartOptions::Window;

// An initializer_list does not own its words: they live as long as the braced array of cases they
// were written in. Copying a case out of its test would leave the list dangling.
struct GoodCase {
  std::initializer_list<const char*> words;
  Action action;
  bool software;
  Window window;
  const char* folder;
};

// Every field is compared for every row, so the defaults are checked too. The row "-h game" shows
// that parsing goes on after a help request: the folder is still filled in.
TEST_F(CommandLineTest, WhatEachFormAsksFor) {
  const GoodCase cases[] = {
      {{}, Action::Run, false, Window::AsSettings, ""},
      {{"game"}, Action::Run, false, Window::AsSettings, "game"},
      {{"--software"}, Action::Run, true, Window::AsSettings, ""},
      {{"-safemode"}, Action::Run, true, Window::AsSettings, ""},
      {{"-safemode", "/games/a b"}, Action::Run, true, Window::AsSettings, "/games/a b"},
      {{"--windowed", "g"}, Action::Run, false, Window::Windowed, "g"},
      {{"g", "--fullscreen"}, Action::Run, false, Window::FullScreen, "g"},
      // One window option given twice (both together are bad usage, below).
      {{"--windowed", "--windowed"}, Action::Run, false, Window::Windowed, ""},
      {{"--soft"}, Action::Run, true, Window::AsSettings, ""},  // an unambiguous abbreviation
      // After "--" every word is a folder, even one that looks like an option.
      {{"--", "-safemode"}, Action::Run, false, Window::AsSettings, "-safemode"},
      {{"--", "--help"}, Action::Run, false, Window::AsSettings, "--help"},
      {{"--help"}, Action::Help, false, Window::AsSettings, ""},
      {{"-h", "game"}, Action::Help, false, Window::AsSettings, "game"},
      {{"--version"}, Action::Version, false, Window::AsSettings, ""},
      // The first of --help and --version holds.
      {{"--version", "--help"}, Action::Version, false, Window::AsSettings, ""},
  };
  for (const GoodCase& c : cases) {
    std::string shown;
    for (const char* w : c.words) shown += std::string(w) + " ";
    // The joined words appear in each failure message of this round, which is how a failing row is
    // told from the others.
    SCOPED_TRACE(shown);
    const CommandLine line = Parse(c.words);
    EXPECT_EQ(line.action, c.action) << line.error;
    EXPECT_EQ(line.start.software, c.software);
    EXPECT_EQ(line.start.window, c.window);
    EXPECT_EQ(line.gameFolder, c.folder);
    EXPECT_EQ(line.error, "");
  }
}

struct BadCase {
  std::initializer_list<const char*> words;
  const char* error;
};

// The messages are compared whole, so a change to the English wording has to be made in these rows
// too. They also depend on the C locale that SetUp forces.
TEST_F(CommandLineTest, BadCommandLinesSayWhatIsWrong) {
  const BadCase cases[] = {
      {{"--frobnicate"}, "zorbe: unknown option: --frobnicate"},
      {{"-x"}, "zorbe: unknown option: -x"},
      {{"game", "--nope"}, "zorbe: unknown option: --nope"},
      {{"--software=yes"}, "zorbe: option --software takes no value"},
      {{"--help=1"}, "zorbe: option --help takes no value"},
      {{"a", "b"}, "zorbe: give one game folder at most"},
      // "-safemode" is one word of its own, not a prefix.
      {{"-safemodeX"}, "zorbe: unknown option: -s"},
      // An abbreviation given a value is named in full.
      {{"--w=1"}, "zorbe: option --windowed takes no value"},
      // A window and the full screen at once, either way round.
      {{"--windowed", "--fullscreen"}, "zorbe: --windowed and --fullscreen cannot be given together"},
      {{"--fullscreen", "game", "--windowed"}, "zorbe: --windowed and --fullscreen cannot be given together"},
  };
  for (const BadCase& c : cases) {
    std::string shown;
    for (const char* w : c.words) shown += std::string(w) + " ";
    SCOPED_TRACE(shown);
    const CommandLine line = Parse(c.words);
    EXPECT_EQ(line.action, Action::BadUsage);
    EXPECT_EQ(line.error, c.error);
  }
}

// Both parses run in one process, and the first stops at a bad option with a word still unread.
// Anything kept from it would show in the second as a wrong action, a lost option or the wrong
// folder.
TEST_F(CommandLineTest, AParseAfterABadOneStartsAfresh) {
  EXPECT_EQ(Parse({"--nope", "x"}).action, Action::BadUsage);
  const CommandLine line = Parse({"--software", "game"});
  EXPECT_EQ(line.action, Action::Run);
  EXPECT_TRUE(line.start.software);
  EXPECT_EQ(line.gameFolder, "game");
}

TEST_F(CommandLineTest, HelpNamesEveryOptionAndTheGameFolder) {
  const std::string help = HelpText("zorbe");
  // rfind with position 0 can match only at the very start, so this tests how the text begins
  // without searching the rest of it.
  EXPECT_EQ(help.rfind("Usage: zorbe [OPTIONS] [GAME_FOLDER]\n", 0), 0u) << help;
  for (const char* option : {"--software", "-safemode", "--windowed", "--fullscreen", "-h, --help", "--version",
                             "GAME_FOLDER:", "Alt+Enter"})
    EXPECT_NE(help.find(option), std::string::npos) << option << " in\n" << help;
  EXPECT_EQ(help.back(), '\n');
}

// What --help teaches, the README, the author's guide and the manual page
// teach too; "-safemode" only as the old spelling of --software. The README's
// key table has every key the program reads.
TEST_F(CommandLineTest, TheDocumentsTeachTheOptionsAndKeysTheProgramHas) {
  // A file that cannot be opened reads as an empty string, so callers have to check for that
  // before they trust a search.
  const auto read = [](const char* name) {
    std::ifstream f(std::string(ZORBE_SOURCE_DIR) + "/" + name);
    return std::string{std::istreambuf_iterator<char>(f), {}};
  };
  const std::string man = read("docs/man/zorbe.6");
  // The manual page is searched as troff source, where a hyphen is written "\-". That is why its
  // row spells the options with backslashes while the other two use plain hyphens.
  struct Document {
    const char* name;
    std::string text;
    std::vector<std::string> options;
  } documents[] = {
      {"README.md", read("README.md"), {"--software", "--windowed", "--fullscreen", "zorbe FOLDER", "--help"}},
      {"docs/authoring.md", read("docs/authoring.md"), {"--software", "--windowed", "--fullscreen", "zorbe FOLDER"}},
      {"docs/man/zorbe.6", man, {"\\-\\-software", "\\-\\-windowed", "\\-\\-fullscreen", "GAME_FOLDER", "\\-\\-help"}},
  };
  for (const Document& d : documents) {
    SCOPED_TRACE(d.name);
    // Ends the test at once for a missing document. With an empty text the "safemode" loop below
    // would find nothing and pass.
    ASSERT_FALSE(d.text.empty());
    for (const std::string& option : d.options) EXPECT_NE(d.text.find(option), std::string::npos) << option;
    // Every "-safemode" is named as the old spelling.
    for (size_t at = d.text.find("safemode"); at != std::string::npos; at = d.text.find("safemode", at + 1)) {
      // The window runs forward from the word, so "old spelling" has to follow it within 120 bytes
      // and not be split by a line break. Near the end of the text substr simply gives less.
      const std::string around = d.text.substr(at, 120);
      EXPECT_NE(around.find("old spelling"), std::string::npos) << around;
    }
  }
  // This relies on the README being the first entry of the array above.
  const std::string readme = documents[0].text;
  for (const char* key :
       {"F4", "F12", "F11", "Alt+Enter", "wheel", "Up, wheel up", "Escape", "Backspace", "quick save", "quick load"})
    EXPECT_NE(readme.find(key), std::string::npos) << key << " in the README's keys";
  // These phrases must be absent from the README, unlike the ones searched for around them.
  for (const char* line : {"software renderer draws everything", "The 3D device back ends"})
    EXPECT_EQ(readme.find(line), std::string::npos) << line;
  EXPECT_NE(readme.find("ZORBE_GL_ALLOW_SOFTWARE=1"), std::string::npos);
  EXPECT_NE(readme.find("ZORBE_GPU_BACKEND"), std::string::npos);
}

// The keys --help lists (one table in the program) are the keys of the
// README's key table and of the manual page's KEYS section.
TEST_F(CommandLineTest, HelpListsTheKeysTheReadmeAndTheManualPageList) {
  const auto read = [](const char* name) {
    std::ifstream f(std::string(ZORBE_SOURCE_DIR) + "/" + name);
    return std::string{std::istreambuf_iterator<char>(f), {}};
  };
  // Cuts from the heading up to, but not including, the next mark. A missing heading gives an
  // empty string, which the asserts below catch; a missing end mark gives the rest of the text.
  // With "\n## " as the mark, a "### " subheading does not end the section.
  const auto section = [](const std::string& text, const std::string& from, const std::string& to) {
    const size_t a = text.find(from);
    if (a == std::string::npos) return std::string();
    const size_t b = text.find(to, a + from.size());
    return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
  };
  const std::string help = HelpText("zorbe");
  const std::string readme = section(read("README.md"), "## Playing with the keyboard or a pad", "\n## ");
  const std::string man = section(read("docs/man/zorbe.6"), ".SH KEYS", ".SH ENVIRONMENT");
  ASSERT_FALSE(readme.empty());
  ASSERT_FALSE(man.empty());
  // Keeps the loop from passing by having few or no rows to look at.
  ASSERT_GE(PlayerKeys().size(), 10u);
  for (const KeyRow& row : PlayerKeys()) {
    // (A long row's words stand on the line below its keys.)
    EXPECT_TRUE(help.find(std::string(row.keys) + "  ") != std::string::npos ||
                help.find(std::string(row.keys) + "\n") != std::string::npos)
        << row.keys << " in\n"
        << help;
    EXPECT_NE(help.find(row.what), std::string::npos) << row.what;
    // The manual page must carry the row's keys unsplit, alone on one bold line and spelled
    // exactly as in the table.
    EXPECT_NE(man.find(std::string(".B ") + row.keys + "\n"), std::string::npos) << row.keys << " in the manual page";
    // The README is checked key by key, since it may group them differently. "Up, wheel up" is cut
    // at index 2 into "Up", then from index 4 to the end, 12, into "wheel up"; at becomes 14 and
    // the loop ends.
    const std::string keys = row.keys;
    for (size_t at = 0; at < keys.size();) {
      size_t end = keys.find(", ", at);
      if (end == std::string::npos) end = keys.size();
      const std::string key = keys.substr(at, end - at);
      EXPECT_NE(readme.find(key), std::string::npos) << key << " in the README's key table";
      at = end + 2;
    }
  }
}

// And the other way: every row of the README's key table (the pad's
// buttons and the keys after a script error with them) is a row of --help.
TEST_F(CommandLineTest, HelpHasEveryRowOfTheReadmesKeyTable) {
  std::ifstream f(std::string(ZORBE_SOURCE_DIR) + "/README.md");
  const std::string text{std::istreambuf_iterator<char>(f), {}};
  const size_t from = text.find("## Playing with the keyboard or a pad");
  ASSERT_NE(from, std::string::npos);
  // If no heading follows, the length is far too large and substr stops at the end of the text.
  const std::string table = text.substr(from, text.find("\n## ", from + 1) - from);
  const std::string help = HelpText("zorbe");
  int rows = 0;
  // The line break in the pattern ties it to the start of a table row. Skipping its three
  // characters leaves the first cell, so "\n| F4 | ..." gives "F4".
  for (size_t at = table.find("\n| "); at != std::string::npos; at = table.find("\n| ", at + 1)) {
    const size_t end = table.find(" |", at + 3);
    const std::string keys = table.substr(at + 3, end - at - 3);
    // The column titles and the dashes under them are not keys and must stay out of the count.
    if (keys == "key (pad)" || keys.rfind("---", 0) == 0) continue;
    ++rows;
    // The spaces on both sides make this a match of the whole cell: "  F1  " is not found in a row
    // for F11. Keys longer than 32 bytes are followed by a line break instead, with their words on
    // the next line.
    EXPECT_NE(help.find("  " + keys + (keys.size() > 32 ? "\n" : "  ")), std::string::npos)
        << "the README's row \"" << keys << "\" in\n"
        << help;
  }
  EXPECT_GE(rows, 12) << "the README's key table\n" << table;
  // Equal counts catch a row that was added to the program's table but not to the README, which
  // the loop above cannot see.
  EXPECT_EQ(rows, static_cast<int>(PlayerKeys().size())) << "as many rows in --help as in the README";
}

// Only the name and the presence of a digit are fixed, so a new version number needs no change
// here. The bad usage text is fixed to the letter: the error, the usage line, then the hint.
TEST_F(CommandLineTest, VersionAndBadUsageLines) {
  EXPECT_EQ(VersionText().rfind("zorbe ", 0), 0u);
  EXPECT_NE(VersionText().find_first_of("0123456789"), std::string::npos);
  EXPECT_EQ(BadUsageText("zorbe", "zorbe: unknown option: --x"),
            "zorbe: unknown option: --x\nUsage: zorbe [OPTIONS] [GAME_FOLDER]\nTry zorbe --help for more.\n");
}

TEST_F(CommandLineTest, JapaneseLocaleGetsJapaneseLines) {
  // This has to come before the parse, which writes the error text. It replaces the C locale from
  // SetUp, and TearDown puts the earlier value back.
  setenv("LC_ALL", "ja_JP.UTF-8", 1);
  const CommandLine line = Parse({"--nope"});
  // "zorbe: 不明なオプションです: --nope"
  EXPECT_EQ(line.error,
            "zorbe: \xe4\xb8\x8d\xe6\x98\x8e\xe3\x81\xaa\xe3\x82\xaa\xe3\x83\x97\xe3\x82\xb7\xe3\x83\xa7"
            "\xe3\x83\xb3\xe3\x81\xa7\xe3\x81\x99: --nope");
}

// The program itself: --help and --version print and end at once without a
// display; a bad command line ends with status 2 and the usage on stderr.
TEST_F(CommandLineTest, TheProgramAnswersWithoutAWindow) {
  zorbe_test::TempDir dir{"zorbe_cli"};
  ASSERT_TRUE(dir.ok());
  // The two texts are only the expected beginnings, and an empty one matches whatever was printed.
  // For runs that fail, standard output is compared in full further down.
  struct Run {
    const char* args;
    int status;
    const char* stdoutStart;
    const char* stderrStart;
  };
  const Run runs[] = {
      {"--version", 0, "zorbe ", ""},
      {"--help", 0, "Usage: zorbe [OPTIONS] [GAME_FOLDER]\n", ""},
      {"-h", 0, "Usage: zorbe [OPTIONS] [GAME_FOLDER]\n", ""},
      {"--bogus", 2, "", "zorbe: unknown option: --bogus\nUsage: zorbe"},
      {"a b", 2, "", "zorbe: give one game folder at most\n"},
      {"--windowed --fullscreen", 2, "", "zorbe: --windowed and --fullscreen cannot be given together\nUsage: zorbe"},
      {"/nonexistent-zorbe-game", 1, "", "zorbe: the game folder cannot be opened: /nonexistent-zorbe-game"},
  };
  for (const Run& r : runs) {
    SCOPED_TRACE(r.args);
    const std::string out = dir.file("out"), err = dir.file("err");
    // The arguments are left unquoted so that the shell splits them: "a b" arrives as two folders.
    // The program and the output paths are quoted and may hold spaces. Each run overwrites both
    // output files, so they are read before the next one.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C '" + std::string(ZORBE_PROGRAM) + "' " +
                                r.args + " >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    // system returns a wait status, not an exit code. WEXITSTATUS has a meaning only when the
    // process exited by itself, so that is asserted first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), r.status);
    std::ifstream o(out), e(err);
    const std::string outText{std::istreambuf_iterator<char>(o), {}}, errText{std::istreambuf_iterator<char>(e), {}};
    EXPECT_EQ(outText.rfind(r.stdoutStart, 0), 0u) << outText;
    EXPECT_EQ(errText.rfind(r.stderrStart, 0), 0u) << errText;
    if (r.status != 0) {
      EXPECT_EQ(outText, "");
    }
  }
}

// The authors' options: a new game's folder, the debug mode and where it
// starts; --new stands alone.
struct AuthorCase {
  std::initializer_list<const char*> words;
  Action action;
  const char* newFolder;
  bool debug;
  const char* startFile;
  const char* startLabel;
};

// Giving --start turns the debug mode on without --debug. Its value is split at the colon:
// "scenario\b.txt:SCENE2" gives the file and the label, a value without a colon is all file, and
// ":TITLE" is only a label. A lone ":" names neither and is refused.
TEST_F(CommandLineTest, TheAuthorsOptions) {
  const AuthorCase cases[] = {
      {{"--new", "my game"}, Action::NewGame, "my game", false, "", ""},
      {{"--new=g"}, Action::NewGame, "g", false, "", ""},
      {{"--debug", "-safemode"}, Action::Run, "", true, "", ""},
      {{"--start", "scenario\\b.txt:SCENE2"}, Action::Run, "", true, "scenario\\b.txt", "SCENE2"},
      {{"--start=scenario/b.txt"}, Action::Run, "", true, "scenario/b.txt", ""},
      {{"--start", ":TITLE", "game"}, Action::Run, "", true, "", "TITLE"},
      // Bad usage.
      {{"--new"}, Action::BadUsage, "", false, "", ""},
      {{"--start"}, Action::BadUsage, "", false, "", ""},
      {{"--start", ":"}, Action::BadUsage, "", false, "", ""},
      {{"--debug=1"}, Action::BadUsage, "", false, "", ""},
      {{"--new", "g", "--debug"}, Action::BadUsage, "", false, "", ""},
      {{"--new", "g", "game"}, Action::BadUsage, "", false, "", ""},
  };
  for (const AuthorCase& c : cases) {
    std::string joined;
    for (const char* w : c.words) joined += std::string(w) + " ";
    SCOPED_TRACE(joined);
    const CommandLine line = Parse(c.words);
    // A wrong action ends the test here, as the fields below are expected only for the action
    // named in the row.
    ASSERT_EQ(line.action, c.action) << line.error;
    // For bad usage any message will do, and the row's remaining columns are placeholders that are
    // not compared.
    if (c.action == Action::BadUsage) {
      EXPECT_FALSE(line.error.empty());
      continue;
    }
    EXPECT_EQ(line.newGameFolder, c.newFolder);
    EXPECT_EQ(line.debug.enabled, c.debug);
    EXPECT_EQ(line.debug.startFile, c.startFile);
    EXPECT_EQ(line.debug.startLabel, c.startLabel);
  }
}

}  // namespace
