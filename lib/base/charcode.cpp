// Code pages and character access: unit sizes, character boundaries, decoding
// and encoding one character, stepping and counting.
#include "lib/base/charcode.h"

#include <cstring>

#include "lib/base/charcode_internal.h"

namespace DaDor {
using namespace charcode_detail;

namespace {

inline uint16_t load16(const unsigned char* p, bool bigEndian) {
  return bigEndian ? static_cast<uint16_t>(p[0] << 8 | p[1]) : static_cast<uint16_t>(p[1] << 8 | p[0]);
}
inline uint32_t load32(const unsigned char* p, bool bigEndian) {
  // Each byte is widened before the shift, since a byte of 0x80 or more moved up by 24 would not
  // fit a signed int.
  if (bigEndian) return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}
inline void store16(unsigned char* p, uint32_t v, bool bigEndian) {
  if (bigEndian) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
  } else {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
  }
}
inline void store32(unsigned char* p, uint32_t v, bool bigEndian) {
  for (int i = 0; i < 4; ++i) p[bigEndian ? 3 - i : i] = static_cast<unsigned char>(v >> (8 * i));
}

// Takes the length from the first byte alone, including the old 5- and 6-byte forms; continuation
// bytes 0x80..0xBF and the bytes 0xFE and 0xFF start nothing and give -1.
int utf8Length(unsigned char b) {
  if (b < 0x80) return 1;
  if (b < 0xC0) return -1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  if (b < 0xF8) return 4;
  if (b < 0xFC) return 5;
  if (b < 0xFE) return 6;
  return -1;
}

// A unit ends the string only when all its bytes are 0: 'A' in UTF-16LE is 41 00, so testing
// single bytes would stop too early.
bool isZeroUnit(const unsigned char* p, int unit) {
  for (int i = 0; i < unit; ++i)
    if (p[i]) return false;
  return true;
}

}  // namespace

int CharCode_GetUnitSize(int codePage) {
  switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1252:
    case 32764:
    case 32765:
    case 65001: return 1;
    case 1200:
    case 1201: return 2;
    case 32766:
    case 32767: return 4;
    default: return -1;
  }
}

int CharCode_GetCharBytes(const void* p, int codePage) {
  const auto* s = static_cast<const unsigned char*>(p);
  switch (codePage) {
    case 932: return isLead932(s[0]) ? 2 : 1;
    case 936:
    case 949:
    case 950: return (s[0] & 0x80) ? 2 : 1;
    case 1252:
    case 32764:
    case 32765: return 1;
    case 1200:
    case 1201: {
      uint16_t u = load16(s, codePage == 1201);
      // Only a high surrogate announces a second unit; a low surrogate standing alone counts as an
      // ordinary 2-byte character.
      return (u >= 0xD800 && u <= 0xDBFF) ? 4 : 2;
    }
    case 32766:
    case 32767: return 4;
    case 65001: return utf8Length(s[0]);
    default: return -1;
  }
}

uint32_t CharCode_GetChar(const void* p, int codePage, int* bytes) {
  const auto* s = static_cast<const unsigned char*>(p);
  int dummy;
  if (!bytes) bytes = &dummy;
  int unit = CharCode_GetUnitSize(codePage);
  if (unit < 0) {
    *bytes = 0;
    return 0;
  }
  // Tested before the length so that the terminator reports its unit size, which lets callers tell
  // it from an invalid character, reported as 0 bytes.
  if (isZeroUnit(s, unit)) {
    *bytes = unit;
    return 0;
  }
  int n = CharCode_GetCharBytes(p, codePage);
  if (n < 0) {
    *bytes = 0;
    return 0;
  }
  uint32_t code = 0;
  switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
      if (n == 2) {
        if (s[1] == 0) {  // lead byte cut by the terminator
          *bytes = 0;
          return 0;
        }
        code = uint32_t(s[0]) << 8 | s[1];
      } else {
        code = s[0];
      }
      break;
    case 1252:
    case 32764:
    case 32765: code = s[0]; break;
    case 1200:
    case 1201: {
      bool be = codePage == 1201;
      code = load16(s, be);
      if (n == 4) {
        uint16_t second = load16(s + 2, be);
        if (second == 0) {  // high surrogate cut by the terminator
          *bytes = 0;
          return 0;
        }
        // Joins ten bits from each half: D83D DE00 gives 0x3D << 10 | 0x200 = 0xF600, and adding
        // 0x10000 gives 0x1F600.
        code = (((code & 0x3FF) << 10) | (second & 0x3FF)) + 0x10000;
      }
      break;
    }
    case 32766:
    case 32767: code = load32(s, codePage == 32767); break;
    case 65001: {
      // Indexed by sequence length, this strips the length marker from the first byte. For E3 81
      // 82 the code grows from 3 to 0xC1 to 0x3042.
      static const unsigned char kMask[7] = {0, 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01};
      code = s[0] & kMask[n];
      for (int i = 1; i < n; ++i) {
        if (s[i] == 0) {  // sequence cut by the terminator
          *bytes = 0;
          return 0;
        }
        code = code << 6 | (s[i] & 0x3F);
      }
      break;
    }
  }
  *bytes = n;
  return code;
}

// Shared encoder behind both public forms. The size is settled and checked against room before the
// first store, so a character is written whole or not at all; a null d only measures, and room is
// ignored when bounded is false. Code 0 encodes as a full zero unit, so it serves to write or
// measure a terminator.
static int putCharCore(uint32_t code, int codePage, unsigned char* d, long long room, bool bounded) {
  int need;
  switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
      need = code < 256 ? 1 : 2;
      if (bounded && room < need) return 0;
      if (d) {
        if (need == 1) {
          d[0] = static_cast<unsigned char>(code);
        } else {
          d[0] = static_cast<unsigned char>(code >> 8);
          d[1] = static_cast<unsigned char>(code);
        }
      }
      return need;
    case 1252:
    case 32764:
    case 32765:
      if (bounded && room < 1) return 0;
      if (d) d[0] = static_cast<unsigned char>(code);
      return 1;
    case 1200:
    case 1201: {
      bool be = codePage == 1201;
      // Surrogate pairs reach no further than 0x10FFFF.
      if (code > 0x10FFFF) return 0;
      need = code <= 0xFFFF ? 2 : 4;
      if (bounded && room < need) return 0;
      if (d) {
        if (need == 2) {
          store16(d, code, be);
        } else {
          // 0x1F600 becomes D83D DE00. The low half needs no subtraction because 0x10000 has its
          // low ten bits clear.
          store16(d, 0xD800 | ((code - 0x10000) >> 10), be);
          store16(d + 2, 0xDC00 | (code & 0x3FF), be);
        }
      }
      return need;
    }
    case 32766:
    case 32767:
      if (bounded && room < 4) return 0;
      if (d) store32(d, code, codePage == 32767);
      return 4;
    case 65001: {
      // The longest form, six bytes, carries 31 bits, so a code with the top bit set has no
      // encoding.
      if (code & 0x80000000u) return 0;
      need = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : code < 0x200000 ? 4 : code < 0x4000000 ? 5 : 6;
      if (bounded && room < need) return 0;
      if (d) {
        static const unsigned char kFirst[7] = {0, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
        // Fills from the last byte backwards, six bits at a time, leaving in code just the bits
        // that belong beside the marker: 0x3042 stores 82, then 81, and the remaining 3 makes E3.
        for (int i = need - 1; i > 0; --i) {
          d[i] = static_cast<unsigned char>(0x80 | (code & 0x3F));
          code >>= 6;
        }
        d[0] = static_cast<unsigned char>(kFirst[need] | code);
      }
      return need;
    }
    default: return 0;
  }
}

int CharCode_PutChar(uint32_t code, int codePage, void* dst, int dstSize) {
  return putCharCore(code, codePage, static_cast<unsigned char*>(dst), dstSize, true);
}

int CharCode_PutCharUnbounded(uint32_t code, int codePage, void* dst) {
  return putCharCore(code, codePage, static_cast<unsigned char*>(dst), 0, false);
}

namespace {
// The shared string loop: calls visit(position, code) for each character and
// returns the number of characters; *end receives the stopping position.
template <typename Visit>
int walkString(const void* s, int codePage, int limit, const unsigned char** end, Visit visit) {
  const auto* p = static_cast<const unsigned char*>(s);
  int count = 0;
  // A limit of -1 is never met by the rising count, so the walk runs to the end of the string.
  while (count != limit) {
    int n;
    uint32_t c = CharCode_GetChar(p, codePage, &n);
    // A zero code covers the terminator, an invalid or cut character, and an overlong UTF-8 zero
    // such as C0 80, which decodes to 0 with a length of 2.
    if (c == 0 || n <= 0) break;
    // Runs before the step, so the visitor receives the start of the character.
    visit(p, c);
    p += n;
    ++count;
  }
  if (end) *end = p;
  return count;
}
}  // namespace

const void* CharCode_StrAdvance(const void* s, int codePage, int n) {
  if (CharCode_GetUnitSize(codePage) < 0) return nullptr;
  if (n <= 0) return s;
  const unsigned char* end;
  int steps = walkString(s, codePage, n, &end, [](const unsigned char*, uint32_t) {});
  // A walk that made all n steps may have landed on the terminator, which is still a valid result;
  // fewer steps mean the string ended or broke off early.
  return steps == n ? end : nullptr;
}

int CharCode_StrCharCount(const void* s, int codePage) {
  if (CharCode_GetUnitSize(codePage) < 0) return 0;
  return walkString(s, codePage, -1, nullptr, [](const unsigned char*, uint32_t) {});
}

// A first call with a null dst gives the bytes to provide for a second: a two-character string
// needs 12. An unknown code page is treated as an empty string, giving 4.
int CharCode_ToUtf32(const void* s, int codePage, uint32_t* dst) {
  if (CharCode_GetUnitSize(codePage) < 0) {
    if (dst) dst[0] = 0;
    return 4;
  }
  int i = 0;
  int count = walkString(s, codePage, -1, nullptr, [&](const unsigned char*, uint32_t c) {
    if (dst) dst[i] = c;
    ++i;
  });
  if (dst) dst[count] = 0;
  return 4 * (count + 1);
}

}  // namespace DaDor
