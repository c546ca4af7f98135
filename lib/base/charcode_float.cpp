// Floating-point text for the formatter: %e %E %f %g %G %a %A and the texts
// of infinities and NaN ("1.#INF", "1.#QNAN" cut to the precision).
//
// Digits come from the exact decimal value of the double (a small big-number
// expansion), rounded once at the last digit shown. Rounding goes up only when
// what is cut off is more than half a unit of the last digit; an exact half
// is cut, not rounded up ('%.0f' of 2.5 is "2", '%.0f' of 3.5 is "3").
// Because the exact value decides, 0.05 (slightly above 1/20 as a double)
// gives "0.1" with '%.1f', and '%g' of 3.14159 gives "3.14159": the digits
// are rounded once, never twice.
//
// The text is built as head + a run of zeros + tail, so that any precision
// fits a fixed buffer: the nonzero digits of a double are at most 309 before
// the point and 1,074 after it.
#include <cstdint>
#include <cstring>

#include "lib/base/charcode_internal.h"

namespace DaDor {
namespace charcode_detail {

namespace {

// Exact decimal value: digits d[0..len) (no trailing zeros) with the value
// d[0].d[1]d[2]... x 10^exp; len == 0 means zero.
struct Decimal {
  char d[800];
  int len = 0;
  int exp = 0;
};

void exactDecimal(double x, Decimal* out) {
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  int e = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t m = bits & ((uint64_t(1) << 52) - 1);
  int q;
  if (e == 0) {
    q = -1074;
  } else {
    m |= uint64_t(1) << 52;
    q = e - 1075;
  }
  out->len = 0;
  out->exp = 0;
  if (m == 0) return;
  while ((m & 1) == 0 && q < 0) {
    m >>= 1;
    ++q;
  }
  // Big number N (little-endian 32-bit words) with value = N x 10^shift.
  uint32_t w[100] = {};
  int n = 2;
  w[0] = static_cast<uint32_t>(m);
  w[1] = static_cast<uint32_t>(m >> 32);
  int shift = 0;
  auto mulSmall = [&](uint32_t f) {
    uint64_t carry = 0;
    for (int i = 0; i < n; ++i) {
      uint64_t v = uint64_t(w[i]) * f + carry;
      w[i] = static_cast<uint32_t>(v);
      carry = v >> 32;
    }
    if (carry) w[n++] = static_cast<uint32_t>(carry);
  };
  if (q >= 0) {
    for (int k = q; k > 0; k -= 31) mulSmall(uint32_t(1) << (k > 31 ? 31 : k));
  } else {
    int k = -q;
    for (; k >= 13; k -= 13) mulSmall(1220703125u);  // 5^13
    uint32_t rest = 1;
    while (k-- > 0) rest *= 5;
    if (rest > 1) mulSmall(rest);
    shift = q;
  }
  while (n > 0 && w[n - 1] == 0) --n;
  // Base-10^9 chunks, least significant first.
  uint32_t chunks[100];
  int c = 0;
  while (n > 0) {
    uint64_t r = 0;
    for (int i = n - 1; i >= 0; --i) {
      uint64_t v = (r << 32) | w[i];
      w[i] = static_cast<uint32_t>(v / 1000000000u);
      r = v % 1000000000u;
    }
    chunks[c++] = static_cast<uint32_t>(r);
    while (n > 0 && w[n - 1] == 0) --n;
  }
  char tmp[1000];
  int len = 0;
  for (int i = c - 1; i >= 0; --i) {
    char piece[10];
    uint32_t v = chunks[i];
    for (int k = 8; k >= 0; --k) {
      piece[k] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
    if (i == c - 1) {
      int k = 0;
      while (k < 8 && piece[k] == '0') ++k;
      std::memcpy(tmp + len, piece + k, 9 - k);
      len += 9 - k;
    } else {
      std::memcpy(tmp + len, piece, 9);
      len += 9;
    }
  }
  out->exp = len - 1 + shift;
  while (len > 0 && tmp[len - 1] == '0') --len;
  std::memcpy(out->d, tmp, len);
  out->len = len;
}

// Keeps the first `keep` digits, rounding up only past an exact half.
void roundDigits(Decimal* v, long long keep) {
  if (v->len == 0 || keep >= v->len) return;
  if (keep < 0) {
    v->len = 0;
    v->exp = 0;
    return;
  }
  int k = static_cast<int>(keep);
  bool up = v->d[k] > '5' || (v->d[k] == '5' && v->len > k + 1);
  v->len = k;
  if (up) {
    int i = k - 1;
    while (i >= 0 && v->d[i] == '9') --i;
    if (i < 0) {
      v->d[0] = '1';
      v->len = 1;
      v->exp += 1;
    } else {
      v->d[i] += 1;
      v->len = i + 1;
    }
  }
  while (v->len > 0 && v->d[v->len - 1] == '0') --v->len;
  if (v->len == 0) v->exp = 0;
}

char digitAt(const Decimal& v, long long i) { return (i >= 0 && i < v.len) ? v.d[i] : '0'; }

void putHead(FloatText* t, char c) {
  if (t->headLen < static_cast<int>(sizeof t->head)) t->head[t->headLen++] = c;
}

void putExponent(FloatText* t, char letter, int e) {
  t->tail[t->tailLen++] = letter;
  t->tail[t->tailLen++] = e < 0 ? '-' : '+';
  int a = e < 0 ? -e : e;
  if (a >= 1000) t->tail[t->tailLen++] = static_cast<char>('0' + a / 1000 % 10);
  t->tail[t->tailLen++] = static_cast<char>('0' + a / 100 % 10);
  t->tail[t->tailLen++] = static_cast<char>('0' + a / 10 % 10);
  t->tail[t->tailLen++] = static_cast<char>('0' + a % 10);
}

// Exponent form of already-rounded digits with p digits after the point.
void expText(const Decimal& v, long long p, bool alt, char letter, FloatText* t) {
  putHead(t, digitAt(v, 0));
  if (p > 0 || alt) putHead(t, '.');
  long long shown = v.len - 1 < p ? v.len - 1 : p;
  for (long long i = 1; i <= shown; ++i) putHead(t, digitAt(v, i));
  t->zeros = p - (shown > 0 ? shown : 0);
  putExponent(t, letter, v.len ? v.exp : 0);
}

// Fixed form of already-rounded digits with p digits after the point.
void fixedText(const Decimal& v, long long p, bool alt, FloatText* t) {
  int e = v.len ? v.exp : 0;
  if (v.len == 0 || e < 0) {
    putHead(t, '0');
  } else {
    for (int i = 0; i <= e; ++i) putHead(t, digitAt(v, i));
  }
  if (p > 0 || alt) putHead(t, '.');
  // Fraction digit j (1-based) is digit e + j of the expansion.
  long long last = v.len ? static_cast<long long>(v.len) - 1 - e : 0;  // last nonzero fraction position
  long long shown = last < p ? last : p;
  if (shown < 0) shown = 0;
  for (long long j = 1; j <= shown; ++j) putHead(t, digitAt(v, e + j));
  t->zeros = p - shown;
}

void stripFraction(FloatText* t, int headStart) {
  t->zeros = 0;
  bool hasPoint = false;
  for (int i = headStart; i < t->headLen; ++i) hasPoint = hasPoint || t->head[i] == '.';
  if (!hasPoint) return;
  while (t->headLen > headStart && t->head[t->headLen - 1] == '0') --t->headLen;
  if (t->headLen > headStart && t->head[t->headLen - 1] == '.') --t->headLen;
}

void hexText(double x, long long p, bool alt, bool upper, FloatText* t) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  int e = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t frac = bits & ((uint64_t(1) << 52) - 1);
  int lead = 1;
  int exp2;
  if (e == 0 && frac == 0) {
    lead = 0;
    exp2 = 0;
  } else if (e == 0) {
    exp2 = -1022;
    while (!(frac & (uint64_t(1) << 52))) {
      frac <<= 1;
      --exp2;
    }
    frac &= (uint64_t(1) << 52) - 1;
  } else {
    exp2 = e - 1023;
  }
  long long shown = p < 13 ? p : 13;
  if (p < 13) {
    int dropped = 52 - 4 * static_cast<int>(p);
    uint64_t rest = frac & ((uint64_t(1) << dropped) - 1);
    uint64_t half = uint64_t(1) << (dropped - 1);
    frac >>= dropped;
    if (rest > half) {
      frac += 1;
      if (frac >> (4 * p)) {  // carried into the leading digit: 2.0 -> 1.0 x 2
        frac = 0;
        exp2 += 1;
      }
    }
  }
  int nbits = p < 13 ? 4 * static_cast<int>(p) : 52;
  putHead(t, '0');
  putHead(t, 'x');
  putHead(t, static_cast<char>('0' + lead));
  if (p > 0 || alt) putHead(t, '.');
  for (long long i = 0; i < shown; ++i) putHead(t, digits[(frac >> (nbits - 4 - 4 * i)) & 0xF]);
  t->zeros = p - shown;
  t->tail[t->tailLen++] = upper ? 'P' : 'p';
  t->tail[t->tailLen++] = exp2 < 0 ? '-' : '+';
  int a = exp2 < 0 ? -exp2 : exp2;
  char buf[8];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + a % 10);
    a /= 10;
  } while (a);
  while (n > 0) t->tail[t->tailLen++] = buf[--n];
}

// NaN and infinity texts, by length (the first characters of the full text
// with the last one raised by one, as if rounded).
const char* const kNanTexts[8] = {"", "1", "1.", "1.$", "1.#R", "1.#QO", "1.#QNB", "1.#QNAN"};
const char* const kInfTexts[7] = {"", "1", "1.", "1.$", "1.#J", "1.#IO", "1.#INF"};

void specialText(bool isNan, bool alt, bool zeroFill, long long q, FloatText* t) {
  if (q == 0) {
    putHead(t, '1');
    if (alt) putHead(t, '.');
    return;
  }
  long long len = isNan ? (q < 5 ? q : 5) + 2 : (q < 4 ? q : 4) + 2;
  const char* s = isNan ? kNanTexts[len] : kInfTexts[len];
  for (const char* c = s; *c; ++c) putHead(t, *c);
  if (zeroFill && q + 2 - len > 0) t->zeros = q + 2 - len;
}

}  // namespace

void FloatToText(double value, char conv, bool alt, int precision, FloatText* out) {
  FloatText& t = *out;
  t.headLen = 0;
  t.zeros = 0;
  t.tailLen = 0;
  bool upper = conv == 'E' || conv == 'G' || conv == 'A';
  char lower = static_cast<char>(conv | 0x20);
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  bits &= ~(uint64_t(1) << 63);
  bool special = ((bits >> 52) & 0x7FF) == 0x7FF;
  if (special) {
    bool isNan = (bits & ((uint64_t(1) << 52) - 1)) != 0;
    long long q = precision < 0 ? 6 : precision;
    switch (lower) {
      case 'e':
        specialText(isNan, alt, true, q, &t);
        std::memcpy(t.tail, upper ? "E+000" : "e+000", 5);
        t.tailLen = 5;
        break;
      case 'g':
        q = precision < 0 ? 5 : precision == 0 ? 0 : precision - 1;
        specialText(isNan, alt, false, q, &t);
        break;
      case 'a':
        putHead(&t, '0');
        putHead(&t, '0');
        specialText(isNan, alt, true, q, &t);
        std::memcpy(t.tail, upper ? "P+0" : "p+0", 3);
        t.tailLen = 3;
        break;
      default: specialText(isNan, alt, true, q, &t); break;
    }
    return;
  }
  double x;
  std::memcpy(&x, &bits, 8);
  long long p = precision < 0 ? 6 : precision;
  if (lower == 'a') {
    hexText(x, p, alt, upper, &t);
    return;
  }
  Decimal v;
  exactDecimal(x, &v);
  if (lower == 'e') {
    roundDigits(&v, p + 1);
    expText(v, p, alt, upper ? 'E' : 'e', &t);
  } else if (lower == 'g') {
    long long P = precision < 0 ? 6 : precision == 0 ? 1 : precision;
    roundDigits(&v, P);
    int e = v.len ? v.exp : 0;
    if (e >= -4 && e < P) {
      fixedText(v, P - 1 - e, alt, &t);
    } else {
      expText(v, P - 1, alt, upper ? 'E' : 'e', &t);
    }
    if (!alt) stripFraction(&t, 0);
  } else {  // f
    roundDigits(&v, static_cast<long long>(v.exp) + 1 + p);
    fixedText(v, p, alt, &t);
  }
}

}  // namespace charcode_detail
}  // namespace DaDor
