// Code-page string functions: the C string family with the code page as first
// argument and 1-, 2- or 4-byte units. Bounded copies never end inside a
// character; searches step by characters.
#include <cstring>

#include "lib/base/charcode.h"

namespace DaDor {

namespace {

inline uint32_t unitAt(const unsigned char* p, int u) {
  // The memcpy reads allow strings that are not aligned to their unit size. Values come out in the
  // machine's byte order, which does not matter for the test against zero that ends the loops
  // here.
  switch (u) {
    case 1: return p[0];
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

// Units of the character at p, never counting units past the terminator
// (at least one unit; p must not be at the terminator).
int charUnits(const unsigned char* p, int codePage, int u) {
  int n = CharCode_GetCharBytes(p, codePage) / u;
  if (n < 1) n = 1;
  // A lead byte directly before the terminator counts as one unit, although its character length
  // is 2. Stepping by 2 would jump over the terminator and read on past the string.
  int have = 1;
  while (have < n && unitAt(p + have * u, u) != 0) ++have;
  return have;
}

// Copies whole characters that fit within k units and sets the rest of the k
// units to zero.
void copyCharsWithin(int codePage, int u, unsigned char* d, const unsigned char* s, long long k) {
  long long done = 0;
  while (done < k && unitAt(s, u) != 0) {
    int n = charUnits(s, codePage, u);
    // A character that does not fit whole is left out and its place is zeroed. With k = 4 and
    // characters of 1, 2 and 2 units, two are copied and one zero unit follows. If the characters
    // fill k exactly there is no terminator, as with strncpy.
    if (done + n > k) break;
    std::memcpy(d, s, static_cast<size_t>(n) * u);
    d += static_cast<size_t>(n) * u;
    s += static_cast<size_t>(n) * u;
    done += n;
  }
  if (done < k) std::memset(d, 0, static_cast<size_t>(k - done) * u);
}

// Compares instead of subtracting, since a difference of two 32-bit unsigned values may not fit an
// int.
int sign(uint32_t a, uint32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// Position after the character at p, by the character-stepping rule.
const unsigned char* stepChar(const unsigned char* p, int u, int bytes) {
  // Moves at least one unit even when bytes is 0, so the loops that use it always advance on
  // malformed input.
  if (u == 1) return p + (bytes > 1 ? 2 : 1);
  if (u == 2) return p + (bytes > 2 ? 4 : 2);
  return p + 4;
}

}  // namespace

int CharCode_StrLength(int codePage, const void* s) {
  int u = CharCode_GetUnitSize(codePage);
  // A null string and an unknown code page both count as empty. The result is in units, not
  // characters or bytes.
  if (u < 0 || !s) return 0;
  const auto* p = static_cast<const unsigned char*>(s);
  int n = 0;
  while (unitAt(p + static_cast<size_t>(n) * u, u) != 0) ++n;
  return n;
}

void CharCode_StrCopy(int codePage, void* dst, const void* src) {
  int u = CharCode_GetUnitSize(codePage);
  if (u < 0) return;
  size_t bytes = (static_cast<size_t>(CharCode_StrLength(codePage, src)) + 1) * u;
  // The length is measured before anything is written and memmove allows overlap, so
  // CharCode_StrCat can append a string to itself.
  std::memmove(dst, src, bytes);
}

void CharCode_StrCopyBounded(int codePage, void* dst, int dstSize, const void* src) {
  int u = CharCode_GetUnitSize(codePage);
  // dstSize is in bytes, unlike the unit counts used elsewhere. A buffer smaller than one unit is
  // left untouched.
  if (u < 0 || dstSize < u) return;
  CharCode_ConvertString(src, codePage, dst, dstSize, codePage);
}

void CharCode_StrCopyNBounded(int codePage, void* dst, int dstSize, const void* src, int n) {
  int u = CharCode_GetUnitSize(codePage);
  if (u < 0 || dstSize < u || n <= 0) return;
  // n counts units and dstSize bytes, so the size is converted first: 10 bytes of 2-byte units
  // with n = 8 give k = 5.
  long long k = n < dstSize / u ? n : dstSize / u;
  copyCharsWithin(codePage, u, static_cast<unsigned char*>(dst), static_cast<const unsigned char*>(src), k);
}

void CharCode_StrNCopy(int codePage, void* dst, const void* src, int n) {
  int u = CharCode_GetUnitSize(codePage);
  if (u < 0 || n <= 0) return;
  // The rest of the n units is zeroed, so dst must hold n units even when src is short.
  copyCharsWithin(codePage, u, static_cast<unsigned char*>(dst), static_cast<const unsigned char*>(src), n);
}

void CharCode_StrCat(int codePage, void* dst, const void* src) {
  int u = CharCode_GetUnitSize(codePage);
  if (u < 0) return;
  auto* d = static_cast<unsigned char*>(dst) + static_cast<size_t>(CharCode_StrLength(codePage, dst)) * u;
  CharCode_StrCopy(codePage, d, src);
}

void CharCode_StrCatBounded(int codePage, void* dst, int dstSize, const void* src) {
  int u = CharCode_GetUnitSize(codePage);
  if (u < 0 || dstSize < u) return;
  long long used = static_cast<long long>(CharCode_StrLength(codePage, dst)) * u;
  // Needs space for at least one unit besides the terminator: with 2-byte units, dstSize 8 and 6
  // bytes used, nothing can be added and dst stays as it is. dst must already be terminated,
  // because its length is scanned first.
  if (used >= dstSize - u) return;
  CharCode_StrCopyBounded(codePage, static_cast<unsigned char*>(dst) + used, static_cast<int>(dstSize - used), src);
}

int CharCode_StrCompare(int codePage, const void* a, const void* b) {
  int u = CharCode_GetUnitSize(codePage);
  if (u < 0) return 0;
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  for (;; p += u, q += u) {
    uint32_t x = unitAt(p, u), y = unitAt(q, u);
    // The order is by raw unit value, with no regard to language or case. A string that is a
    // prefix of the other sorts first, because its terminator is the smaller unit.
    if (x != y) return sign(x, y);
    if (!x) return 0;
  }
}

int CharCode_StrCompareAscii(int codePage, const void* a, const char* b) {
  int u = CharCode_GetUnitSize(codePage);
  if (u < 0) return 0;
  const auto* p = static_cast<const unsigned char*>(a);
  // Unsigned bytes keep values from 0x80 up positive, so they compare correctly with the
  // zero-extended units of a.
  const auto* q = reinterpret_cast<const unsigned char*>(b);
  for (;; p += u, ++q) {
    uint32_t x = unitAt(p, u), y = *q;
    if (x != y) return sign(x, y);
    if (!x) return 0;
  }
}

int CharCode_StrCompareN(int codePage, const void* a, const void* b, int n) {
  int u = CharCode_GetUnitSize(codePage);
  if (u < 0 || n <= 0) return 0;
  const auto* p = static_cast<const unsigned char*>(a);
  const auto* q = static_cast<const unsigned char*>(b);
  for (int i = 0; i < n; ++i, p += u, q += u) {
    uint32_t x = unitAt(p, u), y = unitAt(q, u);
    if (x != y) return sign(x, y);
    if (!x) return 0;
  }
  // n counts units, so equality is decided after n of them even in the middle of a character.
  return 0;
}

const void* CharCode_StrChr(int codePage, const void* s, uint32_t code) {
  int u = CharCode_GetUnitSize(codePage);
  if (u < 0) return nullptr;
  const auto* p = static_cast<const unsigned char*>(s);
  // The terminator is never examined as a match, so searching for code 0 returns null, unlike
  // strchr.
  while (unitAt(p, u) != 0) {
    int bytes;
    uint32_t c = CharCode_GetChar(p, codePage, &bytes);
    if (c == code && bytes > 0) return p;
    p = stepChar(p, u, bytes);
  }
  return nullptr;
}

const void* CharCode_StrStr(int codePage, const void* s, const void* sub) {
  int u = CharCode_GetUnitSize(codePage);
  if (u < 0) return nullptr;
  const auto* p = static_cast<const unsigned char*>(s);
  const auto* q = static_cast<const unsigned char*>(sub);
  while (unitAt(p, u) != 0) {
    size_t i = 0;
    for (;; ++i) {
      uint32_t y = unitAt(q + i * u, u);
      if (y == 0) return p;
      // If s ends before sub does, every later start has even fewer units left, so the search can
      // stop at once. An empty sub matches at the first character, but an empty s gives null for
      // any sub.
      uint32_t x = unitAt(p + i * u, u);
      if (x == 0) return nullptr;  // the string ended during the comparison
      if (x != y) break;
    }
    // Next start: the next character, so a match never begins inside one.
    p += static_cast<size_t>(charUnits(p, codePage, u)) * u;
  }
  return nullptr;
}

void* CharCode_StrUpper(int codePage, void* s) {
  int u = CharCode_GetUnitSize(codePage);
  if (u < 0) return s;
  auto* p = static_cast<unsigned char*>(s);
  while (unitAt(p, u) != 0) {
    int bytes;
    uint32_t c = CharCode_GetChar(p, codePage, &bytes);
    // Only a to z change, and they are written back in place. Testing decoded characters instead
    // of bytes matters in double-byte pages, where a trail byte can have the value of a lower-case
    // letter.
    if (c >= 0x61 && c <= 0x7A) CharCode_PutCharUnbounded(c - 32, codePage, p);
    p = const_cast<unsigned char*>(stepChar(p, u, bytes));
  }
  return s;
}

int CharCode_StrToInt(int codePage, const void* s) {
  if (!s || CharCode_GetUnitSize(codePage) < 0) return 0;
  const auto* p = static_cast<const unsigned char*>(s);
  auto next = [&](uint32_t* c) {
    int n;
    *c = CharCode_GetChar(p, codePage, &n);
    // Both the terminator and an undecodable character end the reading, and p then stays where it
    // is.
    if (*c == 0 || n <= 0) return false;
    p += n;
    return true;
  };
  uint32_t c;
  for (;;) {
    if (!next(&c)) return 0;
    // Everything before the first digit or '-' is skipped, so "abc12" gives 12. Only the character
    // right after the '-' may start the number: "a-b5" gives 0.
    if ((c >= '0' && c <= '9') || c == '-') break;
  }
  bool negative = false;
  if (c == '-') {
    negative = true;
    if (!next(&c)) return 0;
  }
  // Unsigned arithmetic wraps instead of overflowing: "4294967297" gives 1.
  uint32_t value = 0;
  bool any = false;
  while (c >= '0' && c <= '9') {
    value = value * 10u + (c - '0');
    any = true;
    if (!next(&c)) break;
  }
  if (!any) return 0;
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

void* CharCode_IntToStr(int codePage, int value, void* dst, int base) {
  if (CharCode_GetUnitSize(codePage) < 0) return dst;
  // A base outside 2 to 36 falls back to 10. There is no size argument, so dst must hold the
  // longest result: in base 2 a sign, 32 digits and the terminator.
  if (base < 2 || base > 36) base = 10;
  auto* d = static_cast<unsigned char*>(dst);
  // Negating as unsigned handles INT_MIN. The sign is written in any base, so -255 in base 16 is
  // "-ff", not its two's complement digits.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  char digits[40];
  int n = 0;
  do {
    uint32_t digit = magnitude % static_cast<uint32_t>(base);
    digits[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
    magnitude /= static_cast<uint32_t>(base);
  } while (magnitude);
  if (value < 0) d += CharCode_PutCharUnbounded('-', codePage, d);
  while (n > 0) d += CharCode_PutCharUnbounded(static_cast<unsigned char>(digits[--n]), codePage, d);
  CharCode_PutCharUnbounded(0, codePage, d);
  return dst;
}

}  // namespace DaDor
