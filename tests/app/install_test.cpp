// The install rules: the program, the archive packer, the manual pages, the
// desktop entry, the icon, the licences and the documentation land under a
// prefix, and the installed program runs a game from there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs a program with arguments in `folder`; its exit status, stdout and
// stderr (the program's own streams into files of the home).
struct ProcessResult {
  int status = -3;
  std::string out, err;
};

ProcessResult RunIn(const std::string& home, const std::string& folder, const std::vector<std::string>& command,
                    const std::vector<std::string>& extraEnv = {}) {
  const std::string outPath = home + "/out.txt", errPath = home + "/err.txt";
  const std::vector<std::string> args(command.begin() + 1, command.end());
  const pid_t pid = app_test::StartProgramWith(command[0], args, folder, app_test::ProgramEnvironment(home, extraEnv),
                                               errPath, outPath);
  ProcessResult run;
  if (pid >= 0) run.status = app_test::WaitForExitWithin(pid, 300);
  run.out = app_test::Slurp(outPath);
  run.err = app_test::Slurp(errPath);
  return run;
}

class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home_ = new zorbe_test::TempDir("zorbe_install");
    prefix_ = home_->path() + "/prefix";
    const ProcessResult install =
        RunIn(home_->path(), home_->path(), {ZORBE_CMAKE, "--install", ZORBE_BUILD_DIR, "--prefix", prefix_});
    installed_ = install.status == 0;
    if (!installed_) std::fprintf(stderr, "cmake --install failed:\n%s%s\n", install.out.c_str(), install.err.c_str());
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(installed_); }

  static zorbe_test::TempDir* home_;
  static std::string prefix_;
  static bool installed_;
};

zorbe_test::TempDir* Installed::home_ = nullptr;
std::string Installed::prefix_;
bool Installed::installed_ = false;

TEST_F(Installed, EveryFileLandsWherePackagersLookForIt) {
  for (const char* file :
       {"bin/zorbe", "bin/zorbe-archive-pack", "share/man/man6/zorbe.6", "share/man/man1/zorbe-archive-pack.1",
        "share/applications/zorbe.desktop", "share/icons/hicolor/scalable/apps/zorbe.svg", "share/doc/zorbe/LICENSE",
        "share/doc/zorbe/README.md", "share/doc/zorbe/sample-LICENSES.md", "share/doc/zorbe/authoring.md",
        "share/doc/zorbe/authoring/commands.md"})
    EXPECT_TRUE(fs::exists(prefix_ + "/" + file)) << file;
  EXPECT_FALSE(fs::exists(prefix_ + "/share/doc/zorbe/man")) << "the manual pages go to share/man only";
  for (const char* program : {"bin/zorbe", "bin/zorbe-archive-pack"})
    EXPECT_EQ(fs::status(prefix_ + "/" + program).permissions() & fs::perms::owner_exec, fs::perms::owner_exec)
        << program;
}

TEST_F(Installed, TheProgramsSayWhatTheyAre) {
  const ProcessResult version = RunIn(home_->path(), home_->path(), {prefix_ + "/bin/zorbe", "--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "zorbe " ZORBE_VERSION_TEXT "\n");
  const ProcessResult help = RunIn(home_->path(), home_->path(), {prefix_ + "/bin/zorbe-archive-pack", "--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  // It names itself as installed.
  EXPECT_NE(help.out.find("usage: zorbe-archive-pack "), std::string::npos) << help.out;
  EXPECT_EQ(help.out.find("archive_pack"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Packs a game's data folder"), std::string::npos) << help.out;
}

// The installed program plays a game from its folder and ends normally.
TEST_F(Installed, TheInstalledProgramRunsAGame) {
  const fs::path game = fs::path(home_->path()) / "game";
  fs::remove_all(game);
  fs::copy(fs::path(ZORBE_SOURCE_DIR) / "sample", game, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const ProcessResult run =
      RunIn(home_->path(), game.string(), {prefix_ + "/bin/zorbe"}, {"ZORBE_EXIT_AFTER_FRAMES=3"});
  EXPECT_EQ(run.status, 0) << run.err;
}

}  // namespace
