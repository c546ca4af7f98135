// Whole regions of virtual memory for the library's heaps: committed,
// readable, writable and zero-filled when handed out, given back whole.
#pragma once
#include <cstddef>

namespace platform {

struct VmemRegion {
  void* address = nullptr;
  size_t size = 0;  // the size the system really mapped (whole pages)
};

// Maps at least `size` bytes; false (and an empty region) when the system
// refuses or `size` is 0.
bool vmemAllocate(size_t size, VmemRegion* out);
// Gives a region from vmemAllocate back; an empty region does nothing.
void vmemFree(const VmemRegion& region);
size_t vmemPageSize();

}  // namespace platform
