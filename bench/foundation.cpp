// Game-path mapping against a plain stat() of the already-known native path,
// and the library's twister against std::mt19937.
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "bench/bench_folder.h"
#include "lib/base/math.h"
#include "platform/fs.h"

namespace {

// Members initialise in declaration order, so `folder` must stay above `root`, which is read from
// it, and both are ready before the constructor body builds paths.
struct Tree {
  BenchFolder folder{"foundation"};
  std::string root = folder.String();
  Tree() {
    ::mkdir((root + "/Data").c_str(), 0755);
    ::mkdir((root + "/Data/Sub").c_str(), 0755);
    // Makes File0.png to File199.png, so the File123.png that the rows look up has 199 siblings;
    // each temporary stream closes at the end of its statement.
    for (int i = 0; i < 200; ++i) std::ofstream(root + "/Data/Sub/File" + std::to_string(i) + ".png") << "x";
  }
  // With `mixedCase`, Data, Sub and File123.png all differ in case from the names on disk, while
  // the root keeps its own case.
  std::string game(bool mixedCase) const {
    std::string g = root;
    for (char& c : g)
      if (c == '/') c = '\\';
    return g + (mixedCase ? "\\DATA\\sub\\file123.PNG" : "\\Data\\Sub\\File123.png");
  }
};

// Built on the first call, which each row makes before its timed loop, then shared by the later
// rows.
Tree& tree() {
  static Tree t;
  return t;
}

void BM_StatNativePath(benchmark::State& state) {
  std::string native = tree().root + "/Data/Sub/File123.png";
  struct stat st;
  for (auto _ : state) benchmark::DoNotOptimize(::stat(native.c_str(), &st));
}
BENCHMARK(BM_StatNativePath);

void BM_GamePathExactCase(benchmark::State& state) {
  std::string g = tree().game(false);
  for (auto _ : state) benchmark::DoNotOptimize(platform::toNativePath(g));
}
BENCHMARK(BM_GamePathExactCase);

void BM_GamePathMixedCase(benchmark::State& state) {
  std::string g = tree().game(true);
  for (auto _ : state) benchmark::DoNotOptimize(platform::toNativePath(g));
}
BENCHMARK(BM_GamePathMixedCase);

void BM_GamePathMixedCaseNoCache(benchmark::State& state) {
  std::string g = tree().game(true);
  for (auto _ : state) {
    // Runs inside the timed loop, so the figure includes the invalidation as well as the lookup
    // after it.
    platform::invalidateDirectoryCache();
    benchmark::DoNotOptimize(platform::toNativePath(g));
  }
}
BENCHMARK(BM_GamePathMixedCaseNoCache);

void BM_RandomNext(benchmark::State& state) {
  DaDor::Random_Seed(1);
  for (auto _ : state) benchmark::DoNotOptimize(DaDor::Random_Next());
}
BENCHMARK(BM_RandomNext);

void BM_StdMt19937(benchmark::State& state) {
  std::mt19937 mt(1);
  for (auto _ : state) benchmark::DoNotOptimize(mt());
}
BENCHMARK(BM_StdMt19937);

}  // namespace
