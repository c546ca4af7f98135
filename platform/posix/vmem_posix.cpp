// Virtual memory regions over anonymous private mmap.
#include "platform/vmem.h"

#include <sys/mman.h>
#include <unistd.h>

namespace platform {

size_t vmemPageSize() {
  static const size_t page = [] {
    long p = sysconf(_SC_PAGESIZE);
    return p > 0 ? static_cast<size_t>(p) : size_t(4096);
  }();
  return page;
}

bool vmemAllocate(size_t size, VmemRegion* out, VmemCharge charge) {
  if (!out) return false;
  *out = VmemRegion{};
  if (size == 0) return false;
  const size_t page = vmemPageSize();
  if (size > static_cast<size_t>(-1) - page) return false;
  const size_t rounded = (size + page - 1) / page * page;
  const int flags = MAP_PRIVATE | MAP_ANONYMOUS | (charge == VmemCharge::Lazy ? MAP_NORESERVE : 0);
  void* p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (p == MAP_FAILED) return false;
  out->address = p;
  out->size = rounded;
  return true;
}

void vmemFree(const VmemRegion& region) {
  if (region.address && region.size) munmap(region.address, region.size);
}

bool vmemDiscard(void* address, size_t size) { return size == 0 || madvise(address, size, MADV_DONTNEED) == 0; }

}  // namespace platform
