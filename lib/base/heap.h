// The library's tagged heap: a two-level segregated fit (TLSF) allocator over
// whole memory areas taken from page callbacks (virtual memory by default).
//
// Every block, free or used, starts with a MemTag ("DMEM") that names the
// caller's source file and line, an allocation ID and time; 16 bytes of 0xAA
// follow the tag, and the bytes behind the user data up to the end of the
// block are 0xAA as well. The 4 bytes just below a user address hold the
// distance back to its tag.
//
// Free blocks sit in 32 lists per power of two, found with two bit scans;
// neighbours inside one area merge on free, and an area whose last used block
// is freed goes back to the system (with the default callbacks the last such
// area stays mapped as a spare for the next area). Corruption, a double free or a pointer
// that is not a block of the heap logs one line with the block's dump line
// and ends the process: there is no recovery from a broken heap.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/base/critsect.h"

namespace DaDor {

struct Heap;
struct HeapMemInfo;

constexpr uint32_t kMemTagMagic = 0x4D454D44;  // "DMEM" read little-endian
constexpr int kHeapFirstLevels = 48;
constexpr int kHeapSecondLevels = 32;

// MemTag flag bits.
constexpr uint8_t kMemTagLineHigh = 0x03;  // bits 16-17 of the line
constexpr uint8_t kMemTagUsed = 0x04;
constexpr uint8_t kMemTagHasNext = 0x08;  // another block follows in the area
constexpr uint8_t kMemTagHasPrev = 0x10;  // another block precedes it in the area

struct MemTag {
  uint32_t magic;
  char name[18];
  uint8_t flags;
  uint8_t zero;
  uint8_t fli, sli;
  uint16_t id;
  uint16_t time;
  uint16_t line;
  uint64_t size;  // from this tag to the next tag
  unsigned char* userAddress;
  uint64_t userSize;
  MemTag* prev;  // tag list (address order within an area)
  MemTag* next;
  MemTag* listPrev;  // free list or used list
  MemTag* listNext;
  Heap* heap;
  HeapMemInfo* useHeapMem;
  unsigned char guard[16];
};
static_assert(sizeof(MemTag) % 8 == 0);
static_assert(offsetof(MemTag, guard) + 16 == sizeof(MemTag));

// The record of one page allocation, filled by the page callbacks.
struct HeapPage {
  void* address;
  size_t size;
  uint64_t reserved[2];
};
static_assert(sizeof(HeapPage) == 32);

using HeapPageAllocFn = int (*)(int userData, size_t size, HeapPage* page);  // 0 or -1
using HeapPageAddressFn = void* (*)(int userData, const HeapPage* page);
using HeapPageSizeFn = size_t (*)(int userData, const HeapPage* page);
using HeapPageFreeFn = int (*)(int userData, HeapPage* page);

// One memory area, stored at the 16-aligned start of the area.
struct HeapMemInfo {
  void* address;
  size_t size;
  unsigned char* alignedStart;
  size_t alignedSize;
  unsigned char* firstTagAddress;
  size_t tagRegionSize;  // from the first tag to the 16-aligned end of the area
  int useMemTagCount;
  MemTag* firstTag;
  HeapMemInfo* prev;
  HeapMemInfo* next;
  int flags;  // bit 0: came from pageAlloc and goes back through pageFree
  HeapPage page;
};

struct Heap {
  int autoAlloc;
  size_t autoAllocUnit;
  int userData;
  HeapPageAllocFn pageAlloc;
  HeapPageAddressFn pageAddress;
  HeapPageSizeFn pageSize;
  HeapPageFreeFn pageFree;
  int listMode;
  size_t aligned;
  uint16_t nextId;
  uint16_t time;
  int useSeparateInfo;
  HeapMemInfo* areaFirst;
  HeapMemInfo* areaLast;
  int areaCount;
  int freeTagNum;
  uint64_t totalFreeSize;
  MemTag* tagFirst;
  MemTag* tagLast;
  int useTagNum;
  uint64_t totalUseSize;
  MemTag* useFirst;
  MemTag* useLast;
  CritSect lock;
  uint64_t firstLevelBitmap;
  uint32_t secondLevelBitmap[kHeapFirstLevels];
  MemTag* freeLists[kHeapFirstLevels][kHeapSecondLevels];
  // The last area given back, when it came from the default virtual-memory
  // callbacks: it has left the heap but stays mapped, and the next area that
  // fits takes it again without faulting its pages in; terminate unmaps it.
  HeapPage spare;
  int hasSpare;
};

// Sizes that follow from the tag layout.
constexpr size_t kMemTagGuardSize = 16;
constexpr size_t kMemTagRoom = sizeof(MemTag) + 4;  // tag, guard, distance word
constexpr size_t kMemBlockOverhead = (kMemTagRoom + 15) / 16 * 16 + kMemTagGuardSize;
constexpr size_t kMemBlockMinSize = kMemBlockOverhead + 32;
// Larger requests are refused outright (their search size would not fit the
// size classes).
constexpr uint64_t kHeapMaxRequest = uint64_t(1) << 40;

// Page callbacks over the platform's virtual memory.
int Heap_VmemPageAlloc(int userData, size_t size, HeapPage* page);
void* Heap_VmemPageAddress(int userData, const HeapPage* page);
size_t Heap_VmemPageSize(int userData, const HeapPage* page);
int Heap_VmemPageFree(int userData, HeapPage* page);

int Heap_Initialize(Heap* heap, int listMode, size_t alignment, int autoAlloc, size_t autoAllocUnit, int userData,
                    HeapPageAllocFn pageAlloc, HeapPageAddressFn pageAddress, HeapPageSizeFn pageSize,
                    HeapPageFreeFn pageFree);
int Heap_AddMemory(Heap* heap, size_t size);
void* Heap_AllocBlock(Heap* heap, size_t size, size_t alignment, const char* path, int line);
int FreeMemory(void* userAddress);
uint64_t GetAllocSize(void* userAddress);
void* ReallocMemory(void* userAddress, size_t size, size_t alignment, const char* path, int line);
int SubHeapMemory(Heap* heap, HeapMemInfo* area);
int HeapErrorCheck(Heap* heap);
int Heap_DumpBlocks(Heap* heap);
int Heap_Terminate(Heap* heap);

// The area of `heap` that holds `p`, or null.
HeapMemInfo* Heap_FindArea(Heap* heap, const void* p);
// The tag of a user address of `heap`, checked without trusting the pointer:
// it must lie in one of the heap's areas and its tag must point back at it.
// Null for anything else.
MemTag* Heap_FindTag(Heap* heap, const void* userAddress);
// The tag that the distance word below `userAddress` names (no checks).
MemTag* Heap_TagOf(const void* userAddress);
// The block's dump line (no line feed at the end).
void Heap_FormatDumpLine(const MemTag* tag, char* out, size_t outSize);
// Logs `text` (and the dump line of `tag` when given), writes both to
// stderr, and ends the process.
[[noreturn]] void Heap_Fatal(const char16_t* text, const MemTag* tag);

}  // namespace DaDor
