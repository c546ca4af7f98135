// End to end: the renderer probe (the program's own process, started with
// "--gl-renderer-probe" where the display's GL is not known) lives no longer
// than its game, however the game ends; and a second copy of the game that
// is refused starts no probe at all: it learns that it is refused before it
// looks at its display or at the verdict the first copy keeps.
//
// Needs Xvfb, xwd and the X client libraries; without them it is skipped.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_harness.h"
#include "tests/e2e/silent_display.h"

#ifndef ZORBE_PROGRAM
#error "ZORBE_PROGRAM names the program under test"
#endif

namespace {

namespace fs = std::filesystem;

constexpr char kProbeTestProbeStarted[] = "この画面の GL を別のプロセスで確かめます";
// The refusal's own words (二重起動されています、ソフトを終了します).
const std::string kProbeTestRefused =
    "\xe4\xba\x8c\xe9\x87\x8d\xe8\xb5\xb7\xe5\x8b\x95\xe3\x81\x95\xe3\x82\x8c\xe3\x81\xa6\xe3\x81\x84\xe3\x81\xbe"
    "\xe3\x81\x99\xe3\x80\x81\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88\xe3\x82\x92\xe7\xb5\x82\xe4\xba\x86\xe3\x81\x97"
    "\xe3\x81\xbe\xe3\x81\x99";

// A process's parent and state from /proc ('Z': ended, not yet collected);
// false when there is no such process.
bool ProbeTestProcess(pid_t pid, pid_t* parent, char* state) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 2));
  rest >> *state >> *parent;
  return true;
}

// The renderer probe the program `program` started, or -1.
pid_t RendererProbeOf(pid_t program) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    pid_t parent = 0;
    char state = 0;
    if (!ProbeTestProcess(pid, &parent, &state) || parent != program || state == 'Z') continue;
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    if (args.find("--gl-renderer-probe") != std::string::npos) return pid;
  }
  return -1;
}

// True while the process runs (an ended one that no parent collected yet
// does not).
bool ProbeTestAlive(pid_t pid) {
  pid_t parent = 0;
  char state = 0;
  return ProbeTestProcess(pid, &parent, &state) && state != 'Z' && state != 'X';
}

// A display whose GL the start cannot judge (SDL may choose Wayland there:
// the X server is not asked for direct rendering), for a program with GL
// allowed as a player has it.
void OnADisplayToProbe(e2e::SampleRun& run, std::vector<std::string> more = {}) {
  run.SafeMode = false;
  run.ExtraEnv = {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY=zorbe-e2e-no-wayland", "ZORBE_LOG_STDERR=1",
                  std::string("LSAN_OPTIONS=suppressions=") + ZORBE_MESA_SUPPRESSIONS};
  run.ExtraEnv.insert(run.ExtraEnv.end(), more.begin(), more.end());
}

// A game killed with SIGKILL runs no code of its own on the way out: its
// probe (here one that never answers) ends with it all the same.
TEST(RendererProbeLife, TheProbeEndsWithAGameKilledHard) {
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  OnADisplayToProbe(run, {"ZORBE_RENDERER_PROBE_HANGS=1"});
  run.Start();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(run.WaitFor(kProbeTestProbeStarted, e2e::SampleRun::kPatience)) << run.Log();
  const pid_t program = run.program.pid;
  pid_t probe = -1;
  ASSERT_TRUE(run.WaitUntil([&] { return (probe = RendererProbeOf(program)) > 0; })) << run.Log();

  ASSERT_EQ(::kill(program, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(program, &status, 0), program);
  run.program.pid = -1;
  const auto until = e2e::Clock::now() + std::chrono::seconds(e2e::SampleRun::kPatience);
  while (ProbeTestAlive(probe) && e2e::Clock::now() < until) e2e::SleepMs(e2e::kPollMs);
  const bool outlived = ProbeTestAlive(probe);
  if (outlived) ::kill(probe, SIGKILL);
  EXPECT_FALSE(outlived) << "the renderer probe " << probe << " outlived its game";
}

// A second copy on the same folders, drawing as a player's does (no
// -safemode, so the renderer probe would start), on a display that never
// answers: it is refused without going near it.
TEST(RendererProbeLife, ARefusedCopyStartsNoProbe) {
  e2e::SampleRun run;
  std::string why;
  if (!run.Available(why)) GTEST_SKIP() << why;
  run.Start();
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  ASSERT_TRUE(run.WaitFrames(30)) << run.Log();

  e2e::SilentDisplay display;
  ASSERT_TRUE(display.Open(400, 600));
  std::vector<std::string> env = run.WithExtraEnv();
  env.insert(env.end(), {"DISPLAY=" + display.Name(), "SDL_VIDEODRIVER=x11", "ZORBE_EXIT_AFTER_FRAMES=3",
                         "ZORBE_FRAME_STAMP", "ZORBE_TRACE_INPUT"});
  e2e::Child second;
  ASSERT_TRUE(second.Start({ZORBE_PROGRAM}, env, e2e::SampleFolder().string(), true));
  std::string said;
  bool held = false;
  const auto until = e2e::Clock::now() + std::chrono::seconds(e2e::SampleRun::kQuitPatience);
  while (second.Running() && !held && e2e::Clock::now() < until) {
    held = display.Connected(e2e::kPollMs);
    said += second.ReadErr();
  }
  // One that is held is let go: the display goes away.
  display.Close();
  while (second.Running() && e2e::Clock::now() < until) {
    said += second.ReadErr();
    e2e::SleepMs(e2e::kPollMs);
  }
  said += second.ReadErr();
  if (second.Running()) second.Stop(20);
  EXPECT_FALSE(held) << "the refused copy went to its display (the renderer probe's question) first";
  EXPECT_EQ(second.exitStatus, 1) << said;
  EXPECT_NE(said.find(kProbeTestRefused), std::string::npos) << said;
  EXPECT_EQ(run.Quit(), 0) << run.Log();
}

}  // namespace
