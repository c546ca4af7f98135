// Stand-alone driver for the fuzz targets: runs LLVMFuzzerTestOneInput over a
// fixed number of seeded inputs (random bytes, and mutations of earlier ones)
// so that CI runs them as tests without libFuzzer. Each run takes a new seed
// and says it first; `<target> <iterations> <seed>` (or ZORBE_FUZZ_SEED)
// runs the same inputs again.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Optional seeds a target may supply (well-formed inputs to mutate from).
extern "C" __attribute__((weak)) void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds);

namespace {

// The readers under test may write relative to the current folder (the
// library's Log.txt, once one logs a bad input), so the run takes place in a
// temporary folder of its own, removed when the run ends; never in the
// folder the driver was started from.
class FuzzRunFolder {
 public:
  FuzzRunFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/zorbe_fuzz_XXXXXX";
    if (!::mkdtemp(pattern.data()) || ::chdir(pattern.c_str()) != 0) {
      std::fprintf(stderr, "cannot run in a temporary folder: %s\n", pattern.c_str());
      std::exit(1);
    }
    folder_ = pattern;
  }
  ~FuzzRunFolder() {
    std::error_code ignored;
    std::filesystem::current_path("/", ignored);
    std::filesystem::remove_all(folder_, ignored);
  }
  FuzzRunFolder(const FuzzRunFolder&) = delete;
  FuzzRunFolder& operator=(const FuzzRunFolder&) = delete;

 private:
  std::string folder_;
};

// The run's seed: the second argument, else ZORBE_FUZZ_SEED, else a new one
// for every run (so that each run tries other inputs).
unsigned long RunSeed(int argc, char** argv) {
  if (argc > 2) return std::strtoul(argv[2], nullptr, 10);
  if (const char* given = std::getenv("ZORBE_FUZZ_SEED"); given && *given) return std::strtoul(given, nullptr, 10);
  return std::random_device{}();
}

}  // namespace

int main(int argc, char** argv) {
  long iterations = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 10000;
  const unsigned long seed = RunSeed(argc, argv);
  // Said before the first input, so that a run that fails is replayed with
  // the same inputs: `<target> <iterations> <seed>`.
  std::printf("seed %lu (replay: %s %ld %lu)\n", seed, argc > 0 ? argv[0] : "fuzz", iterations, seed);
  std::fflush(stdout);
  const FuzzRunFolder runFolder;
  std::mt19937 rng(static_cast<std::mt19937::result_type>(seed));
  std::vector<std::vector<uint8_t>> pool;
  if (ZorbeFuzzSeeds) ZorbeFuzzSeeds(&pool);
  if (pool.empty()) pool.push_back({});
  for (const auto& s : pool) LLVMFuzzerTestOneInput(s.data(), s.size());
  for (long i = 0; i < iterations; ++i) {
    std::vector<uint8_t> in;
    if (rng() % 4 == 0) {
      in.resize(rng() % 512);
      for (auto& b : in) b = static_cast<uint8_t>(rng());
    } else {
      in = pool[rng() % pool.size()];
      int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits; ++e) {
        switch (rng() % 4) {
          case 0:
            if (!in.empty()) in[rng() % in.size()] = static_cast<uint8_t>(rng());
            break;
          case 1:
            if (!in.empty()) in.resize(rng() % in.size());
            break;
          case 2: in.insert(in.begin() + (in.empty() ? 0 : rng() % in.size()), static_cast<uint8_t>(rng())); break;
          case 3:
            if (!in.empty()) in[rng() % in.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        }
      }
      if (pool.size() < 256) pool.push_back(in);
    }
    LLVMFuzzerTestOneInput(in.data(), in.size());
  }
  std::printf("%ld inputs run\n", iterations);
  return 0;
}
