// Termination requests over POSIX signals.
#include "platform/termination.h"

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace platform {

namespace {

// Turns these signals into one atomic number that the program polls through terminationRequested,
// with 0 for no request; requestTermination takes the same path without a signal.
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_signal{0};

void onSignal(int sig) {
  const int saved = errno;
  int none = 0;
  // Only a 0 is replaced, so the first request stays: SIGINT followed by SIGTERM still reads as
  // SIGINT until it is cleared.
  g_signal.compare_exchange_strong(none, sig);
  errno = saved;
}

}  // namespace

void installTerminationHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // Each handled signal holds back the others while the handler runs.
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    for (int s : kSignals) ::sigaction(s, &action, nullptr);
  });
}

int terminationRequested() { return g_signal.load(); }

void requestTermination(int signal) { onSignal(signal); }

void clearTerminationRequest() { g_signal.store(0); }

}  // namespace platform
