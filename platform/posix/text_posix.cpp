// Text conversions over the C library's iconv. Descriptors are kept per
// thread (an iconv descriptor must not be shared between threads).
#include "platform/text.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Converts text between code pages, UTF-8 and UTF-16 by naming both sides with an Enc and passing
// the bytes through convert. UTF-16 strings are packed into little-endian bytes before the call
// and unpacked after it, since iconv works on bytes. The descriptor for a pair of encodings comes
// from the thread's cache and is reset before it is used again. Exact conversions give up with
// nullopt at the first character that does not fit, the others put '?' in its place and go on.
enum class Enc { Cp932, Cp936, Cp949, Cp950, Cp1252, Utf8, Utf16le };

const char* iconvName(Enc e) {
  switch (e) {
    case Enc::Cp932: return "CP932";
    case Enc::Cp936: return "CP936";
    case Enc::Cp949: return "CP949";
    case Enc::Cp950: return "CP950";
    case Enc::Cp1252: return "CP1252";
    case Enc::Utf8: return "UTF-8";
    case Enc::Utf16le: return "UTF-16LE";
  }
  return "CP932";
}

Enc encodingOf(int codePage) {
  switch (codePage) {
    case 936: return Enc::Cp936;
    case 949: return Enc::Cp949;
    case 950: return Enc::Cp950;
    case 1252: return Enc::Cp1252;
    case 65001: return Enc::Utf8;
    case 1200: return Enc::Utf16le;
    // Any number not listed is treated as 932; codePageKnown lets a caller tell the two cases
    // apart, so both switches must list the same numbers.
    default: return Enc::Cp932;
  }
}

// Opens a descriptor on the first use of a pair and closes them all when the owning thread ends.
// The key is ordered: from A to B and from B to A are two entries. A failed open is not stored, so
// the next call tries again.
class DescriptorCache {
 public:
  ~DescriptorCache() {
    for (auto& [key, cd] : map_) iconv_close(cd);
  }
  // (iconv_t)-1 when the system lacks the conversion.
  iconv_t get(Enc from, Enc to) {
    auto key = std::make_pair(static_cast<int>(from), static_cast<int>(to));
    auto it = map_.find(key);
    if (it != map_.end()) {
      // An earlier conversion may have stopped on an error, and its state must not leak into this
      // one.
      iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
      return it->second;
    }
    iconv_t cd = iconv_open(iconvName(to), iconvName(from));
    if (cd != reinterpret_cast<iconv_t>(-1)) map_.emplace(key, cd);
    return cd;
  }

 private:
  std::map<std::pair<int, int>, iconv_t> map_;
};

thread_local DescriptorCache t_descriptors;

// Bytes to step over when the character at `p` cannot be converted: a whole
// character where its length can be told, so that a trail byte is never
// read as a character of its own.
size_t badCharLength(Enc from, const unsigned char* p, size_t left) {
  switch (from) {
    case Enc::Cp932: return (isSjisLeadByte(p[0]) && left >= 2) ? 2 : 1;
    case Enc::Cp936:
    case Enc::Cp949:
    case Enc::Cp950: return (p[0] >= 0x81 && p[0] <= 0xFE && left >= 2) ? 2 : 1;
    case Enc::Cp1252: return 1;
    case Enc::Utf8: {
      size_t n = p[0] >= 0xF0 && p[0] <= 0xF4   ? 4
                 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3
                 : p[0] >= 0xC2 && p[0] <= 0xDF ? 2
                                                : 1;
      if (n > left) return 1;
      for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 1;
      return n;
    }
    case Enc::Utf16le: {
      if (left < 2) return left;
      unsigned unit = p[0] | (p[1] << 8);
      // A high surrogate followed by a low one is a single character of 4 bytes and becomes one
      // '?'. A lone surrogate steps over its own 2 bytes.
      if (unit >= 0xD800 && unit <= 0xDBFF && left >= 4) {
        unsigned next = p[2] | (p[3] << 8);
        if (next >= 0xDC00 && next <= 0xDFFF) return 4;
      }
      return 2;
    }
  }
  return 1;
}

// Converts `in`; with `exact` any unconvertible character fails the whole
// conversion, otherwise it becomes '?'.
std::optional<std::string> convert(Enc from, Enc to, const char* data, size_t size, bool exact) {
  std::string out;
  if (size == 0) return out;
  // In UTF-16LE the mark is the two bytes 3F 00. The length is kept apart because the second byte
  // is a NUL, where a C string would end.
  const char* question = to == Enc::Utf16le ? "?\0" : "?";
  const size_t questionLen = to == Enc::Utf16le ? 2 : 1;
  iconv_t cd = t_descriptors.get(from, to);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    if (exact) return std::nullopt;
    // With no descriptor the characters cannot be told apart, so each input byte gives one mark.
    for (size_t i = 0; i < size; ++i) out.append(question, questionLen);
    return out;
  }
  std::vector<char> buf(size * 4 + 16);
  char* inp = const_cast<char*>(data);
  size_t inLeft = size;
  while (inLeft > 0) {
    char* outp = buf.data();
    size_t outLeft = buf.size();
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    out.append(buf.data(), buf.size() - outLeft);
    if (r != static_cast<size_t>(-1)) {
      // iconv can succeed and still count characters it replaced by similar ones; an exact
      // conversion must refuse those as well.
      if (exact && r > 0) return std::nullopt;  // irreversible substitutions
      continue;
    }
    // The output buffer was full. Its content has been appended already and iconv has moved inp
    // and inLeft, so the next round goes on from there.
    if (errno == E2BIG) continue;
    if (exact) return std::nullopt;
    out.append(question, questionLen);
    if (errno == EINVAL) break;  // cut off in the middle of a character
    // inp stands at the character that failed. Skipping at least one byte makes sure that the loop
    // comes to an end.
    size_t skip = badCharLength(from, reinterpret_cast<const unsigned char*>(inp), inLeft);
    inp += skip;
    inLeft -= skip;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state (none of our encodings has one, but be tidy).
  char* outp = buf.data();
  size_t outLeft = buf.size();
  iconv(cd, nullptr, nullptr, &outp, &outLeft);
  out.append(buf.data(), buf.size() - outLeft);
  return out;
}

std::u16string bytesToU16(const std::string& bytes) {
  // An odd last byte is dropped: 5 bytes give 2 units. The low byte comes first, so 42 30 becomes
  // 0x3042.
  std::u16string s(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i)
    s[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return s;
}

std::string u16ToBytes(std::u16string_view s) {
  std::string bytes(s.size() * 2, '\0');
  for (size_t i = 0; i < s.size(); ++i) {
    bytes[2 * i] = static_cast<char>(s[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(s[i] >> 8);
  }
  return bytes;
}

}  // namespace

std::string sjisToUtf8(const std::string& sjis) {
  // Without exact, convert returns a value on every path, so the result can be read without a
  // test.
  return *convert(Enc::Cp932, Enc::Utf8, sjis.data(), sjis.size(), false);
}

std::string utf8ToSjis(const std::string& utf8) {
  return *convert(Enc::Utf8, Enc::Cp932, utf8.data(), utf8.size(), false);
}

std::optional<std::string> sjisToUtf8Exact(std::string_view sjis) {
  return convert(Enc::Cp932, Enc::Utf8, sjis.data(), sjis.size(), true);
}

std::optional<std::string> utf8ToSjisExact(std::string_view utf8) {
  return convert(Enc::Utf8, Enc::Cp932, utf8.data(), utf8.size(), true);
}

std::string utf16ToUtf8(std::u16string_view text) {
  std::string bytes = u16ToBytes(text);
  return *convert(Enc::Utf16le, Enc::Utf8, bytes.data(), bytes.size(), false);
}

std::u16string utf8ToUtf16(std::string_view utf8) {
  return bytesToU16(*convert(Enc::Utf8, Enc::Utf16le, utf8.data(), utf8.size(), false));
}

std::optional<std::string> utf16ToUtf8Exact(std::u16string_view text) {
  std::string bytes = u16ToBytes(text);
  return convert(Enc::Utf16le, Enc::Utf8, bytes.data(), bytes.size(), true);
}

bool codePageKnown(int codePage) {
  switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1252:
    case 65001:
    case 1200: return true;
    default: return false;
  }
}

std::u16string codePageToUtf16(int codePage, std::string_view bytes) {
  Enc from = encodingOf(codePage);
  // No conversion is needed here, only whole units: clearing the lowest bit turns a size of 5 into
  // 4. Surrogates are not checked on this path.
  if (from == Enc::Utf16le) return bytesToU16(std::string(bytes.substr(0, bytes.size() & ~size_t(1))));
  return bytesToU16(*convert(from, Enc::Utf16le, bytes.data(), bytes.size(), false));
}

std::string utf16ToCodePage(int codePage, std::u16string_view text) {
  Enc to = encodingOf(codePage);
  std::string bytes = u16ToBytes(text);
  if (to == Enc::Utf16le) return bytes;
  return *convert(Enc::Utf16le, to, bytes.data(), bytes.size(), false);
}

int oemCodePage() { return 932; }

}  // namespace platform
