// Provisional allocator over the C heap; the tracked tagged heap replaces it.
#include "lib/base/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace DaDor {
namespace {
struct Header {
  size_t size;
  size_t pad;
};
std::atomic<int> g_count{0};
std::atomic<long long> g_total{0};
}  // namespace

void* Memory_AllocCore(size_t size, size_t, const char*, int) {
  if (size > (size_t(1) << 40)) return nullptr;
  auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + size));
  if (!h) return nullptr;
  h->size = size;
  ++g_count;
  g_total += static_cast<long long>(size);
  return h + 1;
}
void* Memory_Alloc(size_t size, const char* file, int line) { return Memory_AllocCore(size, 0, file, line); }
void* Memory_AllocZero(size_t size, const char* file, int line) {
  void* p = Memory_Alloc(size, file, line);
  if (p) std::memset(p, 0, size);
  return p;
}
void Memory_Free(void* p) {
  if (!p) return;
  Header* h = static_cast<Header*>(p) - 1;
  --g_count;
  g_total -= static_cast<long long>(h->size);
  std::free(h);
}
void* Memory_ReallocCore(void* p, size_t size, size_t, const char* file, int line) {
  if (!p) return Memory_Alloc(size, file, line);
  Header* h = static_cast<Header*>(p) - 1;
  void* n = Memory_Alloc(size, file, line);
  if (!n) return nullptr;
  std::memcpy(n, p, h->size < size ? h->size : size);
  Memory_Free(p);
  return n;
}
void* Memory_Realloc(void* p, size_t size, const char* file, int line) { return Memory_ReallocCore(p, size, 0, file, line); }
int Memory_GetAllocCount() { return g_count; }
long long Memory_GetAllocTotal() { return g_total; }
int Memory_DumpAll() { return 0; }

}  // namespace DaDor
