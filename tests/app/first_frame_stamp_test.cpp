// The program asked for it (ZORBE_STAMP_FIRST_FRAME) says on stderr when its
// first frame was presented, on the monotonic clock: the start-up bench
// measures exec -> first frame from that line, apart from the shutdown. And
// the start-up snapshot, left waiting during the start-up, is written right
// after that frame (not only at the end).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

long long NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The environment of a run of the sample: the caller's without display,
// sound or zorbe settings, the dummy drivers, `home` as home and temporary
// folder, then `extra`.
std::vector<std::string> SampleEnvironment(const zorbe_test::TempDir& home, const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    bool drop = false;
    for (const char* name : {"HOME=", "XDG_DATA_HOME=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=", "DISPLAY=",
                             "WAYLAND_DISPLAY=", "ZORBE_", "TMPDIR=", "XDG_RUNTIME_DIR="})
      if (v.rfind(name, 0) == 0) drop = true;
    if (!drop) env.push_back(v);
  }
  for (const char* v : {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}) env.emplace_back(v);
  env.push_back("HOME=" + home.path());
  env.push_back("TMPDIR=" + home.path());
  env.push_back("XDG_RUNTIME_DIR=" + home.path());
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Starts the sample with its stderr into `errPath`; its pid, or -1.
pid_t StartSample(std::vector<std::string> env, const std::string& errPath) {
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string program = ZORBE_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  const std::string sample = (fs::path(ZORBE_SOURCE_DIR) / "sample").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, sample.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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
  for (int i = 0; i < 600 && !written; ++i) {  // at most a minute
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
