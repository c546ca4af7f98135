// The program asked for it (ZORBE_STAMP_FIRST_FRAME) says on stderr when its
// first frame was presented, on the monotonic clock: the start-up bench
// measures exec -> first frame from that line, apart from the shutdown. And
// the start-up snapshot, left waiting during the start-up, is written right
// after that frame (not only at the end).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/app/program_run.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

long long NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::vector<std::string> SampleEnvironment(const zorbe_test::TempDir& home, const std::vector<std::string>& extra) {
  return app_test::ProgramEnvironment(home.path(), extra);
}

pid_t StartSample(std::vector<std::string> env, const std::string& errPath) {
  return app_test::StartProgram((fs::path(ZORBE_SOURCE_DIR) / "sample").string(), std::move(env), errPath);
}

using app_test::Slurp;

// Runs the sample for two frames with `extra` in its environment; its stderr.
std::string RunSample(const zorbe_test::TempDir& home, std::vector<std::string> extra) {
  extra.emplace_back("ZORBE_EXIT_AFTER_FRAMES=2");
  const std::string errPath = home.path() + "/stderr.txt";
  const pid_t pid = StartSample(SampleEnvironment(home, extra), errPath);
  if (pid < 0) return "<no start>";
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return "<bad exit>";
  return Slurp(errPath);
}

TEST(FirstFrameStamp, TheProgramStampsItsFirstFrameOnlyWhenAsked) {
  zorbe_test::TempDir home{"zorbe_stamp"};
  ASSERT_TRUE(home.ok());
  const long long before = NowUs();
  const std::string err = RunSample(home, {"ZORBE_STAMP_FIRST_FRAME=1"});
  const long long after = NowUs();
  const std::string marker = "zorbe: first frame presented at ";
  const size_t at = err.find(marker);
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_EQ(err.find(marker, at + 1), std::string::npos) << "once only";
  const long long stamp = std::stoll(err.substr(at + marker.size()));
  EXPECT_GT(stamp, before);
  EXPECT_LT(stamp, after);

  EXPECT_EQ(RunSample(home, {}).find(marker), std::string::npos);
}

// The snapshot file is there while the program still runs its frames: the
// program is stopped hard once it appears (a cut wire would only write it
// at the end, which a killed program never reaches).
TEST(FirstFrameStamp, TheStartUpSnapshotIsWrittenAfterTheFirstFrame) {
  zorbe_test::TempDir home{"zorbe_stamp"};
  ASSERT_TRUE(home.ok());
  const std::string errPath = home.path() + "/stderr.txt";
  const fs::path snapshot = fs::path(home.path()) / ".local/share/zorbe/sample/SaveData/slot999.kstrvr";
  const pid_t pid = StartSample(SampleEnvironment(home, {"ZORBE_STAMP_FIRST_FRAME=1"}), errPath);
  ASSERT_GT(pid, 0);
  bool stamped = false, written = false;
  for (int i = 0; i < 3000 && !written; ++i) {  // at most five minutes (a sanitized start on a loaded machine)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stamped = stamped || Slurp(errPath).find("zorbe: first frame presented at ") != std::string::npos;
    written = stamped && fs::exists(snapshot);
  }
  int status = 0;
  const bool running = waitpid(pid, &status, WNOHANG) == 0;
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  EXPECT_TRUE(stamped) << Slurp(errPath);
  EXPECT_TRUE(written);
  EXPECT_TRUE(running) << "the program was still running";
}

}  // namespace
