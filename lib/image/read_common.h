// Small helpers shared by the image readers and writers (not public).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/base/memory.h"

namespace DaDor::imageread {

inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A block of the tracked allocator, freed unless released.
struct Block {
  uint8_t* p = nullptr;
  Block() = default;
  explicit Block(size_t n, bool zero = false) {
    p = static_cast<uint8_t*>(zero ? DD_CALLOC(n ? n : 1) : DD_ALLOC(n ? n : 1));
  }
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block() {
    if (p) DD_FREE(p);
  }
  // Allocates a fresh block (the block must be empty).
  bool Alloc(size_t n, bool zero = false) {
    p = static_cast<uint8_t*>(zero ? DD_CALLOC(n ? n : 1) : DD_ALLOC(n ? n : 1));
    return p != nullptr;
  }
  explicit operator bool() const { return p != nullptr; }
  uint8_t* release() {
    uint8_t* r = p;
    p = nullptr;
    return r;
  }
};

}  // namespace DaDor::imageread
