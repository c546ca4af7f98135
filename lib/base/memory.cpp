/*
 * Routes each request by size to one of two tagged heaps and keeps running totals of the bytes and
 * blocks handed out. One state object, guarded by one lock, holds both heaps and the totals, and
 * nearly every entry point takes that lock and sets the heaps up if needed. Freeing and resizing
 * first find a block's tag, whose recorded size corrects the totals. The page functions hold the
 * lock only for that lookup and scan the bytes afterwards, so the caller has to keep the block
 * alive and unchanged meanwhile.
 */
#include "lib/base/memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/base/critsect.h"
#include "lib/base/heap.h"
#include "lib/base/log.h"
#include "lib/base/system.h"
#include "platform/vmem.h"

namespace DaDor {
namespace {

// The totals count the sizes callers asked for, not tags, padding or free space in the heaps. They
// change only under the lock, together with the heap operation they describe. The lock has to be
// one its owner can enter again, because a failed allocation calls Memory_DumpAll and
// Memory_CheckHeaps while holding it.
struct MemoryState {
  CritSect lock;
  int initialized = 0;
  long long allocTotal = 0;
  long long allocPeak = 0;  // the most allocTotal reached since the last reset
  int allocCount = 0;
  Heap small{};
  Heap large{};
};

// Created on first use and never destroyed: blocks may be freed by static
// destructors of any other unit.
MemoryState& memoryState() {
  // A local static is initialised once even when threads race to get here, so no caller can see
  // the state before its lock is ready.
  static MemoryState* s = [] {
    auto* m = new MemoryState();
    CritSect_Init(&m->lock);
    return m;
  }();
  return *s;
}

// The caller holds the lock. Memory_Terminate clears the flag, so the same path also sets the
// heaps up again afterwards.
void initLocked(MemoryState& m) {
  if (m.initialized) return;
  m.initialized = 1;
  Heap_Initialize(&m.small, 1, 16, 1, 0x400000, 0, nullptr, nullptr, nullptr, nullptr);
  Heap_Initialize(&m.large, 1, 16, 1, 0x2000000, 0, nullptr, nullptr, nullptr, nullptr);
}

void logAsciiEntry(const char* text) {
  std::u16string t;
  for (const char* p = text; *p; ++p) t.push_back(char16_t(static_cast<unsigned char>(*p)));
  Log_AddEntryCore(0, t.c_str());
}

// The tag of a block of either heap; anything else ends the process.
MemTag* ownTag(MemoryState& m, void* p, const char16_t* foreignText) {
  // The tag is looked up in both heaps in turn, as the pointer alone does not tell which one it
  // came from.
  MemTag* tag = Heap_FindTag(&m.small, p);
  if (!tag) tag = Heap_FindTag(&m.large, p);
  if (!tag) Heap_Fatal(foreignText, nullptr);
  return tag;
}

}  // namespace

void* Memory_AllocCore(size_t size, size_t alignment, const char* file, int line) {
  MemoryState& m = memoryState();
  CritSectGuard guard(&m.lock, __FILE__, __LINE__);
  initLocked(m);
  // The limit itself still counts as small: 65,536 bytes go to the small heap, 65,537 to the large
  // one.
  Heap* heap = size <= kMemorySmallLimit ? &m.small : &m.large;
  void* p = Heap_AllocBlock(heap, size, alignment, file, line);
  if (!p) {
    Memory_DumpAll();
    Memory_CheckHeaps();
    return nullptr;
  }
  // Reached only on success, so a failed request leaves the totals as they were.
  m.allocTotal += static_cast<long long>(size);
  if (m.allocTotal > m.allocPeak) m.allocPeak = m.allocTotal;
  m.allocCount += 1;
  return p;
}

void* Memory_Alloc(size_t size, const char* file, int line) { return Memory_AllocCore(size, 0, file, line); }

void* Memory_AllocZero(size_t size, const char* file, int line) {
  void* p = Memory_Alloc(size, file, line);
  if (p) std::memset(p, 0, size);
  return p;
}

void Memory_Free(void* p) {
  if (!p) return;
  MemoryState& m = memoryState();
  CritSectGuard guard(&m.lock, __FILE__, __LINE__);
  initLocked(m);
  MemTag* tag = ownTag(m, p,
                       u"FreeMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、"
                       u"メモリが破壊されています");
  // Read before the block is released, since the tag belongs to the block and may not be used
  // after that.
  long long size = static_cast<long long>(tag->userSize);
  FreeMemory(p);  // ends the process on a double free or damaged guard
  m.allocTotal -= size;
  m.allocCount -= 1;
}

void* Memory_ReallocCore(void* p, size_t size, size_t alignment, const char* file, int line) {
  if (!p) return Memory_AllocCore(size, alignment, file, line);
  MemoryState& m = memoryState();
  CritSectGuard guard(&m.lock, __FILE__, __LINE__);
  initLocked(m);
  MemTag* tag = ownTag(m, p,
                       u"ReallocMemory Error : メモリタグの MagicID が不正です、誤ったメモリアドレスが渡されたか、"
                       u"メモリが破壊されています");
  // The old size is taken now because the resize may replace the tag.
  long long oldSize = static_cast<long long>(tag->userSize);
  void* q = ReallocMemory(p, size, alignment, file, line);
  if (!q) {
    Memory_DumpAll();
    return nullptr;
  }
  // Only the difference counts: growing a block from 100 to 300 bytes adds 200, shrinking it back
  // subtracts 200. The block count stays, as one block is still one block.
  m.allocTotal += static_cast<long long>(size) - oldSize;
  if (m.allocTotal > m.allocPeak) m.allocPeak = m.allocTotal;
  return q;
}

void* Memory_Realloc(void* p, size_t size, const char* file, int line) {
  return Memory_ReallocCore(p, size, 0, file, line);
}

namespace {
// What `read` makes of the state, under its lock.
template <class Read>
auto ReadState(Read read) {
  // The heaps are not set up here: the totals are valid zeros before the first allocation and
  // after Memory_Terminate.
  MemoryState& m = memoryState();
  CritSectGuard guard(&m.lock, __FILE__, __LINE__);
  return read(m);
}
}  // namespace

int Memory_GetAllocCount() {
  return ReadState([](const MemoryState& m) { return m.allocCount; });
}

long long Memory_GetAllocTotal() {
  return ReadState([](const MemoryState& m) { return m.allocTotal; });
}

long long Memory_GetAllocPeak() {
  return ReadState([](const MemoryState& m) { return m.allocPeak; });
}

long long Memory_ResetAllocPeak() {
  return ReadState([](MemoryState& m) { return m.allocPeak = m.allocTotal; });
}

int Memory_DumpAll() {
  MemoryState& m = memoryState();
  CritSectGuard guard(&m.lock, __FILE__, __LINE__);
  initLocked(m);
  Log_AddEntryCore(0, u"\n");
  Log_AddEntryCore(0, u"Alloc memory dump\n");
  Heap_DumpBlocks(&m.small);
  Heap_DumpBlocks(&m.large);
  char buf[160];
  std::snprintf(buf, sizeof buf, "\tTotal size:%lld(%.3fkb)  Alloc num:%d", m.allocTotal, double(m.allocTotal) / 1024.0,
                m.allocCount);
  logAsciiEntry(buf);
  Log_AddEntryCore(0, u"\n");
  return 0;
}

namespace {
bool bytesAreZero(const unsigned char* bytes, size_t size) {
  // Whole words, eight at a time: most pages that are not clear show it in
  // the first few.
  const size_t words = size / sizeof(uint64_t);
  // The last group may hold fewer than eight words, and the loop after this one checks the tail.
  // For 20 bytes, two words cover bytes 0 to 15 and bytes 16 to 19 are read singly.
  for (size_t i = 0; i < words; i += 8) {
    uint64_t any = 0;
    for (size_t k = 0; k < 8 && i + k < words; ++k) {
      uint64_t w;
      // Copied rather than read through a cast pointer, because the range may start at any
      // address.
      std::memcpy(&w, bytes + (i + k) * sizeof w, sizeof w);
      any |= w;
    }
    if (any) return false;
  }
  for (size_t i = words * sizeof(uint64_t); i < size; ++i)
    if (bytes[i]) return false;
  return true;
}

// The allocator's tag of `block` when it is a block as handed out, and
// whether its heap's pages are private anonymous mappings (which read as
// zero where the system holds no page); null for anything else.
MemTag* findBlock(const void* block, bool* anonymousPages) {
  MemoryState& m = memoryState();
  CritSectGuard guard(&m.lock, __FILE__, __LINE__);
  // With no heaps set up, no pointer can be a block, and a mere question should not create them.
  if (!m.initialized) return nullptr;
  for (Heap* heap : {&m.small, &m.large}) {
    if (MemTag* tag = Heap_FindTag(heap, const_cast<void*>(block))) {
      *anonymousPages = heap->pageAlloc == Heap_VmemPageAlloc;
      return tag;
    }
  }
  return nullptr;
}
}  // namespace

size_t Memory_DiscardZeroPages(void* block, size_t offset, size_t length) {
  if (!block || length == 0) return 0;
  bool anonymous = false;
  MemTag* tag = findBlock(block, &anonymous);
  // Only pages mapped privately and anonymously read as zero again.
  if (!tag || !anonymous || offset >= tag->userSize) return 0;
  // Cannot wrap, as the offset was just checked to lie inside the block.
  length = std::min<uint64_t>(length, tag->userSize - offset);
  const uint64_t page = platform::vmemPageSize();
  // The start rounds up and the end rounds down, so a page shared with bytes outside the range is
  // never given back. With 4,096-byte pages, a range from address 10,000 to 20,000 leaves only the
  // page from 12,288 to 16,384. A range without a whole page gives an end at or below the start,
  // and the loop does not run.
  const uint64_t from = (reinterpret_cast<uint64_t>(tag->userAddress) + offset + page - 1) / page * page;
  const uint64_t to = (reinterpret_cast<uint64_t>(tag->userAddress) + offset + length) / page * page;
  size_t given = 0;
  uint64_t run = 0;  // the start of the clear pages not yet given back
  // Neighbouring clear pages go back in one call. A run the system refuses is not counted, and the
  // run is reset either way.
  const auto giveRun = [&](uint64_t end) {
    if (run && end > run && platform::vmemDiscard(reinterpret_cast<void*>(run), size_t(end - run)))
      given += size_t(end - run);
    run = 0;
  };
  for (uint64_t p = from; p + page <= to; p += page) {
    if (bytesAreZero(reinterpret_cast<const unsigned char*>(p), size_t(page))) {
      if (!run) run = p;
    } else {
      giveRun(p);
    }
  }
  // A run that reaches the end of the range has met no page to close it.
  giveRun(to);
  return given;
}

bool Memory_IsZero(const void* block, size_t offset, size_t length) {
  if (length == 0) return true;
  if (!block) return false;
  const auto* bytes = static_cast<const unsigned char*>(block) + offset;
  bool anonymous = false;
  MemTag* tag = findBlock(block, &anonymous);
  if (!tag || !anonymous) return bytesAreZero(bytes, length);
  // Compared by subtraction, so a huge length cannot overflow the sum and pass.
  if (offset >= tag->userSize || length > tag->userSize - offset) return false;
  // Page by page; a page the system holds nothing for is zero unread.
  const uint64_t page = platform::vmemPageSize();
  const uint64_t start = reinterpret_cast<uint64_t>(bytes), end = start + length;
  constexpr size_t kAsked = 256;
  bool backed[kAsked];
  // Starts at the page holding the first byte, which may lie before the range. For 10,000 to
  // 20,000 with 4,096-byte pages, three pages from 8,192 are asked about, and the clamping below
  // reads just 10,000 to 12,288 of the first and 16,384 to 20,000 of the last.
  for (uint64_t p = start / page * page; p < end;) {
    const size_t count = std::min<uint64_t>(kAsked, (end - p + page - 1) / page);
    const bool known = platform::vmemPagesBacked(reinterpret_cast<const void*>(p), count, backed);
    for (size_t i = 0; i < count; ++i, p += page) {
      // When the system gives no answer, every page of the batch is read instead.
      if (known && !backed[i]) continue;
      const uint64_t from = std::max(p, start), to = std::min(p + page, end);
      if (!bytesAreZero(reinterpret_cast<const unsigned char*>(from), size_t(to - from))) return false;
    }
  }
  return true;
}

int Memory_CheckHeaps() {
  MemoryState& m = memoryState();
  CritSectGuard guard(&m.lock, __FILE__, __LINE__);
  initLocked(m);
  HeapErrorCheck(&m.small);
  HeapErrorCheck(&m.large);
  return 0;
}

int Memory_Process() {
  MemoryState& m = memoryState();
  CritSectGuard guard(&m.lock, __FILE__, __LINE__);
  initLocked(m);
  // Kept in 16 bits, so the time wraps after 65,535 seconds: 65,537 is stored as 1.
  uint16_t seconds = static_cast<uint16_t>(System_GetMilliCount() / 1000);
  m.small.time = seconds;
  m.large.time = seconds;
  return 0;
}

int Memory_Terminate() {
  MemoryState& m = memoryState();
  CritSectGuard guard(&m.lock, __FILE__, __LINE__);
  if (!m.initialized) return 0;
  Heap_Terminate(&m.small);
  Heap_Terminate(&m.large);
  // The lock itself stays usable, so a later call can start afresh. Pointers handed out before
  // this must not be used or passed back.
  m.initialized = 0;
  m.allocTotal = 0;
  m.allocPeak = 0;
  m.allocCount = 0;
  return 0;
}

// The lock is released on return, so it does not cover what the caller then does with the heap.
Heap* Memory_GetSmallHeap() {
  MemoryState& m = memoryState();
  CritSectGuard guard(&m.lock, __FILE__, __LINE__);
  initLocked(m);
  return &m.small;
}

Heap* Memory_GetLargeHeap() {
  MemoryState& m = memoryState();
  CritSectGuard guard(&m.lock, __FILE__, __LINE__);
  initLocked(m);
  return &m.large;
}

}  // namespace DaDor
