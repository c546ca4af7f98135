// The library's tracked allocator. Every block records the caller's source
// file and line; the engine passes no name and line -1.
//
// Blocks of up to 65,536 bytes come from the small heap, larger ones from the
// large heap (both tagged TLSF heaps, lib/base/heap.h). A request that cannot
// be met returns null after the block dump has been logged; a double free, a
// damaged guard or a pointer that is not a block ends the process.
#pragma once
#include <cstddef>

namespace DaDor {

struct Heap;

constexpr size_t kMemorySmallLimit = 65536;  // largest block of the small heap

void* Memory_Alloc(size_t size, const char* file, int line);
void* Memory_AllocCore(size_t size, size_t alignment, const char* file, int line);
void* Memory_AllocZero(size_t size, const char* file, int line);
void Memory_Free(void* p);
void* Memory_Realloc(void* p, size_t size, const char* file, int line);
void* Memory_ReallocCore(void* p, size_t size, size_t alignment, const char* file, int line);
int Memory_GetAllocCount();
long long Memory_GetAllocTotal();
// The most bytes held at once since the last reset (or since the start); a
// reset starts again from what is held now, which it returns.
long long Memory_GetAllocPeak();
long long Memory_ResetAllocPeak();
int Memory_DumpAll();
// Gives the system back every whole page of [block + offset, block + offset +
// length) that holds only zero bytes (a picture's clear parts): the block
// reads the same as before, and such a page is charged again when it is next
// touched (where the system maps its shared zero page for a read, as Linux
// does by default, only when it is written). `block` must be a block of this
// allocator as it was handed out; anything else gives back nothing. The
// caller owns the block for the call. Returns the bytes given back.
size_t Memory_DiscardZeroPages(void* block, size_t offset, size_t length);
// Whether every byte of [block + offset, block + offset + length) is zero.
// In a block of this allocator, a page the system holds nothing for (never
// written, or given back and not touched since) counts as zero without
// being read, so asking about a picture's given-back clear parts charges no
// page for them; anything that is not such a block is read as it is. False
// for a range past the block's end.
bool Memory_IsZero(const void* block, size_t offset, size_t length);
// HeapErrorCheck of both heaps; 0 (a failed check does not return).
int Memory_CheckHeaps();
// Per-frame housekeeping: the heaps' time (seconds) for new tags.
int Memory_Process();
// Gives every area back and forgets every block; the next allocation starts
// afresh.
int Memory_Terminate();
// The two heaps (set up on first use), for checks and tests.
Heap* Memory_GetSmallHeap();
Heap* Memory_GetLargeHeap();

}  // namespace DaDor

#define DD_ALLOC(n) ::DaDor::Memory_Alloc((n), __FILE__, __LINE__)
#define DD_CALLOC(n) ::DaDor::Memory_AllocZero((n), __FILE__, __LINE__)
#define DD_REALLOC(p, n) ::DaDor::Memory_Realloc((p), (n), __FILE__, __LINE__)
#define DD_FREE(p) ::DaDor::Memory_Free(p)
