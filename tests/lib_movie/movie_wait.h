// Waiting for the movies' own threads: a poll until `done` holds, without
// sleeping (the tests' clocks are their own); the minute of real time it
// gives up after is only there for a thread that never gets it done (a
// sanitized decode on a loaded machine takes seconds).
#pragma once
#include <chrono>
#include <thread>

namespace zorbe_test {

template <class F>
bool WaitForMovieThread(F done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace zorbe_test
