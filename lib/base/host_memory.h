// Whole regions of address space for allocators above the library (the
// engine's task heap), backed by platform/vmem.h.
#pragma once
#include <cstddef>

namespace DaDor {

// Maps at least `size` zero-filled, readable and writable bytes (whole pages);
// pages are only charged to the system as they are touched. Null when the
// system refuses.
void* HostMemory_Map(size_t size);
// Gives back a whole region from HostMemory_Map (the same size).
void HostMemory_Unmap(void* address, size_t size);
// Returns the pages of [address, address + size) (whole pages) to the system;
// they read as zero when next touched. False when refused.
bool HostMemory_Discard(void* address, size_t size);
size_t HostMemory_PageSize();

}  // namespace DaDor
