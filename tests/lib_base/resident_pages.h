// How many pages of a range of the process's memory the system holds (what
// the memory tests read to see that untouched or given-back pages cost
// nothing).
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace zorbe_test {

// Pages of [p, p + size) the system holds for the process (the range widened
// to whole pages); SIZE_MAX when the system cannot say.
inline size_t ResidentPages(const void* p, size_t size) {
  const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(p) / page * page;
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + size + page - 1) / page * page;
  std::vector<unsigned char> in((to - from) / page);
  if (::mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return SIZE_MAX;
  return static_cast<size_t>(std::count_if(in.begin(), in.end(), [](unsigned char v) { return (v & 1) != 0; }));
}

}  // namespace zorbe_test
