// The tracked allocator over the small and the large heap.
#include "lib/base/memory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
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
#include "platform/vmem.h"
#include "tests/lib_base/log_capture.h"
#include "tests/lib_base/resident_pages.h"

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

// Pages of a block that hold only zero bytes go back to the system when
// asked; the block reads as before and a written page is charged again. A
// page with one byte set, a page reaching past the range asked or past the
// block, and memory that is not a block of the allocator are kept.
TEST_F(MemoryTest, DiscardZeroPagesGivesBackOnlyWholeClearPagesOfTheRange) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  // Offsets in pages from the block's first whole page; the block is 40
  // pages and a bit, filled with 0x5A outside the clear pages.
  struct Case {
    const char* what;
    bool small;  // a block of the small heap (13 pages)
    // The range asked.
    size_t offsetPages, offsetBytes, lengthPages, lengthBytes;
    size_t want;  // whole clear pages given back
  } cases[] = {
      {"whole block", false, 0, 0, 100, 0, 9 + 10},
      {"range from inside a page to inside another", false, 3, 1, 4, 0, 2},  // pages 4, 5 (6 has a byte set)
      {"range ending inside the last clear page", false, 20, 0, 9, 100, 9},
      {"empty range", false, 2, 0, 0, 0, 0},
      {"small heap block", true, 0, 0, 100, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t size = c.small ? 13 * page + 300 : 40 * page + 123;
    auto* block = static_cast<unsigned char*>(DD_ALLOC(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, size);
    const uintptr_t firstPage = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
    unsigned char* first = reinterpret_cast<unsigned char*>(firstPage);
    const auto clear = [&](size_t from, size_t to) {
      if (first + to * page <= block + size) std::memset(first + from * page, 0, (to - from) * page);
    };
    clear(2, 12);
    first[6 * page + page - 1] = 1;  // pages 2-5 and 7-11 clear
    clear(20, 30);
    const std::vector<unsigned char> before(block, block + size);
    const size_t offset = static_cast<size_t>(first - block) + c.offsetPages * page + c.offsetBytes;
    const size_t length = c.lengthPages * page + c.lengthBytes;
    const size_t given = Memory_DiscardZeroPages(block, offset, length);
    EXPECT_EQ(given, c.want * page);
    // Read before the contents are (a read maps the system's zero page).
    size_t clearResident = 0, setResident = 0;
    for (size_t k = 0; first + (k + 1) * page <= block + size; ++k) {
      const bool isClear = ((k >= 2 && k < 12 && k != 6) || (k >= 20 && k < 30));
      (isClear ? clearResident : setResident) += zorbe_test::ResidentPages(first + k * page, page);
    }
    const size_t wholePages = (reinterpret_cast<uintptr_t>(block) + size - firstPage) / page;
    const size_t clearPages = c.small ? 9 : 19;
    if (clearResident != SIZE_MAX && setResident != SIZE_MAX) {
      EXPECT_EQ(clearResident, clearPages - c.want);
      EXPECT_EQ(setResident, wholePages - clearPages);
    }
    EXPECT_EQ(std::memcmp(block, before.data(), size), 0);
    first[3 * page] = 7;
    EXPECT_EQ(first[3 * page], 7);
    DD_FREE(block);
  }
}

TEST_F(MemoryTest, DiscardZeroPagesLeavesWhatIsNotABlock) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const size_t size = 8 * page;
  auto* block = static_cast<unsigned char*>(DD_CALLOC(size));
  std::vector<unsigned char> own(size, 0);
  void* theirs = std::calloc(1, size);
  ASSERT_NE(block, nullptr);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(Memory_DiscardZeroPages(block + page, 0, size), 0u) << "inside a block";
  EXPECT_EQ(Memory_DiscardZeroPages(own.data(), 0, size), 0u);
  EXPECT_EQ(Memory_DiscardZeroPages(theirs, 0, size), 0u);
  EXPECT_EQ(Memory_DiscardZeroPages(nullptr, 0, size), 0u);
  EXPECT_EQ(Memory_DiscardZeroPages(block, size, size), 0u) << "past the end";
  EXPECT_EQ(zorbe_test::ResidentPages(own.data() + page, 1), 1u);
  // The whole clear block, asked with a length past its end: its own whole
  // pages only.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + size) / page * page;
  EXPECT_EQ(Memory_DiscardZeroPages(block, 0, 100 * size), to - from);
  std::free(theirs);
  DD_FREE(block);
}

// Whether a range is all zero: a table of ranges over a block whose clear
// pages were given back (one page of them with its last byte set, the
// block's other bytes set), asked on both heaps. The given-back pages are
// answered for without being charged again; memory that is not a block is
// read as it is.
TEST_F(MemoryTest, IsZeroReadsNoPageGivenBack) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  bool backed = false;
  const bool pagemap = platform::vmemPagesBacked(&backed, 1, &backed);
  // Offsets in pages from the block's first whole page: pages 2-5 and 7-11
  // clear, page 6 clear but for its last byte.
  struct Case {
    const char* what;
    size_t offsetPages, offsetBytes, lengthPages, lengthBytes;
    bool zero;
  } cases[] = {
      {"clear pages", 2, 0, 4, 0, true},
      {"clear pages and the set byte's page up to it", 2, 0, 4, page - 1, true},
      {"up to and with the set byte", 2, 0, 5, 0, false},
      {"the set byte alone", 6, page - 1, 0, 1, false},
      {"from inside a clear page past the set byte", 5, 17, 3, 5, false},
      {"an odd length inside the clear pages", 7, 3, 4, 5, true},
      {"set bytes before the clear pages", 1, page - 8, 0, 16, false},
      {"empty", 4, 0, 0, 0, true},
      {"past the block's end", 2, 0, 100, 0, false},
  };
  for (const bool small : {false, true}) {
    const size_t size = small ? 13 * page + 300 : 40 * page + 123;
    auto* block = static_cast<unsigned char*>(DD_ALLOC(size));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x5A, size);
    const uintptr_t firstPage = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
    unsigned char* first = reinterpret_cast<unsigned char*>(firstPage);
    std::memset(first + 2 * page, 0, 10 * page);
    first[6 * page + page - 1] = 1;
    EXPECT_EQ(Memory_DiscardZeroPages(block, 0, size), 9 * page);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (small ? ", small heap" : ", large heap"));
      const size_t offset = static_cast<size_t>(first - block) + c.offsetPages * page + c.offsetBytes;
      EXPECT_EQ(Memory_IsZero(block, offset, c.lengthPages * page + c.lengthBytes), c.zero);
    }
    size_t clearResident = 0;
    for (size_t k = 2; k < 12; ++k)
      if (k != 6) clearResident += zorbe_test::ResidentPages(first + k * page, page);
    if (pagemap && clearResident != SIZE_MAX) {
      EXPECT_EQ(clearResident, 0u);
    }
    // Written again, a page is read.
    first[3 * page + 5] = 9;
    EXPECT_FALSE(Memory_IsZero(block, static_cast<size_t>(first - block) + 2 * page, 4 * page));
    DD_FREE(block);
  }
  std::vector<unsigned char> own(3 * page + 7, 0);
  EXPECT_TRUE(Memory_IsZero(own.data(), 0, own.size()));
  own.back() = 1;
  EXPECT_FALSE(Memory_IsZero(own.data(), 0, own.size()));
  EXPECT_TRUE(Memory_IsZero(own.data(), 0, own.size() - 1));
  EXPECT_FALSE(Memory_IsZero(nullptr, 0, 8));
}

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
