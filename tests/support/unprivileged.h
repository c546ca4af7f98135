// Runs a piece of a test as an ordinary account. File permissions mean
// nothing to root, and the tests run as root in CI: a check that a file the
// program cannot read is left alone needs a process that really cannot read
// it.
#pragma once
#include <functional>
#include <string>

namespace zorbe_test {

// Calls `body` in a child process that runs as the unprivileged account
// "nobody" (uid and gid 65534, no supplementary groups) when the test runs
// as root, and in a plain child process otherwise. The result is what `body`
// returned (0 for success by convention), or -1 when the child could not be
// made or did not end normally.
int RunUnprivileged(const std::function<int()>& body);

// Gives `path` (and everything below it) to the account RunUnprivileged
// uses, so that its body may make and replace files there. Nothing happens
// when the test does not run as root. False when it could not be done.
bool HandToUnprivileged(const std::string& path);

}  // namespace zorbe_test
