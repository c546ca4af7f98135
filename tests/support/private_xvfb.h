// A private Xvfb for a test of the platform's windowing: started on a
// display number of its own choosing (it tells it through a pipe once it
// listens) and killed with the object. Tests skip when Xvfb is missing.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace zorbe_test {

inline std::string FindXvfb() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const std::string path = std::string(dir) + "/Xvfb";
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Reads what is there on `fd` until `until` shows up, EOF, or `ms` pass.
inline std::string ReadUntil(int fd, const std::string& until, int ms) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (got.find(until) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

class PrivateXvfb {
 public:
  PrivateXvfb() = default;
  ~PrivateXvfb() { Kill(); }
  PrivateXvfb(const PrivateXvfb&) = delete;
  PrivateXvfb& operator=(const PrivateXvfb&) = delete;

  // Starts the server with a screen of `screen` ("320x240x24"); its display
  // name (":N"), or empty when it did not start within `ms`.
  std::string Start(const std::string& xvfb, const std::string& screen, int ms) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const int devnull = ::open("/dev/null", O_RDWR);
      ::dup2(devnull, 0);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      const std::string fd = std::to_string(fds[1]);
      ::execl(xvfb.c_str(), xvfb.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number = ReadUntil(fds[0], "\n", ms);
    ::close(fds[0]);
    if (number.empty() || number.back() != '\n') return {};
    number.pop_back();
    return ":" + number;
  }
  pid_t Pid() const { return pid_; }
  // Kills the server (the display goes away under its clients).
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace zorbe_test
