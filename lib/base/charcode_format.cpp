// The library's printf core for any code page. The format and the output share
// one code page; %s/%c arguments come in the narrow or the wide code page (by
// the wide flag; %S/%C take the other one) and are converted to the output's.
//
// Differences from C printf: a conversion that breaks the order rules or
// ends in an unknown letter is dropped (the letter is then ordinary text); a
// null %s prints nothing; %p prints at least 8 upper-case hex digits; floating
// point follows charcode_float.cpp. Arguments are read with their own types:
// l is long, I is pointer-sized, ll and I64 are 64-bit, h is short.
#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "lib/base/charcode.h"
#include "lib/base/charcode_internal.h"
#include "lib/base/memory.h"

namespace DaDor {
using namespace charcode_detail;

namespace {

constexpr char kTag[] = "ZaRadi";

// Output with the writing rule: a piece is written only while the terminator
// still fits after it; the output ends at the first piece that does not.
struct Output {
  unsigned char* d;
  long long room;  // bytes
  // Bytes written so far, without the terminator. From the start on, used + t never exceeds room,
  // which is what lets vformat write the terminator at the end without another check.
  long long used = 0;
  int t;  // terminator size
  int cp;
  // Once set, this is never cleared: later pieces are dropped even if a smaller one would still
  // fit, so the output is always a clean prefix of the full text.
  bool ended = false;

  // Measures the character first with a null destination, then writes it with exactly that size. A
  // size of 0 ends the output just as a lack of room does.
  bool put(uint32_t code) {
    if (ended) return false;
    long long left = room - used;
    int k = CharCode_PutChar(code, cp, nullptr, left > 16 ? 16 : static_cast<int>(left));
    if (k == 0 || left < k + t) {
      ended = true;
      return false;
    }
    CharCode_PutChar(code, cp, d + used, k);
    used += k;
    // Ends as soon as only the terminator fits. With room 4 and a 1-byte terminator, the third
    // one-byte character brings used to 3, leaving 1, and the output closes without waiting for a
    // fourth. The loops in repeat, ascii and vformat test the flag, so a huge width or precision
    // stops early.
    if (room - used <= t) ended = true;
    return true;
  }
  void repeat(uint32_t code, long long n) {
    for (long long i = 0; i < n && !ended; ++i) put(code);
  }
  void ascii(const char* s, long long n) {
    for (long long i = 0; i < n && !ended; ++i) put(static_cast<unsigned char>(s[i]));
  }
  // Raw units of the output code page, whole characters only.
  void units(const unsigned char* s, long long bytes) {
    // Copies without converting, so s must already be in the output code page. A character length
    // below one unit is raised to a unit so that the loop advances, and a character cut off by the
    // end of the range is copied only up to that end.
    int u = CharCode_GetUnitSize(cp);
    long long i = 0;
    while (i < bytes && !ended) {
      int n = CharCode_GetCharBytes(s + i, cp);
      if (n < u) n = u;
      if (i + n > bytes) n = static_cast<int>(bytes - i);
      long long left = room - used;
      if (left < n + t) {
        ended = true;
        return;
      }
      std::memcpy(d + used, s + i, static_cast<size_t>(n));
      used += n;
      i += n;
      if (room - used <= t) ended = true;
    }
  }
};

// kNone, kW and kI32 have no case of their own in the integer conversions and read a plain int.
// String, character and float conversions ignore the length altogether.
enum Length { kNone, kH, kL, kLL, kW, kI, kI32, kI64 };

struct Spec {
  bool alt = false, zero = false, left = false, plus = false, space = false;
  // A value of -1 means absent. For precision this differs from 0: '%.f' sets 0, while '%f' leaves
  // -1 and gets the default in FloatToText.
  int width = -1, precision = -1;
  Length length = kNone;
  // These flags enforce the order flags, width, precision, length. Width digits, a '.' or a length
  // letter set widthStarted and so close the flags; a length letter sets all three, after which
  // only a conversion letter or another length letter is accepted.
  bool widthStarted = false, precisionStarted = false, lengthSeen = false;
};

void formatInteger(Output& out, const Spec& sp, unsigned long long magnitude, bool negative, bool isSigned, int base,
                   bool upper, int forcedPrecision = -1) {
  // A forced precision, used by %p, overrides the one in the format. Without either, the minimum
  // is one digit.
  long long p = forcedPrecision >= 0 ? forcedPrecision : (sp.precision >= 0 ? sp.precision : 1);
  // An explicit precision or left alignment turns zero padding off, as in C.
  bool zero = sp.zero && !sp.left && sp.precision < 0;
  char sign = 0;
  if (isSigned && base == 10) sign = negative ? '-' : sp.plus ? '+' : sp.space ? ' ' : 0;
  const char* table = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char digits[70];
  int nd = 0;
  // Digits are collected lowest first and printed backwards by body. A zero value produces none
  // here; with the default precision of 1 its '0' comes from the zero run z below.
  while (magnitude) {
    digits[nd++] = table[magnitude % static_cast<unsigned>(base)];
    magnitude /= static_cast<unsigned>(base);
  }
  if (nd == 0 && p == 0 && forcedPrecision < 0 && sp.precision == 0) {
    // '%.0d' of 0: the C rule would print nothing; this formatter prints "0".
    digits[nd++] = '0';
  }
  // z is the zeros needed to reach the precision: '%.5d' of 42 has nd 2 and z 3, giving "00042".
  long long z = p > nd ? p - nd : 0;
  const char* prefix = "";
  // The prefix does not depend on the value, so '%#x' of 0 prints "0x0".
  if (sp.alt) prefix = base == 8 ? "0" : base == 16 ? (upper ? "0X" : "0x") : "";
  long long prefixLen = static_cast<long long>(std::strlen(prefix));
  long long width = sp.width > 0 ? sp.width : 0;
  long long pad = width - z - (sign ? 1 : 0) - prefixLen - nd;
  if (pad < 0) pad = 0;
  // Zero padding goes in through extraZeros so that it lands after the sign and prefix. '%08d' of
  // -42 has pad 8 - 1 - 2 = 5 and prints "-0000042"; padding before body would put the zeros ahead
  // of the sign.
  auto body = [&](long long extraZeros) {
    if (sign) out.put(static_cast<unsigned char>(sign));
    out.ascii(prefix, prefixLen);
    out.repeat('0', extraZeros + z);
    for (int i = nd - 1; i >= 0 && !out.ended; --i) out.put(static_cast<unsigned char>(digits[i]));
  };
  if (sp.left) {
    body(0);
    out.repeat(' ', pad);
  } else if (zero) {
    body(pad);
  } else {
    out.repeat(' ', pad);
    body(0);
  }
}

void formatFloat(Output& out, const Spec& sp, double value, char conv) {
  uint64_t bits;
  std::memcpy(&bits, &value, 8);
  bool negativeBit = bits >> 63;
  bool isNan = ((bits >> 52) & 0x7FF) == 0x7FF && (bits & ((uint64_t(1) << 52) - 1)) != 0;
  bool isZero = (bits << 1) == 0;
  // FloatToText formats the absolute value, so the sign is decided here. A NaN never gets a minus,
  // but the plus and space flags still apply to it.
  bool negative = negativeBit && !isNan && !isZero;  // -0.0 prints without a sign
  char sign = negative ? '-' : sp.plus ? '+' : sp.space ? ' ' : 0;
  FloatText text;
  FloatToText(value, conv, sp.alt, sp.precision, &text);
  long long width = sp.width > 0 ? sp.width : 0;
  long long pad = width - (sign ? 1 : 0) - text.length();
  if (pad < 0) pad = 0;
  // The zero run stays a count until it is written, so a very large precision costs no buffer and
  // stops when the output ends.
  auto body = [&] {
    out.ascii(text.head, text.headLen);
    out.repeat('0', text.zeros);
    out.ascii(text.tail, text.tailLen);
  };
  if (sp.left) {
    if (sign) out.put(static_cast<unsigned char>(sign));
    body();
    out.repeat(' ', pad);
  } else if (sp.zero) {
    if (sign) out.put(static_cast<unsigned char>(sign));
    out.repeat('0', pad);
    body();
  } else {
    out.repeat(' ', pad);
    if (sign) out.put(static_cast<unsigned char>(sign));
    body();
  }
}

void formatChar(Output& out, const Spec& sp, uint32_t code) {
  // The character counts as one column however many units it takes. Code 0 writes no character but
  // keeps the padding, so '%3c' of 0 gives two spaces; putting the 0 would end the string early
  // for its readers.
  long long pad = (sp.width > 0 ? sp.width : 0) - 1;
  if (pad < 0) pad = 0;
  if (sp.left) {
    if (code) out.put(code);
    out.repeat(' ', pad);
  } else {
    out.repeat(sp.zero ? '0' : ' ', pad);
    if (code) out.put(code);
  }
}

// Units of whole characters of s (output code page) within maxUnits units.
long long wholeCharUnits(const unsigned char* s, int cp, int u, long long totalUnits, long long maxUnits) {
  // A limit at or past the end needs no walk. Otherwise whole characters are added while they fit:
  // for a one-unit character followed by a two-unit one and a limit of 2, i stops at 1 because 1 +
  // 2 exceeds the limit.
  if (maxUnits >= totalUnits) return totalUnits;
  long long i = 0;
  while (i < maxUnits) {
    int n = CharCode_GetCharBytes(s + i * u, cp) / u;
    if (n < 1) n = 1;
    if (i + n > maxUnits) break;
    i += n;
  }
  return i;
}

void formatString(Output& out, const Spec& sp, const void* arg, int argCp) {
  // A null argument skips the padding too, so '%10s' of null adds nothing.
  if (!arg) return;
  int u = CharCode_GetUnitSize(out.cp);
  const unsigned char* s = static_cast<const unsigned char*>(arg);
  unsigned char local[512];
  void* heap = nullptr;
  if (argCp != out.cp) {
    // The first call only measures; the result is in bytes and sizes the buffer for the second
    // call. Short results use the local array, longer ones the heap. If the allocation fails, this
    // conversion prints nothing and formatting goes on, as the argument has already been read by
    // the caller.
    int need = CharCode_ConvertString(arg, argCp, nullptr, INT_MAX, out.cp);
    if (need <= 0) return;
    unsigned char* buf = local;
    if (need > static_cast<int>(sizeof local)) {
      heap = Memory_Alloc(static_cast<size_t>(need), kTag, __LINE__);
      if (!heap) return;
      buf = static_cast<unsigned char*>(heap);
    }
    CharCode_ConvertString(arg, argCp, buf, need, out.cp);
    s = buf;
  }
  // The length is found by scanning to the terminator before the precision is applied, so the
  // argument must be terminated even for '%.3s'. Width and precision both count units of the
  // output code page after conversion, not characters.
  long long n = CharCode_StrLength(out.cp, s);
  if (sp.precision >= 0) n = wholeCharUnits(s, out.cp, u, n, sp.precision);
  long long pad = (sp.width > 0 ? sp.width : 0) - n;
  if (pad < 0) pad = 0;
  bool zero = sp.zero && !sp.left;
  if (sp.left) {
    out.units(s, n * u);
    out.repeat(' ', pad);
  } else {
    out.repeat(zero ? '0' : ' ', pad);
    out.units(s, n * u);
  }
  if (heap) Memory_Free(heap);
}

int vformat(int outCp, int wide, int narrowCp, int wideCp, void* dst, long long dstUnits, const void* format,
            va_list* ap) {
  int unit = CharCode_GetUnitSize(outCp);
  // An unknown output code page, a null pointer or an empty destination returns 0 before any
  // argument is read and without touching dst.
  if (unit < 0 || !dst || !format || dstUnits <= 0) return 0;
  // The format as 32-bit codes, with zeros after it for look-ahead.
  int bytes = CharCode_ToUtf32(format, outCp, nullptr);
  // Padding in bytes, that is 16 zero codes. It guarantees the stop value for the parsing loop and
  // lets the length letters look at f[1] and f[2] near the end of the format.
  constexpr int kPad = 64;
  uint32_t stackArea[1024];
  uint32_t* codes = stackArea;
  void* heap = nullptr;
  if (bytes + kPad > static_cast<int>(sizeof stackArea)) {
    heap = Memory_AllocZero(static_cast<size_t>(bytes) + kPad, kTag, __LINE__);
    // This is the only path that returns -1; dst is left untouched, not even terminated.
    if (!heap) return -1;
    codes = static_cast<uint32_t*>(heap);
  } else {
    std::memset(stackArea, 0, static_cast<size_t>(bytes) + kPad);
  }
  CharCode_ToUtf32(format, outCp, codes);

  Output out{static_cast<unsigned char*>(dst), dstUnits * unit, 0, 0, outCp};
  // Measures the terminator against the real room. If it cannot fit, nothing is written and the
  // result is 0; otherwise the rule in Output keeps its place free from here on.
  out.t = CharCode_PutChar(0, outCp, nullptr, out.room > 16 ? 16 : static_cast<int>(out.room));
  if (out.t == 0) {
    if (heap) Memory_Free(heap);
    return 0;
  }
  const int narrowArgCp = wide ? wideCp : narrowCp;  // %s %c
  const int otherArgCp = wide ? narrowCp : wideCp;   // %S %C

  const uint32_t* f = codes;
  // Stops when the output is full as well as at the end of the format, so the arguments of later
  // conversions are then not read.
  while (*f && !out.ended) {
    if (*f != '%') {
      out.put(*f++);
      continue;
    }
    if (f[1] == '%') {
      out.put('%');
      f += 2;
      continue;
    }
    ++f;
    Spec sp;
    bool done = false;
    while (!done) {
      uint32_t c = *f;
      switch (c) {
        case ' ':
        case '#':
        case '+':
        case '-':
          // In '%5-d' the '-' comes after the width, so the conversion is dropped and "-d" is
          // printed as ordinary text, with no argument read.
          if (sp.widthStarted) {
            done = true;  // abandoned; c is ordinary text
            break;
          }
          if (c == ' ') sp.space = true;
          if (c == '#') sp.alt = true;
          if (c == '+') sp.plus = true;
          if (c == '-') sp.left = true;
          ++f;
          break;
        case '.':
          if (sp.precisionStarted) {
            done = true;
            break;
          }
          // A lone '.' means precision 0, and it also closes the flags and the width.
          sp.widthStarted = sp.precisionStarted = true;
          sp.precision = 0;
          ++f;
          break;
        case '*': {
          if (sp.lengthSeen) {
            done = true;
            break;
          }
          // Read at once, so the width or precision argument must come before the value, and it
          // stays consumed if the conversion is dropped later. A negative precision means absent;
          // a negative width becomes 0 and does not turn on left alignment.
          int v = va_arg(*ap, int);
          if (sp.precisionStarted) {
            sp.precision = v < 0 ? -1 : v;
          } else {
            sp.width = v < 0 ? 0 : v;
          }
          ++f;
          break;
        }
        case '0':
          // A '0' ahead of the width is a flag; after a '.' it is a digit. The zero in '%10d'
          // never gets here, as the digit loop below takes it together with the 1.
          if (!sp.widthStarted) {
            sp.zero = true;
            ++f;
            break;
          }
          [[fallthrough]];
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
          if (sp.lengthSeen) {
            done = true;
            break;
          }
          long long v = 0;
          for (int i = 0; i < 1024 && *f >= '0' && *f <= '9'; ++i, ++f) {
            v = v * 10 + (*f - '0');
            // Clamping after each digit keeps v small enough for the next multiplication, so a
            // width of 99999999999 becomes INT_MAX instead of overflowing.
            if (v > INT_MAX) v = INT_MAX;
          }
          if (sp.precisionStarted) {
            sp.precision = static_cast<int>(v);
          } else {
            sp.width = static_cast<int>(v);
            sp.widthStarted = true;
          }
          break;
        }
        case 'h':
        case 'w':
        case 'l':
        case 'I':
          sp.widthStarted = sp.precisionStarted = sp.lengthSeen = true;
          if (c == 'h') {
            sp.length = kH;
            ++f;
          } else if (c == 'w') {
            sp.length = kW;
            ++f;
          } else if (c == 'l') {
            if (f[1] == 'l') {
              sp.length = kLL;
              f += 2;
            } else {
              sp.length = kL;
              ++f;
            }
          } else {
            if (f[1] == '3' && f[2] == '2') {
              sp.length = kI32;
              f += 3;
            } else if (f[1] == '6' && f[2] == '4') {
              sp.length = kI64;
              f += 3;
            } else {
              sp.length = kI;
              ++f;
            }
          }
          break;
        // These two letters are swallowed: nothing is printed or stored and no argument is read,
        // so the next conversion takes the next argument.
        case 'n':
        case 'Z':
          ++f;
          done = true;
          break;
        case 'd':
        case 'i': {
          long long v;
          switch (sp.length) {
            // Variadic calls promote short to int, so an int must be read and then cut down: '%hd'
            // of 65535 prints "-1".
            case kH: v = static_cast<short>(va_arg(*ap, int)); break;
            case kLL:
            case kI64: v = va_arg(*ap, long long); break;
            case kL: v = va_arg(*ap, long); break;
            case kI: v = va_arg(*ap, ptrdiff_t); break;
            default: v = va_arg(*ap, int); break;
          }
          // Negating in unsigned arithmetic gives the right magnitude even for the smallest 64-bit
          // value, where negating v itself would overflow.
          unsigned long long m = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
          formatInteger(out, sp, m, v < 0, true, 10, false);
          ++f;
          done = true;
          break;
        }
        case 'o':
        case 'u':
        case 'x':
        case 'X': {
          unsigned long long v;
          switch (sp.length) {
            case kH: v = static_cast<unsigned short>(va_arg(*ap, int)); break;
            case kLL:
            case kI64: v = va_arg(*ap, unsigned long long); break;
            case kL: v = va_arg(*ap, unsigned long); break;
            case kI: v = va_arg(*ap, size_t); break;
            default: v = va_arg(*ap, unsigned int); break;
          }
          int base = c == 'o' ? 8 : c == 'u' ? 10 : 16;
          formatInteger(out, sp, v, false, false, base, c == 'X');
          ++f;
          done = true;
          break;
        }
        case 'p': {
          auto v = reinterpret_cast<uintptr_t>(va_arg(*ap, void*));
          // The forced 8 is a minimum, not a limit: 0x1A2B prints as "00001A2B", and longer
          // pointers print all their digits.
          formatInteger(out, sp, v, false, false, 16, true, 8);
          ++f;
          done = true;
          break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G':
        case 'a':
        case 'A': {
          double v = va_arg(*ap, double);
          formatFloat(out, sp, v, static_cast<char>(c));
          ++f;
          done = true;
          break;
        }
        case 'c':
        case 'C': {
          int argCp = c == 'c' ? narrowArgCp : otherArgCp;
          int argUnit = CharCode_GetUnitSize(argCp);
          uint32_t code = 0;
          if (argUnit > 0) {
            auto raw = static_cast<uint32_t>(va_arg(*ap, int));
            // The mask removes the sign extension of a negative char: -126 arrives as 0xFFFFFF82
            // and becomes 0x82.
            code = argUnit == 1 ? (raw & 0xFF) : argUnit == 2 ? (raw & 0xFFFF) : raw;
            if (argCp != outCp) code = CharCode_ConvertChar(code, argCp, outCp);
          }
          formatChar(out, sp, code);
          ++f;
          done = true;
          break;
        }
        case 's':
        case 'S': {
          const void* arg = va_arg(*ap, const void*);
          formatString(out, sp, arg, c == 's' ? narrowArgCp : otherArgCp);
          ++f;
          done = true;
          break;
        }
        default:
          // f is not advanced, so the outer loop looks at this code again: '%5y' prints "y", a '%'
          // here starts a new conversion, and the final zero ends the loop.
          done = true;  // abandoned (also at the end of the format)
          break;
      }
    }
  }
  // Written on every path that got past the terminator check, including a full output. The result
  // counts units without it and does not tell whether the text was cut.
  CharCode_PutChar(0, outCp, out.d + out.used, out.t);
  if (heap) Memory_Free(heap);
  return static_cast<int>(out.used / unit);
}

}  // namespace

int CharCode_VFormat(int outCodePage, int wide, int narrowCodePage, int wideCodePage, void* dst, int dstSizeUnits,
                     const void* format, va_list args) {
  va_list ap;
  // vformat needs a pointer to a va_list. Where va_list is an array type, the parameter args has
  // decayed to a pointer and &args would have the wrong type, so a local copy is used; it also
  // leaves the caller's list unread.
  va_copy(ap, args);
  int r = vformat(outCodePage, wide, narrowCodePage, wideCodePage, dst, dstSizeUnits, format, &ap);
  va_end(ap);
  return r;
}

int CharCode_VFormatNoLimit(int outCodePage, int wide, int narrowCodePage, int wideCodePage, void* dst,
                            const void* format, va_list args) {
  va_list ap;
  va_copy(ap, args);
  // The limit is the largest int in units, so in practice nothing bounds the output: the caller
  // must supply a buffer large enough for the whole text and its terminator.
  int r = vformat(outCodePage, wide, narrowCodePage, wideCodePage, dst, 0x7FFFFFFF, format, &ap);
  va_end(ap);
  return r;
}

int CharCode_FormatN(int outCodePage, int wide, int narrowCodePage, int wideCodePage, void* dst, int dstSizeUnits,
                     const void* format, ...) {
  va_list ap;
  va_start(ap, format);
  int r = vformat(outCodePage, wide, narrowCodePage, wideCodePage, dst, dstSizeUnits, format, &ap);
  va_end(ap);
  return r;
}

int CharCode_Format(int outCodePage, int wide, int narrowCodePage, int wideCodePage, void* dst, const void* format,
                    ...) {
  va_list ap;
  va_start(ap, format);
  // Same absence of a real bound as in CharCode_VFormatNoLimit; long %s arguments count towards
  // the size the caller must provide.
  int r = vformat(outCodePage, wide, narrowCodePage, wideCodePage, dst, 0x7FFFFFFF, format, &ap);
  va_end(ap);
  return r;
}

}  // namespace DaDor
