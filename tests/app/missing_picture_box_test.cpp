// The box of a picture a statement asks for and the game lacks reads as the
// player's other boxes do: the file, and the scenario file and line of the
// statement that asked for it, in Japanese and (outside a Japanese locale)
// in English below it; no class name, no system words in English alone.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/app/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the program with `args` in `folder`; its exit status, its stderr in
// `said`.
int RunMissingPictureGame(const std::string& home, const std::string& folder, const std::vector<std::string>& args,
                          const std::vector<std::string>& extraEnv, std::string& said) {
  const std::string err = home + "/stderr.txt";
  const pid_t pid =
      app_test::StartProgramWith(ZORBE_PROGRAM, args, folder, app_test::ProgramEnvironment(home, extraEnv), err);
  const int status = pid < 0 ? -3 : app_test::WaitForExitWithin(pid, 300);
  said = app_test::Slurp(err);
  return status;
}

// The line of the box that names `file` (empty when none does).
std::string BoxNaming(const std::string& said, const std::string& file) {
  const std::string boxes = app_test::BoxesAboutTheGame(said);
  size_t at = 0;
  while (at < boxes.size()) {
    const size_t end = boxes.find('\n', at);
    const std::string line = boxes.substr(at, end - at);
    if (line.find(file) != std::string::npos) return line;
    at = end + 1;
  }
  return {};
}

struct MissingPictureCase {
  const char* locale;
  bool english;
};

class MissingPictureBox : public ::testing::TestWithParam<MissingPictureCase> {};

TEST_P(MissingPictureBox, NamesTheFileAndTheStatementsLine) {
  zorbe_test::TempDir home("zorbe_missing_picture");
  const std::string game = home.path() + "/g";
  std::string said;
  ASSERT_EQ(RunMissingPictureGame(home.path(), home.path(), {"--new", game}, {}, said), 0) << said;
  std::ofstream(game + "/data/scenario/start.txt", std::ios::binary)
      << "LABEL TITLE\r\nBG \"bg\\room.png\"\r\nWAIT 2\r\nBG \"bg\\nigth.png\"\r\nQUIT\r\n";
  EXPECT_EQ(RunMissingPictureGame(home.path(), game, {},
                                  {"ZORBE_EXIT_AFTER_FRAMES=300", std::string("LC_ALL=") + GetParam().locale}, said),
            0)
      << said;
  const std::string box = BoxNaming(said, "nigth.png");
  ASSERT_FALSE(box.empty()) << "a box names the picture\n" << said;
  // ゲームのファイルが見つからないか、読み込めません: <path>  (scenario\start.txt の 4 行目)
  EXPECT_NE(box.find("\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0\xe3\x81\xae\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab"
                     "\xe3\x81\x8c\xe8\xa6\x8b\xe3\x81\xa4\xe3\x81\x8b\xe3\x82\x89\xe3\x81\xaa\xe3\x81\x84\xe3\x81\x8b"
                     "\xe3\x80\x81\xe8\xaa\xad\xe3\x81\xbf\xe8\xbe\xbc\xe3\x82\x81\xe3\x81\xbe\xe3\x81\x9b\xe3\x82\x93"
                     ": "),
            std::string::npos)
      << box;
  EXPECT_NE(box.find("/data/bg/nigth.png"), std::string::npos) << box;
  EXPECT_NE(box.find("scenario\\start.txt \xe3\x81\xae 4 \xe8\xa1\x8c\xe7\x9b\xae"), std::string::npos) << box;
  EXPECT_EQ(box.find("CSurface"), std::string::npos) << box;
  EXPECT_EQ(box.find("File not found"), std::string::npos) << box;
  const bool english = box.find("Files of the game are missing or cannot be read: ") != std::string::npos &&
                       box.find("(scenario\\start.txt, line 4)") != std::string::npos;
  EXPECT_EQ(english, GetParam().english) << box;
  // The picture that is there has no box.
  EXPECT_TRUE(BoxNaming(said, "room.png").empty()) << said;
}

INSTANTIATE_TEST_SUITE_P(Locales, MissingPictureBox,
                         ::testing::Values(MissingPictureCase{"C", true}, MissingPictureCase{"ja_JP.UTF-8", false}),
                         [](const ::testing::TestParamInfo<MissingPictureCase>& info) {
                           return std::string(info.param.english ? "English" : "Japanese");
                         });

}  // namespace
