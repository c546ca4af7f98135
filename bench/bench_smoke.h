// The benches' smoke size. bench/smoke_run.sh runs every bench once with the
// tests under ZORBE_BENCH_SMOKE=1 only to show it still starts, runs each of
// its benchmarks with every check it makes and reaches its end; its figures
// mean nothing there (a sanitized debug build). A bench builds its inputs
// through SmokeOr(small, real): small ones in a smoke run (few files, small
// pictures, few frames, one run), the real ones otherwise, so a real run's
// sizes and figures stay what they were.
#pragma once
#include <cstdlib>

namespace bench_smoke {

// True in a smoke run (ZORBE_BENCH_SMOKE=1).
inline bool BenchSmoke() {
  static const bool on = [] {
    const char* value = std::getenv("ZORBE_BENCH_SMOKE");
    return value && *value == '1';
  }();
  return on;
}

// `small` in a smoke run, `real` otherwise.
template <class T>
T SmokeOr(T small, T real) {
  return BenchSmoke() ? small : real;
}

// The least time Google Benchmark accepts for a benchmark that names its own
// (MinTime): one round in a smoke run.
inline double SmokeMinTime(double real) { return SmokeOr(1e-6, real); }

}  // namespace bench_smoke
