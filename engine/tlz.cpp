#include "engine/tlz.h"

#include <cstring>
#include <memory>
#include <utility>

#include "lib/base/host_files.h"
#include "lib/base/log.h"

// Eight bytes are compared per step; the result is that of a byte-by-byte
// scan.
int LzssCommonLength(const uint8_t* key, const uint8_t* node, int* cmp) {
  int i = 1;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  for (; i + 8 <= kLzssMaxMatch; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, key + i, 8);
    std::memcpy(&b, node + i, 8);
    if (const uint64_t x = a ^ b) {
      i += __builtin_ctzll(x) >> 3;
      *cmp = int(key[i]) - int(node[i]);
      return i;
    }
  }
#endif
  for (; i < kLzssMaxMatch; ++i) {
    *cmp = int(key[i]) - int(node[i]);
    if (*cmp != 0) return i;
  }
  *cmp = 0;
  return kLzssMaxMatch;
}

namespace {

constexpr int N = kLzssRingSize;
constexpr int F = kLzssMaxMatch;
constexpr int kThreshold = 2;
constexpr int kNil = N;

void InitTree(LzssEncodeContext& c) {
  for (int i = N + 1; i <= N + 256; ++i) c.rightChild[i] = kNil;
  for (int i = 0; i <= N; ++i) c.parent[i] = kNil;
}

// Inserts the string of F bytes at ring position r into the tree and leaves
// the longest match found on the way in matchPosition / matchLength. A node
// whose string equals r's over all F bytes is replaced by r.
void InsertNode(LzssEncodeContext& c, int r) {
  const uint8_t* key = &c.ring[r];
  int cmp = 1;
  int p = N + 1 + key[0];
  c.rightChild[r] = c.leftChild[r] = kNil;
  c.matchLength = 0;
  for (;;) {
    if (cmp >= 0) {
      if (c.rightChild[p] != kNil) {
        p = c.rightChild[p];
      } else {
        c.rightChild[p] = r;
        c.parent[r] = p;
        return;
      }
    } else {
      if (c.leftChild[p] != kNil) {
        p = c.leftChild[p];
      } else {
        c.leftChild[p] = r;
        c.parent[r] = p;
        return;
      }
    }
    int i = LzssCommonLength(key, &c.ring[p], &cmp);
    if (i > c.matchLength) {
      c.matchPosition = p;
      c.matchLength = i;
      if (i >= F) break;
    }
  }
  c.parent[r] = c.parent[p];
  c.leftChild[r] = c.leftChild[p];
  c.rightChild[r] = c.rightChild[p];
  c.parent[c.leftChild[p]] = r;
  c.parent[c.rightChild[p]] = r;
  if (c.rightChild[c.parent[p]] == p) {
    c.rightChild[c.parent[p]] = r;
  } else {
    c.leftChild[c.parent[p]] = r;
  }
  c.parent[p] = kNil;
}

void DeleteNode(LzssEncodeContext& c, int p) {
  if (c.parent[p] == kNil) return;
  int q;
  if (c.rightChild[p] == kNil) {
    q = c.leftChild[p];
  } else if (c.leftChild[p] == kNil) {
    q = c.rightChild[p];
  } else {
    q = c.leftChild[p];
    if (c.rightChild[q] != kNil) {
      do {
        q = c.rightChild[q];
      } while (c.rightChild[q] != kNil);
      c.rightChild[c.parent[q]] = c.leftChild[q];
      c.parent[c.leftChild[q]] = c.parent[q];
      c.leftChild[q] = c.leftChild[p];
      c.parent[c.leftChild[p]] = q;
    }
    c.rightChild[q] = c.rightChild[p];
    c.parent[c.rightChild[p]] = q;
  }
  c.parent[q] = c.parent[p];
  if (c.rightChild[c.parent[p]] == p) {
    c.rightChild[c.parent[p]] = q;
  } else {
    c.leftChild[c.parent[p]] = q;
  }
  c.parent[p] = kNil;
}

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

}  // namespace

int LzssEncode(LzssEncodeContext& c, const uint8_t* source, size_t n, std::vector<uint8_t>& out) {
  out.clear();
  if (n <= 16) return 1;
  const size_t limit = n - 8;
  out.reserve(limit);

  uint8_t group[1 + 8 * 2];
  group[0] = 0;
  int groupLength = 1;
  uint8_t mask = 1;
  size_t total = 0;
  size_t next = 0;  // next source byte to read

  InitTree(c);
  std::memset(c.ring, 0, sizeof c.ring);
  int s = 0;
  int r = N - F;
  int len = 0;
  for (; len < F && next < n; ++len) c.ring[r + len] = source[next++];
  for (int i = 1; i <= F; ++i) InsertNode(c, r - i);
  InsertNode(c, r);

  do {
    if (c.matchLength > len) c.matchLength = len;
    if (c.matchLength <= kThreshold) {
      c.matchLength = 1;
      group[0] |= mask;
      group[groupLength++] = c.ring[r];
    } else {
      group[groupLength++] = uint8_t(c.matchPosition);
      group[groupLength++] = uint8_t(((c.matchPosition >> 4) & 0xF0) | (c.matchLength - (kThreshold + 1)));
    }
    mask = uint8_t(mask << 1);
    if (mask == 0) {
      total += size_t(groupLength);
      if (total >= limit) {
        out.clear();
        return 1;
      }
      out.insert(out.end(), group, group + groupLength);
      group[0] = 0;
      groupLength = 1;
      mask = 1;
    }
    const int lastMatchLength = c.matchLength;
    int i = 0;
    for (; i < lastMatchLength && next < n; ++i) {
      DeleteNode(c, s);
      const uint8_t byte = source[next++];
      c.ring[s] = byte;
      if (s < F - 1) c.ring[s + N] = byte;
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      InsertNode(c, r);
    }
    for (; i < lastMatchLength; ++i) {
      DeleteNode(c, s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len > 0) InsertNode(c, r);
    }
  } while (len > 0);

  if (groupLength > 1) {
    total += size_t(groupLength);
    if (total < limit) out.insert(out.end(), group, group + groupLength);
  }
  if (total >= limit) {
    out.clear();
    return 1;
  }
  return 0;
}

int LzssEncode(const uint8_t* source, size_t n, std::vector<uint8_t>& out) {
  auto context = std::make_unique<LzssEncodeContext>();
  return LzssEncode(*context, source, n, out);
}

namespace {

// Copies n bytes (3-18) from src to dst, src ending at or before dst: two
// overlapping copies of a power-of-two size cover any n without a loop.
inline void CopyMatch(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n >= 16) {
    std::memcpy(dst, src, 16);
    std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  } else {
    for (size_t k = 0; k < n; ++k) dst[k] = src[k];
  }
}

}  // namespace

// Decodes straight into `out`. The ring is never kept: ring position q holds
// the byte written `dist` bytes ago, dist = (write position - q) mod 4096
// (4096 for the write position itself), and the bytes before the start of
// the output are the ring's initial zeros. A match then copies within the
// output, byte after byte in order, so a short distance repeats its bytes.
int LzssDecode(const uint8_t* stream, size_t streamSize, uint8_t* out, size_t rawSize) {
  if (rawSize == 0) return 1;
  size_t in = 0;
  size_t done = 0;
  for (;;) {
    if (in >= streamSize) return 1;
    unsigned flags = stream[in++];
    // Eight literals: one copy (the group ends before the output does).
    if (flags == 0xFF && streamSize - in >= 8 && rawSize - done > 8) {
      std::memcpy(out + done, stream + in, 8);
      in += 8;
      done += 8;
      continue;
    }
    for (int item = 0; item < 8; ++item, flags >>= 1) {
      if (flags & 1) {
        if (in >= streamSize) return 1;
        out[done++] = stream[in++];
        if (done == rawSize) return 0;
        continue;
      }
      if (streamSize - in < 2) return 1;
      const size_t b0 = stream[in];
      const size_t b1 = stream[in + 1];
      in += 2;
      const size_t position = b0 | ((b1 & 0xF0) << 4);
      size_t dist = (static_cast<size_t>(N - F) + done - position) & (N - 1);
      if (dist == 0) dist = N;
      size_t length = (b1 & 0x0F) + kThreshold + 1;
      const size_t room = rawSize - done;
      if (length > room) length = room;
      uint8_t* dst = out + done;
      if (done >= dist) {
        const uint8_t* src = dst - dist;
        if (dist >= length)
          CopyMatch(dst, src, length);
        else if (dist == 1)
          std::memset(dst, src[0], length);
        else
          for (size_t k = 0; k < length; ++k) dst[k] = src[k];
      } else {
        // Near the start: bytes before the output are the ring's zeros.
        for (size_t k = 0; k < length; ++k) {
          const size_t j = done + k;
          dst[k] = j >= dist ? out[j - dist] : 0;
        }
      }
      done += length;
      if (done == rawSize) return 0;
    }
  }
}

std::vector<uint8_t> TlzPack(const uint8_t* data, size_t size) {
  std::vector<uint8_t> stream;
  const bool compressed = LzssEncode(data, size, stream) == 0;
  const uint8_t* body = compressed ? stream.data() : data;
  const size_t bodySize = compressed ? stream.size() : size;
  std::vector<uint8_t> file(kTlzHeaderSize + bodySize);
  PutU32(&file[0], kTlzMagic);
  PutU32(&file[4], 0);
  PutU32(&file[8], 0);
  PutU32(&file[12], compressed ? 1 : 0);
  PutU32(&file[16], uint32_t(size));
  PutU32(&file[20], uint32_t(bodySize));
  if (bodySize != 0) std::memcpy(&file[kTlzHeaderSize], body, bodySize);
  return file;
}

TlzResult TlzUnpack(const uint8_t* file, size_t fileSize, size_t expectedRawSize, std::vector<uint8_t>& out) {
  if (fileSize < kTlzHeaderSize) return TlzResult::Corrupt;
  // Readers go by the sizes, not the magic: files of earlier versions may
  // carry another one. Say so in the log and keep every size check.
  if (GetU32(file) != kTlzMagic) DaDor::Log_AddTextWide(u"tlz: unexpected magic, read by its sizes\n");
  const uint32_t compressed = GetU32(file + 12);
  const uint32_t rawSize = GetU32(file + 16);
  const uint32_t storedSize = GetU32(file + 20);
  if (compressed > 1) return TlzResult::Corrupt;
  if (rawSize != expectedRawSize) return TlzResult::WrongRawSize;
  if (storedSize > fileSize - kTlzHeaderSize) return TlzResult::Corrupt;
  const uint8_t* body = file + kTlzHeaderSize;
  std::vector<uint8_t> data(rawSize);
  if (compressed) {
    if (LzssDecode(body, storedSize, data.data(), rawSize) != 0) return TlzResult::Corrupt;
  } else {
    if (storedSize < rawSize) return TlzResult::Corrupt;
    if (rawSize != 0) std::memcpy(data.data(), body, rawSize);
  }
  out = std::move(data);
  return TlzResult::Ok;
}

TlzResult TlzReadFile(const std::string& path, size_t expectedRawSize, std::vector<uint8_t>& out, std::string* reason) {
  // A container is its header and at most the raw size stored as it is; the
  // limit leaves room for bytes after the data, which the reader ignores.
  const uint64_t limit = kTlzHeaderSize + 2 * uint64_t(expectedRawSize) + kTlzTrailingSlack;
  DaDor::HostReadResult file = DaDor::HostFile_Read(path, limit);
  if (reason) *reason = file.reason;
  switch (file.status) {
    case DaDor::HostReadStatus::Ok: break;
    case DaDor::HostReadStatus::Missing: return TlzResult::Missing;
    case DaDor::HostReadStatus::TooLarge: return TlzResult::Corrupt;
    default: return TlzResult::Unreadable;
  }
  return TlzUnpack(file.data.data(), file.data.size(), expectedRawSize, out);
}

bool TlzWriteFile(const std::string& path, const uint8_t* data, size_t size, std::string* reason) {
  const std::vector<uint8_t> file = TlzPack(data, size);
  return DaDor::HostFile_WriteAtomic(path, file.data(), file.size(), reason);
}
