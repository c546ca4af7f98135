// The tracked allocator over the small and the large heap.
#include "lib/base/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "lib/base/heap.h"
#include "lib/base/log.h"
#include "platform/thread.h"
#include "tests/lib_base/log_capture.h"

namespace DaDor {
namespace {

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Start from fresh heaps when nothing else holds a block.
    if (Memory_GetAllocCount() == 0) Memory_Terminate();
    count0 = Memory_GetAllocCount();
    total0 = Memory_GetAllocTotal();
  }
  int count0 = 0;
  long long total0 = 0;
};

TEST_F(MemoryTest, SmallAndLargeHeapSplitAt65536) {
  struct Case {
    size_t size;
    bool small;
  } cases[] = {{1, true}, {4096, true}, {65535, true}, {65536, true}, {65537, false}, {1 << 20, false}};
  for (const Case& c : cases) {
    void* p = DD_ALLOC(c.size);
    ASSERT_NE(p, nullptr) << c.size;
    EXPECT_EQ(Heap_FindTag(Memory_GetSmallHeap(), p) != nullptr, c.small) << c.size;
    EXPECT_EQ(Heap_FindTag(Memory_GetLargeHeap(), p) != nullptr, !c.small) << c.size;
    DD_FREE(p);
  }
  EXPECT_EQ(Memory_GetAllocCount(), count0);
}

TEST_F(MemoryTest, CountsAndTotalsFollowAllocFreeAndRealloc) {
  void* a = DD_ALLOC(100);
  void* b = DD_CALLOC(300);
  EXPECT_EQ(Memory_GetAllocCount(), count0 + 2);
  EXPECT_EQ(Memory_GetAllocTotal(), total0 + 400);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(static_cast<unsigned char*>(b)[i], 0);
  b = DD_REALLOC(b, 1000);
  EXPECT_EQ(Memory_GetAllocTotal(), total0 + 1100);
  DD_FREE(a);
  DD_FREE(b);
  EXPECT_EQ(Memory_GetAllocCount(), count0);
  EXPECT_EQ(Memory_GetAllocTotal(), total0);
  DD_FREE(nullptr);
}

TEST_F(MemoryTest, FirstByteAddsAnAreaOfAboutFiveMiB) {
  if (count0 != 0) GTEST_SKIP() << "other blocks are alive";
  Heap* small = Memory_GetSmallHeap();
  ASSERT_EQ(small->areaCount, 0);
  void* p = DD_ALLOC(1);
  ASSERT_EQ(small->areaCount, 1);
  EXPECT_GE(small->areaFirst->size, size_t(5 * 0x100000));
  EXPECT_LT(small->areaFirst->size, size_t(5 * 0x100000 + 8192));
  DD_FREE(p);
  EXPECT_EQ(small->areaCount, 0);  // the area went back with its only block
  EXPECT_EQ(Memory_GetAllocTotal(), total0);
}

TEST_F(MemoryTest, ZeroBytesFailAndDumpTheBlocks) {
  LogCapture log;
  void* keep = Memory_Alloc(24, "kept_block.cpp", 42);
  EXPECT_EQ(DD_ALLOC(0), nullptr);
  std::u16string text = log.text();
  EXPECT_NE(text.find(u"Alloc memory dump\r\n"), std::u16string::npos);
  EXPECT_NE(text.find(u"file:kept_block.cpp"), std::u16string::npos);
  EXPECT_NE(text.find(u"\tTotal size:"), std::u16string::npos);
  DD_FREE(keep);
}

TEST_F(MemoryTest, ReallocKeepsTheOldBlockOnFailure) {
  auto* p = static_cast<char*>(DD_ALLOC(32));
  std::strcpy(p, "still here");
  {
    LogCapture log;  // the failure dumps the blocks
    EXPECT_EQ(Memory_Realloc(p, SIZE_MAX / 2, nullptr, -1), nullptr);
  }
  EXPECT_STREQ(p, "still here");
  EXPECT_EQ(Memory_GetAllocTotal(), total0 + 32);
  DD_FREE(p);
}

TEST_F(MemoryTest, ReallocAcrossTheSplitKeepsTheData) {
  auto* p = static_cast<unsigned char*>(DD_ALLOC(1000));
  for (int i = 0; i < 1000; ++i) p[i] = static_cast<unsigned char>(i * 7);
  p = static_cast<unsigned char*>(DD_REALLOC(p, 300000));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7));
  p = static_cast<unsigned char*>(DD_REALLOC(p, 10));
  for (int i = 0; i < 10; ++i) ASSERT_EQ(p[i], static_cast<unsigned char>(i * 7));
  DD_FREE(p);
  Memory_CheckHeaps();
}

TEST_F(MemoryTest, ReallocOfNullAllocates) {
  void* p = DD_REALLOC(nullptr, 64);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Memory_GetAllocCount(), count0 + 1);
  DD_FREE(p);
}

TEST_F(MemoryTest, AlignedAllocations) {
  for (size_t align : {16, 64, 256, 4096}) {
    void* p = Memory_AllocCore(100, align, __FILE__, __LINE__);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
    void* q = Memory_ReallocCore(p, 70000, align, __FILE__, __LINE__);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % align, 0u);
    DD_FREE(q);
  }
}

TEST_F(MemoryTest, ThreadsShareTheHeaps) {
  constexpr int kThreads = 4;
  std::vector<std::unique_ptr<platform::Thread>> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.push_back(std::make_unique<platform::Thread>());
    threads.back()->start([t] {
      std::mt19937 rng(t);
      std::vector<void*> blocks;
      for (int i = 0; i < 2000; ++i) {
        if (blocks.empty() || rng() % 3) {
          size_t n = 1 + rng() % (rng() % 8 == 0 ? 200000 : 2000);
          void* p = DD_ALLOC(n);
          std::memset(p, t, n);
          blocks.push_back(p);
        } else {
          size_t k = rng() % blocks.size();
          DD_FREE(blocks[k]);
          blocks[k] = blocks.back();
          blocks.pop_back();
        }
      }
      for (void* p : blocks) DD_FREE(p);
    });
  }
  for (auto& th : threads) th->join();
  Memory_CheckHeaps();
  EXPECT_EQ(Memory_GetAllocCount(), count0);
  EXPECT_EQ(Memory_GetAllocTotal(), total0);
}

TEST_F(MemoryTest, ProcessSetsTheTimeOfNewTags) {
  Memory_Process();
  void* p = DD_ALLOC(8);
  EXPECT_EQ(Heap_TagOf(p)->time, Memory_GetSmallHeap()->time);
  DD_FREE(p);
}

using MemoryDeathTest = MemoryTest;

TEST_F(MemoryDeathTest, DoubleFree) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* keep = DD_ALLOC(16);
  void* p = DD_ALLOC(16);
  DD_FREE(p);
  EXPECT_DEATH(DD_FREE(p), "FreeMemory Error : ");
  DD_FREE(keep);
}

TEST_F(MemoryDeathTest, GuardDamage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto* p = static_cast<char*>(DD_ALLOC(16));
  p[16] = 'x';
  EXPECT_DEATH(DD_FREE(p), "FreeMemory Error : ");
  p[16] = static_cast<char>(0xAA);
  DD_FREE(p);
}

TEST_F(MemoryDeathTest, ForeignPointers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* keep = DD_ALLOC(16);
  void* c = std::malloc(64);
  int local = 0;
  EXPECT_DEATH(DD_FREE(c), "FreeMemory Error : ");
  EXPECT_DEATH(DD_FREE(&local), "FreeMemory Error : ");
  EXPECT_DEATH(DD_FREE(static_cast<char*>(keep) + 16), "FreeMemory Error : ");
  EXPECT_DEATH(DD_REALLOC(c, 10), "ReallocMemory Error : ");
  std::free(c);
  DD_FREE(keep);
}

}  // namespace
}  // namespace DaDor
