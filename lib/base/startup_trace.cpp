/*
 * Prints timed start-up steps on stderr, measured from the moment StartupTrace_Begin was called.
 * Begin has to run first, because it reads the option without which StartupTrace_Mark returns
 * silently.
 */
#include "lib/base/startup_trace.h"

#include <chrono>
#include <cstdio>

#include "lib/base/library_options.h"

namespace DaDor {

namespace {

bool g_on = false;
long long g_beginUs = 0;

long long NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void StartupTrace_Begin() {
  g_on = LibraryOptions_Get().traceStartup;
  // Taken before the first mark, which therefore shows about 0.0 ms.
  g_beginUs = NowUs();
  StartupTrace_Mark("main");
}

void StartupTrace_Mark(const char* step) {
  if (!g_on) return;
  const long long now = NowUs();
  std::fprintf(stderr, "zorbe: start-up %s at %lld us monotonic, %.1f ms after main\n", step, now,
               static_cast<double>(now - g_beginUs) / 1000.0);
  std::fflush(stderr);
}

}  // namespace DaDor
