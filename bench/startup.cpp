// Start-up of the real program, measured on the whole process: the built
// `zorbe` is spawned in sample/ ("-safemode": the software renderer) with
// ZORBE_STAMP_FIRST_FRAME=1, which makes it print the monotonic time of its
// first presented frame on stderr, and ZORBE_EXIT_AFTER_FRAMES=1, so it ends
// right after that frame. Per run:
//   first_frame_ms   exec (just before the spawn) -> first presented frame
//                    (goal: < 300)
//   whole_ms         exec -> the process has ended (start-up plus shutdown)
//   shutdown_ms      first presented frame -> the process has ended
// The time column is first_frame_ms; the counters are medians of the runs.
// ZORBE_BENCH_PROGRAM names another build of the program to time instead (an
// earlier one, for a figure before and after a change, in the same session).
//
// The video driver is the environment's SDL_VIDEODRIVER (offscreen when
// unset); run it under `xvfb-run -a` with SDL_VIDEODRIVER=x11 for the figure
// with a real window. The sound driver is dummy. Each run has a home and a
// temporary folder of its own (settings and saves start from nothing, as on
// a first start).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_folder.h"
#include "bench/bench_smoke.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

long long NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct RunTimes {
  double firstFrameMs = -1, wholeMs = -1;
};

// One run of the program; false when it did not start, did not stamp its
// first frame or did not end cleanly.
bool RunOnce(const std::string& home, RunTimes* out) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    bool drop = false;
    for (const char* name : {"HOME=", "XDG_DATA_HOME=", "SDL_AUDIODRIVER=", "ZORBE_", "TMPDIR=", "XDG_RUNTIME_DIR="})
      if (v.rfind(name, 0) == 0) drop = true;
    if (!drop) env.push_back(v);
  }
  if (!std::getenv("SDL_VIDEODRIVER")) env.emplace_back("SDL_VIDEODRIVER=offscreen");
  for (const char* v : {"SDL_AUDIODRIVER=dummy", "ZORBE_EXIT_AFTER_FRAMES=1", "ZORBE_STAMP_FIRST_FRAME=1"})
    env.emplace_back(v);
  env.push_back("HOME=" + home);
  env.push_back("TMPDIR=" + home);
  env.push_back("XDG_RUNTIME_DIR=" + home);
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  const char* other = std::getenv("ZORBE_BENCH_PROGRAM");
  std::string program = other && *other ? other : ZORBE_PROGRAM, safe = "-safemode";
  char* argv[] = {program.data(), safe.data(), nullptr};
  const std::string sample = (fs::path(ZORBE_SOURCE_DIR) / "sample").string();
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, sample.c_str());
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  const long long start = NowUs();
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (rc != 0) {
    close(pipeFds[0]);
    return false;
  }
  // stderr to its end (the program closes it as it exits).
  std::string err;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buf, sizeof buf);
    if (n > 0) {
      err.append(buf, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  close(pipeFds[0]);
  int status = 0;
  const bool ended = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const long long end = NowUs();
  const std::string marker = "zorbe: first frame presented at ";
  const size_t at = err.find(marker);
  if (!ended || at == std::string::npos) return false;
  const long long stamp = std::atoll(err.c_str() + at + marker.size());
  out->firstFrameMs = static_cast<double>(stamp - start) / 1000.0;
  out->wholeMs = static_cast<double>(end - start) / 1000.0;
  return true;
}

double Median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void BM_ExecToFirstFrame(benchmark::State& state) {
  std::vector<double> first, whole, shutdown;
  for (auto _ : state) {
    bool ok = false;
    RunTimes r;
    {
      const BenchFolder folder("startup");
      if (!folder.Ok()) {
        state.SkipWithError("no temporary folder");
        return;
      }
      ok = RunOnce(folder.String(), &r);
    }
    if (!ok) {
      state.SkipWithError("the program did not start, stamp its first frame or end cleanly");
      return;
    }
    state.SetIterationTime(r.firstFrameMs / 1000.0);
    first.push_back(r.firstFrameMs);
    whole.push_back(r.wholeMs);
    shutdown.push_back(r.wholeMs - r.firstFrameMs);
  }
  state.counters["first_frame_ms"] = Median(first);
  state.counters["whole_ms"] = Median(whole);
  state.counters["shutdown_ms"] = Median(shutdown);
}
// Ten runs; one in a smoke run.
BENCHMARK(BM_ExecToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(bench_smoke::SmokeOr(1, 10));

}  // namespace
