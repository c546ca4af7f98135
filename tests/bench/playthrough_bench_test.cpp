// The play-through bench as a caller runs it: a script error ends the run at
// once with the error (it clicked on at the stopped story for tens of
// thousands of frames, and its stderr pipe, read only between clicks, could
// fill and hold the program for good), and the bench keeps to a folder of
// its own under TMPDIR that is gone after the run, also when the bench is
// ended by a signal or killed (it made its folder in /tmp whatever TMPDIR
// said, and a killed run left it there).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Generous: a sanitized build on a loaded machine starts the sample slowly.
constexpr auto kPatience = std::chrono::seconds(600);

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bench started with its output in a file, TMPDIR in the test's folder
// and the sample read from `source`/sample.
class BenchRun {
 public:
  BenchRun(const zorbe_test::TempDir& dir, const fs::path& source) : tmp_(fs::path(dir.path()) / "tmp") {
    fs::create_directories(tmp_);
    output_ = fs::path(dir.path()) / "output.txt";
    pid_ = fork();
    if (pid_ != 0) return;
    const int out = ::open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(out, 2);
    setenv("TMPDIR", tmp_.c_str(), 1);
    setenv("ZORBE_SOURCE", source.c_str(), 1);
    setenv("ZORBE_BENCH_SMOKE", "1", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    execl(ZORBE_BENCH_PLAYTHROUGH, ZORBE_BENCH_PLAYTHROUGH, "--benchmark_min_time=0.000001", nullptr);
    _exit(127);
  }
  ~BenchRun() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  void Signal(int sig) const { kill(pid_, sig); }
  // Waits for the bench to end; false when it did not within the patience
  // (it is killed then).
  bool Ended() {
    const auto until = Clock::now() + kPatience;
    while (Clock::now() < until) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // What the bench made in TMPDIR.
  std::vector<std::string> Made() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp_)) names.push_back(e.path().filename().string());
    return names;
  }
  // Waits until the game runs in the bench's folder in TMPDIR (its
  // interpreter has written the player's lasting flags there).
  bool GameStarted() const {
    const auto until = Clock::now() + kPatience;
    while (Clock::now() < until) {
      for (const auto& e : fs::directory_iterator(tmp_))
        if (e.path().filename().string().rfind("zorbe_bench_playthrough_", 0) == 0 &&
            fs::exists(e.path() / "zorbe" / "sample" / "zorbe.global"))
          return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  // Waits until TMPDIR is empty again (a killed bench's folder goes a
  // moment after it).
  bool Emptied() const {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < until) {
      if (fs::is_empty(tmp_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string Output() const { return ReadFile(output_); }

 private:
  fs::path tmp_, output_;
  pid_t pid_ = -1;
};

TEST(PlaythroughBench, AScriptErrorEndsTheRunWithTheError) {
  zorbe_test::TempDir dir("zorbe_bench_test");
  ASSERT_TRUE(dir.ok());
  const fs::path source = fs::path(dir.path()) / "source";
  fs::create_directories(source);
  fs::copy(fs::path(ZORBE_SOURCE_DIR) / "sample", source / "sample",
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  const fs::path title = source / "sample" / "data" / "scenario" / "title.txt";
  std::string scenario = ReadFile(title);
  const std::string label = "LABEL TITLE\r\n";
  const size_t at = scenario.find(label);
  ASSERT_NE(at, std::string::npos);
  scenario.insert(at + label.size(), "NOSUCHCOMMAND 1, 2\r\n");
  std::ofstream(title, std::ios::binary | std::ios::trunc) << scenario;

  BenchRun run(dir, source);
  ASSERT_TRUE(run.Started());
  ASSERT_TRUE(run.Ended()) << "the bench did not end:\n" << run.Output();
  const std::string output = run.Output();
  EXPECT_NE(output.find("ERROR OCCURRED: 'a script error stopped the sample"), std::string::npos) << output;
  EXPECT_NE(output.find("NOSUCHCOMMAND"), std::string::npos) << "the error is told:\n" << output;
  EXPECT_TRUE(run.Made().empty()) << "left in TMPDIR: " << run.Made().front();
}

// Ended by a termination request (the run ends and says so) or killed
// outright: nothing of the bench stays in TMPDIR.
TEST(PlaythroughBench, KeepsToItsFolderUnderTmpdirAndLeavesNothingWhenEnded) {
  for (const int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(strsignal(sig));
    zorbe_test::TempDir dir("zorbe_bench_test");
    ASSERT_TRUE(dir.ok());
    BenchRun run(dir, ZORBE_SOURCE_DIR);
    ASSERT_TRUE(run.Started());
    ASSERT_TRUE(run.GameStarted()) << "no folder of the bench's in TMPDIR:\n" << run.Output();
    run.Signal(sig);
    ASSERT_TRUE(run.Ended()) << "the bench did not end:\n" << run.Output();
    EXPECT_TRUE(run.Emptied()) << "left in TMPDIR: " << run.Made().front();
  }
}

}  // namespace
