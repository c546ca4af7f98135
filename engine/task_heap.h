// The private heap that task blocks come from: one large region mapped at
// creation, binned free lists over boundary-tagged chunks, every block
// aligned to 128 bytes, more regions when the first is exhausted, requests
// of 256 KiB and more in regions of their own, and the whole heap thrown
// away at once by PoolDestroy. Main thread only; nothing is locked.
#pragma once
#include <cstddef>
#include <cstdint>

struct TaskPool;

// Capacity of the first region of the task heap.
constexpr size_t kTaskPoolCapacity = 52428800;  // 50 MiB
// Every block handed out is aligned to this.
constexpr size_t kTaskPoolAlignment = 128;
// Requests of this size and more get a region of their own.
constexpr size_t kTaskPoolDirectThreshold = 262144;  // 256 KiB
// Free space at the top beyond this is given back to the system.
constexpr size_t kTaskPoolTrimThreshold = 2097152;  // 2 MiB

// Makes the task heap with the standard capacity; null when the region
// cannot be mapped.
TaskPool* PoolCreate();
// The same with another first-region capacity (tests, tools).
TaskPool* PoolCreateWithCapacity(size_t capacity);
// A block of at least n bytes whose address is a multiple of 128; null when
// n is absurdly large or the system refuses memory.
void* PoolAlloc(TaskPool* heap, size_t n);
// Gives a block back; null does nothing. A pointer that is not a live block
// of this heap is heap corruption (see PoolSetCorruptionHandler).
void PoolFree(TaskPool* heap, void* block);
// Gives every region the heap took from the system back, the first region
// and blocks still allocated included; returns the number of bytes released.
size_t PoolDestroy(TaskPool* heap);

// Bytes usable in a live block (at least what was asked for).
size_t PoolBlockSize(TaskPool* heap, void* block);

struct TaskPoolStats {
  size_t segments = 0;         // regions holding ordinary chunks, first included
  size_t directBlocks = 0;     // live blocks in regions of their own
  size_t mappedBytes = 0;      // bytes currently mapped from the system
  size_t topSize = 0;          // free space at the end of the newest region
  size_t regionsMapped = 0;    // regions ever mapped (first, growth, direct)
  size_t regionsUnmapped = 0;  // regions given back before PoolDestroy
  size_t bytesTrimmed = 0;     // free pages handed back to the system
};
TaskPoolStats PoolGetStats(const TaskPool* heap);

// Called when the heap finds its bookkeeping damaged (a block freed twice, a
// pointer it never handed out, an overwritten chunk header). The default
// writes one line to stderr and ends the process; a handler that returns
// makes the failing call do nothing (PoolAlloc then returns null).
using TaskPoolCorruptionHandler = void (*)(const char* what);
void PoolSetCorruptionHandler(TaskPoolCorruptionHandler handler);
