// The real program killed again and again in the middle of writing the
// player's files at shutdown: they are always an old or a new complete file,
// never a torn one, nothing is rejected, and a clean run afterwards removes
// the temporaries the killed writes left. The number of kills is small in CI;
// ZORBE_KILL_LOOP_RUNS asks for more by hand.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/global_flag.h"
#include "engine/ini_file.h"
#include "engine/tlz.h"
#include "tests/app/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The program in the sample's folder with a home of its own, the dummy video
// and sound drivers, closing itself after a few frames.
class KillLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.ok());
    sample_ = fs::path(ZORBE_SOURCE_DIR) / "sample";
    // The engine's folder, then the sample's save folder "\\zorbe\\sample\\".
    saves_ = fs::path(home_.path()) / ".local" / "share" / "zorbe" / "sample";
    settings_ = fs::path(home_.path()) / ".config" / "zorbe" / "sample";
    // A home of its own: the settings and saves (and their lock against a
    // second copy) of other runs on this machine stay apart.
    env_ = app_test::ProgramEnvironment(home_.path(), {"ZORBE_EXIT_AFTER_FRAMES=3"});
  }

  // Starts the program; its pid.
  pid_t Start() { return app_test::StartProgram(sample_.string(), env_, home_.path() + "/stderr.txt"); }

  // Runs the program to its end; its exit status, or -1.
  int RunToEnd() {
    const pid_t pid = Start();
    if (pid < 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // Every file of the save folder whose name says it is a temporary or a
  // rejected copy.
  std::vector<std::string> Leftovers(const char* marker) const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const fs::path& folder : {saves_, settings_})
      for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.find(marker) != std::string::npos) out.push_back(name);
      }
    return out;
  }

  // The progress file unpacks whole, and the settings file is exactly what
  // the settings writer makes of its own contents.
  void ExpectCompleteFiles(int run) const {
    SCOPED_TRACE("after kill " + std::to_string(run));
    std::vector<uint8_t> data;
    EXPECT_EQ(TlzReadFile((saves_ / "zorbe.global").string(), kGlobalFlagDataSize, data), TlzResult::Ok);
    // (A run killed before its first settings write leaves none.)
    if (fs::exists(settings_ / "zorbe.ini")) {
      const std::string ini = Slurp(settings_ / "zorbe.ini");
      CIniFile parsed;
      parsed.Parse(ini);
      EXPECT_EQ(parsed.Format(), ini);
    }
    EXPECT_EQ(Leftovers(".bad"), std::vector<std::string>{});
  }

  zorbe_test::TempDir home_{"zorbe_kill"};
  fs::path sample_, saves_, settings_;
  std::vector<std::string> env_;
};

TEST_F(KillLoopTest, KilledRunsLeaveOldOrNewCompleteFilesAndNoTemporariesAfterACleanRun) {
  // A clean first run writes the files.
  ASSERT_EQ(RunToEnd(), 0) << Slurp(fs::path(home_.path()) / "stderr.txt");
  ASSERT_TRUE(fs::exists(saves_ / "zorbe.global"));
  ASSERT_TRUE(fs::exists(settings_ / "zorbe.ini"));
  ExpectCompleteFiles(0);

  int runs = 8;
  if (const char* s = std::getenv("ZORBE_KILL_LOOP_RUNS")) runs = std::max(1, std::atoi(s));
  // Each kill lands inside a write: the save and settings folders are watched, and run i is
  // killed at the (i mod 4)-th creation of or write to one of the program's
  // temporaries (so in the first, in a later write, between the two files).
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  for (const fs::path& folder : {saves_, settings_})
    ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MODIFY), 0);
  int killedInAWrite = 0;
  for (int i = 0; i < runs; ++i) {
    // A run writes only files whose contents change: each starts without
    // its settings file, so that it writes a new one.
    fs::remove(settings_ / "zorbe.ini");
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    const int target = i % 4;
    int seen = 0;
    bool ended = false;
    char buffer[4096] __attribute__((aligned(__alignof__(inotify_event))));
    while (!ended) {
      pollfd p{watch, POLLIN, 0};
      poll(&p, 1, 20);
      const ssize_t n = read(watch, buffer, sizeof buffer);
      for (ssize_t at = 0; n > 0 && at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len && std::string(e->name).find(".tmp") != std::string::npos && seen++ == target && !ended) {
          kill(pid, SIGKILL);
          ++killedInAWrite;
          ended = true;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
      int status = 0;
      if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;  // ended before its target
      if (ended) waitpid(pid, &status, 0);
    }
    ExpectCompleteFiles(i + 1);
  }
  close(watch);
  RecordProperty("kills_inside_a_write", killedInAWrite);
  EXPECT_GT(killedInAWrite, 0);

  RecordProperty("temporaries_left_by_kills", static_cast<int>(Leftovers(".tmp").size()));
  // A clean run afterwards removes what the killed writes left behind.
  ASSERT_EQ(RunToEnd(), 0) << Slurp(fs::path(home_.path()) / "stderr.txt");
  ExpectCompleteFiles(runs + 1);
  EXPECT_EQ(Leftovers(".tmp"), std::vector<std::string>{});
}

// The sample starts and runs without a single error box: every file the
// engine and the first scene ask for is there and reads.
TEST_F(KillLoopTest, TheSampleRunsWithoutAnErrorBox) {
  ASSERT_EQ(RunToEnd(), 0);
  const std::string said = Slurp(fs::path(home_.path()) / "stderr.txt");
  EXPECT_EQ(said.find("\xe8\x87\xb4\xe5\x91\xbd\xe7\x9a\x84"), std::string::npos) << said;  // 致命的
}

}  // namespace
