#include "platform/termination.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

class Termination : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::installTerminationHandlers();
    platform::clearTerminationRequest();
  }
  void TearDown() override { platform::clearTerminationRequest(); }

  // A child that waits until it is killed.
  static pid_t ForkSleeper() {
    const pid_t pid = ::fork();
    if (pid == 0) {
      for (;;) ::pause();
    }
    return pid;
  }
  // How the child ended: the signal that killed it, or 1000 + its status.
  static int Ending(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) return -1;
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : 1000 + WEXITSTATUS(status);
  }
};

// The signals ask; they do not kill. The first request is the one kept.
TEST_F(Termination, SignalsBecomeARequest) {
  EXPECT_EQ(platform::terminationRequested(), 0);
  ASSERT_EQ(::raise(SIGINT), 0);
  EXPECT_EQ(platform::terminationRequested(), SIGINT);
  ASSERT_EQ(::raise(SIGTERM), 0);
  EXPECT_EQ(platform::terminationRequested(), SIGINT);
  platform::clearTerminationRequest();
  ASSERT_EQ(::raise(SIGHUP), 0);
  EXPECT_EQ(platform::terminationRequested(), SIGHUP);
}

// A child forked while a box is up (the windowing library shows boxes in a
// forked child and waits for it) is killed as soon as a request comes, so
// that the wait returns; one forked after the request ends at once.
TEST_F(Termination, TiedChildrenEndOnRequest) {
  platform::ForkedChildrenEndWithUs tie;
  const pid_t box = ForkSleeper();
  ASSERT_GT(box, 0);
  platform::requestTermination(SIGTERM);
  EXPECT_EQ(Ending(box), SIGKILL);
  const pid_t late = ForkSleeper();
  ASSERT_GT(late, 0);
  EXPECT_EQ(Ending(late), 1001);
}

// Children forked while no box is up (a browser opened by a link) are the
// program's business no more: a request leaves them alone.
TEST_F(Termination, OtherChildrenAreLeftAlone) {
  { platform::ForkedChildrenEndWithUs tie; }
  const pid_t other = ForkSleeper();
  ASSERT_GT(other, 0);
  platform::requestTermination(SIGTERM);
  {
    platform::ForkedChildrenEndWithUs tie;  // a box shown later does not take it along
  }
  EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0) << "still running";
  ::kill(other, SIGKILL);
  EXPECT_EQ(Ending(other), SIGKILL);
}

// A box's child does not outlive a program that is killed outright.
TEST_F(Termination, TiedChildrenDieWithTheProgram) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // orphans come to this test
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t program = ::fork();
  ASSERT_GE(program, 0);
  if (program == 0) {
    platform::ForkedChildrenEndWithUs tie;
    const pid_t box = ForkSleeper();
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &box, sizeof box);
    ::raise(SIGKILL);
  }
  ::close(pipeFds[1]);
  pid_t box = -1;
  ASSERT_EQ(::read(pipeFds[0], &box, sizeof box), static_cast<ssize_t>(sizeof box));
  ::close(pipeFds[0]);
  EXPECT_EQ(Ending(program), SIGKILL);
  // Killed by the tie, or, when the program died before the box's side of
  // the fork ran, ended by the box itself on finding its parent gone.
  const int boxEnding = Ending(box);
  EXPECT_TRUE(boxEnding == SIGKILL || boxEnding == 1001) << boxEnding;
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
