// zorbe --new FOLDER writes a game that runs as it is, and never writes into
// a folder that already holds something.
#include <gtest/gtest.h>

#include <png.h>
#include <tinyxml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/app/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs the program with `args` in `folder`; its exit status, its stderr in
// `said`.
int RunProgram(const std::string& home, const std::string& folder, const std::vector<std::string>& args,
               const std::vector<std::string>& extraEnv, std::string& said) {
  const std::string err = home + "/stderr.txt";
  const pid_t pid =
      app_test::StartProgramWith(ZORBE_PROGRAM, args, folder, app_test::ProgramEnvironment(home, extraEnv), err);
  const int status = pid < 0 ? -3 : app_test::WaitForExitWithin(pid, 300);
  said = app_test::Slurp(err);
  return status;
}

TEST(NewGame, TheWrittenGameRunsWithoutABox) {
  zorbe_test::TempDir home("zorbe_new");
  const std::string game = home.path() + "/my game";
  std::string said;
  ASSERT_EQ(RunProgram(home.path(), home.path(), {"--new", game}, {}, said), 0) << said;
  for (const char* file : {"zorbe.define", "data/system.xml", "data/scenario/start.txt", "data/bg/room.png",
                           "data/chara/hero.png", "data/bgm/theme.wav", "data/system/message_window.png"})
    EXPECT_TRUE(fs::is_regular_file(fs::path(game) / file)) << file;
  const std::string scenario = app_test::Slurp(game + "/data/scenario/start.txt");
  for (const char* statement : {"BG \"", "LAYERLOAD 10, \"", "BGM \"", "SELECT ANSWER, \""})
    EXPECT_NE(scenario.find(statement), std::string::npos) << statement;
  // The background takes layer 0: a character there (CHARA 0 stands on
  // layer 0 too) would replace the room.
  EXPECT_EQ(scenario.find("CHARA 0,"), std::string::npos);
  EXPECT_EQ(scenario.find("LAYERLOAD 0,"), std::string::npos);
  EXPECT_NE(scenario.find("\r\n"), std::string::npos) << "CR LF line ends";

  EXPECT_EQ(RunProgram(home.path(), game, {}, {"ZORBE_EXIT_AFTER_FRAMES=120"}, said), 0) << said;
  EXPECT_EQ(app_test::BoxesAboutTheGame(said), "") << said;
}

// The layouts of the system menu, the questions, the settings screen with
// its save and load pages, the save and load screens and the backlog: each
// file parses, holds what the engine reads for them, and every picture it
// names is written beside it.
TEST(NewGame, TheMenusDialogsAndSavePagesAreCompleteWithTheirPictures) {
  zorbe_test::TempDir home("zorbe_new");
  const std::string game = home.path() + "/g";
  std::string said;
  ASSERT_EQ(RunProgram(home.path(), home.path(), {"--new", game}, {}, said), 0) << said;
  const struct {
    const char* file;
    std::vector<const char*> elements;  // top-level elements the engine reads
  } layouts[] = {
      {"system.xml", {"messagewindow", "backlogwindow", "save", "load", "dialog"}},
      {"menu.xml", {"advtopmenu"}},
      {"dialog.xml", {"dialog"}},
      {"config.xml", {"mainconfig", "saveconfig", "loadconfig"}},
  };
  const std::regex picture(R"re("([^"]+\.png)")re");
  std::set<std::string> named;
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.file);
    const std::string text = app_test::Slurp(game + "/data/" + layout.file);
    ASSERT_FALSE(text.empty());
    TiXmlDocument doc;
    doc.Parse(text.c_str());
    ASSERT_FALSE(doc.Error()) << doc.ErrorDesc() << " at line " << doc.ErrorRow();
    for (const char* element : layout.elements) EXPECT_NE(doc.FirstChildElement(element), nullptr) << element;
    for (std::sregex_iterator it(text.begin(), text.end(), picture), end; it != end; ++it) named.insert((*it)[1]);
  }
  // The window's menu button (Escape's menu), the menu's six buttons, the
  // questions' yes and no.
  const std::string system = app_test::Slurp(game + "/data/system.xml");
  for (const char* needed : {"<systemmenu x=", "<backlog x=", "<close ", "<title ", "<save x=\"", "<load x=\"",
                             "<config ", "<exit ", "<yes ", "<no "})
    EXPECT_NE(system.find(needed), std::string::npos) << needed;
  const std::string dialogs = app_test::Slurp(game + "/data/dialog.xml");
  for (const char* needed : {"<exit ", "<title ", "<quicksave ", "<quickload "})
    EXPECT_NE(dialogs.find(needed), std::string::npos) << needed;
  EXPECT_GT(named.size(), 40u);
  for (std::string name : named) {
    std::replace(name.begin(), name.end(), '\\', '/');
    EXPECT_TRUE(fs::is_regular_file(fs::path(game) / "data" / name)) << name;
  }
  // English beside the Japanese in the layouts' comments.
  EXPECT_NE(
      system.find("\xe3\x82\xb7\xe3\x82\xb9\xe3\x83\x86\xe3\x83\xa0\xe3\x83\xa1\xe3\x83\x8b\xe3\x83\xa5\xe3\x83\xbc"
                  " / The system menu"),  // システムメニュー
      std::string::npos);
}

// The questions' plates (480 x 200) carry their words in white letters
// inside the plate and clear of the close button in the corner (432, 8;
// 40 x 40), however long the question.
TEST(NewGame, TheQuestionsWordsStayInsideTheirPlatesAndClearOfTheCloseButton) {
  zorbe_test::TempDir home("zorbe_new");
  const std::string game = home.path() + "/g";
  std::string said;
  ASSERT_EQ(RunProgram(home.path(), home.path(), {"--new", game}, {}, said), 0) << said;
  for (const char* name : {"ask_quit", "ask_title", "ask_save", "ask_load", "menu_panel"}) {
    SCOPED_TRACE(name);
    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    const std::string path = game + "/data/system/" + name + ".png";
    ASSERT_TRUE(png_image_begin_read_from_file(&in, path.c_str()));
    in.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> dots(PNG_IMAGE_SIZE(in));
    ASSERT_TRUE(png_image_finish_read(&in, nullptr, dots.data(), 0, nullptr));
    const int w = static_cast<int>(in.width), h = static_cast<int>(in.height);
    const auto letter = [&](int x, int y) {
      const png_byte* d = &dots[static_cast<size_t>((y * w + x) * 4)];
      return d[0] == 255 && d[1] == 255 && d[2] == 255 && d[3] == 255;
    };
    int letters = 0, underClose = 0, atEdge = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        if (!letter(x, y)) continue;
        ++letters;
        underClose += x >= 432 && x < 472 && y >= 8 && y < 48;
        atEdge += x < 6 || y < 6 || x >= w - 6 || y >= h - 6;
      }
    EXPECT_GT(letters, 100) << "the words are there";
    EXPECT_EQ(underClose, 0);
    EXPECT_EQ(atEdge, 0);
  }
}

TEST(NewGame, AFolderThatHoldsSomethingIsLeftAlone) {
  zorbe_test::TempDir home("zorbe_new");
  const std::string game = home.path() + "/taken";
  fs::create_directories(game);
  { std::ofstream(game + "/notes.txt") << "mine"; }
  std::string said;
  EXPECT_EQ(RunProgram(home.path(), home.path(), {"--new", game}, {}, said), 1);
  EXPECT_NE(said.find("not empty"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(game + "/zorbe.define"));
  EXPECT_EQ(app_test::Slurp(game + "/notes.txt"), "mine");
  EXPECT_EQ(RunProgram(home.path(), home.path(), {"--new"}, {}, said), 2) << "a folder must be named";
}

// The debug mode on the written game: the file and label lines on the
// console, a start at a label that is not there refused; none of it in a
// normal run.
TEST(NewGame, TheDebugModeTracesOnlyWhenAskedFor) {
  zorbe_test::TempDir home("zorbe_new");
  const std::string game = home.path() + "/g";
  std::string said;
  ASSERT_EQ(RunProgram(home.path(), home.path(), {"--new", game}, {}, said), 0) << said;
  const std::vector<std::string> frames = {"ZORBE_EXIT_AFTER_FRAMES=30"};

  EXPECT_EQ(RunProgram(home.path(), game, {"--debug"}, frames, said), 0) << said;
  EXPECT_NE(said.find("zorbe: [debug] file scenario\\start.txt\n"), std::string::npos) << said;
  EXPECT_NE(said.find("zorbe: [debug] label TITLE (scenario\\start.txt:3)\n"), std::string::npos) << said;

  EXPECT_EQ(RunProgram(home.path(), game, {}, frames, said), 0) << said;
  EXPECT_EQ(said.find("[debug]"), std::string::npos) << said;

  EXPECT_EQ(RunProgram(home.path(), game, {"--start", "scenario/start.txt:NOSUCHSCENE"}, frames, said), 1) << said;
  EXPECT_NE(said.find("zorbe: --start: no label NOSUCHSCENE"), std::string::npos) << said;
  EXPECT_EQ(RunProgram(home.path(), game, {"--start", "scenario/start.txt:TITLE"}, frames, said), 0) << said;
}

// The box of a picture the game lacks names the file; the debug mode also
// names the statement that asked for it, a transition's rule picture too
// (which the player is not told of: the old picture goes at once).
TEST(NewGame, TheDebugModeNamesTheStatementOfAMissingPicture) {
  zorbe_test::TempDir home("zorbe_new");
  const std::string game = home.path() + "/g";
  std::string said;
  ASSERT_EQ(RunProgram(home.path(), home.path(), {"--new", game}, {}, said), 0) << said;
  std::ofstream(game + "/data/scenario/start.txt", std::ios::binary)
      << "LABEL TITLE\r\nBG \"bg\\room.png\"\r\nBG \"bg\\nosuch.png\"\r\n"
         "LAYERLOAD 10, \"chara\\gone.png\", 0, 20\r\nTRANSITION \"rule\\nosuch.png\", 2\r\nQUIT\r\n";
  EXPECT_EQ(RunProgram(home.path(), game, {"--debug"}, {"ZORBE_EXIT_AFTER_FRAMES=300"}, said), 0) << said;
  const std::regex bg(R"(warning: scenario\\start\.txt:3: BG: \S*bg.nosuch\.png is missing or cannot be read)");
  const std::regex layer(
      R"(warning: scenario\\start\.txt:4: LAYERLOAD: \S*chara.gone\.png is missing or cannot be read)");
  const std::regex rule(
      R"(warning: scenario\\start\.txt:5: TRANSITION: \S*rule.nosuch\.png is missing or cannot be read)");
  EXPECT_TRUE(std::regex_search(said, bg)) << said;
  EXPECT_TRUE(std::regex_search(said, layer)) << said;
  EXPECT_TRUE(std::regex_search(said, rule)) << said;
  EXPECT_EQ(said.find("room.png is missing"), std::string::npos) << said;
}

}  // namespace
