/*
 * Exercises the pool allocator through its public calls: alignment, merging of freed chunks into
 * the top, separately mapped large blocks, growth by regions, trimming, corruption reports and
 * refusal of impossible sizes. The fixture gives a test a fresh pool and notes the size of its top
 * before anything is allocated; finding that size again after the frees shows that no chunk stayed
 * split off. Tests that need another capacity, or the byte count PoolDestroy returns, build their
 * own pool instead.
 */
#include "engine/task_heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Global because the corruption handler is a plain function that gets a message and no context
// pointer.
std::vector<std::string> gCorruptions;
void RecordCorruption(const char* what) { gCorruptions.push_back(what); }

class TaskHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gCorruptions.clear();
    heap = PoolCreate();
    ASSERT_NE(heap, nullptr);
    initialTop = PoolGetStats(heap).topSize;
  }
  // The handler is set without naming a pool, so it would outlast this test if it were not reset.
  // The pool goes first, while a recording handler is still installed, because a test may leave it
  // damaged.
  void TearDown() override {
    if (heap) PoolDestroy(heap);
    PoolSetCorruptionHandler(nullptr);
  }
  TaskPool* heap = nullptr;
  size_t initialTop = 0;
};

bool Aligned(void* p) { return reinterpret_cast<uintptr_t>(p) % kTaskPoolAlignment == 0; }

TEST_F(TaskHeapTest, OneByteBlockIsAligned) {
  void* p = PoolAlloc(heap, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(Aligned(p));
  EXPECT_GE(PoolBlockSize(heap, p), 1u);
  PoolFree(heap, p);
  EXPECT_EQ(PoolGetStats(heap).topSize, initialTop);
}

TEST_F(TaskHeapTest, ReverseOrderFreesMergeBackIntoTop) {
  std::vector<void*> blocks;
  for (int i = 0; i < 1000; ++i) {
    blocks.push_back(PoolAlloc(heap, 72));
    ASSERT_TRUE(Aligned(blocks.back()));
    // Fills all 72 requested bytes, so a block that came out too small would spoil its neighbour
    // and show up in the frees below.
    std::memset(blocks.back(), i & 0xFF, 72);
  }
  EXPECT_LT(PoolGetStats(heap).topSize, initialTop);
  for (int i = 999; i >= 0; --i) PoolFree(heap, blocks[i]);
  EXPECT_EQ(PoolGetStats(heap).topSize, initialTop);
}

// Random sizes and free order from a fixed seed, so a failing run repeats exactly. Each live block
// carries its own fill byte, and a mismatch when it is freed means that another block or the pool
// wrote into it.
TEST_F(TaskHeapTest, RandomAllocationsStayAlignedIntactAndCoalesce) {
  std::mt19937 rng(1234);
  struct Live {
    unsigned char* p;
    size_t n;
    unsigned char fill;
  };
  std::vector<Live> live;
  for (int step = 0; step < 10000; ++step) {
    // Allocating 55 times in 100 and freeing otherwise leaves roughly 1000 blocks live after 10000
    // steps.
    if (live.empty() || rng() % 100 < 55) {
      // Either remainder can be 0, so a request for zero bytes must also give a non-null, aligned
      // block.
      size_t n = rng() % 4 == 0 ? rng() % 4000 : rng() % 600;
      if (rng() % 200 == 0) n = 300000 + rng() % 100000;  // a block mapped by itself
      auto* p = static_cast<unsigned char*>(PoolAlloc(heap, n));
      ASSERT_NE(p, nullptr);
      ASSERT_TRUE(Aligned(p)) << n;
      ASSERT_GE(PoolBlockSize(heap, p), n);
      auto fill = static_cast<unsigned char>(rng());
      std::memset(p, fill, n);
      live.push_back({p, n, fill});
    } else {
      size_t i = rng() % live.size();
      Live l = live[i];
      for (size_t k = 0; k < l.n; ++k) ASSERT_EQ(l.p[k], l.fill) << "block overwritten";
      PoolFree(heap, l.p);
      // The last entry fills the gap, which avoids shifting the vector; if i is the last entry, it
      // is simply popped.
      live[i] = live.back();
      live.pop_back();
    }
  }
  for (auto& l : live) PoolFree(heap, l.p);
  TaskPoolStats s = PoolGetStats(heap);
  EXPECT_EQ(s.topSize, initialTop) << "free chunks did not merge back";
  EXPECT_EQ(s.directBlocks, 0u);
  EXPECT_TRUE(gCorruptions.empty());
}

TEST_F(TaskHeapTest, LargeBlocksAreMappedAndUnmappedAtOnce) {
  TaskPoolStats before = PoolGetStats(heap);
  void* big = PoolAlloc(heap, 300 * 1024);
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(Aligned(big));
  TaskPoolStats during = PoolGetStats(heap);
  EXPECT_EQ(during.directBlocks, 1u);
  // The mapped and unmapped region counts only add up, so they are compared with the earlier
  // snapshot, while directBlocks falls back to 0 after the free.
  EXPECT_EQ(during.regionsMapped, before.regionsMapped + 1);
  EXPECT_EQ(during.topSize, before.topSize) << "a large block must not come from the top";
  std::memset(big, 1, 300 * 1024);
  PoolFree(heap, big);
  TaskPoolStats after = PoolGetStats(heap);
  EXPECT_EQ(after.directBlocks, 0u);
  EXPECT_EQ(after.regionsUnmapped, before.regionsUnmapped + 1);
  EXPECT_EQ(after.mappedBytes, before.mappedBytes);
}

TEST_F(TaskHeapTest, ExhaustingTheFirstRegionAddsASegment) {
  std::vector<void*> blocks;
  const size_t n = 200 * 1024;  // below the separate-mapping threshold
  // Asks for at least four blocks more than the whole capacity, so the first region cannot hold
  // them all.
  for (size_t total = 0; total < kTaskPoolCapacity + 4 * n; total += n) {
    void* p = PoolAlloc(heap, n);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(Aligned(p));
    blocks.push_back(p);
  }
  TaskPoolStats s = PoolGetStats(heap);
  EXPECT_GE(s.segments, 2u);
  EXPECT_GT(s.mappedBytes, kTaskPoolCapacity);
  for (void* p : blocks) PoolFree(heap, p);
  // The growth region holding the top stays; any other that emptied is gone.
  EXPECT_TRUE(gCorruptions.empty());
}

TEST(TaskHeapGrowth, EmptiedGrowthRegionsAreReleasedAndDestroyCountsAll) {
  TaskPool* heap = PoolCreateWithCapacity(64 * 1024);
  ASSERT_NE(heap, nullptr);
  std::vector<void*> blocks;
  // Grow until a fourth region exists; the block that made it lives there.
  while (PoolGetStats(heap).segments < 4) {
    blocks.push_back(PoolAlloc(heap, 1000));
    ASSERT_NE(blocks.back(), nullptr);
  }
  TaskPoolStats grown = PoolGetStats(heap);
  void* last = blocks.back();
  blocks.pop_back();
  // Frees everything except the block in the fourth region. Regions two and three become empty and
  // are unmapped; the first stays although empty, and the fourth holds both the last block and the
  // top.
  for (void* p : blocks) PoolFree(heap, p);
  TaskPoolStats freed = PoolGetStats(heap);
  EXPECT_EQ(freed.regionsUnmapped, 2u) << "emptied growth regions were kept";
  EXPECT_EQ(freed.segments, 2u);  // the first region and the top's
  EXPECT_LT(freed.mappedBytes, grown.mappedBytes);
  void* big = PoolAlloc(heap, 1 << 20);
  ASSERT_NE(big, nullptr);
  ASSERT_NE(last, nullptr);
  // Read after the 1 MiB request, so the total expected from PoolDestroy includes whatever that
  // block added.
  size_t mapped = PoolGetStats(heap).mappedBytes;
  EXPECT_EQ(PoolDestroy(heap), mapped);  // live blocks and all regions go
}

TEST(TaskHeapCreate, DestroyOfAFreshHeapReleasesTheFirstRegion) {
  TaskPool* heap = PoolCreate();
  ASSERT_NE(heap, nullptr);
  TaskPoolStats s = PoolGetStats(heap);
  EXPECT_EQ(s.segments, 1u);
  EXPECT_GE(s.mappedBytes, kTaskPoolCapacity);
  EXPECT_LT(s.mappedBytes, kTaskPoolCapacity + 128 * 1024);
  EXPECT_EQ(PoolDestroy(heap), s.mappedBytes);
}

TEST(TaskHeapTrim, FreeTopPagesOfAGrowthRegionAreHandedBack) {
  // A 32 MiB first region grows by 4 MiB regions.
  TaskPool* heap = PoolCreateWithCapacity(32u << 20);
  ASSERT_NE(heap, nullptr);
  const size_t n = 200 * 1024;
  std::vector<void*> filler;
  while (PoolGetStats(heap).segments < 2) filler.push_back(PoolAlloc(heap, n));
  // The block that forced the second region lies in it, so it moves from the filler to the group
  // that is freed first.
  std::vector<void*> grown{filler.back()};
  filler.pop_back();
  while (PoolGetStats(heap).topSize > n + 4096) grown.push_back(PoolAlloc(heap, n));
  for (void* p : grown) std::memset(p, 7, n);
  EXPECT_EQ(PoolGetStats(heap).bytesTrimmed, 0u);
  // Newest first, so the freed blocks join the top one after another and it grows large enough to
  // be trimmed.
  for (auto it = grown.rbegin(); it != grown.rend(); ++it) PoolFree(heap, *it);
  TaskPoolStats s = PoolGetStats(heap);
  EXPECT_GT(s.bytesTrimmed, 2u << 20);
  EXPECT_EQ(s.segments, 2u) << "the region holding the top stays mapped";
  void* again = PoolAlloc(heap, n);  // trimmed pages come back usable
  std::memset(again, 1, n);
  PoolFree(heap, again);
  for (void* p : filler) PoolFree(heap, p);
  // The first region is the standing capacity: never trimmed.
  EXPECT_EQ(PoolGetStats(heap).bytesTrimmed, s.bytesTrimmed);
  PoolDestroy(heap);
}

TEST_F(TaskHeapTest, CorruptionIsDetected) {
  PoolSetCorruptionHandler(RecordCorruption);
  struct Case {
    const char* what;
    void (*damage)(TaskPool* heap, void* block, void* neighbour);
  } cases[] = {
      {"double free",
       [](TaskPool* h, void* b, void*) {
         PoolFree(h, b);
         PoolFree(h, b);
       }},
      {"misaligned pointer", [](TaskPool* h, void* b, void*) { PoolFree(h, static_cast<char*>(b) + 16); }},
      {"foreign pointer",
       [](TaskPool* h, void*, void*) {
         alignas(128) static char outside[256];
         PoolFree(h, outside);
       }},
      {"header overwritten",
       [](TaskPool* h, void* b, void*) {
         // The pool's bookkeeping for a block sits in the 8 bytes before its pointer; zeroing them
         // imitates a write in front of the block.
         std::memset(static_cast<char*>(b) - 8, 0, 8);
         PoolFree(h, b);
       }},
      {"overrun into the next header",
       [](TaskPool* h, void*, void* n) {
         std::memset(static_cast<char*>(n) - 8, 0xFF, 8);
         PoolFree(h, n);
       }},
      {"large block freed twice",
       [](TaskPool* h, void*, void*) {
         // The first free unmaps a block this large, so the second must be recognised without
         // reading its old header.
         void* big = PoolAlloc(h, 512 * 1024);
         PoolFree(h, big);
         PoolFree(h, big);
       }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    PoolDestroy(heap);
    heap = PoolCreate();
    // Cleared after the old pool is destroyed, so a report from tearing down the previous case's
    // damage is not counted here.
    gCorruptions.clear();
    void* a = PoolAlloc(heap, 100);
    void* b = PoolAlloc(heap, 100);
    PoolAlloc(heap, 100);
    c.damage(heap, a, b);
    // Exactly one report, and the recording handler returns, so PoolFree has to come back to its
    // caller after reporting.
    EXPECT_EQ(gCorruptions.size(), 1u);
  }
}

TEST(TaskHeapDeath, DefaultCorruptionHandlerStopsTheProgram) {
  // The threadsafe style runs the death test in a freshly started copy of the test program instead
  // of continuing from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TaskPool* heap = PoolCreate();
        void* p = PoolAlloc(heap, 10);
        PoolFree(heap, p);
        PoolFree(heap, p);
      },
      "heap corruption");
}

TEST(TaskHeapLimits, AbsurdRequestsFail) {
  TaskPool* heap = PoolCreate();
  // Adding a header or rounding up would wrap these sizes to small ones: the largest size_t plus 8
  // is 7. They must be refused before that sum is used.
  EXPECT_EQ(PoolAlloc(heap, ~size_t(0)), nullptr);
  EXPECT_EQ(PoolAlloc(heap, ~size_t(0) - 200), nullptr);
  EXPECT_EQ(PoolAlloc(nullptr, 10), nullptr);
  PoolFree(heap, nullptr);
  PoolDestroy(heap);
}

}  // namespace
