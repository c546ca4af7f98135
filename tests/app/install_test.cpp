// The install rules: the program, the archive packer, the manual pages, the
// desktop entry, the icon, the licences, the documentation and the sample
// game land under a prefix; the installed program runs the installed sample
// from there, the documents' links lead to files installed with them, and
// the desktop entry starts the program, which says what to do without a
// game.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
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
        "share/doc/zorbe/authoring/commands.md", "share/zorbe/sample/zorbe.define",
        "share/zorbe/sample/data/system.xml", "share/zorbe/sample/README.md"})
    EXPECT_TRUE(fs::exists(prefix_ + "/" + file)) << file;
  EXPECT_FALSE(fs::exists(prefix_ + "/share/doc/zorbe/man")) << "the manual pages go to share/man only";
  for (const char* program : {"bin/zorbe", "bin/zorbe-archive-pack"})
    EXPECT_EQ(fs::status(prefix_ + "/" + program).permissions() & fs::perms::owner_exec, fs::perms::owner_exec)
        << program;
  // The TLS module, where the installed program looks for it (its own
  // folder, then this folder relative to it).
  const fs::path module = fs::path(prefix_) / "bin" / ZORBE_INSTALLED_MODULE_FOLDER / "zorbe-tls.so";
  EXPECT_TRUE(fs::is_regular_file(module)) << module;
  EXPECT_EQ(fs::weakly_canonical(module).string().rfind(fs::weakly_canonical(prefix_).string() + "/lib", 0), 0u)
      << module << " is not in the prefix's library folder";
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

// The installed program plays the installed sample from its folder and
// ends normally.
TEST_F(Installed, TheInstalledProgramRunsTheInstalledSample) {
  const ProcessResult run =
      RunIn(home_->path(), prefix_ + "/share/zorbe/sample", {prefix_ + "/bin/zorbe"}, {"ZORBE_EXIT_AFTER_FRAMES=3"});
  EXPECT_EQ(run.status, 0) << run.err;
}

// Every relative link of the installed documents (README, guide, command
// reference, notes) names a file or folder that is installed: the README
// stands beside the guide, not above a docs/ folder.
TEST_F(Installed, EveryRelativeLinkOfTheInstalledDocumentsResolves) {
  const fs::path docs = prefix_ + "/share/doc/zorbe";
  const std::regex link("\\]\\(([^)\\s]+)\\)");
  int links = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(docs)) {
    if (e.path().extension() != ".md") continue;
    const std::string text = app_test::Slurp(e.path().string());
    for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
      std::string target = (*it)[1];
      if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 || target[0] == '#') continue;
      target = target.substr(0, target.find('#'));
      ++links;
      EXPECT_TRUE(fs::exists(e.path().parent_path() / target))
          << fs::relative(e.path(), docs).string() << " links to " << target << ", which is not installed";
    }
  }
  EXPECT_GE(links, 5) << "the README's guide, reference, picture and sample, and the guide's reference";
}

// The installed README speaks of what is installed: no build or test
// scripts of the source tree, no sample/ beside it, but the sample where it
// is installed; none of the marks that shape it is left.
TEST_F(Installed, TheInstalledReadmeSendsNoOneIntoTheSourceTree) {
  const std::string readme = app_test::Slurp(prefix_ + "/share/doc/zorbe/README.md");
  ASSERT_FALSE(readme.empty());
  for (const char* gone : {"run-sample", "tools/", "build/", "<!-- source tree only", "<!-- installed", "](docs/"})
    EXPECT_EQ(readme.find(gone), std::string::npos) << gone;
  std::smatch m;
  EXPECT_FALSE(std::regex_search(readme, m, std::regex("(^|[^/A-Za-z_])sample/"))) << "..." << m.str(0) << "...";
  EXPECT_NE(readme.find("share/zorbe/sample"), std::string::npos);
  EXPECT_NE(readme.find("zorbe --new"), std::string::npos);
  // What the source tree's README says of the game is all there.
  EXPECT_NE(readme.find("## Playing with the keyboard or a pad"), std::string::npos);
  EXPECT_NE(readme.find("## Making a game"), std::string::npos);
}

// The desktop entry is valid (when desktop-file-validate is there), and its
// command, started as a menu starts it (no file, in the home folder, the
// program found on the PATH), runs the installed program, which finds no
// game and says so in its box with what to do.
TEST_F(Installed, TheDesktopEntryStartsTheProgramWhichSaysWhatToDoWithoutAGame) {
  const std::string entry = prefix_ + "/share/applications/zorbe.desktop";
  const std::string path = prefix_ + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  auto onPath = [&](const std::string& name) -> std::string {
    if (name.find('/') != std::string::npos) return name;
    std::stringstream dirs(path);
    for (std::string dir; std::getline(dirs, dir, ':');)
      if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return dir + "/" + name;
    return "";
  };
  if (const std::string validate = onPath("desktop-file-validate"); !validate.empty()) {
    const ProcessResult valid = RunIn(home_->path(), home_->path(), {validate, entry});
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "");
  }

  const std::string text = app_test::Slurp(entry);
  std::smatch exec;
  ASSERT_TRUE(std::regex_search(text, exec, std::regex("\nExec=([^\n]*)\n")));
  std::vector<std::string> command;
  std::stringstream words(exec[1].str());
  for (std::string w; words >> w;)
    if (!(w.size() == 2 && w[0] == '%')) command.push_back(w);  // field codes: no file given
  ASSERT_FALSE(command.empty());
  command[0] = onPath(command[0]);
  EXPECT_EQ(command[0], prefix_ + "/bin/zorbe") << "the entry starts the installed program";

  const std::string desk = home_->path() + "/desk";
  fs::create_directories(desk);
  const ProcessResult run = RunIn(home_->path(), desk, command, {"ZORBE_EXIT_AFTER_FRAMES=3"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("No game found: " + desk), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("To make a new game: zorbe --new FOLDER. To play a game: start zorbe in the game's folder"),
            std::string::npos)
      << run.err;
}

}  // namespace
