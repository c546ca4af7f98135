// The library's tracked allocator. Every block records the caller's source
// file and line; the engine passes no name and line -1.
#pragma once
#include <cstddef>

namespace DaDor {

void* Memory_Alloc(size_t size, const char* file, int line);
void* Memory_AllocCore(size_t size, size_t alignment, const char* file, int line);
void* Memory_AllocZero(size_t size, const char* file, int line);
void Memory_Free(void* p);
void* Memory_Realloc(void* p, size_t size, const char* file, int line);
void* Memory_ReallocCore(void* p, size_t size, size_t alignment, const char* file, int line);
int Memory_GetAllocCount();
long long Memory_GetAllocTotal();
int Memory_DumpAll();

}  // namespace DaDor

#define DD_ALLOC(n) ::DaDor::Memory_Alloc((n), __FILE__, __LINE__)
#define DD_CALLOC(n) ::DaDor::Memory_AllocZero((n), __FILE__, __LINE__)
#define DD_REALLOC(p, n) ::DaDor::Memory_Realloc((p), (n), __FILE__, __LINE__)
#define DD_FREE(p) ::DaDor::Memory_Free(p)
