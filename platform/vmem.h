// Whole regions of virtual memory for the library's heaps: committed,
// readable, writable and zero-filled when handed out, given back whole.
#pragma once
#include <cstddef>

namespace platform {

struct VmemRegion {
  void* address = nullptr;
  size_t size = 0;  // the size the system really mapped (whole pages)
};

// How the system accounts for a region: Charged reserves swap for the whole
// region when it is mapped (the default); Lazy only reserves pages as they
// are touched, for large regions that are mostly never used.
enum class VmemCharge { Charged, Lazy };

// Maps at least `size` bytes; false (and an empty region) when the system
// refuses or `size` is 0.
bool vmemAllocate(size_t size, VmemRegion* out, VmemCharge charge = VmemCharge::Charged);
// Gives a region from vmemAllocate back; an empty region does nothing.
void vmemFree(const VmemRegion& region);
size_t vmemPageSize();
// Hands the pages of [address, address + size) (whole pages inside a region)
// back to the system; they read as zero when next touched. False when the
// system refuses.
bool vmemDiscard(void* address, size_t size);
// Whether the system holds a page for each of the `count` pages from the one
// holding `address` (backed[i]): a page of a region from vmemAllocate that
// it holds none for (never written, or given back and not touched since)
// reads as zero, and asking reads none of the pages. False when the system
// cannot say (what `backed` holds then means nothing).
bool vmemPagesBacked(const void* address, size_t count, bool* backed);

}  // namespace platform
