// The TLSF tagged heap on its own: placement, splitting and merging, growth
// by areas, in-place reallocation, the consistency check and the fatal checks.
#include "lib/base/heap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "lib/base/log.h"
#include "platform/vmem.h"
#include "tests/lib_base/resident_pages.h"

namespace DaDor {
namespace {

// Page callbacks over virtual memory that count areas and can refuse sizes.
struct PageCounter {
  int allocs = 0;
  int frees = 0;
  int refused = 0;
  size_t refuseAbove = SIZE_MAX;
  std::vector<size_t> asked;
};
PageCounter* g_pages = nullptr;

int countingAlloc(int userData, size_t size, HeapPage* page) {
  g_pages->asked.push_back(size);
  if (size > g_pages->refuseAbove) {
    g_pages->refused++;
    return -1;
  }
  if (Heap_VmemPageAlloc(userData, size, page) != 0) return -1;
  g_pages->allocs++;
  return 0;
}
int countingFree(int userData, HeapPage* page) {
  g_pages->frees++;
  return Heap_VmemPageFree(userData, page);
}

class HeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log_SetEnabled(0);
    g_pages = &pages;
    Heap_Initialize(&heap, 1, 16, 1, 256 * 1024, 0, countingAlloc, nullptr, nullptr, countingFree);
  }
  void TearDown() override {
    Heap_Terminate(&heap);
    g_pages = nullptr;
    Log_SetEnabled(1);
  }
  void* alloc(size_t n, size_t align = 0, const char* path = "heap_test.cpp", int line = 1) {
    return Heap_AllocBlock(&heap, n, align, path, line);
  }
  MemTag* tag(void* p) { return Heap_TagOf(p); }

  Heap heap{};
  PageCounter pages;
};

TEST_F(HeapTest, LayoutFollowsTheTag) {
  void* p = alloc(10);
  ASSERT_NE(p, nullptr);
  MemTag* t = tag(p);
  EXPECT_EQ(t->magic, kMemTagMagic);
  EXPECT_EQ(std::memcmp(&t->magic, "DMEM", 4), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(static_cast<unsigned char*>(p) - reinterpret_cast<unsigned char*>(t),
            static_cast<ptrdiff_t>(kMemBlockOverhead - kMemTagGuardSize));
  for (unsigned char g : t->guard) EXPECT_EQ(g, 0xAA);
  // Guard bytes right behind the user data up to the end of the block.
  auto* end = reinterpret_cast<unsigned char*>(t) + t->size;
  for (unsigned char* q = static_cast<unsigned char*>(p) + 10; q < end; ++q) ASSERT_EQ(*q, 0xAA);
  EXPECT_GE(t->size, kMemBlockOverhead + 10);
  EXPECT_EQ(t->userSize, 10u);
  EXPECT_TRUE(t->flags & kMemTagUsed);
  HeapErrorCheck(&heap);
}

TEST_F(HeapTest, TagNamesAndLines) {
  struct Case {
    const char* path;
    int line;
    const char* name;
    int storedLine;
  } cases[] = {
      {nullptr, -1, "NoName", 0},
      {"a.cpp", 12, "a.cpp", 12},
      {"exactly16chars.h", 7, "exactly16chars.h", 7},
      {"lib/base/some_longer_module.cpp", 0x2ABCD, "er_module.cpp", 0x2ABCD},
      {"x/abcdefghijklmnopq.c", 3, "bcdefghijklmnopq.c", 3},
  };
  for (const Case& c : cases) {
    void* p = alloc(8, 0, c.path, c.line);
    MemTag* t = tag(p);
    std::string name(t->name, strnlen(t->name, sizeof t->name));
    if (c.path && std::strlen(c.path) > 16) {
      std::string full(c.path);
      EXPECT_EQ(name, full.substr(full.size() - 17)) << c.path;
    } else {
      EXPECT_EQ(name, c.name);
    }
    EXPECT_EQ(t->line | ((t->flags & kMemTagLineHigh) << 16), c.storedLine) << c.path;
    FreeMemory(p);
  }
}

TEST_F(HeapTest, FirstAllocationAddsOneAreaWithGrowthAndUnit) {
  void* p = alloc(1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(heap.areaCount, 1);
  ASSERT_EQ(pages.asked.size(), 1u);
  // 1 MiB of growth plus the 256 KiB unit of this heap (and the area record).
  EXPECT_GE(pages.asked[0], size_t(0x100000 + 256 * 1024));
  EXPECT_LT(pages.asked[0], size_t(0x100000 + 256 * 1024 + 4096));
  FreeMemory(p);
  // The area goes back with its last block.
  EXPECT_EQ(heap.areaCount, 0);
  EXPECT_EQ(pages.frees, 1);
  EXPECT_EQ(heap.totalFreeSize, 0u);
  EXPECT_EQ(heap.freeTagNum, 0);
}

// With the default virtual-memory callbacks an area still leaves the heap
// with its last block, but keeps its address range: the next area that fits
// takes the same range (no fresh mapping, no page faults), one that does not
// fit gets a fresh one, and the heap's terminate gives the range back.
TEST(HeapSpareArea, TheLastAreaGivenBackIsTakenAgain) {
  Log_SetEnabled(0);
  Heap h{};
  Heap_Initialize(&h, 1, 16, 1, 256 * 1024, 0, nullptr, nullptr, nullptr, nullptr);
  void* p = Heap_AllocBlock(&h, 300 * 1024, 0, "heap_test.cpp", 1);
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x5C, 300 * 1024);
  void* area = h.areaFirst->address;
  FreeMemory(p);
  EXPECT_EQ(h.areaCount, 0);
  EXPECT_EQ(h.totalFreeSize, 0u);
  EXPECT_EQ(h.freeTagNum, 0);
  ASSERT_EQ(h.hasSpare, 1);
  void* q = Heap_AllocBlock(&h, 200 * 1024, 0, "heap_test.cpp", 2);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(h.areaFirst->address, area) << "the kept range is used again";
  EXPECT_EQ(h.hasSpare, 0);
  EXPECT_EQ(HeapErrorCheck(&h), 0);
  FreeMemory(q);
  // Far larger than the kept range: a fresh area, and the kept one stays.
  void* big = Heap_AllocBlock(&h, 8 * 1024 * 1024, 0, "heap_test.cpp", 3);
  ASSERT_NE(big, nullptr);
  EXPECT_NE(h.areaFirst->address, area);
  EXPECT_EQ(h.hasSpare, 1);
  std::memset(big, 1, 8 * 1024 * 1024);
  FreeMemory(big);  // replaces the kept range
  EXPECT_EQ(h.hasSpare, 1);
  EXPECT_EQ(h.areaCount, 0);
  Heap_Terminate(&h);
  EXPECT_EQ(h.hasSpare, 0);
  Log_SetEnabled(1);
}

// A large area kept as the spare keeps its range but not all its pages: a
// picture-sized block freed once is not held in memory for good. Its first
// megabyte stays, as does a small area's whole.
TEST(HeapSpareArea, ALargeSpareGivesItsPagesBeyondTheFirstMegabyteBack) {
  Log_SetEnabled(0);
  Heap h{};
  Heap_Initialize(&h, 1, 16, 1, 256 * 1024, 0, nullptr, nullptr, nullptr, nullptr);
  const struct {
    size_t bytes;
    size_t mostResident;  // of the spare's range, in bytes
  } cases[] = {{300 * 1024, 2 * 1024 * 1024}, {8 * 1024 * 1024, 1024 * 1024 + 64 * 1024}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    void* p = Heap_AllocBlock(&h, c.bytes, 0, "heap_test.cpp", 1);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5C, c.bytes);
    FreeMemory(p);
    ASSERT_EQ(h.hasSpare, 1);
    const size_t resident = zorbe_test::ResidentPages(h.spare.address, h.spare.size) * platform::vmemPageSize();
    EXPECT_LE(resident, c.mostResident);
    EXPECT_GE(resident, std::min(c.bytes, size_t(1024 * 1024))) << "the first pages stay";
  }
  // The range is still taken again whole.
  void* again = Heap_AllocBlock(&h, 6 * 1024 * 1024, 0, "heap_test.cpp", 2);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(h.hasSpare, 0);
  std::memset(again, 1, 6 * 1024 * 1024);
  EXPECT_EQ(HeapErrorCheck(&h), 0);
  FreeMemory(again);
  Heap_Terminate(&h);
  Log_SetEnabled(1);
}

// A block freed while its area lives on (a block before and after it still
// used) gives the whole pages of its body back from a megabyte up: a
// decoded picture copied into its graph is not held resident beside it.
// Smaller ones keep theirs, and either is taken again sound, reading the
// bytes written into it.
TEST(HeapFreedBlock, ALargeFreedBlockInALiveAreaGivesItsPagesBack) {
  Log_SetEnabled(0);
  const size_t page = platform::vmemPageSize();
  const struct {
    size_t bytes;
    bool givenBack;
  } cases[] = {{256 * 1024, false}, {1024 * 1024 - 4096, false}, {2 * 1024 * 1024, true}, {3686400, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    Heap h{};
    Heap_Initialize(&h, 1, 16, 1, 16 * 1024 * 1024, 0, nullptr, nullptr, nullptr, nullptr);
    void* before = Heap_AllocBlock(&h, 64, 0, "heap_test.cpp", 1);
    void* block = Heap_AllocBlock(&h, c.bytes, 0, "heap_test.cpp", 2);
    void* after = Heap_AllocBlock(&h, 64, 0, "heap_test.cpp", 3);
    ASSERT_TRUE(before && block && after);
    std::memset(block, 0x5C, c.bytes);
    FreeMemory(block);
    ASSERT_EQ(h.areaCount, 1) << "the area lives on";
    // The body's whole pages past the free block's tag.
    const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page) / page * page;
    const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + c.bytes - page) / page * page;
    const size_t resident = zorbe_test::ResidentPages(reinterpret_cast<void*>(from), to - from);
    if (c.givenBack)
      EXPECT_EQ(resident, 0u);
    else
      EXPECT_EQ(resident, (to - from) / page);
    EXPECT_EQ(HeapErrorCheck(&h), 0);
    void* again = Heap_AllocBlock(&h, c.bytes, 0, "heap_test.cpp", 4);
    ASSERT_NE(again, nullptr);
    std::memset(again, 0x33, c.bytes);
    EXPECT_EQ(static_cast<unsigned char*>(again)[c.bytes / 2], 0x33);
    EXPECT_EQ(HeapErrorCheck(&h), 0);
    FreeMemory(again);
    FreeMemory(before);
    FreeMemory(after);
    Heap_Terminate(&h);
  }
  Log_SetEnabled(1);
}

TEST_F(HeapTest, SplitAndMergeKeepCounters) {
  void* a = alloc(100);
  void* b = alloc(100);
  void* c = alloc(100);
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(heap.useTagNum, 3);
  EXPECT_EQ(heap.freeTagNum, 1);  // the rest of the area
  FreeMemory(b);
  EXPECT_EQ(heap.freeTagNum, 2);
  HeapErrorCheck(&heap);
  FreeMemory(a);  // merges with b's block
  EXPECT_EQ(heap.freeTagNum, 2);
  HeapErrorCheck(&heap);
  void* d = alloc(100);  // keeps the area alive
  FreeMemory(c);         // merges both ways
  HeapErrorCheck(&heap);
  EXPECT_EQ(heap.useTagNum, 1);
  FreeMemory(d);
  EXPECT_EQ(heap.areaCount, 0);
}

TEST_F(HeapTest, AlignmentIsHonoured) {
  std::vector<void*> blocks;
  for (size_t align : {0, 1, 16, 32, 64, 100, 4096}) {
    void* p = alloc(33, align);
    ASSERT_NE(p, nullptr);
    size_t want = align <= 16 ? 16 : std::bit_ceil(align);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % want, 0u) << align;
    EXPECT_EQ(tag(p), Heap_FindTag(&heap, p));
    blocks.push_back(p);
  }
  HeapErrorCheck(&heap);
  for (void* p : blocks) FreeMemory(p);
}

TEST_F(HeapTest, HugeRequestsAreRefusedWithoutOverflow) {
  for (size_t n : {SIZE_MAX, SIZE_MAX - 100, SIZE_MAX / 2, size_t(kHeapMaxRequest) + 1})
    EXPECT_EQ(alloc(n), nullptr) << n;
  EXPECT_EQ(alloc(0), nullptr);
  EXPECT_EQ(pages.allocs, 0);
  void* p = alloc(16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(ReallocMemory(p, SIZE_MAX - 8, 0, nullptr, 0), nullptr);
  EXPECT_EQ(GetAllocSize(p), 16u);  // still valid
  FreeMemory(p);
}

TEST_F(HeapTest, GrowthHalvesTheUnitThenGivesUp) {
  Heap_Terminate(&heap);
  Heap_Initialize(&heap, 1, 16, 1, 4 * 0x100000, 0, countingAlloc, nullptr, nullptr, countingFree);
  pages.refuseAbove = 0x100000 + 0x100000 + 8192;  // only the 1 MiB unit fits
  void* p = alloc(10);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(pages.asked.size(), 3u);  // 4 MiB, 2 MiB, 1 MiB units
  EXPECT_GT(pages.asked[0], pages.asked[1]);
  EXPECT_GT(pages.asked[1], pages.asked[2]);
  FreeMemory(p);
  pages.refuseAbove = 0;
  pages.asked.clear();
  EXPECT_EQ(alloc(10), nullptr);
  EXPECT_EQ(pages.asked.size(), 3u);  // the attempt with a unit below 2 MiB is the last
}

TEST_F(HeapTest, NoAutoAllocMeansNoGrowth) {
  Heap_Terminate(&heap);
  Heap_Initialize(&heap, 1, 16, 0, 0, 0, countingAlloc, nullptr, nullptr, countingFree);
  EXPECT_EQ(alloc(10), nullptr);
  EXPECT_EQ(Heap_AddMemory(&heap, 0x100000), -1);
  EXPECT_EQ(pages.asked.size(), 0u);
}

TEST_F(HeapTest, ReallocSameSizeKeepsAddressWithFreshId) {
  void* p = alloc(40, 0, "first.cpp", 1);
  uint16_t id = tag(p)->id;
  void* q = ReallocMemory(p, 40, 0, "second.cpp", 2);
  EXPECT_EQ(q, p);
  EXPECT_NE(tag(q)->id, id);
  EXPECT_STREQ(tag(q)->name, "second.cpp");
  EXPECT_EQ(tag(q)->line, 2);
  FreeMemory(q);
}

TEST_F(HeapTest, ReallocGrowsIntoTheFreeNeighbourInPlace) {
  void* keep = alloc(16);  // keeps the area when the others go
  void* p = alloc(100);
  void* n = alloc(5000);
  FreeMemory(n);  // p's next neighbour is free now
  std::memset(p, 0x5C, 100);
  int areas = heap.areaCount;
  void* q = ReallocMemory(p, 3000, 0, nullptr, 0);
  EXPECT_EQ(q, p);
  EXPECT_EQ(heap.areaCount, areas);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(static_cast<unsigned char*>(q)[i], 0x5C);
  EXPECT_EQ(GetAllocSize(q), 3000u);
  HeapErrorCheck(&heap);
  FreeMemory(q);
  FreeMemory(keep);
}

TEST_F(HeapTest, ReallocShrinksInPlaceAndGivesTheTailBack) {
  void* p = alloc(20000);
  void* after = alloc(16);  // a used neighbour: the tail cannot merge forward
  std::memset(p, 0x11, 20000);
  uint64_t freeBefore = heap.totalFreeSize;
  int tagsBefore = heap.freeTagNum;
  void* q = ReallocMemory(p, 100, 0, nullptr, 0);
  EXPECT_EQ(q, p);
  EXPECT_GT(heap.totalFreeSize, freeBefore + 19000);
  EXPECT_EQ(heap.freeTagNum, tagsBefore + 1);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(static_cast<unsigned char*>(q)[i], 0x11);
  HeapErrorCheck(&heap);
  FreeMemory(after);  // its free neighbours on both sides merge
  HeapErrorCheck(&heap);
  FreeMemory(q);
  EXPECT_EQ(heap.areaCount, 0);
}

TEST_F(HeapTest, ReallocMovesWhenTheNeighbourIsUsed) {
  void* p = alloc(64);
  void* blocker = alloc(64);
  for (int i = 0; i < 64; ++i) static_cast<unsigned char*>(p)[i] = static_cast<unsigned char>(i);
  void* q = ReallocMemory(p, 100000, 0, nullptr, 0);
  ASSERT_NE(q, nullptr);
  EXPECT_NE(q, p);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(static_cast<unsigned char*>(q)[i], i);
  HeapErrorCheck(&heap);
  FreeMemory(q);
  FreeMemory(blocker);
}

TEST_F(HeapTest, TwoAreasPassTheCheck) {
  // The second area's blocks follow the first area's in the tag list without
  // being its neighbours in memory.
  void* a = alloc(100);
  void* b = alloc(2 * 0x100000);  // does not fit the first area
  ASSERT_TRUE(a && b);
  ASSERT_EQ(heap.areaCount, 2);
  void* c = alloc(100);
  HeapErrorCheck(&heap);
  FreeMemory(a);
  HeapErrorCheck(&heap);
  FreeMemory(b);
  FreeMemory(c);
  EXPECT_EQ(heap.areaCount, 0);
}

TEST_F(HeapTest, SeededStormStaysSound) {
  std::mt19937 rng(20261212);
  std::map<unsigned char*, std::pair<size_t, unsigned char>> live;
  auto fill = [](unsigned char* p, size_t n, unsigned char v) { std::memset(p, v, n); };
  auto verify = [](unsigned char* p, size_t n, unsigned char v) {
    for (size_t i = 0; i < n; i += 97)
      if (p[i] != v) return false;
    return n == 0 || p[n - 1] == v;
  };
  auto size = [&]() -> size_t {
    switch (rng() % 8) {
      case 0: return 1 + rng() % 700000;
      case 1:
      case 2: return 1 + rng() % 65536;
      default: return 1 + rng() % 512;
    }
  };
  int maxAreas = 0;
  for (int op = 0; op < 6000; ++op) {
    int kind = int(rng() % 10);
    if (live.empty() || kind < 5) {
      size_t n = size();
      size_t align = (rng() % 6 == 0) ? size_t(64) << (rng() % 4) : 0;
      auto* p = static_cast<unsigned char*>(alloc(n, align));
      ASSERT_NE(p, nullptr);
      unsigned char v = static_cast<unsigned char>(rng());
      fill(p, n, v);
      live[p] = {n, v};
    } else {
      auto it = live.begin();
      std::advance(it, rng() % live.size());
      auto [p, info] = *it;
      ASSERT_TRUE(verify(p, info.first, info.second));
      live.erase(it);
      if (kind < 8) {
        FreeMemory(p);
      } else {
        size_t n = size();
        auto* q = static_cast<unsigned char*>(ReallocMemory(p, n, 0, nullptr, op));
        ASSERT_NE(q, nullptr);
        ASSERT_TRUE(verify(q, std::min(n, info.first), info.second));
        unsigned char v = static_cast<unsigned char>(rng());
        fill(q, n, v);
        live[q] = {n, v};
      }
    }
    maxAreas = std::max(maxAreas, heap.areaCount);
    if (op % 500 == 0) HeapErrorCheck(&heap);
  }
  HeapErrorCheck(&heap);
  EXPECT_GE(maxAreas, 3);
  for (auto& [p, info] : live) {
    ASSERT_TRUE(verify(p, info.first, info.second));
    FreeMemory(p);
  }
  EXPECT_EQ(heap.useTagNum, 0);
  EXPECT_EQ(heap.areaCount, 0);
  EXPECT_EQ(pages.allocs, pages.frees);
}

TEST_F(HeapTest, FindTagAcceptsOnlyUserAddresses) {
  auto* p = static_cast<unsigned char*>(alloc(200));
  EXPECT_EQ(Heap_FindTag(&heap, p), tag(p));
  EXPECT_EQ(Heap_FindTag(&heap, p + 16), nullptr);
  EXPECT_EQ(Heap_FindTag(&heap, p + 1), nullptr);
  int local = 0;
  EXPECT_EQ(Heap_FindTag(&heap, &local), nullptr);
  FreeMemory(p);
}

TEST_F(HeapTest, DumpLineShowsSizesNameAndData) {
  auto* p = static_cast<unsigned char*>(alloc(3, 0, "dump.cpp", 77));
  std::memcpy(p, "ABC", 3);
  char line[512];
  Heap_FormatDumpLine(tag(p), line, sizeof line);
  std::string s(line);
  EXPECT_NE(s.find("user size:         3(     0.003kb)"), std::string::npos) << s;
  EXPECT_NE(s.find("file:dump.cpp" + std::string(18 + 2, ' ') + "line:77      ID:"), std::string::npos) << s;
  char addr[40];
  std::snprintf(addr, sizeof addr, "addr:%016llx", (unsigned long long)reinterpret_cast<uintptr_t>(p));
  EXPECT_NE(s.find(addr), std::string::npos) << s;
  EXPECT_EQ(s.substr(s.size() - 17), "  data:[41 42 43]") << s;
  FreeMemory(p);
}

using HeapDeathTest = HeapTest;

TEST_F(HeapDeathTest, DoubleFreeEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* keep = alloc(32);
  void* p = alloc(32);
  FreeMemory(p);
  EXPECT_DEATH(FreeMemory(p), "FreeMemory Error : .*");
  FreeMemory(keep);
}

TEST_F(HeapDeathTest, GuardDamageEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto* p = static_cast<unsigned char*>(alloc(32));
  p[32] = 0;  // one byte past the end
  EXPECT_DEATH(FreeMemory(p), "FreeMemory Error : .*\n\tsize:");
  EXPECT_DEATH(HeapErrorCheck(&heap), "HeapErrorCheck Error : ");
  p[32] = 0xAA;
  tag(p)->guard[3] = 0;  // in front of the data
  EXPECT_DEATH(ReallocMemory(p, 64, 0, nullptr, 0), "ReallocMemory Error : ");
  tag(p)->guard[3] = 0xAA;
  FreeMemory(p);
}

TEST_F(HeapDeathTest, ReallocOfAFreedBlockEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* keep = alloc(32);
  void* p = alloc(32);
  FreeMemory(p);
  EXPECT_DEATH(ReallocMemory(p, 32, 0, nullptr, 0), "ReallocMemory Error : ");
  FreeMemory(keep);
}

TEST_F(HeapDeathTest, BrokenCountersFailTheCheck) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* p = alloc(32);
  heap.useTagNum += 1;
  EXPECT_DEATH(HeapErrorCheck(&heap), "HeapErrorCheck Error : .*UseNum:1  Heap->UseTagNum:2");
  heap.useTagNum -= 1;
  FreeMemory(p);
}

}  // namespace
}  // namespace DaDor
