// Termination requests over POSIX signals, and children tied to the program
// while a message box is up.
//
// The windowing library shows a message box in a forked child and waits for
// it (retrying its wait when a signal interrupts it), so a request would
// wait for the player to close the box, and a killed program would leave the
// box behind. While a ForkedChildrenEndWithUs lives, every forked child
// reports its process id through a pipe (from the fork handler, in the
// child), asks the kernel to kill it when this process ends, and takes the
// default action for the termination signals again; a watcher thread
// collects the ids and kills the children as soon as a request comes.
#include "platform/termination.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_signal{0};
// The handler writes a byte here on every request (non-blocking both ends).
int g_wake[2] = {-1, -1};

// What a forked child reads of its parent's state (its copy at the fork).
std::atomic<bool> g_tying{false};
pid_t g_parent = 0;
int g_pids[2] = {-1, -1};  // children write their id into [1]

std::mutex g_scopeMutex;
int g_scopeDepth = 0;
int g_stop[2] = {-1, -1};  // the last scope's end stops the watcher
std::thread g_watcher;

bool makePipe(int fds[2]) {
  if (fds[0] >= 0) return true;
  return ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0;
}

void drain(int fd) {
  char buf[64];
  while (::read(fd, buf, sizeof buf) > 0) {}
}

void onSignal(int sig) {
  const int saved = errno;
  int none = 0;
  g_signal.compare_exchange_strong(none, sig);
  if (g_wake[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_wake[1], &byte, 1);
  }
  errno = saved;
}

// In the child of a fork made while children are tied (async-signal-safe
// calls only: the parent may have had other threads).
void tieForkedChild() {
  if (!g_tying.load(std::memory_order_relaxed)) return;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != g_parent) ::_exit(1);  // the parent ended before the tie held
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int s : kSignals) ::sigaction(s, &dfl, nullptr);
  if (g_signal.load(std::memory_order_relaxed) != 0) ::_exit(1);  // asked to end before the fork
  const pid_t me = ::getpid();
  [[maybe_unused]] const ssize_t n = ::write(g_pids[1], &me, sizeof me);
}

void registerForkHandler() {
  static std::once_flag once;
  std::call_once(once, [] { ::pthread_atfork(nullptr, nullptr, &tieForkedChild); });
}

// Collects the ids of tied children and kills them once a request came.
void watch() {
  std::vector<pid_t> children;
  bool killing = false;
  for (;;) {
    if (!killing && g_signal.load() != 0) {
      killing = true;
      for (pid_t p : children) ::kill(p, SIGKILL);
    }
    pollfd fds[3] = {{g_wake[0], POLLIN, 0}, {g_pids[0], POLLIN, 0}, {g_stop[0], POLLIN, 0}};
    if (::poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) drain(g_wake[0]);
    if (fds[1].revents) {
      pid_t p = 0;
      while (::read(g_pids[0], &p, sizeof p) == static_cast<ssize_t>(sizeof p)) {
        children.push_back(p);
        if (killing) ::kill(p, SIGKILL);
      }
    }
    if (fds[2].revents) {
      drain(g_stop[0]);
      return;
    }
  }
}

}  // namespace

void installTerminationHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    makePipe(g_wake);
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) ::sigaction(s, &action, nullptr);
  });
}

int terminationRequested() { return g_signal.load(); }

void requestTermination(int signal) { onSignal(signal); }

void clearTerminationRequest() {
  g_signal.store(0);
  if (g_wake[0] >= 0) drain(g_wake[0]);
}

ForkedChildrenEndWithUs::ForkedChildrenEndWithUs() {
  std::lock_guard<std::mutex> lock(g_scopeMutex);
  if (g_scopeDepth++ > 0) return;
  if (!makePipe(g_wake) || !makePipe(g_pids) || !makePipe(g_stop)) return;
  registerForkHandler();
  drain(g_pids[0]);
  drain(g_stop[0]);
  g_parent = ::getpid();
  g_tying.store(true);
  g_watcher = std::thread(&watch);
}

ForkedChildrenEndWithUs::~ForkedChildrenEndWithUs() {
  std::lock_guard<std::mutex> lock(g_scopeMutex);
  if (--g_scopeDepth > 0) return;
  g_tying.store(false);
  if (g_watcher.joinable()) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_stop[1], &byte, 1);
    g_watcher.join();
  }
}

}  // namespace platform
