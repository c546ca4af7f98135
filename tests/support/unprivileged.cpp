/*
 * Forks a child that drops root before it runs a callback, and can give a folder tree to that same
 * account.
 */
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace zorbe_test {

namespace {
constexpr uid_t kNobody = 65534;
}  // namespace

int RunUnprivileged(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Groups and gid change before uid, because after setuid the process may no longer change
    // them; a failed step exits with 125 and body never runs.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(125);
    const int result = body();
    ::_exit(result & 0x7F);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HandToUnprivileged(const std::string& path) {
  if (::geteuid() != 0) return true;
  std::error_code ec;
  if (::lchown(path.c_str(), kNobody, kNobody) != 0) return false;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // lchown changes a link itself, not the file it points to.
    if (::lchown(it->path().c_str(), kNobody, kNobody) != 0) return false;
  }
  return !ec;
}

}  // namespace zorbe_test
