// Virtual memory regions over anonymous private mmap.
#include "platform/vmem.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {

// Hands out zero-filled memory in whole pages, gives it back, drops its content, or reports which
// pages hold data. The other functions rely on this page size, asked for once and then kept.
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
  // Sizes this close to the limit would wrap around in the rounding below. With pages of 4096, a
  // size of 5000 becomes 8192, and that rounded size is what vmemFree must get.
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

// The addresses stay mapped; private anonymous pages read as zero after this.
bool vmemDiscard(void* address, size_t size) { return size == 0 || madvise(address, size, MADV_DONTNEED) == 0; }

bool vmemPagesBacked(const void* address, size_t count, bool* backed) {
  if (count == 0) return true;
  if (!address || !backed) return false;
  // The process's page table, one 64-bit entry a page: bit 63 a page is
  // present, bit 62 it is in swap (either way it holds what was written).
  static const int pagemap = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (pagemap < 0) return false;
  const uint64_t first = reinterpret_cast<uintptr_t>(address) / vmemPageSize();
  uint64_t entries[512];
  for (size_t done = 0; done < count;) {
    const size_t n = count - done < 512 ? count - done : 512;
    // Entries are 8 bytes, so page number 16 is read at offset 128.
    const ssize_t got = pread(pagemap, entries, n * sizeof(uint64_t), static_cast<off_t>((first + done) * 8));
    if (got != static_cast<ssize_t>(n * sizeof(uint64_t))) return false;
    // The shift leaves bits 63 and 62: 2 is present, 1 is swapped, 0 is neither.
    for (size_t i = 0; i < n; ++i) backed[done + i] = (entries[i] >> 62) != 0;
    done += n;
  }
  return true;
}

}  // namespace platform
