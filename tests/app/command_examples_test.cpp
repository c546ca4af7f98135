// Every example of the command reference, played by the real program in a
// game that has the files the examples name (the sample game's layouts, with
// a picture, a sound or a movie at every other name): none may stop the
// story with a script error, show any other box, or leave part of its line
// unused (the debug mode's warning). The examples that go on by themselves
// run one after the other in one scenario, to its end; an example that waits
// for the player, opens a screen, jumps or ends runs in a scenario of its
// own, with what it needs before it, until the program is closed.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "media_objects/text_transcode.h"
#include "script/adv_script.h"
#include "script/command_reference.h"
#include "tests/app/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The examples that do not go on by themselves, and what each needs before
// it (scenario lines, UTF-8).
const std::map<std::string, std::string>& ExamplesOnTheirOwn() {
  static const std::map<std::string, std::string> kAlone = {
      {"GOTO", ""},
      {"GOSUB", ""},
      {"RETURN", "GOSUB SUNSET\nQUIT\nLABEL SUNSET"},
      {"QUIT", ""},
      {"RESET", ""},
      {"WWW", ""},
      {"DEBUGVARIABLE", "VISITS = 2\nDICE = 5"},
      {"DEBUGKAMISAMA", "VISITS = 2"},
      {"GOSSAMORIK", ""},
      {"QLOADSYSTEM", ""},
      {"SAVESYSTEM", ""},
      {"LOADSYSTEM", ""},
      {"CONFIGSYSTEM", ""},
      {"KEYWAIT", ""},
      {"WAITBGM", "BGMONCE \"bgm\\fanfare.ogg\""},
      {"GALLERYSYSTEM", ""},
      {"SCENEREPLAYSYSTEM", ""},
      {"AUTOLOADSYSTEM", ""},
      {"PLAYEND", ""},
      {"SCHEDULE", ""},
      {"SCHEDULE2", "SCHEDULE 4, 4, 4, 2, 4"},
      {"SHOPMODE_BUY", ""},
      {"SHOPMODE_SELL", ""},
      {"ITEMMODE", ""},
      {"SELECT_MOUSECLICK", "SELECT_ICON_ADD 0, \"map\\icon_bakery.png\", \"map\\icon_bakery_on.png\""},
      {"SELECT", ""},
      {"GETSELECT",
       "ADDTEXTSELECT 0, \"\xe3\x83\x91\xe3\x83\xb3\xe5\xb1\x8b\"\nADDTEXTSELECT 1, \"\xe6\x9c\xac\xe5\xb1\x8b\""},
      {"GETBUTTON",
       "ADDBUTTON 0, 480, 340, \"system\\title\\newgame.png\", \"system\\title\\newgame_over.png\"\n"
       "ADDBUTTON 1, 480, 420, \"system\\title\\load.png\", \"system\\title\\load_over.png\""},
      {"BUTTONSELECT", ""},
      {"BUTTON", ""},
      {"GBASESELECT", ""},
      {"GSELECT", ""},
      {"GBASESELECT_CUSTOM", ""},
      {"MOVIE", ""},
  };
  return kAlone;
}

// The labels the examples go to, defined at the end of every scenario that
// does not define them itself (each ends the program).
constexpr const char* kTargets[] = {"SUNSET", "TITLE", "SCENE_MENU"};

// The pictures the meters and the item screen draw at fixed names, which a
// game that uses them carries (a game path's case does not matter, so they
// go into the sample's own Parts folder).
constexpr const char* kMeterPictures[] = {
    "updates/bar/otomebar_icon.png",        "updates/bar/otomebar_icon_mohtari.png",
    "updates/bar/otomebar_icon_zelumi.png", "updates/bar/otomebar_max_left.png",
    "updates/bar/otomebar_max_right.png",   "updates/bar/otomebar_min_left.png",
    "updates/bar/otomebar_min_right.png",   "Parts/ssg/item_g_base.png",
    "Parts/ssg/item_g_base_over.png",       "Parts/ssg/itemget_syougen.png",
    "Parts/ssg/smartphone_base.png",        "Parts/ssg/smartphone_base_black.png"};

// The message line's example (as the reference shows it).
constexpr char kMessageKeyword[] = "*message*";
const std::string& MessageExample() {
  static const std::string kLine =
      "\xe3\x80\x8c\xe3\x81\x93\xe3\x82\x93\xe3\x81\xab\xe3\x81\xa1\xe3\x81\xaf\xe3\x80\x82"
      "\xe3\x80\x8d";  // 「こんにちは。」
  return kLine;
}

struct Example {
  std::string keyword, line;
};

// The examples in the reference's order.
std::vector<Example> AllExamples() {
  std::vector<Example> all;
  for (const CAdvScript::CommandFamily& family : CAdvScript::CommandFamilies())
    for (const CAdvScript::Command& command : family.Commands) {
      if (command.Token == TK_MESSAGE) all.push_back({kMessageKeyword, MessageExample()});
      const std::vector<std::string> names = CommandNames(command.Token);
      if (names.empty() || std::string(command.Effect) == "No effect") continue;
      all.push_back({names[0], CommandExample(names[0])});
    }
  return all;
}

bool OnItsOwn(const std::string& keyword) {
  return keyword == kMessageKeyword || ExamplesOnTheirOwn().count(keyword) > 0;
}

// A game path ("bg\room.png") as a path below `folder`.
fs::path InGame(const fs::path& folder, std::string name) {
  for (char& c : name)
    if (c == '\\') c = '/';
  return folder / name;
}

void WriteBytesTo(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The game: the sample's files, with one scenario file of its own, and a
// file at every name the examples give that the sample does not have.
class CommandExamples : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new zorbe_test::TempDir("zorbe_examples");
    game_ = fs::path(home_->path()) / "game";
    const fs::path sample = fs::path(ZORBE_SOURCE_DIR) / "sample";
    fs::copy(sample, game_, fs::copy_options::recursive);
    const fs::path data = game_ / "data";
    std::string system = app_test::Slurp((data / "system.xml").string());
    system = std::regex_replace(system, std::regex("<script>[\\s\\S]*?</script>"),
                                "<script><scenario>scenario\\examples.txt</scenario></script>");
    WriteBytesTo(data / "system.xml", system);
    // A small screen: the start's progress screen, drawn as the scenario is
    // scanned, and every frame cost little in a slow build.
    std::string define = app_test::Slurp((game_ / "zorbe.define").string());
    define = std::regex_replace(define, std::regex("<screen [^>]*>"), "<screen width=\"320\" height=\"180\"/>");
    WriteBytesTo(game_ / "zorbe.define", define);

    std::string everything = MessageExample();
    for (const Example& e : AllExamples()) everything += e.line + "\n";
    for (const auto& [keyword, before] : ExamplesOnTheirOwn()) everything += before + "\n";
    const std::regex named("\"([A-Za-z0-9_\\\\]+\\.(png|ogg|ogv))\"");
    for (std::sregex_iterator it(everything.begin(), everything.end(), named), end; it != end; ++it) {
      const fs::path to = InGame(data, (*it)[1]);
      if (fs::exists(to)) continue;
      const std::string kind = (*it)[2];
      const char* from = kind == "png" ? "bg/park.png" : kind == "ogg" ? "se/chime.ogg" : "movie/opening.ogv";
      fs::create_directories(to.parent_path());
      fs::copy_file(sample / "data" / from, to);
      ++provided_;
    }
    // A voice is named without its folder and extension: voice\NAME.ogg.
    const std::regex voiced("(VOICE|BGVOICE|VOICETABLE) .*");
    const std::regex voiceName("\"([A-Za-z0-9_]+)\"");
    std::stringstream statements(everything);
    for (std::string statement; std::getline(statements, statement);) {
      if (!std::regex_match(statement, voiced)) continue;
      for (std::sregex_iterator it(statement.begin(), statement.end(), voiceName), end; it != end; ++it) {
        const fs::path to = data / "voice" / (std::string((*it)[1]) + ".ogg");
        if (fs::exists(to)) continue;
        fs::create_directories(to.parent_path());
        fs::copy_file(sample / "data" / "se" / "chime.ogg", to);
        ++provided_;
      }
    }
    for (const char* picture : kMeterPictures) {
      fs::create_directories((data / picture).parent_path());
      fs::copy_file(sample / "data" / "bg" / "park.png", data / picture, fs::copy_options::overwrite_existing);
    }
    // A browser that only notes what it was asked to open.
    const fs::path bin = fs::path(home_->path()) / "bin";
    WriteBytesTo(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + home_->path() + "/opened.txt\"\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }

  struct Run {
    int status = -3;
    std::string said;
  };

  // Plays `lines` (UTF-8, one statement a line) as the game's scenario in
  // the debug mode, until it quits or `frames` frames have passed.
  static Run Play(const std::string& name, const std::string& lines, int frames,
                  const std::vector<std::string>& moreEnv = {}) {
    std::string script = lines + "\nQUIT\n";
    for (const char* label : kTargets)
      if (lines.find(std::string("LABEL ") + label + "\n") == std::string::npos)
        script += std::string("LABEL ") + label + "\nQUIT\n";
    std::string crlf;
    for (char c : Utf8ToSjisString(script)) {
      if (c == '\n') crlf += '\r';
      crlf += c;
    }
    WriteBytesTo(game_ / "data" / "scenario" / "examples.txt", crlf);
    // Each run has a home of its own: the read marks of one scenario are no
    // record of another's.
    const std::string home = home_->path() + "/" + name;
    fs::create_directories(home);
    const std::string err = home + "/stderr.txt";
    std::string path = "PATH=" + home_->path() + "/bin";
    if (const char* p = std::getenv("PATH")) path += std::string(":") + p;
    std::vector<std::string> asked = moreEnv;
    asked.push_back("ZORBE_EXIT_AFTER_FRAMES=" + std::to_string(frames));
    std::vector<std::string> env = app_test::ProgramEnvironment(home, asked);
    for (std::string& v : env)
      if (v.rfind("PATH=", 0) == 0) v = path;
    Run run;
    const pid_t pid = app_test::StartProgramWith(ZORBE_PROGRAM, {"--debug"}, game_.string(), env, err);
    if (pid > 0) run.status = app_test::WaitForExitWithin(pid, 600);
    run.said = app_test::Slurp(err);
    return run;
  }

  // What went wrong in a run: the boxes it showed (beyond `allowedBoxes`
  // of them), the parts of lines it left unused, a status other than 0.
  static std::string Faults(const Run& run, size_t allowedBoxes = 0) {
    std::string faults;
    std::string boxes;
    size_t count = 0;
    std::stringstream lines(app_test::BoxesAboutTheGame(run.said));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("zorbe: [debug]", 0) != 0) boxes += line + "\n", ++count;
    if (count > allowedBoxes || boxes.find("ERROR") != std::string::npos) faults += "boxes:\n" + boxes;
    for (size_t at = 0; (at = run.said.find("warning:", at)) != std::string::npos; ++at)
      faults += "warned: " + run.said.substr(at, run.said.find('\n', at) - at) + "\n";
    if (run.status != 0) faults += "exit status " + std::to_string(run.status) + "\n";
    return faults;
  }

  static zorbe_test::TempDir* home_;
  static fs::path game_;
  static size_t provided_;
};

zorbe_test::TempDir* CommandExamples::home_ = nullptr;
fs::path CommandExamples::game_;
size_t CommandExamples::provided_ = 0;

// The examples that go on by themselves, one after the other, each after a
// label of its own (the debug mode names every label it reaches, so a run
// that stops shows where), then a last label: all run to the end.
TEST_F(CommandExamples, ThoseThatGoOnRunOneAfterTheOtherToTheEnd) {
  EXPECT_GE(provided_, 40u) << "the examples name their files";
  std::string lines;
  std::map<std::string, std::string> lineOf;
  int n = 0;
  for (const Example& e : AllExamples()) {
    if (OnItsOwn(e.keyword)) continue;
    const std::string label = "EXAMPLE" + std::to_string(++n);
    lines += "LABEL " + label + "\n" + e.line + "\n";
    lineOf[label] = e.line;
  }
  lines += "LABEL EXAMPLES_DONE\n";
  const Run run = Play("one_after_the_other", lines, 20000);
  EXPECT_EQ(Faults(run), "") << run.said;
  std::string last = "(none)";
  const std::regex reached("label (EXAMPLE[0-9]+) ");
  for (std::sregex_iterator it(run.said.begin(), run.said.end(), reached), end; it != end; ++it) last = (*it)[1];
  EXPECT_NE(run.said.find("label EXAMPLES_DONE "), std::string::npos)
      << "the examples stopped at or after: " << lineOf[last] << "\n"
      << run.said;
}

// Each example that waits, opens a screen, jumps or ends, in a scenario of
// its own after what it needs: it runs without a fault until the program
// ends or is closed.
class CommandExampleOnItsOwn : public CommandExamples, public ::testing::WithParamInterface<std::string> {};

TEST_P(CommandExampleOnItsOwn, RunsWithoutAFault) {
  const std::string keyword = GetParam();
  std::string line;
  for (const Example& e : AllExamples())
    if (e.keyword == keyword) line = e.line;
  ASSERT_FALSE(line.empty()) << keyword << " has no example";
  auto needs = ExamplesOnTheirOwn().find(keyword);
  const std::string before = needs == ExamplesOnTheirOwn().end() ? "" : needs->second + "\n";
  const std::string name = keyword == kMessageKeyword ? "message" : keyword;
  const Run run = Play(name, before + line, 90);
  const bool showsABox = keyword == "DEBUGVARIABLE" || keyword == "DEBUGKAMISAMA";
  EXPECT_EQ(Faults(run, showsABox ? 1 : 0), "") << line << "\n" << run.said;
  if (showsABox) {
    EXPECT_NE(run.said.find("VISITS"), std::string::npos) << run.said;
  }
  if (keyword == "WWW") {
    EXPECT_EQ(app_test::Slurp(home_->path() + "/opened.txt"), "https://www.example.com/\n") << "WWW opens its page";
  }
}

// A scenario that resets at once steps a load's fade, 60 frames, inside
// each frame of the run loop: the run closes after the frames it was given
// wherever they were stepped, two resets in, not after as many frames of the
// run loop (each a reset of a second).
TEST_F(CommandExamples, AResetAtOnceClosesAfterTheFramesGivenCountingItsFades) {
  const std::string stamp = home_->path() + "/reset_stamp.txt";
  const Run run = Play("reset_at_once", "RESET", 90, {"ZORBE_FRAME_STAMP=" + stamp});
  EXPECT_EQ(Faults(run), "") << run.said;
  const std::string stepped = app_test::Slurp(stamp);
  ASSERT_FALSE(stepped.empty()) << "the run's frame stamp";
  EXPECT_LT(std::stoull(stepped), 10u) << "frames of the run loop before the close";
}

std::vector<std::string> KeywordsOnTheirOwn() {
  std::vector<std::string> keywords{kMessageKeyword};
  for (const auto& [keyword, before] : ExamplesOnTheirOwn()) keywords.push_back(keyword);
  return keywords;
}

INSTANTIATE_TEST_SUITE_P(Each, CommandExampleOnItsOwn, ::testing::ValuesIn(KeywordsOnTheirOwn()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : info.param)
                             if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') name += c;
                           return name;
                         });

// Every example that does not go on by itself is one of those.
TEST(CommandExampleList, EveryExampleRunsInOneOfTheTwoWays) {
  size_t alone = 0, all = 0;
  for (const Example& e : AllExamples()) {
    ++all;
    alone += OnItsOwn(e.keyword);
  }
  EXPECT_EQ(alone, ExamplesOnTheirOwn().size() + 1) << "every keyword on its own has an example";
  EXPECT_GT(all, 250u);
}

}  // namespace
