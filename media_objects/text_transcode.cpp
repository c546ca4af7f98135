// The engine's Shift-JIS / UTF-16 / UTF-8 converters.
//
// The Shift-JIS tables are the code page 932 tables of the media library for
// lead bytes 0x81..0x9F, 0xE0..0xEF, 0xFA..0xFC and the half-width katakana,
// with the user-defined area left out and the engine's one-way mappings added.
// Where several Shift-JIS codes decode to one character, the code Windows
// writes is used: the lowest code, except that the NEC-selected IBM rows
// (0xED, 0xEE) give way to the IBM rows (0xFA..0xFC).
//
// The UTF-8 decoder refuses malformed sequences: a lead byte whose following
// bytes are not all continuation bytes (10xxxxxx), an overlong form, or a
// value above U+10FFFF gives one "?" for the lead byte, and decoding goes on
// at the next byte.
#include "media_objects/text_transcode.h"

#include <cstring>
#include <mutex>

#include "lib/base/charcode.h"
#include "lib/base/sjis.h"

namespace textconv {

namespace {

// Converts text between Shift-JIS, UTF-16 and UTF-8. Two 65,536-entry tables, built together on
// first use, serve both Shift-JIS directions. An engine's ConvertBuffered reads input_, appends to
// output_ and removes what it consumed; an unfinished character at the end waits there until more
// is appended or FlushPending replaces it. The plain functions push a whole string through one
// engine with runOnce, while SjisToUtf8 skips the engines and writes UTF-8 straight from the
// table.
struct SjisTables {
  uint16_t toUnicode[65536];
  uint16_t fromUnicode[65536];
};

bool isLead(unsigned b) { return DaDor::Sjis_IsLeadByte(static_cast<unsigned char>(b)); }
// A lead byte with a table: all but the user-defined area.
bool isMappedLead(unsigned b) { return isLead(b) && !(b >= 0xF0 && b <= 0xF9); }
// Ranks codes that share a character: 0 is preferred, 1 gives way.
int priority(uint32_t code) {
  uint32_t lead = code >> 8;
  return (lead == 0xED || lead == 0xEE) ? 1 : 0;
}

// The tables are built under call_once, so threads that arrive together wait for one build. They
// are not deleted, which keeps the pointer from SjisTableData valid.
const SjisTables& tables() {
  static SjisTables* t = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    // The braces zero both arrays. Zero is the "not mapped" mark that the loops below and every
    // converter test for.
    t = new SjisTables{};
    // Katakana are keyed by the byte alone; these keys cannot meet the two-byte ones, which start
    // at 0x8140.
    for (uint32_t b = 0xA1; b <= 0xDF; ++b) t->toUnicode[b] = DaDor::CharCode_TableToUnicode(932, b);
    for (uint32_t lead = 0x81; lead <= 0xFC; ++lead) {
      if (!isMappedLead(lead)) continue;
      for (uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        uint32_t code = lead << 8 | trail;
        t->toUnicode[code] = DaDor::CharCode_TableToUnicode(932, code);
      }
    }
    for (uint32_t code = 0xFFFF; code >= 0x80; --code) {  // descending: the lowest code wins
      uint16_t u = t->toUnicode[code];
      // ASCII results get no reverse entry, because UnicodeToSjis copies units up to 0x7F without
      // a look-up.
      if (!u || u <= 0x7F) continue;
      uint16_t current = t->fromUnicode[u];
      // A later, lower code normally overwrites the one stored. For a character in both row 0xFA
      // and row 0xED, the 0xFA code is stored first and the 0xED code, rank 1 against 0, is
      // skipped here.
      if (current && priority(code) > priority(current)) continue;
      t->fromUnicode[u] = static_cast<uint16_t>(code);
    }
    const struct {
      uint16_t u, code;
    } oneWay[] = {
        {0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00AC, 0x81CA}, {0x2016, 0x8161},
        {0x2212, 0x817C}, {0x301C, 0x8160}, {0x2014, 0x815C},
    };
    // These come after the loop so that they replace whatever it stored. Only fromUnicode changes,
    // so decoding 0x817C is unaffected by the entry for U+2212.
    for (const auto& m : oneWay) t->fromUnicode[m.u] = m.code;
  });
  return *t;
}

}  // namespace

uint16_t SjisTableToUnicode(uint32_t code) { return code > 0xFFFF ? 0 : tables().toUnicode[code]; }
const uint16_t* SjisTableData() { return tables().toUnicode; }
uint16_t SjisTableFromUnicode(uint32_t unit) { return unit > 0xFFFF ? 0 : tables().fromUnicode[unit]; }

void SjisToUnicodeEngine::ConvertBuffered() {
  const SjisTables& t = tables();
  const auto* s = reinterpret_cast<const unsigned char*>(input_.data());
  size_t n = input_.size(), i = 0;
  output_.reserve(output_.size() + n);
  while (i < n) {
    unsigned b = s[i];
    if (isLead(b)) {
      // Leaving i on the lead byte keeps it through the erase below, so its trail byte can arrive
      // with the next Append.
      if (i + 1 == n) break;  // pending
      unsigned trail = s[i + 1];
      if (trail < 0x40 || trail > 0xFC || trail == 0x7F) {
        output_.push_back(u'?');
        // Only the lead byte is consumed, and the next byte is read again as a character of its
        // own: 0x81 0x20 gives "?" and a space.
        i += 1;
        continue;
      }
      uint16_t u = t.toUnicode[b << 8 | trail];
      // A well-formed pair without a mapping uses up both bytes and gives a single "?".
      output_.push_back(u ? static_cast<char16_t>(u) : u'?');
      i += 2;
    } else if (b >= 0xA1 && b <= 0xDF) {
      output_.push_back(static_cast<char16_t>(t.toUnicode[b]));
      i += 1;
    } else {
      output_.push_back(static_cast<char16_t>(b));
      i += 1;
    }
  }
  input_.erase(0, i);
}

// Works unit by unit and leaves nothing pending, so the input is simply cleared. The halves of a
// surrogate pair are looked up separately and give two "?".
void UnicodeToSjisEngine::ConvertBuffered() {
  const SjisTables& t = tables();
  output_.reserve(output_.size() + input_.size() * 2);
  for (char16_t c : input_) {
    uint32_t u = c;
    if (u <= 0x7F) {
      output_.push_back(static_cast<char>(u));
      continue;
    }
    uint16_t code = t.fromUnicode[u];
    // Codes above 0xFF go out lead byte first, so 0x82A0 becomes 0x82, 0xA0; a katakana code is a
    // single byte.
    if (code > 0xFF) {
      output_.push_back(static_cast<char>(code >> 8));
      output_.push_back(static_cast<char>(code & 0xFF));
    } else if (code) {
      output_.push_back(static_cast<char>(code));
    } else if (u < 0xE000 || u > 0xF8FF) {
      output_.push_back('?');
    }  // unmapped private use: dropped
  }
  input_.clear();
}

void Utf8ToUnicodeEngine::ConvertBuffered() {
  const auto* s = reinterpret_cast<const unsigned char*>(input_.data());
  size_t n = input_.size(), i = 0;
  output_.reserve(output_.size() + n);
  // Smallest value that needs each sequence length, indexed by length. 0xC0 0x80 decodes to 0,
  // below 0x80, so it is overlong; it yields two "?", one for each byte.
  static const uint32_t kMin[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  while (i < n) {
    unsigned b = s[i];
    int len;
    uint32_t v;
    if (b < 0x80) {
      output_.push_back(static_cast<char16_t>(b));
      ++i;
      continue;
    } else if (b >= 0xC0 && b <= 0xDF) {
      len = 2, v = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, v = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF7) {
      len = 4, v = b & 0x07;
    } else if (b >= 0xF8 && b <= 0xFB) {
      // Five- and six-byte forms can never pass the range check: below kMin they are overlong, and
      // from 0x200000 up they exceed U+10FFFF. Their lengths still decide how many bytes to wait
      // for.
      len = 5, v = b & 0x03;
    } else if (b >= 0xFC && b <= 0xFD) {
      len = 6, v = b & 0x01;
    } else {
      output_.push_back(u'?');  // invalid lead
      ++i;
      continue;
    }
    size_t have = n - i;
    bool malformed = false;
    // The bytes already present are checked before deciding to wait. 0xE3 0x41 at the end of the
    // input gives "?" and "A" at once instead of staying pending.
    for (size_t k = 1; k < static_cast<size_t>(len) && k < have; ++k)
      malformed = malformed || (s[i + k] & 0xC0) != 0x80;
    if (!malformed && have < static_cast<size_t>(len)) break;  // pending
    if (!malformed) {
      for (int k = 1; k < len; ++k) v = v << 6 | (s[i + k] & 0x3F);
      malformed = v < kMin[len] || v > 0x10FFFF;
    }
    if (malformed) {
      output_.push_back(u'?');
      ++i;
      continue;
    }
    if (v <= 0xFFFF) {
      output_.push_back(static_cast<char16_t>(v));
    } else {
      // U+1F600 gives 0xD800 + 0x3D and 0xDC00 + 0x200. The low ten bits can come from v itself,
      // since subtracting 0x10000 does not alter them.
      output_.push_back(static_cast<char16_t>(0xD800 + ((v - 0x10000) >> 10)));
      output_.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
    i += static_cast<size_t>(len);
  }
  input_.erase(0, i);
}

void UnicodeToUtf8Engine::ConvertBuffered() {
  size_t n = input_.size(), i = 0;
  output_.reserve(output_.size() + n * 3);
  while (i < n) {
    uint32_t u = input_[i];
    size_t used = 1;
    if (u >= 0xD800 && u <= 0xDBFF) {
      // A high surrogate at the end waits for its partner.
      if (i + 1 == n) break;  // pending
      uint32_t low = input_[i + 1];
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Joins a pair: 0xD83D 0xDE00 gives 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
        u = 0x10000 + (u - 0xD800) * 0x400 + (low - 0xDC00);
        used = 2;
      }
    }
    if (u < 0x80) {
      output_.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      output_.push_back(static_cast<char>(0xC0 | (u >> 6)));
      output_.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else if (u <= 0xFFFF) {
      output_.push_back(static_cast<char>(0xE0 | (u >> 12)));
      output_.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      output_.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      output_.push_back(static_cast<char>(0xF0 | (u >> 18)));
      output_.push_back(static_cast<char>(0x80 | ((u >> 12) & 0x3F)));
      output_.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      output_.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
    i += used;
  }
  input_.erase(0, i);
}

}  // namespace textconv

namespace {
// The flush must precede TakeOutput, or a character cut off at the end of the string would vanish
// instead of becoming "?".
template <class Engine>
typename Engine::OutputType runOnce(const typename Engine::InputType& in) {
  Engine engine;
  engine.Append(in);
  engine.ConvertBuffered();
  engine.FlushPending();
  return engine.TakeOutput();
}
}  // namespace

std::u16string SjisToUnicode(const std::string& sjis) { return runOnce<textconv::SjisToUnicodeEngine>(sjis); }
std::string UnicodeToSjis(const std::u16string& text) { return runOnce<textconv::UnicodeToSjisEngine>(text); }
std::u16string Utf8ToUnicode(const std::string& utf8) { return runOnce<textconv::Utf8ToUnicodeEngine>(utf8); }
std::string UnicodeToUtf8(const std::u16string& text) { return runOnce<textconv::UnicodeToUtf8Engine>(text); }

// One pass, the same bytes as UnicodeToUtf8(SjisToUnicode(sjis)): runs of
// ASCII eight bytes at a time, every other character through the table and
// straight into UTF-8 (the table holds no surrogates).
std::string SjisToUtf8(const std::string& sjis) {
  const uint16_t* table = textconv::SjisTableData();
  const auto* s = reinterpret_cast<const unsigned char*>(sjis.data());
  const size_t n = sjis.size();
  // put and the copies below write through a bare pointer with no bounds check, so this size is
  // what keeps them inside the string.
  std::string out(n * 3, '\0');  // at most three bytes for each byte read
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  size_t i = 0;
  // Needs no four-byte form, as table entries are 16 bits wide. U+3042 becomes 0xE3 0x81 0x82.
  auto put = [&o](uint32_t u) {
    if (u < 0x80) {
      *o++ = static_cast<unsigned char>(u);
    } else if (u < 0x800) {
      o[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
      o[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      o += 2;
    } else {
      o[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
      o[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
      o[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
      o += 3;
    }
  };
  while (i < n) {
    if (n - i >= 8) {
      uint64_t eight;
      std::memcpy(&eight, s + i, 8);
      // Zero only when all eight bytes are below 0x80. The test is valid because i always stands
      // at the start of a character here; a trail byte may itself lie in the ASCII range.
      if ((eight & 0x8080808080808080ull) == 0) {
        std::memcpy(o, s + i, 8);
        o += 8;
        i += 8;
        continue;
      }
    }
    const unsigned b = s[i];
    if (DaDor::Sjis_IsLeadByte(static_cast<unsigned char>(b))) {
      if (i + 1 == n) {  // a lead byte at the end
        *o++ = '?';
        break;
      }
      const unsigned trail = s[i + 1];
      if (trail < 0x40 || trail > 0xFC || trail == 0x7F) {
        *o++ = '?';
        i += 1;
        continue;
      }
      const uint16_t u = table[b << 8 | trail];
      put(u ? u : '?');
      i += 2;
    } else {
      put(b >= 0xA1 && b <= 0xDF ? table[b] : b);
      i += 1;
    }
  }
  // Cuts the string down to the bytes actually written.
  out.resize(static_cast<size_t>(o - reinterpret_cast<unsigned char*>(out.data())));
  return out;
}
std::string SjisToUtf8String(const std::string& sjis) { return SjisToUtf8(sjis); }
std::string SjisToUtf8Result(const std::string& sjis) { return SjisToUtf8(sjis); }
std::string Utf8ToSjis(const std::string& utf8) { return UnicodeToSjis(Utf8ToUnicode(utf8)); }
std::string Utf8ToSjisString(const std::string& utf8) { return Utf8ToSjis(utf8); }

// A null utf8 counts as empty text. For "A", the call with a null buffer reports 2 and the copying
// call reports 1.
int Utf8ToAnsi(const char* utf8, char* buffer, int* length) {
  std::string ansi = utf8 ? Utf8ToSjis(utf8) : std::string();
  if (buffer) {
    ansi.copy(buffer, ansi.size());
    if (length) *length = static_cast<int>(ansi.size());
  } else if (length) {
    *length = static_cast<int>(ansi.size()) + 1;
  }
  return 1;
}
