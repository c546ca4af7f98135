// Running the real program from a test of tests/app: the environment of a
// run (the caller's without display, sound, zorbe settings or folders, the
// dummy drivers, a home of the test's own as home, temporary and runtime
// folder), starting it in a game folder with its stderr into a file, and
// waiting for its end.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace app_test {

inline std::vector<std::string> ProgramEnvironment(const std::string& home, const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string v = *e;
    bool drop = false;
    for (const char* name :
         {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=", "XDG_CACHE_HOME=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=",
          "DISPLAY=", "WAYLAND_DISPLAY=", "ZORBE_", "TMPDIR=", "XDG_RUNTIME_DIR="})
      if (v.rfind(name, 0) == 0) drop = true;
    if (!drop) env.push_back(v);
  }
  for (const char* v : {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}) env.emplace_back(v);
  env.push_back("HOME=" + home);
  env.push_back("TMPDIR=" + home);
  env.push_back("XDG_RUNTIME_DIR=" + home);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// Starts `program` with `args` in `folder`, its stdout into `outPath`
// ("/dev/null" when empty) and its stderr into `errPath`; its pid, or -1.
inline pid_t StartProgramWith(const std::string& program, const std::vector<std::string>& args,
                              const std::string& folder, std::vector<std::string> env, const std::string& errPath,
                              const std::string& outPath = "") {
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (outPath.empty())
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// Starts the program in `gameFolder` with its stderr into `errPath`; its
// pid, or -1.
inline pid_t StartProgram(const std::string& gameFolder, std::vector<std::string> env, const std::string& errPath) {
  return StartProgramWith(ZORBE_PROGRAM, {}, gameFolder, std::move(env), errPath);
}

// The exit status of the program that ended, or -1 when it did not end by
// itself (a signal).
inline int WaitForExit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) != pid) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The same, giving up after `seconds` (a generous bound for a program that
// would otherwise never end): -2 then, and the program is killed.
inline int WaitForExitWithin(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0 && errno != EINTR) return -1;
    usleep(50000);
  }
  kill(pid, SIGKILL);
  WaitForExit(pid);
  return -2;
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The boxes a run showed (their lines on stderr), leaving out the one-time
// notice that 3D drawing is not available on this machine: it says nothing
// about the game.
inline std::string BoxesAboutTheGame(const std::string& said) {
  static const std::string kNotice = "zorbe: [\xe6\x83\x85\xe5\xa0\xb1";  // 情報, then its English
  std::string boxes;
  size_t at = 0;
  while ((at = said.find("zorbe: [", at)) != std::string::npos) {
    const size_t end = said.find('\n', at);
    const std::string line = said.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (line.rfind(kNotice, 0) != 0 || line.find("] 3D") == std::string::npos) boxes += line + "\n";
    at = end == std::string::npos ? said.size() : end;
  }
  return boxes;
}

}  // namespace app_test
