// Starting programs with posix_spawn: the arguments go to the program as they
// are, no shell ever reads them.
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/text.h"

extern char** environ;

namespace platform {
namespace {

pid_t spawnChild(const std::string& program, const std::vector<std::string>& args, const std::string& workDir = {}) {
  if (program.empty()) return -1;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_t* useActions = nullptr;
  if (!workDir.empty()) {
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    useActions = &actions;
    if (posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str()) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return -1;
    }
  }
  // A name without '/' is looked up in PATH, a path is used as it is.
  int rc = program.find('/') == std::string::npos
               ? posix_spawnp(&pid, program.c_str(), useActions, nullptr, argv.data(), environ)
               : posix_spawn(&pid, program.c_str(), useActions, nullptr, argv.data(), environ);
  if (useActions) posix_spawn_file_actions_destroy(useActions);
  return rc == 0 ? pid : -1;
}

// Nobody waits for a started child: a small waiter collects its exit
// status so that it does not linger as a zombie.
void reapInBackground(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
  } catch (...) {}
}

int waitChild(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) break;
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class XdgUrlOpener final : public UrlOpener {
 public:
  bool open(const std::string& url) override {
    if (!isWebUrl(url)) return false;
    return spawnProcess("xdg-open", {sjisToUtf8(url)}) > 0;
  }
};

XdgUrlOpener g_realOpener;
std::atomic<UrlOpener*> g_opener{nullptr};

bool startsWithNoCase(const std::string& s, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i) {
    if (i >= s.size()) return false;
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

int spawnProcess(const std::string& program, const std::vector<std::string>& args) {
  return spawnProcessIn(program, args, {});
}

int spawnProcessIn(const std::string& program, const std::vector<std::string>& args, const std::string& workDir) {
  pid_t pid = spawnChild(program, args, workDir);
  if (pid <= 0) return -1;
  reapInBackground(pid);
  return static_cast<int>(pid);
}

int spawnOpenProgram(int programFd, int workDirFd, const std::string& argv0, std::string* why) {
  auto fail = [why](const char* what, int error) {
    if (why) *why = std::string(what) + ": " + std::strerror(error);
    return -1;
  };
  if (programFd < 0 || workDirFd < 0) return fail("no program", EBADF);
  // The child executes the open file through /proc: a copy of the
  // descriptor without close-on-exec stays open in it, so that a script's
  // interpreter can read the same file as well.
  const int held = ::fcntl(programFd, F_DUPFD, 3);
  if (held < 0) return fail("descriptor", errno);
  const std::string path = "/proc/self/fd/" + std::to_string(held);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    ::close(held);
    return fail("spawn", ENOMEM);
  }
  int rc = posix_spawn_file_actions_addfchdir_np(&actions, workDirFd);
  pid_t pid = -1;
  if (rc == 0) {
    std::vector<char*> argv = {const_cast<char*>(argv0.c_str()), nullptr};
    rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(held);
  if (rc != 0) return fail("spawn", rc);
  reapInBackground(pid);
  return static_cast<int>(pid);
}

int runProcess(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = spawnChild(program, args);
  if (pid <= 0) return -1;
  return waitChild(pid);
}

bool isWebUrl(const std::string& url) {
  if (!startsWithNoCase(url, "http://") && !startsWithNoCase(url, "https://")) return false;
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7F) return false;
  return url.size() > 8;
}

bool openUrl(const std::string& url) {
  UrlOpener* o = g_opener.load(std::memory_order_acquire);
  return (o ? *o : static_cast<UrlOpener&>(g_realOpener)).open(url);
}

void setUrlOpener(UrlOpener* opener) { g_opener.store(opener, std::memory_order_release); }

UrlOpener& realUrlOpener() { return g_realOpener; }

}  // namespace platform
