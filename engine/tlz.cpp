#include "engine/tlz.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <utility>

#include "lib/base/host_files.h"
#include "lib/base/log.h"

namespace {

constexpr int N = kLzssRingSize;
constexpr int F = kLzssMaxMatch;
constexpr int kThreshold = 2;
constexpr int kMinMatch = kThreshold + 1;
// The longer chains' key length, and the candidates tried per search in
// each set of chains (a quarter of them when a match of kGoodLength or more
// waits already).
constexpr int kLongKey = 6;
constexpr int kLongTries = 512;
constexpr int kShortTries = 16;
constexpr int kGoodLength = 16;
// A waiting match gives way to the next position's only when that one is
// this much longer: a literal costs 9 bits, about what a few more matched
// bytes save.
constexpr int kLazyGain = 3;
// Positions are numbered from kOrigin at the data's first byte, so those of
// the ring's zeros before it stay positive and a chain head of 0 is out of
// reach of every position.
constexpr uint32_t kOrigin = 2 * N;

uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// How many of the first `limit` bytes (at most F) at a and b agree.
inline int AgreeingBytes(const uint8_t* a, const uint8_t* b, int limit) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (limit == F) {
    if (const uint64_t x = Load64(a) ^ Load64(b)) return __builtin_ctzll(x) >> 3;
    if (const uint64_t x = Load64(a + 8) ^ Load64(b + 8)) return 8 + (__builtin_ctzll(x) >> 3);
    if (a[16] != b[16]) return 16;
    return a[17] != b[17] ? 17 : 18;
  }
#endif
  int i = 0;
  while (i < limit && a[i] == b[i]) ++i;
  return i;
}

// The end of the run of bytes equal to data[i] that starts at i.
size_t RunEnd(const uint8_t* data, size_t i, size_t n) {
  const uint8_t b = data[i];
  size_t j = i + 1;
  const uint64_t pattern = 0x0101010101010101ull * b;
  while (n - j >= 8 && Load64(data + j) == pattern) j += 8;
  while (j < n && data[j] == b) ++j;
  return j;
}

// The encoder's view of the data: position i (0 = the first data byte) and
// the bytes from there on. Positions below N read from `lead`, where the
// ring's zeros come first, so a match reaching before the data compares real
// bytes.
//
// Two sets of chains link the positions whose next bytes share a hash: of
// kLongKey bytes, where every match of that length or more is found (their
// chains are short even in data of few byte values), and of three bytes for
// the shorter matches.
//
// A position inside a run of equal bytes with more than F of them ahead
// stays out of the chains: the next one has the same F bytes and is nearer
// to every later position. Inside a run the byte before repeated is a match
// as long as the run ahead.
class Matcher {
 public:
  Matcher(LzssEncodeContext& c, const uint8_t* data, size_t n) : c_(c), data_(data), n_(n) {
    std::memset(c.head, 0, sizeof c.head);
    std::memset(c.lead, 0, sizeof c.lead);
    const size_t copied = n < sizeof c.lead - N ? n : sizeof c.lead - N;
    std::memcpy(c.lead + N, data, copied);
    // The ring's last F positions before the data: a match into the zeros
    // is as long from one of them as from any farther one.
    for (std::ptrdiff_t i = -F; i < 0; ++i) {
      const uint8_t* p = At(i);
      const size_t left = size_t(-i) + n;
      const size_t most = left < size_t(F) ? left : size_t(F);
      size_t ahead = 1;
      while (ahead < most && p[ahead] == p[0]) ++ahead;
      Enter(i, ShortKey(p), LongKey(p, left, ahead));
    }
  }

  // Enters positions [from, to) (those with three or more bytes left) into
  // the chains, passing over the insides of long runs.
  void InsertRange(size_t from, size_t to) {
    if (to > n_ - (kMinMatch - 1)) to = n_ - (kMinMatch - 1);
    for (size_t i = from; i < to; ++i) {
      if (RunAhead(i) > size_t(F)) {
        i = runEnd_ - F - 1;  // the loop steps on to the first one entered
        continue;
      }
      const uint8_t* p = At(std::ptrdiff_t(i));
      Enter(std::ptrdiff_t(i), ShortKey(p), LongKey(p, n_ - i, runEnd_ - i));
    }
  }

  // Enters position i (three or more bytes left) and finds its longest
  // match, the nearest of equal ones; `good` (a match that long is known
  // elsewhere) shortens the search. Returns the length (0 when none reaches
  // kMinMatch) and sets *distance.
  int InsertAndMatch(size_t i, int good, int* distance) {
    const size_t ahead = RunAhead(i);
    // The ring's zeros before the data continue a run of zeros.
    const bool repeats = i > runStart_ || (i == 0 && data_[0] == 0);
    if (ahead > size_t(F) && repeats) {
      *distance = 1;
      return F;
    }
    const uint8_t* cur = At(std::ptrdiff_t(i));
    const size_t left = n_ - i;
    const int limit = left < size_t(F) ? int(left) : F;
    const int shorten = good >= kGoodLength ? 2 : 0;
    const uint32_t shortKey = ShortKey(cur);
    const uint32_t longKey = LongKey(cur, left, ahead);
    int best = kMinMatch - 1;
    if (longKey != kNoKey)
      best = Walk(i, cur, c_.head[1][longKey], c_.older[1], limit, best, kLongTries >> shorten, distance);
    if (best < kLongKey)
      best = Walk(i, cur, c_.head[0][shortKey], c_.older[0], limit, best, kShortTries >> shorten, distance);
    if (repeats && ahead >= size_t(kMinMatch) && size_t(best) < ahead) {
      best = int(ahead);
      *distance = 1;
    }
    if (ahead <= size_t(F)) Enter(std::ptrdiff_t(i), shortKey, longKey);  // a long run's first byte stays out
    return best >= kMinMatch ? best : 0;
  }

 private:
  static constexpr uint32_t kNoKey = ~0u;

  const uint8_t* At(std::ptrdiff_t i) const { return i < N ? c_.lead + N + i : data_ + i; }

  // How many bytes from i on equal data[i] (positions come in rising order).
  size_t RunAhead(size_t i) {
    if (i >= runEnd_) {
      runStart_ = i;
      runEnd_ = RunEnd(data_, i, n_);
    }
    return runEnd_ - i;
  }

  static uint32_t ShortKey(const uint8_t* p) {
    const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    return (v * 2654435761u) >> (32 - kLzssHashBits);
  }

  // The key of the longer chains for p, with `left` bytes readable from p
  // and `ahead` of them (counted up to at least F, or to `left`) equal to
  // p[0]: kNoKey when fewer than kLongKey bytes are left; the hash of
  // kLongKey bytes, or for a run of kLongKey or more equal bytes the hash of
  // the byte, the run's length up to F and the byte after it. Runs so keyed
  // match F bytes, or more than their own length, only under the same key,
  // which keeps the chains of data full of short zero runs short.
  static uint32_t LongKey(const uint8_t* p, size_t left, size_t ahead) {
    if (left < size_t(kLongKey)) return kNoKey;
    uint64_t v;
    if (ahead >= size_t(kLongKey)) {
      const size_t k = ahead < size_t(F) ? ahead : size_t(F);
      const uint64_t after = k < size_t(F) && k < left ? uint64_t(p[k]) + 1 : 0;
      v = 0x8000000000000000ull | uint64_t(p[0]) | uint64_t(k) << 8 | after << 16;
    } else if (left >= 8) {
      v = Load64(p) << (64 - 8 * kLongKey);
    } else {
      v = 0;
      for (int k = 0; k < kLongKey; ++k) v |= uint64_t(p[k]) << (64 - 8 * kLongKey + 8 * k);
    }
    return uint32_t((v * 0x9E3779B97F4A7C15ull) >> (64 - kLzssHashBits));
  }

  void Enter(std::ptrdiff_t i, uint32_t shortKey, uint32_t longKey) {
    const uint32_t v = uint32_t(std::ptrdiff_t(kOrigin) + i);
    const uint32_t slot = v & (2 * N - 1);
    uint32_t back = v - c_.head[0][shortKey];
    c_.older[0][slot] = uint16_t(back <= uint32_t(N) ? back : 0);
    c_.head[0][shortKey] = v;
    if (longKey == kNoKey) return;
    back = v - c_.head[1][longKey];
    c_.older[1][slot] = uint16_t(back <= uint32_t(N) ? back : 0);
    c_.head[1][longKey] = v;
  }

  // Tries up to `tries` positions of a chain from `head` for a match longer
  // than `best`; returns the longest length found. A candidate dist bytes
  // back is at cur - dist: below N the current position reads from the lead
  // copy, which holds the ring's zeros and the data's start.
  static int Walk(size_t i, const uint8_t* cur, uint32_t head, const uint16_t* older, int limit, int best, int tries,
                  int* distance) {
    const uint32_t v = uint32_t(kOrigin + i);
    uint32_t dist = v - head;
    if (dist - 1 >= uint32_t(N)) return best;
    uint8_t next = cur[best];  // the byte a longer match must agree on
    for (;;) {
      const uint8_t* cand = cur - dist;
      if (cand[best] == next && cand[0] == cur[0]) {
        const int len = AgreeingBytes(cur, cand, limit);
        if (len > best) {
          best = len;
          *distance = int(dist);
          if (len >= limit) break;
          next = cur[best];
        }
      }
      const uint16_t step = older[(v - dist) & (2 * N - 1)];
      dist += step;
      if (step == 0 || dist > uint32_t(N) || --tries == 0) break;
    }
    return best;
  }

  LzssEncodeContext& c_;
  const uint8_t* data_;
  size_t n_;
  size_t runStart_ = 0, runEnd_ = 0;
};

// Writes items in groups of a flag byte and eight items; stops (full) once a
// group would start at or past `limit`. The buffer grows as groups start
// (never past limit + 16 bytes).
class Emitter {
 public:
  Emitter(std::vector<uint8_t>& out, size_t limit) : buffer_(out), limit_(limit) {}
  bool Full() const { return full_; }
  size_t Size() const { return pos_; }

  void Literal(uint8_t byte) {
    if (!Open()) return;
    out_[flags_] |= uint8_t(bit_);
    out_[pos_++] = byte;
    bit_ <<= 1;
  }
  // A match of `length` bytes `dist` back from data position i.
  void Match(size_t i, int dist, int length) {
    if (!Open()) return;
    const unsigned position = unsigned(size_t(N - F) + i - size_t(dist)) & (N - 1);
    out_[pos_++] = uint8_t(position);
    out_[pos_++] = uint8_t(((position >> 4) & 0xF0) | unsigned(length - kMinMatch));
    bit_ <<= 1;
  }

 private:
  bool Open() {
    if (bit_ == 0x100) {
      if (pos_ >= limit_) full_ = true;
      if (full_) return false;
      if (buffer_.size() < pos_ + 17) {
        const size_t grown = buffer_.size() * 2 > pos_ + 4096 ? buffer_.size() * 2 : pos_ + 4096;
        buffer_.resize(grown < limit_ + 16 ? grown : limit_ + 16);
        out_ = buffer_.data();
      }
      flags_ = pos_++;
      out_[flags_] = 0;
      bit_ = 1;
    }
    return true;
  }
  std::vector<uint8_t>& buffer_;
  uint8_t* out_ = nullptr;
  size_t limit_;
  size_t pos_ = 0;
  size_t flags_ = 0;
  unsigned bit_ = 0x100;
  bool full_ = false;
};

}  // namespace

// Lazy matching: the match found at a position is written only when the
// next position has none kLazyGain or more bytes longer; otherwise that
// position's byte goes out as a literal and the next match waits its turn
// the same way.
int LzssEncode(LzssEncodeContext& c, const uint8_t* source, size_t n, std::vector<uint8_t>& out) {
  out.clear();
  if (n <= 16) return 1;
  const size_t limit = n - 8;
  Emitter emit(out, limit);
  Matcher m(c, source, n);

  int pendingLength = 0, pendingDistance = 0;  // the match at i - 1, when one waits
  bool pending = false;                        // whether i - 1 waits to be written
  size_t i = 0;
  while (i < n && !emit.Full()) {
    int length = 0, distance = 0;
    const bool searched = n - i >= size_t(kMinMatch) && pendingLength < F;
    if (searched) length = m.InsertAndMatch(i, pendingLength, &distance);
    if (pending && pendingLength >= kMinMatch && length < pendingLength + kLazyGain) {
      // The waiting match is the better: written, its positions entered.
      emit.Match(i - 1, pendingDistance, pendingLength);
      const size_t end = i - 1 + size_t(pendingLength);
      m.InsertRange(searched ? i + 1 : i, end);
      i = end;
      pending = false;
      pendingLength = 0;
      continue;
    }
    if (pending) emit.Literal(source[i - 1]);
    pending = true;
    pendingLength = length;
    pendingDistance = distance;
    ++i;
  }
  if (pending && !emit.Full()) emit.Literal(source[n - 1]);
  if (emit.Full() || emit.Size() >= limit) {
    out.clear();
    return 1;
  }
  out.resize(emit.Size());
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
    case DaDor::HostReadStatus::Missing:
      // A symbolic link whose file is not there (a folder elsewhere not
      // mounted, a file moved away) holds the player's data out of reach:
      // it is no missing save, and nothing is written over it as if it were.
      if (!DaDor::HostFile_IsLink(path)) return TlzResult::Missing;
      if (reason) *reason = "a symbolic link to a file that is not there";
      return TlzResult::Unreadable;
    case DaDor::HostReadStatus::TooLarge: return TlzResult::Corrupt;
    default: return TlzResult::Unreadable;
  }
  return TlzUnpack(file.data.data(), file.data.size(), expectedRawSize, out);
}

bool TlzWriteFile(const std::string& path, const uint8_t* data, size_t size, std::string* reason) {
  const std::vector<uint8_t> file = TlzPack(data, size);
  return DaDor::HostFile_WriteAtomic(path, file.data(), file.size(), reason);
}
