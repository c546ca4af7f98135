// A bench's scratch folder: made under the TMPDIR the bench was started
// with (/tmp when it was unset or empty), named for the bench, and gone when
// the bench ends, however it ends. The destructor removes it; a bench ended
// before that (a signal, an abort, a crash) leaves the removal to a small
// watcher process started beside the folder: a shell that ignores the
// termination signals and waits on a pipe whose only writer is this process,
// and removes the folder when the pipe closes, which the system does as the
// bench process ends.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

extern char** environ;

class BenchFolder {
 public:
  // "<TMPDIR>/zorbe_bench_<name>_XXXXXX"; Ok() false when it could not be
  // made.
  explicit BenchFolder(const std::string& name) {
    std::string pattern = (callersTemporaryFolder_ / ("zorbe_bench_" + name + "_XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) return;
    path_ = pattern;
    StartWatcher();
  }
  ~BenchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    if (watch_ >= 0) ::close(watch_);
    if (watcher_ > 0) ::waitpid(watcher_, nullptr, 0);
  }
  BenchFolder(const BenchFolder&) = delete;
  BenchFolder& operator=(const BenchFolder&) = delete;

  bool Ok() const { return !path_.empty(); }
  const std::filesystem::path& Path() const { return path_; }
  std::string String() const { return path_.string(); }

 private:
  // TMPDIR as the bench was started with it (read before main): a bench
  // sets TMPDIR to a folder of its own for the program it runs, and its
  // next folder still goes where the caller said.
  static inline const std::filesystem::path callersTemporaryFolder_ = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp && *tmp ? tmp : "/tmp");
  }();

  void StartWatcher() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // Nothing of the bench's own output stays open in the watcher (a bench
    // that reads its stderr through a pipe waits for the pipe's end).
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string folder = path_.string();
    char sh[] = "/bin/sh", c[] = "-c";
    char script[] = "trap '' HUP INT TERM QUIT; while read -r _; do :; done; rm -rf -- \"$0\"";
    char* argv[] = {sh, c, script, const_cast<char*>(folder.c_str()), nullptr};
    if (posix_spawn(&watcher_, "/bin/sh", &actions, nullptr, argv, environ) != 0) watcher_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (watcher_ > 0)
      watch_ = fds[1];
    else
      ::close(fds[1]);
  }

  std::filesystem::path path_;
  int watch_ = -1;  // the write end of the watcher's pipe
  pid_t watcher_ = -1;
};
