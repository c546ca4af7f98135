// Task scheduler and task heap: one frame of inserting, walking and deleting
// 10,000 tasks, and task-heap blocks against glibc malloc / aligned_alloc.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "engine/task.h"
#include "engine/task_heap.h"

namespace {

struct BenchTask : Task {
  explicit BenchTask(float p) : Task(p) {}
  void Update() override { ++counter; }
  void Draw() override { ++counter; }
  int counter = 0;
  char body[160];  // about the size of a small widget
};

// distinct 0: ascending priorities (every task goes to the back).
std::vector<float> Priorities(int n, int distinct) {
  std::mt19937 rng(42);
  std::vector<float> p(n);
  for (int i = 0; i < n; ++i)
    p[i] = distinct ? static_cast<float>(rng() % static_cast<unsigned>(distinct)) : static_cast<float>(i);
  return p;
}

// One frame: free step, insert n tasks, update walk, draw walk, delete all.
void BM_TaskFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const auto prio = Priorities(n, static_cast<int>(state.range(1)));
  InitTaskSystem();
  std::vector<Task*> tasks(n);
  for (auto _ : state) {
    FreeDeferredTasks();
    for (int i = 0; i < n; ++i) tasks[i] = new BenchTask(prio[i]);
    UpdateAllTasks();
    DrawAllTasks();
    for (Task* t : tasks) delete t;
  }
  ShutdownTaskSystem();
  state.SetItemsProcessed(state.iterations() * n);
}
// 10,000 tasks in ascending priority (each goes to the back), over 8
// priorities and over 10,000 distinct ones in random order (an insert walks
// half the list on average).
BENCHMARK(BM_TaskFrame)->Args({10000, 0})->Args({10000, 8})->Args({10000, 10000})->Unit(benchmark::kMillisecond);

void BM_TaskWalk(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  InitTaskSystem();
  for (float p : Priorities(n, 64)) new BenchTask(p);
  for (auto _ : state) UpdateAllTasks();
  ShutdownTaskSystem();
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TaskWalk)->Arg(10000)->Unit(benchmark::kMicrosecond);

std::vector<size_t> Sizes(int n) {
  std::mt19937 rng(7);
  std::vector<size_t> s(n);
  for (auto& v : s) v = 64 + rng() % 600;
  return s;
}

// Allocate n blocks of 64..663 bytes, touch them, free them in a shuffled order.
template <class Alloc, class Free>
void AllocPattern(benchmark::State& state, Alloc alloc, Free release) {
  const int n = static_cast<int>(state.range(0));
  const auto sizes = Sizes(n);
  std::vector<int> order(n);
  for (int i = 0; i < n; ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), std::mt19937(3));
  std::vector<void*> blocks(n);
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) {
      blocks[i] = alloc(sizes[i]);
      *static_cast<char*>(blocks[i]) = 1;
    }
    for (int i : order) release(blocks[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_TaskHeapAlloc(benchmark::State& state) {
  TaskPool* heap = PoolCreate();
  AllocPattern(
      state, [heap](size_t n) { return PoolAlloc(heap, n); }, [heap](void* p) { PoolFree(heap, p); });
  PoolDestroy(heap);
}
void BM_GlibcMalloc(benchmark::State& state) {
  AllocPattern(
      state, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}
void BM_GlibcAlignedAlloc128(benchmark::State& state) {
  AllocPattern(
      state, [](size_t n) { return std::aligned_alloc(128, (n + 127) & ~size_t(127)); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_TaskHeapAlloc)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlibcMalloc)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlibcAlignedAlloc128)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Steady state: a live population of 10,000 blocks, one free and one
// allocation per step at random places.
template <class Alloc, class Free>
void ChurnPattern(benchmark::State& state, Alloc alloc, Free release) {
  const int n = 10000;
  const auto sizes = Sizes(n);
  std::vector<void*> blocks(n);
  for (int i = 0; i < n; ++i) blocks[i] = alloc(sizes[i]);
  std::mt19937 rng(11);
  for (auto _ : state) {
    int i = static_cast<int>(rng() % n);
    release(blocks[i]);
    blocks[i] = alloc(sizes[(i * 7) % n]);
    benchmark::DoNotOptimize(blocks[i]);
  }
  for (void* p : blocks) release(p);
  state.SetItemsProcessed(state.iterations());
}
void BM_TaskHeapChurn(benchmark::State& state) {
  TaskPool* heap = PoolCreate();
  ChurnPattern(
      state, [heap](size_t n) { return PoolAlloc(heap, n); }, [heap](void* p) { PoolFree(heap, p); });
  PoolDestroy(heap);
}
void BM_GlibcMallocChurn(benchmark::State& state) {
  ChurnPattern(
      state, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}
BENCHMARK(BM_TaskHeapChurn);
BENCHMARK(BM_GlibcMallocChurn);

}  // namespace
