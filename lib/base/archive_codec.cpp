// Archive LZ codec and the 128-character text encoding.
//
// LZ match: escape byte, then c != escape. d = c, minus 1 when c is above the
// escape code. Length = (d >> 3) + 4; when bit 2 of d is set the next byte is
// an extra length byte worth (byte << 5). Then the distance field, 1, 2 or 3
// little-endian bytes for d & 3 = 0, 1, 2 (3 is not a valid form). Distance is
// the field plus 1; the copy runs byte by byte so short distances repeat.
#include "lib/base/archive_codec.h"

#include <climits>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lib/base/archive_key.h"

namespace DaDor {
namespace {

uint32_t LoadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void StoreU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

constexpr size_t kMaxMatchLength = 4 + 31 + (255u << 5);  // 8195
constexpr size_t kMaxDistance = size_t(1) << 24;

}  // namespace

namespace {

// How many bytes from p (at most n) differ from `escape`: the literal run
// before the next escape code, sixteen bytes a step.
inline size_t LiteralRun(const uint8_t* p, size_t n, uint8_t escape) {
  size_t k = 0;
#if defined(__SSE2__)
  const __m128i e = _mm_set1_epi8(static_cast<char>(escape));
  for (; k + 16 <= n; k += 16) {
    const int hits = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), e));
    if (hits) return k + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(hits)));
  }
#endif
  while (k < n && p[k] != escape) ++k;
  return k;
}

// Copies a match of `length` bytes from `distance` back, in order, so a
// short distance repeats its bytes. `room` is how many bytes may be written
// from `to` on (at least length); pieces of 8 or 16 bytes may write up to 15
// bytes past the match when the room allows.
inline void CopyMatch(uint8_t* to, size_t distance, size_t length, size_t room) {
  const uint8_t* from = to - distance;
  if (length + 15 <= room) {
    // Whole pieces, each reading only bytes written before it.
    if (distance >= 16) {
      for (size_t k = 0; k < length; k += 16) std::memcpy(to + k, from + k, 16);
      return;
    }
    if (distance >= 8) {
      for (size_t k = 0; k < length; k += 8) std::memcpy(to + k, from + k, 8);
      return;
    }
  }
  if (distance >= length) {
    std::memcpy(to, from, length);
  } else if (distance == 1) {
    std::memset(to, from[0], length);
  } else {
    for (size_t i = 0; i < length; ++i) to[i] = from[i];
  }
}

// A match copied where at least length + 31 bytes may be written from `to`
// on: 32-, 16- or 8-byte pieces, each reading only bytes written before it.
// A distance under 8 has its first eight bytes put one at a time; from there
// the bytes repeat with the smallest multiple of the distance that is at
// least 8, which the 8-byte pieces can follow.
inline void CopyMatchWide(uint8_t* to, size_t distance, size_t length) {
  const uint8_t* from = to - distance;
  if (distance >= 32) {
    size_t k = 0;
    do {
      std::memcpy(to + k, from + k, 32);
      k += 32;
    } while (k < length);
    return;
  }
  if (distance >= 16) {
    for (size_t k = 0; k < length; k += 16) std::memcpy(to + k, from + k, 16);
    return;
  }
  if (distance >= 8) {
    for (size_t k = 0; k < length; k += 8) std::memcpy(to + k, from + k, 8);
    return;
  }
  for (size_t k = 0; k < 8; ++k) to[k] = from[k];
  static constexpr uint8_t kPeriod[8] = {0, 8, 8, 9, 8, 10, 12, 14};
  const size_t period = kPeriod[distance];
  for (size_t k = 8; k < length; k += 8) std::memcpy(to + k, to + k - period, 8);
}

#if defined(__SSE2__)
// The body of a block while at least 16 stream bytes and 64 output bytes
// remain: literals sixteen at a time (written whole, the next token's bytes
// overwritten later), a match's fields read without a branch per form, its
// bytes in wide pieces. Stops before the first token that could reach
// nearer the ends and leaves it to the careful loop; the same checks fail
// the same streams. Returns false on a corrupt stream.
inline bool DecodeWithRoom(const uint8_t* in, size_t& ip, size_t iend, uint8_t* out, size_t& op, size_t oend,
                           uint8_t escape) {
  static constexpr uint32_t kFieldMask[4] = {0xFF, 0xFFFF, 0xFFFFFF, 0};
  const __m128i e = _mm_set1_epi8(static_cast<char>(escape));
  size_t i = ip, o = op;
  bool ok = true;
  while (iend - i >= 16 && oend - o >= 64) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + o), v);
    const unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, e)));
    if (hits == 0) {
      i += 16;
      o += 16;
      continue;
    }
    const unsigned run = static_cast<unsigned>(__builtin_ctz(hits));
    i += run;
    o += run;
    if (iend - i < 16) break;  // the escape's token goes to the careful loop
    const uint8_t c = in[i + 1];
    if (c == escape) {
      out[o++] = escape;
      i += 2;
      continue;
    }
    // Every field lies within the sixteen bytes from the escape on.
    const unsigned d = c > escape ? c - 1u : c;
    const size_t extra = (d >> 2) & 1u;
    const size_t length = (d >> 3) + 4 + ((static_cast<size_t>(in[i + 2]) << 5) & (size_t(0) - extra));
    const unsigned form = d & 3;
    if (form == 3) {
      ok = false;
      break;
    }
    const size_t p = i + 2 + extra;
    const size_t distance = (LoadU32(in + p) & kFieldMask[form]) + 1;
    if (distance > o || length > oend - o) {
      ok = false;
      break;
    }
    i = p + form + 1;
    if (length + 31 < oend - o) {
      CopyMatchWide(out + o, distance, length);
    } else {
      CopyMatch(out + o, distance, length, oend - o);
    }
    o += length;
  }
  ip = i;
  op = o;
  return ok;
}
#endif

}  // namespace

// Literals go out a run at a time: the escape code is the block's least
// frequent byte, so the runs between matches are long in data that
// compresses little.
long long Archive_DecompressChecked(const void* src, size_t srcSize, void* dst, size_t dstCapacity) {
  if (!src || srcSize < kArchiveLzHeaderSize) return -1;
  const auto* in = static_cast<const uint8_t*>(src);
  const uint32_t decodedSize = LoadU32(in);
  const uint32_t encodedSize = LoadU32(in + 4);
  const uint8_t escape = in[8];
  if (encodedSize < kArchiveLzHeaderSize || encodedSize > srcSize) return -1;
  if (!dst) return decodedSize;
  if (decodedSize > dstCapacity) return -1;

  auto* out = static_cast<uint8_t*>(dst);
  size_t ip = kArchiveLzHeaderSize;
  const size_t iend = encodedSize;
  size_t op = 0;
  const size_t oend = decodedSize;
#if defined(__SSE2__)
  if (!DecodeWithRoom(in, ip, iend, out, op, oend, escape)) return -1;
#endif
  while (ip < iend) {
    const size_t run = in[ip] == escape ? 0 : LiteralRun(in + ip, iend - ip, escape);
    if (run != 0) {
      if (run > oend - op) return -1;
      std::memcpy(out + op, in + ip, run);
      op += run;
      ip += run;
      if (ip == iend) break;
    }
    ++ip;  // the escape code
    if (ip >= iend) return -1;
    uint8_t c = in[ip++];
    if (c == escape) {
      if (op >= oend) return -1;
      out[op++] = escape;
      continue;
    }
    unsigned d = c > escape ? c - 1u : c;
    size_t length = d >> 3;
    if (d & 4) {
      if (ip >= iend) return -1;
      length += static_cast<size_t>(in[ip++]) << 5;
    }
    length += 4;
    const unsigned form = d & 3;  // 1, 2 or 3 distance bytes
    if (form == 3) return -1;     // no such distance form
    if (iend - ip < form + 1) return -1;
    size_t field = in[ip];
    if (form >= 1) field |= static_cast<size_t>(in[ip + 1]) << 8;
    if (form == 2) field |= static_cast<size_t>(in[ip + 2]) << 16;
    ip += form + 1;
    size_t distance = field + 1;
    if (distance > op) return -1;       // before the start of the output
    if (length > oend - op) return -1;  // past the end of the output
    CopyMatch(out + op, distance, length, oend - op);
    op += length;
  }
  if (op != oend) return -1;
  return decodedSize;
}

int Archive_Decompress(const void* src, void* dst) {
  if (!src) return -1;
  const auto* in = static_cast<const uint8_t*>(src);
  uint32_t decodedSize = LoadU32(in);
  uint32_t encodedSize = LoadU32(in + 4);
  if (decodedSize > static_cast<uint32_t>(INT_MAX)) return -1;
  long long r = Archive_DecompressChecked(src, encodedSize, dst, decodedSize);
  return r < 0 ? -1 : static_cast<int>(r);
}

std::vector<uint8_t> Archive_Compress(const void* data, size_t size) {
  const auto* src = static_cast<const uint8_t*>(data);
  // The escape code is the least frequent byte, so literals rarely need doubling.
  size_t freq[256] = {};
  for (size_t i = 0; i < size; ++i) ++freq[src[i]];
  uint8_t escape = 0;
  for (int v = 1; v < 256; ++v)
    if (freq[v] < freq[escape]) escape = static_cast<uint8_t>(v);

  std::vector<uint8_t> out;
  out.reserve(size / 2 + 64);
  out.resize(kArchiveLzHeaderSize);

  constexpr int kHashBits = 16;
  constexpr int kChainDepth = 48;
  std::vector<int64_t> head(size_t(1) << kHashBits, -1);
  std::vector<int64_t> prev(size, -1);
  auto hashAt = [&](size_t i) {
    uint32_t v = LoadU32(src + i);
    return (v * 2654435761u) >> (32 - kHashBits);
  };
  auto insert = [&](size_t i) {
    if (i + 4 > size) return;
    uint32_t h = hashAt(i);
    prev[i] = head[h];
    head[h] = static_cast<int64_t>(i);
  };
  auto literal = [&](uint8_t b) {
    out.push_back(b);
    if (b == escape) out.push_back(escape);
  };

  size_t i = 0;
  while (i < size) {
    size_t bestLen = 0, bestDist = 0;
    if (i + 4 <= size) {
      int64_t cand = head[hashAt(i)];
      size_t maxLen = size - i < kMaxMatchLength ? size - i : kMaxMatchLength;
      for (int depth = 0; cand >= 0 && depth < kChainDepth; ++depth, cand = prev[cand]) {
        size_t dist = i - static_cast<size_t>(cand);
        if (dist > kMaxDistance) break;
        const uint8_t* a = src + cand;
        const uint8_t* b = src + i;
        if (bestLen && a[bestLen] != b[bestLen]) continue;
        size_t len = 0;
        while (len < maxLen && a[len] == b[len]) ++len;
        if (len > bestLen) {
          bestLen = len;
          bestDist = dist;
          if (len == maxLen) break;
        }
      }
    }
    if (bestLen >= 4) {
      size_t m = bestLen - 4;
      size_t field = bestDist - 1;
      unsigned dsize = field < 0x100 ? 0 : field < 0x10000 ? 1 : 2;
      size_t cost = 2 + (m >= 32 ? 1 : 0) + dsize + 1;
      size_t literalCost = 0;
      for (size_t k = 0; k < bestLen; ++k) literalCost += src[i + k] == escape ? 2 : 1;
      if (cost < literalCost) {
        unsigned d =
            (m >= 32) ? static_cast<unsigned>(((m & 31) << 3) | 4 | dsize) : static_cast<unsigned>((m << 3) | dsize);
        unsigned c = d < escape ? d : d + 1;
        out.push_back(escape);
        out.push_back(static_cast<uint8_t>(c));
        if (m >= 32) out.push_back(static_cast<uint8_t>(m >> 5));
        for (unsigned k = 0; k <= dsize; ++k) out.push_back(static_cast<uint8_t>(field >> (8 * k)));
        for (size_t k = 0; k < bestLen; ++k) insert(i + k);
        i += bestLen;
        continue;
      }
    }
    literal(src[i]);
    insert(i);
    ++i;
  }
  StoreU32(out.data(), static_cast<uint32_t>(size));
  StoreU32(out.data() + 4, static_cast<uint32_t>(out.size()));
  out[8] = escape;
  return out;
}

long long Archive_Decode128TextChecked(const char* text, size_t textLength, void* out, size_t outCapacity) {
  if (!text || textLength < static_cast<size_t>(kText128SizeChars)) return -1;
  const auto* in = reinterpret_cast<const uint8_t*>(text);
  uint64_t size = 0;
  for (int i = 0; i < kText128SizeChars; ++i) {
    int v = Text128_Value(in[i]);
    if (v < 0) return -1;
    size |= static_cast<uint64_t>(v) << (7 * i);
  }
  if (size > 0xFFFFFFFFu) return -1;
  const size_t groups = (static_cast<size_t>(size) + kText128GroupBytes - 1) / kText128GroupBytes;
  if ((textLength - kText128SizeChars) / kText128GroupChars < groups) return -1;
  if (!out) return static_cast<long long>(size);
  if (size > outCapacity) return -1;
  auto* o = static_cast<uint8_t*>(out);
  size_t written = 0;
  const uint8_t* p = in + kText128SizeChars;
  // Each group is read whole before its bytes are written; the output stays
  // behind the input, so decoding in place is safe.
  for (size_t g = 0; g < groups; ++g, p += kText128GroupChars) {
    uint64_t bits = 0;
    for (int k = 0; k < kText128GroupChars; ++k) {
      int v = Text128_Value(p[k]);
      if (v < 0) return -1;
      bits |= static_cast<uint64_t>(v) << (7 * k);
    }
    for (int k = 0; k < kText128GroupBytes && written < size; ++k) o[written++] = static_cast<uint8_t>(bits >> (8 * k));
  }
  return static_cast<long long>(size);
}

int Archive_Decode128Text(const char* text, void* out) {
  if (!text) return -1;
  size_t len = std::strlen(text);
  long long size = Archive_Decode128TextChecked(text, len, nullptr, 0);
  if (size < 0 || size > INT_MAX) return -1;
  if (!out) return static_cast<int>(size);
  long long r = Archive_Decode128TextChecked(text, len, out, static_cast<size_t>(size));
  return r < 0 ? -1 : static_cast<int>(r);
}

std::vector<char> Archive_Encode128Text(const void* data, size_t size) {
  const auto* src = static_cast<const uint8_t*>(data);
  std::vector<char> out;
  const size_t groups = (size + kText128GroupBytes - 1) / kText128GroupBytes;
  out.reserve(kText128SizeChars + groups * kText128GroupChars);
  uint64_t n = size;
  for (int i = 0; i < kText128SizeChars; ++i)
    out.push_back(static_cast<char>(Text128_Char(static_cast<int>((n >> (7 * i)) & 127))));
  for (size_t g = 0; g < groups; ++g) {
    uint64_t bits = 0;
    for (int k = 0; k < kText128GroupBytes; ++k) {
      size_t at = g * kText128GroupBytes + k;
      if (at < size) bits |= static_cast<uint64_t>(src[at]) << (8 * k);
    }
    for (int k = 0; k < kText128GroupChars; ++k)
      out.push_back(static_cast<char>(Text128_Char(static_cast<int>((bits >> (7 * k)) & 127))));
  }
  return out;
}

}  // namespace DaDor
