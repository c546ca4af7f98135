/*
 * Walks zero-terminated Shift-JIS text through a caller-held cursor, stepping a whole character at
 * a time so that a trail byte is never mistaken for ASCII syntax. The scanners work on a local
 * pointer and store it back when they finish. A failed keyword match or search leaves the cursor
 * in place, while the value parsers also consume what they rejected. String replacement follows
 * the same character stepping, and the decimal conversions compute in unsigned arithmetic so that
 * large values wrap.
 */
#include "engine/text_scan.h"

#include <cstring>

#include "engine/path_util.h"

std::string AdvFontPath;

namespace {

inline unsigned char U(char c) { return static_cast<unsigned char>(c); }
// A lead byte directly before the terminator counts as a single byte, so NextChar cannot step over
// the terminating zero.
inline bool IsLead(const char* p) { return IsSjisLeadByte(U(*p)) && p[1] != '\0'; }
inline const char* NextChar(const char* p) { return p + (IsLead(p) ? 2 : 1); }
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

const char* SkipSpaces(const char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

// Whether `find` matches at p; a double-byte character of `find` compares
// exactly, single bytes optionally without ASCII case.
bool MatchesAt(const char* p, const char* find, size_t n, bool exactCase) {
  for (size_t i = 0; i < n; ++i) {
    // Stopping at the terminator keeps a long search text from reading past the end of a shorter
    // one.
    if (p[i] == '\0') return false;
    // Trail bytes can have the values of ASCII letters, so folding their case would make two
    // different characters compare equal.
    if (IsSjisLeadByte(U(find[i])) && i + 1 < n) {
      if (p[i] != find[i] || p[i + 1] != find[i + 1]) return false;
      ++i;
      continue;
    }
    if (exactCase ? p[i] != find[i] : UpperAscii(p[i]) != UpperAscii(find[i])) return false;
  }
  return true;
}

// The first occurrence of text starting on a character boundary, or null.
const char* Find(const char* p, const char* text, size_t n) {
  for (; *p; p = NextChar(p))
    if (MatchesAt(p, text, n, true)) return p;
  return nullptr;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The start of a value token after the spaces and an opening quote; null,
// with the cursor left at the end of the text, when no token is left.
const char* OpenValueToken(const char** cursor) {
  // A lone opening quote still yields a non-null pointer, so the callers report missing digits (1)
  // for it, not the end of the text (-1).
  if (!cursor || !*cursor) return nullptr;
  const char* p = SkipSpaces(*cursor);
  if (!*p) {
    *cursor = p;
    return nullptr;
  }
  if (*p == '"') ++p;
  return p;
}

}  // namespace

// Being a prefix test, "font" also matches "fontsize": where keywords share a beginning, test the
// longer one first. On failure even the skipped blanks stay unread.
bool MatchKeyword(const char** cursor, const char* keyword) {
  if (!cursor || !*cursor || !keyword) return false;
  const char* p = *cursor;
  while (IsBlank(*p)) ++p;
  size_t n = std::strlen(keyword);
  if (!MatchesAt(p, keyword, n, false)) return false;
  *cursor = p + n;
  return true;
}

int SkipPastText(const char** cursor, const char* text) {
  if (!cursor || !*cursor || !text) return 1;
  size_t n = std::strlen(text);
  // Empty text succeeds without moving. Find would return null for it at the end of the text,
  // where its loop never runs.
  const char* at = n == 0 ? *cursor : Find(*cursor, text, n);
  if (!at) return 1;
  *cursor = at + n;
  return 0;
}

int ReadUntilBracket(const char** cursor, char* buffer, size_t bufferSize) {
  if (buffer && bufferSize) buffer[0] = '\0';
  if (!cursor || !*cursor || !buffer || bufferSize == 0) return 1;
  const char* at = Find(*cursor, "]", 1);
  if (!at) return 1;
  auto len = static_cast<size_t>(at - *cursor);
  // The terminating zero needs a byte too: "ab]" fits a buffer of 3 but not one of 2.
  if (len >= bufferSize) return 1;  // would not fit: nothing copied
  std::memcpy(buffer, *cursor, len);
  buffer[len] = '\0';
  *cursor = at + 1;
  return 0;
}

int ReadUntilBracket(const char** cursor, std::string& out) {
  out.clear();
  if (!cursor || !*cursor) return 1;
  const char* at = Find(*cursor, "]", 1);
  if (!at) return 1;
  out.assign(*cursor, at);
  *cursor = at + 1;
  return 0;
}

// Since the delimiter stays unread, a caller reading a list must step over it, or the next call
// returns an empty string.
std::string ReadUntilChar(const char** cursor, char delimiter) {
  if (!cursor || !*cursor) return std::string();
  const char* start = *cursor;
  const char* p = start;
  while (*p && *p != delimiter) p = NextChar(p);
  *cursor = p;
  return std::string(start, p);
}

std::string ReadWordToken(const char** cursor) {
  if (!cursor || !*cursor) return std::string();
  const char* p = SkipSpaces(*cursor);
  std::string word;
  // Quotes let a word contain blanks. An empty quoted word returns "" just as the end of the text
  // does; only the cursor tells them apart.
  if (*p == '"') {
    const char* start = ++p;
    while (*p && *p != '"') p = NextChar(p);
    word.assign(start, p);
    if (*p == '"') ++p;
  } else {
    const char* start = p;
    while (*p && !IsSpace(*p)) p = NextChar(p);
    word.assign(start, p);
  }
  *cursor = p;
  return word;
}

int ParseIntToken(const char** cursor, int& out) {
  out = 0;
  const char* p = OpenValueToken(cursor);
  if (!p) return -1;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint32_t value = 0;
  int digits = 0;
  // Unsigned arithmetic makes too many digits wrap modulo 2^32, where signed overflow would be
  // undefined.
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) value = value * 10u + static_cast<uint32_t>(*p - '0');
  if (*p == '"') ++p;
  *cursor = p;
  if (!digits) return 1;
  // For "-12", value is 12 and 0u - 12 is 4294967284, which converts to -12.
  out = static_cast<int>(negative ? 0u - value : value);
  return 0;
}

int ParseColorToken(const char** cursor, int& out) {
  out = 0;
  const char* p = OpenValueToken(cursor);
  if (!p) return -1;
  // Blanks and an opening quote are already consumed here, so the caller can go on to read a
  // colour name, for example, from the cursor.
  if (*p != '#') {
    *cursor = p;
    return 3;
  }
  ++p;
  uint32_t v = 0;
  int digits = 0;
  for (int h; (h = HexValue(*p)) >= 0; ++p, ++digits) v = (v << 4) | static_cast<uint32_t>(h);
  if (*p == '"') ++p;
  *cursor = p;
  if (!digits) return 1;
  // Swaps the outer bytes: "#FF8000" gives v = 0xFF8000 and out = 0x0080FF. Bits above the low 24
  // are dropped.
  out = static_cast<int>(((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu));
  return 0;
}

// The result is built separately, so inserted text is not searched again and replacing "a" with
// "aa" ends. Without a match, text is left untouched.
bool ReplaceAll(std::string& text, const std::string& find, const std::string& replacement, LetterCase letters) {
  if (text.empty() || find.empty()) return false;
  std::string result;
  bool replaced = false;
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    if (static_cast<size_t>(end - p) >= find.size() &&
        MatchesAt(p, find.c_str(), find.size(), letters == LetterCase::Exact)) {
      result += replacement;
      p += find.size();
      replaced = true;
    } else {
      // A double-byte character is copied whole, so the next comparison cannot begin on its trail
      // byte.
      const char* next = IsSjisLeadByte(U(*p)) && p + 1 < end ? p + 2 : p + 1;
      result.append(p, static_cast<size_t>(next - p));
      p = next;
    }
  }
  if (replaced) text.swap(result);
  return replaced;
}

void Int64ToString(std::string& out, int64_t value) {
  // The magnitude in unsigned arithmetic: INT64_MIN has no positive twin.
  uint64_t magnitude = value < 0 ? 0u - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[24];
  int n = 0;
  // The loop runs at least once so that 0 gives "0". Digits come out lowest first, 120 as 0, 2, 1,
  // and are appended in reverse.
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10u);
    magnitude /= 10u;
  } while (magnitude);
  out.clear();
  if (value < 0) out += '-';
  while (n) out += digits[--n];
}

namespace {
// Returns the digit count, which tells a real "0" from text without digits.
int ParseDigits(const char* p, uint64_t& value) {
  value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) value = value * 10u + static_cast<uint64_t>(*p - '0');
  return digits;
}
}  // namespace

int ParseInt64(const std::string& text, int64_t& out) {
  const char* p = text.c_str();
  bool negative = *p == '-';
  if (negative) ++p;
  uint64_t value;
  if (!ParseDigits(p, value)) {
    out = 0;
    return 1;
  }
  out = static_cast<int64_t>(negative ? 0u - value : value);
  return 0;
}

// No sign is accepted: "-5" has no leading digit, so it returns 1 with out 0.
int ParseUint64(const std::string& text, uint64_t& out) {
  uint64_t value;
  if (!ParseDigits(text.c_str(), value)) {
    out = 0;
    return 1;
  }
  out = value;
  return 0;
}

std::string GetAdvFontPath() { return AdvFontPath; }
