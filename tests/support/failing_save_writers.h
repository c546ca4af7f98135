// Writers for SetSaveWriteFunction that fail the way full disks and killed
// processes do. Header only: for the engine's tests.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <memory>

#include "engine/tlz.h"

namespace zorbe_test {

// Writes `budget` bytes in all, then fails every call with ENOSPC.
inline SaveWriteFn DiskFullAfter(size_t budget) {
  auto written = std::make_shared<size_t>(0);
  return [written, budget](int fd, const void* p, size_t n) -> long {
    if (*written >= budget) {
      errno = ENOSPC;
      return -1;
    }
    const size_t chunk = std::min(n, budget - *written);
    *written += chunk;
    return long(::write(fd, p, chunk));
  };
}

// Writes at most `chunk` bytes a call and kills the process with SIGKILL once
// `limit` bytes are written in all.
inline SaveWriteFn KilledAfter(long limit, size_t chunk) {
  auto total = std::make_shared<long>(0);
  return [total, limit, chunk](int fd, const void* p, size_t n) -> long {
    const long wrote = long(::write(fd, p, std::min(n, chunk)));
    *total += wrote;
    if (*total >= limit) ::raise(SIGKILL);
    return wrote;
  };
}

}  // namespace zorbe_test
