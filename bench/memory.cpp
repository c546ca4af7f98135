// The tracked allocator (tagged TLSF heaps) against glibc malloc, on the same
// allocate/free mixes of small and large blocks.
//
// Blocks are kept observable with ClobberMemory, not DoNotOptimize on the
// block pointers: the benchmark library of Debian 12 (1.7.1) lets GCC lose a
// store made just before DoNotOptimize(lvalue).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "lib/base/log.h"
#include "lib/base/memory.h"

namespace {

struct Tracked {
  static void* alloc(size_t n) { return DaDor::Memory_Alloc(n, __FILE__, __LINE__); }
  static void release(void* p) { DaDor::Memory_Free(p); }
  static void* resize(void* p, size_t n) { return DaDor::Memory_Realloc(p, n, __FILE__, __LINE__); }
};

struct Glibc {
  static void* alloc(size_t n) { return std::malloc(n); }
  static void release(void* p) { std::free(p); }
  static void* resize(void* p, size_t n) { return std::realloc(p, n); }
};

std::vector<size_t> sizes(size_t count, size_t lo, size_t hi, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<size_t> d(lo, hi);
  std::vector<size_t> out(count);
  for (size_t& s : out) s = d(rng);
  return out;
}

// Allocates a batch, touches each block, frees it in shuffled order.
template <class A>
void batch(benchmark::State& state, size_t lo, size_t hi) {
  DaDor::Log_SetEnabled(0);
  const size_t n = static_cast<size_t>(state.range(0));
  std::vector<size_t> sz = sizes(n, lo, hi, 1);
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(2));
  std::vector<void*> blocks(n);
  for (auto _ : state) {
    for (size_t i = 0; i < n; ++i) {
      blocks[i] = A::alloc(sz[i]);
      static_cast<char*>(blocks[i])[0] = 1;
    }
    for (size_t i : order) A::release(blocks[i]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}

template <class A>
void BM_SmallBatch(benchmark::State& state) {
  batch<A>(state, 8, 512);
}
// The same with one block that lives throughout, as in a running program:
// the heap's area stays mapped between batches.
template <class A>
void BM_SmallBatchWarm(benchmark::State& state) {
  void* resident = A::alloc(64);
  batch<A>(state, 8, 512);
  A::release(resident);
}
template <class A>
void BM_LargeBatch(benchmark::State& state) {
  batch<A>(state, 65537, 1 << 20);
}
template <class A>
void BM_LargeBatchWarm(benchmark::State& state) {
  void* resident = A::alloc(70000);
  batch<A>(state, 65537, 1 << 20);
  A::release(resident);
}

// A steady live set with random frees and allocations: nine small blocks to
// one large, some reallocations.
template <class A>
void BM_Churn(benchmark::State& state) {
  DaDor::Log_SetEnabled(0);
  const size_t live = static_cast<size_t>(state.range(0));
  std::mt19937 rng(3);
  auto pick = [&]() -> size_t { return rng() % 10 ? 8 + rng() % 1024 : 65537 + rng() % (256 * 1024); };
  std::vector<void*> blocks(live);
  for (void*& p : blocks) p = A::alloc(pick());
  std::vector<size_t> script(1 << 16);
  for (size_t& s : script) s = rng();
  size_t k = 0;
  for (auto _ : state) {
    size_t r = script[k++ & (script.size() - 1)];
    size_t i = r % live;
    if (r & 0x100000) {
      blocks[i] = A::resize(blocks[i], pick());
    } else {
      A::release(blocks[i]);
      blocks[i] = A::alloc(pick());
    }
    benchmark::ClobberMemory();
  }
  for (void* p : blocks) A::release(p);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// One block allocated and freed alone: the tracked heap maps and unmaps its
// area every time (an area goes back with its last block).
template <class A>
void BM_LoneBlock(benchmark::State& state) {
  DaDor::Log_SetEnabled(0);
  const size_t n = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    void* p = A::alloc(n);
    static_cast<char*>(p)[0] = 1;
    benchmark::ClobberMemory();
    A::release(p);
  }
}

}  // namespace

BENCHMARK_TEMPLATE(BM_SmallBatch, Tracked)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_SmallBatch, Glibc)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_SmallBatchWarm, Tracked)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_SmallBatchWarm, Glibc)->Arg(1000)->Arg(10000);
BENCHMARK_TEMPLATE(BM_LargeBatch, Tracked)->Arg(100);
BENCHMARK_TEMPLATE(BM_LargeBatch, Glibc)->Arg(100);
BENCHMARK_TEMPLATE(BM_LargeBatchWarm, Tracked)->Arg(100);
BENCHMARK_TEMPLATE(BM_LargeBatchWarm, Glibc)->Arg(100);
BENCHMARK_TEMPLATE(BM_Churn, Tracked)->Arg(1000);
BENCHMARK_TEMPLATE(BM_Churn, Glibc)->Arg(1000);
BENCHMARK_TEMPLATE(BM_LoneBlock, Tracked)->Arg(64)->Arg(200000);
BENCHMARK_TEMPLATE(BM_LoneBlock, Glibc)->Arg(64)->Arg(200000);
