// String conversion between code pages, always through Unicode code points.
//
// Three paths: equal code pages are a bounded copy; the pairs among 932,
// UTF-16LE/BE, UTF-32LE/BE and UTF-8 (and those six into 32765) have inline
// loops that skip a character that does not fit and go on; every other pair
// goes through the general loop over CharCode_GetChar / CharCode_PutChar,
// which stops at the first character that does not fit.
//
// A character that the destination cannot hold is dropped (never written as
// a zero unit, which would cut the string), and the output never ends inside
// a character. Nothing past the source's terminator is read: a character cut
// short by the terminator ends the string.
#include <cstring>

#include "lib/base/charcode.h"
#include "lib/base/charcode_internal.h"

namespace DaDor {
using namespace charcode_detail;

uint32_t CharCode_ConvertChar(uint32_t code, int src, int dst) {
  if (src == dst) return code;
  ensureTablesOf(src, dst);
  int st = tableIndex(src);
  int dt = tableIndex(dst);
  if (st >= 0) {
    if (dst == 32765) return code <= 255 ? code : 0;
    if (code > 0xFFFF) return 0;
    uint32_t u = g_toUnicode[st][code];
    if (dt >= 0) return g_fromUnicode[dt][u];
    if (isUnicodePage(dst)) return u;
    return 0;
  }
  if (isUnicodePage(src)) {
    if (dt >= 0) return code > 0xFFFF ? 0 : g_fromUnicode[dt][code];
    if (isUnicodePage(dst)) return code;
    if (dst == 32765) return code <= 255 ? code : 0;
    return 0;
  }
  if (src == 32765) return code;
  return 0;
}

namespace {

// ---- path 1 -----------------------------------------------------------------

int copySameCodePage(const unsigned char* s, unsigned char* d, long long size, int codePage) {
  int u = CharCode_GetUnitSize(codePage);
  if (u < 0) return -1;
  if (size < u) return 0;
  long long written = 0;
  for (;;) {
    bool zero = true;
    for (int i = 0; i < u; ++i) zero = zero && s[i] == 0;
    if (zero) break;
    int n = CharCode_GetCharBytes(s, codePage);
    if (n < u) n = u;  // a byte that starts no character is copied as it is
    // Never take units past the terminator.
    int have = u;
    while (have < n) {
      bool z = true;
      for (int i = 0; i < u; ++i) z = z && s[have + i] == 0;
      if (z) break;
      have += u;
    }
    if (written + have + u > size) break;
    if (d) std::memcpy(d + written, s, static_cast<size_t>(have));
    written += have;
    s += have;
  }
  if (d) std::memset(d + written, 0, static_cast<size_t>(u));
  return static_cast<int>(written + u);
}

// ---- path 2 -----------------------------------------------------------------

inline uint32_t rd16(const unsigned char* p, bool be) {
  return be ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0];
}
inline uint32_t rd32(const unsigned char* p, bool be) {
  return be ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
            : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

// Reads one character: returns false at the end of the string; *cp = 0 means
// a character with no Unicode value (skipped by the writers).
template <int SRC>
inline bool readChar(const unsigned char*& s, uint32_t* cp) {
  if constexpr (SRC == 932) {
    unsigned b = s[0];
    if (!b) return false;
    uint32_t code;
    if (isLead932(b)) {
      if (!s[1]) return false;
      code = b << 8 | s[1];
      s += 2;
    } else {
      code = b;
      s += 1;
    }
    *cp = g_toUnicode[0][code];
    return true;
  } else if constexpr (SRC == 1200 || SRC == 1201) {
    constexpr bool be = SRC == 1201;
    uint32_t u = rd16(s, be);
    if (!u) return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      uint32_t v = rd16(s + 2, be);
      if (!v) return false;
      u = (((u & 0x3FF) << 10) | (v & 0x3FF)) + 0x10000;
      s += 4;
    } else {
      s += 2;
    }
    *cp = u;
    return true;
  } else if constexpr (SRC == 32766 || SRC == 32767) {
    uint32_t v = rd32(s, SRC == 32767);
    if (!v) return false;
    s += 4;
    *cp = v;
    return true;
  } else {  // 65001
    unsigned b = s[0];
    int n;
    uint32_t v;
    if (b < 0x80) {
      if (!b) return false;
      *cp = b;
      s += 1;
      return true;
    } else if (b < 0xC0) {
      return false;
    } else if (b < 0xE0) {
      n = 2, v = b & 0x1F;
    } else if (b < 0xF0) {
      n = 3, v = b & 0x0F;
    } else if (b < 0xF8) {
      n = 4, v = b & 0x07;
    } else if (b < 0xFC) {
      n = 5, v = b & 0x03;
    } else if (b < 0xFE) {
      n = 6, v = b & 0x01;
    } else {
      return false;
    }
    for (int i = 1; i < n; ++i) {
      if (!s[i]) return false;
      v = v << 6 | (s[i] & 0x3F);
    }
    if (!v) return false;  // an overlong zero ends the string like the terminator
    s += n;
    *cp = v;
    return true;
  }
}

inline void wr16(unsigned char* p, uint32_t v, bool be) {
  p[be ? 0 : 1] = static_cast<unsigned char>(v >> 8);
  p[be ? 1 : 0] = static_cast<unsigned char>(v);
}

// Encodes one code point into buf; returns its length, 0 when the destination
// cannot hold it.
template <int DST>
inline int encodeChar(uint32_t cp, unsigned char* buf) {
  if (cp == 0) return 0;
  if constexpr (DST == 932) {
    if (cp > 0xFFFF) return 0;
    uint32_t d = g_fromUnicode[0][cp];
    if (!d) return 0;
    if (d < 256) {
      buf[0] = static_cast<unsigned char>(d);
      return 1;
    }
    buf[0] = static_cast<unsigned char>(d >> 8);
    buf[1] = static_cast<unsigned char>(d);
    return 2;
  } else if constexpr (DST == 32765) {
    if (cp > 255) return 0;
    buf[0] = static_cast<unsigned char>(cp);
    return 1;
  } else if constexpr (DST == 1200 || DST == 1201) {
    constexpr bool be = DST == 1201;
    if (cp <= 0xFFFF) {
      wr16(buf, cp, be);
      return 2;
    }
    if (cp > 0x10FFFF) return 0;
    wr16(buf, 0xD800 | ((cp - 0x10000) >> 10), be);
    wr16(buf + 2, 0xDC00 | (cp & 0x3FF), be);
    return 4;
  } else if constexpr (DST == 32766 || DST == 32767) {
    for (int i = 0; i < 4; ++i) buf[DST == 32767 ? 3 - i : i] = static_cast<unsigned char>(cp >> (8 * i));
    return 4;
  } else {  // 65001
    if (cp < 0x80) {
      buf[0] = static_cast<unsigned char>(cp);
      return 1;
    }
    if (cp < 0x800) {
      buf[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
      buf[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      return 2;
    }
    if (cp < 0x10000) {
      buf[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
      buf[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      buf[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
      return 3;
    }
    return CharCode_PutCharUnbounded(cp, 65001, buf);  // 4 to 6 bytes; 0 with bit 31 set
  }
}

template <int DST>
constexpr int terminatorSize() {
  return (DST == 1200 || DST == 1201) ? 2 : (DST == 32766 || DST == 32767) ? 4 : 1;
}

template <int SRC, int DST>
int convertPair(const unsigned char* s, unsigned char* d, long long size) {
  constexpr int t = terminatorSize<DST>();
  if (size < t) return 0;
  long long written = 0;
  uint32_t cp;
  unsigned char buf[8];
  while (readChar<SRC>(s, &cp)) {
    int k = encodeChar<DST>(cp, buf);
    if (k == 0) continue;                  // not representable: dropped
    if (written + k + t > size) continue;  // no room: skipped, a shorter one may follow
    if (d) std::memcpy(d + written, buf, static_cast<size_t>(k));
    written += k;
  }
  if (d) std::memset(d + written, 0, t);
  return static_cast<int>(written + t);
}

using PairFn = int (*)(const unsigned char*, unsigned char*, long long);

template <int SRC>
PairFn pairFor(int dst) {
  switch (dst) {
    case 932: return SRC == 932 ? nullptr : convertPair<SRC, 932>;
    case 1200: return SRC == 1200 ? nullptr : convertPair<SRC, 1200>;
    case 1201: return SRC == 1201 ? nullptr : convertPair<SRC, 1201>;
    case 32765: return convertPair<SRC, 32765>;
    case 32766: return SRC == 32766 ? nullptr : convertPair<SRC, 32766>;
    case 32767: return SRC == 32767 ? nullptr : convertPair<SRC, 32767>;
    case 65001: return SRC == 65001 ? nullptr : convertPair<SRC, 65001>;
    default: return nullptr;
  }
}

PairFn dedicatedPair(int src, int dst) {
  switch (src) {
    case 932: return pairFor<932>(dst);
    case 1200: return pairFor<1200>(dst);
    case 1201: return pairFor<1201>(dst);
    case 32766: return pairFor<32766>(dst);
    case 32767: return pairFor<32767>(dst);
    case 65001: return pairFor<65001>(dst);
    default: return nullptr;
  }
}

// ---- path 3 -----------------------------------------------------------------

int convertGeneral(const unsigned char* s, int src, unsigned char* d, long long size, int dst) {
  int t = CharCode_PutChar(0, dst, nullptr, size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size));
  if (t == 0) return 0;
  long long written = 0;
  for (;;) {
    int n;
    uint32_t c = CharCode_GetChar(s, src, &n);
    if (c == 0 || n <= 0) break;
    s += n;
    uint32_t conv = CharCode_ConvertChar(c, src, dst);
    if (conv == 0) continue;  // no counterpart: dropped
    long long room = size - written;
    int k = CharCode_PutChar(conv, dst, nullptr, room > 8 ? 8 : static_cast<int>(room));
    if (k == 0 || room < k + t) break;
    if (d) CharCode_PutChar(conv, dst, d + written, k);
    written += k;
    if (size - written <= t) break;
  }
  if (d) CharCode_PutChar(0, dst, d + written, t);
  return static_cast<int>(written + t);
}

}  // namespace

int CharCode_ConvertString(const void* src, int srcCodePage, void* dst, int dstSize, int dstCodePage) {
  const auto* s = static_cast<const unsigned char*>(src);
  auto* d = static_cast<unsigned char*>(dst);
  if (srcCodePage == dstCodePage) return copySameCodePage(s, d, dstSize, srcCodePage);
  if (CharCode_GetUnitSize(dstCodePage) < 0) return 0;
  ensureTablesOf(srcCodePage, dstCodePage);
  if (PairFn fn = dedicatedPair(srcCodePage, dstCodePage)) return fn(s, d, dstSize);
  return convertGeneral(s, srcCodePage, d, dstSize, dstCodePage);
}

}  // namespace DaDor
