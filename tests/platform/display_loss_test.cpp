// The display connection dying under a running window: a child process
// opens an SDL window on a private Xvfb, watches its connection and pumps its
// events; the test kills the X server and reads how the child ended. Skipped
// when Xvfb is missing.
#include "platform/display_loss.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dialog.h"
#include "platform/window.h"
#include "tests/support/private_xvfb.h"

namespace {

// Generous bounds for a loaded machine: each ends the wait as soon as the
// awaited thing happens.
constexpr int kStartMs = 120000;
constexpr int kEndMs = 120000;

using zorbe_test::FindXvfb;
using zorbe_test::ReadUntil;

// The exit status of `pid`, 128 + the signal that killed it, or -1 when it
// did not end within `ms` (it is killed then).
int EndOf(pid_t pid, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (r < 0) return -1;
    ::usleep(20000);  // polling pace of the wait, not a wait for the child
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// The child's end of the report pipe, for the handlers.
int g_report = -1;

void Report(const char* text) { [[maybe_unused]] const ssize_t n = ::write(g_report, text, std::strlen(text)); }

struct LossCase {
  const char* name;
  platform::DisplayLostHandler handler;
  int status;            // how the child ends
  const char* reported;  // what the handler wrote
};

const LossCase kCases[] = {
    // The program's handler keeps what it must and ends the process itself.
    {"HandlerEnds",
     [] {
       Report(platform::displayLost() ? "lost;" : "not-lost;");
       ::_exit(7);
     },
     7, "lost;"},
    // A handler that returns does not return into Xlib: the process ends
    // with status 1.
    {"HandlerReturns", [] { Report("returned;"); }, 1, "returned;"},
    // A message box after the loss (a failed write reported while the
    // progress is kept) becomes a line and answers at once.
    {"BoxAfterLoss",
     [] {
       Report(platform::askYesNo("t", "q") ? "yes;" : "no;");
       ::_exit(8);
     },
     8, "no;"},
};

class DisplayLoss : public ::testing::TestWithParam<LossCase> {
 protected:
  void SetUp() override {
    xvfb_ = FindXvfb();
    if (xvfb_.empty()) GTEST_SKIP() << "needs Xvfb";
  }
  // Xvfb on a display of its own choosing; its name, or empty.
  std::string StartServer() { return server_.Start(xvfb_, "320x240x24", kStartMs); }
  std::string xvfb_;
  zorbe_test::PrivateXvfb server_;
};

TEST_P(DisplayLoss, TheWatcherEndsTheProcessThroughTheHandler) {
  const LossCase& c = GetParam();
  const std::string display = StartServer();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    g_report = fds[1];
    ::setenv("DISPLAY", display.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    platform::WindowBackend& w = platform::realWindowBackend();
    platform::WindowCreateInfo info;
    info.clientWidth = 64;
    info.clientHeight = 48;
    if (!w.start() || !w.create(info)) ::_exit(90);
    if (!platform::watchDisplayConnection(c.handler)) ::_exit(91);
    Report("ready;");
    for (;;) {
      platform::WindowEvent e;
      while (w.pollEvent(&e)) {}
      ::usleep(5000);  // the pace of the child's event loop
    }
  }
  ::close(fds[1]);
  const std::string ready = ReadUntil(fds[0], "ready;", kStartMs);
  ASSERT_NE(ready.find("ready;"), std::string::npos) << "the child did not watch its display";
  server_.Kill();
  EXPECT_EQ(EndOf(child, kEndMs), c.status);
  EXPECT_EQ(ReadUntil(fds[0], c.reported, kEndMs), c.reported);
  ::close(fds[0]);
}

INSTANTIATE_TEST_SUITE_P(Handlers, DisplayLoss, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// Drivers without a connection (the tests' dummy driver), and no video
// system at all, have nothing to watch.
TEST(DisplayLossWithoutX, NothingToWatch) {
  EXPECT_FALSE(platform::watchDisplayConnection([] {}));
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  platform::WindowBackend& w = platform::realWindowBackend();
  ASSERT_TRUE(w.start());
  EXPECT_FALSE(platform::watchDisplayConnection([] {}));
  w.stop();
  EXPECT_FALSE(platform::displayLost());
}

}  // namespace
