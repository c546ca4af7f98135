/*
 * Runs real programs to check what is handed back, then checks which links count as web links. A
 * wait yields the program's own exit status, a start without waiting yields a positive value, and
 * both give -1 when nothing could be started. Links passed to openUrl go to a recorder.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include "tests/support/recording_url_opener.h"

namespace {

TEST(Process, RunWaitsAndReturnsTheExitStatus) {
  EXPECT_EQ(platform::runProcess("true", {}), 0);
  EXPECT_EQ(platform::runProcess("/bin/sh", {"-c", "exit 7"}), 7);
  // -1 lies outside the 0 to 255 a program can exit with, so it can't be mistaken for a program's
  // own status.
  EXPECT_EQ(platform::runProcess("no-such-program-zorbe", {}), -1);
  EXPECT_EQ(platform::runProcess("/no/such/program", {}), -1);
  EXPECT_EQ(platform::runProcess("", {}), -1);
}

TEST(Process, ArgumentsReachTheProgramUntouched) {
  // No shell reads the argument: spaces, quotes and $(...) arrive as written.
  const std::string tricky = "a b;'c' \"d\" $(exit 9) `x` *";
  // After the script, sh takes the next argument as $0, so the two copies arrive as $1 and $2.
  EXPECT_EQ(platform::runProcess("/bin/sh", {"-c", "[ \"$1\" = \"$2\" ] && [ $# -eq 2 ]", "sh", tricky, tricky}), 0);
  // An empty argument must still be passed on: dropping it would leave $# at 0.
  EXPECT_EQ(platform::runProcess("/bin/sh", {"-c", "[ $# -eq 1 ]", "sh", ""}), 0);
}

TEST(Process, SpawnDoesNotWait) {
  EXPECT_GT(platform::spawnProcess("true", {}), 0);
  EXPECT_EQ(platform::spawnProcess("no-such-program-zorbe", {}), -1);
}

TEST(UrlOpener, RecorderTakesTheLinks) {
  zorbe_test::RecordingUrlOpener rec;
  EXPECT_TRUE(platform::openUrl("https://example.com/a?b=c"));
  rec.setResult(false);
  EXPECT_FALSE(platform::openUrl("http://example.com/"));
  // The link answered with false is listed too.
  EXPECT_EQ(rec.urls(), (std::vector<std::string>{"https://example.com/a?b=c", "http://example.com/"}));
}

TEST(UrlOpener, OnlyWebLinksAreOpened) {
  struct Case {
    const char* url;
    bool web;
  } cases[] = {
      {"http://example.com/", true},
      {"HTTPS://example.com/x y", true},
      {"https://", false},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"-v", false},
      {"http://example.com/\nx", false},
      {"", false},
  };
  // The scheme matches in either case and needs something after it; a space passes, a newline does
  // not.
  for (const auto& c : cases) EXPECT_EQ(platform::isWebUrl(c.url), c.web) << c.url;
  // The real opener refuses anything else before starting any program.
  EXPECT_FALSE(platform::realUrlOpener().open("file:///etc/passwd"));
}

}  // namespace
