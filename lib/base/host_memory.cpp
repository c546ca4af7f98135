/*
 * Hands out and takes back whole regions of the platform's virtual memory without recording them,
 * so the caller must keep each address and size.
 */
#include "lib/base/host_memory.h"

#include "platform/vmem.h"

namespace DaDor {

void* HostMemory_Map(size_t size) {
  platform::VmemRegion region;
  if (!platform::vmemAllocate(size, &region, platform::VmemCharge::Lazy)) return nullptr;
  return region.address;
}

void HostMemory_Unmap(void* address, size_t size) {
  if (!address || size == 0) return;
  const size_t page = platform::vmemPageSize();
  // Rounds up to whole pages: 5000 bytes with 4096-byte pages gives 8192.
  platform::vmemFree(platform::VmemRegion{address, (size + page - 1) / page * page});
}

bool HostMemory_Discard(void* address, size_t size) { return platform::vmemDiscard(address, size); }

size_t HostMemory_PageSize() { return platform::vmemPageSize(); }

}  // namespace DaDor
