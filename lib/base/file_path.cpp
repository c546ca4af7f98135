// Path text conversions and the full-path conversion.
#include "lib/base/file_path.h"

#include <climits>

#include "lib/base/base.h"
#include "lib/base/charcode.h"
#include "lib/base/file.h"
#include "platform/text.h"

namespace DaDor {

// Counts UTF-16 units rather than characters, so a surrogate pair adds 2. A null pointer gives 0.
size_t File_StrLen16(const char16_t* s) {
  size_t n = 0;
  if (s)
    while (s[n]) ++n;
  return n;
}

// Decodes by lead byte, then gathers the continuation bytes six bits at a time. E3 81 82 gives
// 0x3, then 0xC1, then 0x3042. Bad input never stops the conversion; it leaves '?' in the output.
std::u16string File_Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp;
    int extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      out.push_back(u'?');
      ++i;
      continue;
    }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      // A sequence cut off by the end of the text is treated like one with a bad continuation
      // byte.
      if (i + k >= s.size()) {
        ok = false;
        break;
      }
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = cp << 6 | (t & 0x3F);
    }
    if (!ok) {
      // Only the lead byte is skipped, so decoding resumes at the next byte and an ASCII character
      // that interrupted the sequence is kept.
      out.push_back(u'?');
      ++i;
      continue;
    }
    i += static_cast<size_t>(extra) + 1;
    // Code points past the 16-bit range need a surrogate pair: U+1F600 less 0x10000 is 0xF600,
    // whose upper bits 0x3D give D83D and lower bits 0x200 give DE00.
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char16_t>(cp));
    } else {
      // A four-byte sequence can encode values above 0x10FFFF, which UTF-16 cannot express. The
      // whole sequence becomes one '?'.
      out.push_back(u'?');
    }
  }
  return out;
}

std::string File_Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    // A high surrogate is combined only when a low one follows directly. The extra increment of i
    // steps over that second unit.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      // A surrogate without its partner has no UTF-8 form.
      cp = '?';
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | cp >> 6));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | cp >> 12));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | cp >> 18));
      out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

std::u16string File_SjisToUtf16(std::string_view sjis) {
  bool ascii = true;
  for (char c : sjis)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  // Widening unit by unit is right only because every byte is below 0x80 here.
  if (ascii) return std::u16string(sjis.begin(), sjis.end());
  return File_Utf8ToUtf16(platform::sjisToUtf8(std::string(sjis)));
}

std::string File_Utf16ToSjis(std::u16string_view text) {
  bool ascii = true;
  for (char16_t c : text)
    if (c >= 0x80) ascii = false;
  if (ascii) return std::string(text.begin(), text.end());
  return platform::utf8ToSjis(File_Utf16ToUtf8(text));
}

// Picks the converter by the current character code. Code 0 is handled as Shift-JIS, and so is
// text for which the general converter reports no usable size. Null gives an empty string.
std::u16string File_CurrentCodeToUtf16(const char* text) {
  if (!text) return {};
  int cp = Base_GetCurrentCharCode();
  if (cp == 932 || cp == 0) return File_SjisToUtf16(text);
  if (cp == 65001) return File_Utf8ToUtf16(text);
  // The first call has no destination and only asks for the size in bytes, terminating 0 included.
  // A result of 8 means 4 units, of which the last is cut off below, leaving 3 units of text.
  int need = CharCode_ConvertString(text, cp, nullptr, INT_MAX, 1200);
  if (need < 2) return File_SjisToUtf16(text);
  std::u16string out(static_cast<size_t>(need) / 2, u'\0');
  CharCode_ConvertString(text, cp, out.data(), need, 1200);
  out.resize(static_cast<size_t>(need) / 2 - 1);
  return out;
}

namespace {

bool IsAlnum(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'); }

// Length of a drive prefix "<letters/digits>:" at the start of `p`, or 0.
size_t DriveLength(const char16_t* p) {
  // "C:" gives 2 and "disk1:" gives 6, colon included; "C" without a colon gives 0.
  size_t n = 0;
  while (p[n] && IsAlnum(p[n])) ++n;
  return (n > 0 && p[n] == u':') ? n + 1 : 0;
}

// Collects a full path piece by piece. After the first failure append does nothing, so callers can
// chain calls and test failed once at the end.
struct Builder {
  std::u16string out;
  bool rooted = false;  // POSIX root: every component gets its '\'
  size_t capacity;      // units, terminating 0 included
  bool failed = false;

  void append(std::u16string_view s) {
    if (failed) return;
    // The extra unit keeps room for the terminating 0, which out itself does not count.
    if (out.size() + s.size() + 1 > capacity) {
      failed = true;
      return;
    }
    out.append(s);
  }
  void component(std::u16string_view c) {
    if (c.size() > kFilePathComponentMax) {
      failed = true;
      return;
    }
    if (c == u".") return;
    if (c == u"..") {
      // Cuts back to the last separator: "C:\a\b" becomes "C:\a", then "C:". A drive's colon is
      // kept, so further ".." components leave "C:" as it is.
      size_t k = out.find_last_of(u"\\/:");
      if (k == std::u16string::npos)
        out.clear();
      else if (out[k] == u':')
        out.resize(k + 1);
      else
        out.resize(k);
      return;
    }
    // The separator goes before a component, not after it, so results do not end in one. The first
    // component of a relative path gets none unless the path is rooted.
    if (rooted || !out.empty()) append(u"\\");
    append(c);
  }
  void components(const char16_t* p) {
    // Runs of separators count as one, and a trailing separator adds no component.
    while (*p && !failed) {
      while (File_IsPathSeparator(*p)) ++p;
      const char16_t* start = p;
      while (*p && !File_IsPathSeparator(*p)) ++p;
      if (p > start) component(std::u16string_view(start, static_cast<size_t>(p - start)));
    }
  }
  void finish() {
    // A rooted path whose components were all removed would be empty; it has to come out as "\".
    if (!failed && rooted && out.empty()) append(u"\\");
  }
};

// Fills `b` with the root and components of an absolute `path`, or returns
// false when `path` is relative.
bool AbsoluteRoot(const char16_t* path, Builder* b, const char16_t** rest) {
  if (File_IsPathSeparator(path[0]) && File_IsPathSeparator(path[1])) {
    // Only one of the two leading separators is written here. The first component finds out
    // non-empty and adds the second.
    b->append(u"\\");
    *rest = path + 2;
    return true;
  }
  if (size_t d = DriveLength(path)) {
    // The text after the drive is always taken from its root: "C:foo" and "C:\foo" both become
    // "C:\foo".
    b->append(std::u16string_view(path, d));
    *rest = path + d + (File_IsPathSeparator(path[d]) ? 1 : 0);
    return true;
  }
  return false;
}

}  // namespace

bool File_MakeFullPath(const char16_t* path, std::u16string* result, const char16_t* currentDir) {
  std::u16string cur;
  if (currentDir) {
    cur = currentDir;
  } else {
    char16_t buf[1536];
    if (File_GetCurrentDir(buf, sizeof buf) != 0) return false;
    cur = buf;
  }
  // The current directory in result form: POSIX "/home/x" becomes rooted.
  Builder curB;
  // The spare units leave room for the separators and the terminating 0 that normalizing may add.
  curB.capacity = cur.size() + 8;
  {
    const char16_t* rest = cur.c_str();
    if (File_IsPathSeparator(cur.c_str()[0]) && !File_IsPathSeparator(cur.c_str()[1])) {
      curB.rooted = true;
      rest = cur.c_str() + 1;
    } else if (!AbsoluteRoot(cur.c_str(), &curB, &rest)) {
      rest = cur.c_str();
    }
    curB.components(rest);
    curB.finish();
    if (curB.failed) return false;
  }

  Builder b;
  // Practically no limit here; File_ConvertFullPath checks the length against the caller's buffer.
  b.capacity = size_t(1) << 30;
  const char16_t* p = path ? path : u"";
  const char16_t* rest = p;
  if (!path) {
    b.out = curB.out;
    b.rooted = curB.rooted;
    rest = u"";
  } else if (AbsoluteRoot(p, &b, &rest)) {
  } else if (File_IsPathSeparator(p[0])) {
    if (curB.rooted) {
      b.rooted = true;
    } else {
      b.append(std::u16string_view(curB.out).substr(0, 2));
    }
    rest = p + 1;
  } else {
    // A relative path continues from the normalized current directory, so its ".." components can
    // remove parts of that directory. An empty path gives the directory itself.
    b.out = curB.out;
    b.rooted = curB.rooted;
    // At the POSIX root, out is already "\", and the next component would add another, turning
    // "etc" into "\\etc". Emptying it avoids that, and finish puts the "\" back if no component
    // follows.
    if (b.rooted && b.out == u"\\") b.out.clear();
  }
  b.components(rest);
  b.finish();
  if (b.failed) return false;
  *result = std::move(b.out);
  return true;
}

int File_ConvertFullPath(const char16_t* path, char16_t* out, size_t outSizeBytes, const char16_t* currentDir) {
  size_t capacity = outSizeBytes / sizeof(char16_t);
  if (!out || capacity == 0) return -1;
  // The result is complete before out is written, so path or currentDir may point into the output
  // buffer.
  std::u16string full;
  if (!File_MakeFullPath(path, &full, currentDir) || full.size() + 1 > capacity) {
    out[0] = 0;
    return -1;
  }
  full.copy(out, full.size());
  out[full.size()] = 0;
  return 0;
}

}  // namespace DaDor
