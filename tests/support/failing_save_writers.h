// Writers for DaDor::HostFile_SetWriteFunction that fail the way full disks
// and killed processes do, and a whole-file reader for checking what was
// written. Header only: for the engine's tests.
#pragma once
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/base/host_files.h"

namespace zorbe_test {

// The whole file through the engine's file route; false when it cannot be read.
inline bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
  DaDor::HostReadResult file = DaDor::HostFile_Read(path);
  if (file.status != DaDor::HostReadStatus::Ok) return false;
  out = std::move(file.data);
  return true;
}

// Writes `budget` bytes in all, then fails every call with ENOSPC.
inline DaDor::HostWriteFunction DiskFullAfter(size_t budget) {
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
inline DaDor::HostWriteFunction KilledAfter(long limit, size_t chunk) {
  auto total = std::make_shared<long>(0);
  return [total, limit, chunk](int fd, const void* p, size_t n) -> long {
    const long wrote = long(::write(fd, p, std::min(n, chunk)));
    *total += wrote;
    if (*total >= limit) ::raise(SIGKILL);
    return wrote;
  };
}

}  // namespace zorbe_test
