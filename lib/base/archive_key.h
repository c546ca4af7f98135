// The secrets shared by everything that reads or writes this library's packed
// data: the 12-byte archive key built from the key string, the XOR scrambling
// of archive bytes, and the 128-character text encoding in which the font data,
// the code-page tables and the shader store carry their packed blocks.
//
// These values are part of the stored formats: archives written with one choice
// only read back with the same choice. Never change them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace DaDor {

inline constexpr int kArchiveKeySize = 12;

// Key-string bytes used when no key string is set: every key byte starts from it.
inline constexpr uint8_t kArchiveKeyFiller = 0xA5;

// The built-in fallback key, used as it stands (not derived) when the first
// bytes of an archive do not decode with the key of the key string.
inline constexpr uint8_t kArchiveFallbackKey[kArchiveKeySize] = {0x4B, 0x92, 0x1D, 0xE6, 0x70, 0x3F,
                                                                 0xA8, 0x55, 0xC1, 0x0E, 0xB7, 0x63};

// The longest key string that counts; longer strings are cut.
inline constexpr int kArchiveKeyStringMax = 12;

constexpr uint8_t ArchiveKey_RotL(uint8_t b, int n) { return static_cast<uint8_t>((b << n) | (b >> (8 - n))); }
constexpr uint8_t ArchiveKey_RotR(uint8_t b, int n) { return static_cast<uint8_t>((b >> n) | (b << (8 - n))); }

// The fixed transform of key byte `index` (0-11). Each is a bijection on bytes.
constexpr uint8_t ArchiveKey_Transform(int index, uint8_t b) {
  switch (index) {
    case 0: return static_cast<uint8_t>(~b);
    case 1: return static_cast<uint8_t>(ArchiveKey_RotL(b, 1) ^ 0x5A);
    case 2: return ArchiveKey_RotR(b, 3);
    case 3: return static_cast<uint8_t>(b ^ 0xC3);
    case 4: return static_cast<uint8_t>(~ArchiveKey_RotL(b, 2));
    case 5: return static_cast<uint8_t>(ArchiveKey_RotL(b, 4) ^ 0x96);
    case 6: return static_cast<uint8_t>(ArchiveKey_RotR(b, 1) ^ 0xE7);
    case 7: return static_cast<uint8_t>(b ^ 0x69);
    case 8: return static_cast<uint8_t>(~ArchiveKey_RotR(b, 2));
    case 9: return static_cast<uint8_t>(ArchiveKey_RotL(b, 5) ^ 0x1F);
    case 10: return static_cast<uint8_t>(ArchiveKey_RotL(b, 3) ^ 0xA5);
    default: return static_cast<uint8_t>(~ArchiveKey_RotL(b, 7) ^ 0x3C);
  }
}

// Builds the 12-byte key. `keyString` null (or empty) means no key string: the
// bytes start from the filler. Otherwise the string's bytes (at most 12 count)
// repeat until 12 bytes are filled.
inline void Archive_DeriveKey(const char* keyString, uint8_t key[kArchiveKeySize]) {
  size_t len = keyString ? std::strlen(keyString) : 0;
  if (len > static_cast<size_t>(kArchiveKeyStringMax)) len = kArchiveKeyStringMax;
  for (int i = 0; i < kArchiveKeySize; ++i) {
    uint8_t b = len ? static_cast<uint8_t>(keyString[static_cast<size_t>(i) % len]) : kArchiveKeyFiller;
    key[i] = ArchiveKey_Transform(i, b);
  }
}

// XORs byte i of `data` with key[(keyPosition + i) mod 12]; its own inverse.
// The key repeats every 12 bytes, so 48 bytes (four keys, three 16-byte
// vectors) take the same pattern rotated to the start position: the bulk goes
// 96 bytes per step (the pattern twice), the head and tail byte by byte.
inline void Archive_DecodeBytes(void* data, size_t size, const uint8_t key[kArchiveKeySize], uint64_t keyPosition) {
  auto* p = static_cast<uint8_t*>(data);
  size_t k = static_cast<size_t>(keyPosition % kArchiveKeySize);
  constexpr size_t kBlock = 4 * kArchiveKeySize;
  if (size >= kBlock) {
    uint8_t pattern[kBlock];
    for (size_t i = 0; i < kBlock; ++i) pattern[i] = key[(k + i) % kArchiveKeySize];
    size_t blocks = size / kBlock;
    size -= blocks * kBlock;  // the key position is unchanged: 48 is a multiple of 12
#if defined(__SSE2__)
    const __m128i w0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern));
    const __m128i w1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 16));
    const __m128i w2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pattern + 32));
    auto* v = reinterpret_cast<__m128i*>(p);
    for (; blocks >= 2; blocks -= 2, v += 6) {
      __m128i a0 = _mm_loadu_si128(v), a1 = _mm_loadu_si128(v + 1), a2 = _mm_loadu_si128(v + 2);
      __m128i b0 = _mm_loadu_si128(v + 3), b1 = _mm_loadu_si128(v + 4), b2 = _mm_loadu_si128(v + 5);
      _mm_storeu_si128(v, _mm_xor_si128(a0, w0));
      _mm_storeu_si128(v + 1, _mm_xor_si128(a1, w1));
      _mm_storeu_si128(v + 2, _mm_xor_si128(a2, w2));
      _mm_storeu_si128(v + 3, _mm_xor_si128(b0, w0));
      _mm_storeu_si128(v + 4, _mm_xor_si128(b1, w1));
      _mm_storeu_si128(v + 5, _mm_xor_si128(b2, w2));
    }
    if (blocks) {
      _mm_storeu_si128(v, _mm_xor_si128(_mm_loadu_si128(v), w0));
      _mm_storeu_si128(v + 1, _mm_xor_si128(_mm_loadu_si128(v + 1), w1));
      _mm_storeu_si128(v + 2, _mm_xor_si128(_mm_loadu_si128(v + 2), w2));
      v += 3;
    }
    p = reinterpret_cast<uint8_t*>(v);
#else
    uint64_t w[kBlock / 8];
    std::memcpy(w, pattern, kBlock);
    for (size_t b = 0; b < blocks; ++b, p += kBlock) {
      uint64_t v[kBlock / 8];
      std::memcpy(v, p, kBlock);
      for (size_t j = 0; j < kBlock / 8; ++j) v[j] ^= w[j];
      std::memcpy(p, v, kBlock);
    }
#endif
  }
  for (size_t i = 0; i < size; ++i) {
    p[i] ^= key[k];
    if (++k == kArchiveKeySize) k = 0;
  }
}

// The 128-character text encoding: each character stands for 7 bits. The
// characters are the printable ASCII ones except '"', '\\' and '?' (91), then
// the single-byte katakana 0xA1-0xC5 (37), so an encoded block is valid
// Shift-JIS and fits in a C string literal with few escapes.
inline constexpr int kText128GroupChars = 8;  // characters per group
inline constexpr int kText128GroupBytes = 7;  // bytes per group
inline constexpr int kText128SizeChars = 5;   // characters carrying the size

constexpr uint8_t Text128_Char(int value) {
  // value 0-90: ASCII 0x21-0x7E without '"' (0x22), '?' (0x3F), '\\' (0x5C).
  if (value < 91) {
    int c = 0x21 + value;
    if (c >= 0x22) ++c;
    if (c >= 0x3F) ++c;
    if (c >= 0x5C) ++c;
    return static_cast<uint8_t>(c);
  }
  return static_cast<uint8_t>(0xA1 + (value - 91));
}

// The value 0-127 of an encoded character, or -1 when it is not one.
constexpr int Text128_Value(uint8_t c) {
  if (c >= 0xA1 && c <= 0xC5) return 91 + (c - 0xA1);
  if (c < 0x21 || c > 0x7E || c == 0x22 || c == 0x3F || c == 0x5C) return -1;
  int v = c - 0x21;
  if (c > 0x22) --v;
  if (c > 0x3F) --v;
  if (c > 0x5C) --v;
  return v;
}

}  // namespace DaDor
