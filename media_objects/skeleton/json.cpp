// The skeleton runtime's JSON parser.
#include "media_objects/skeleton/json.h"

#include <locale.h>
#include <strings.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace skel {

namespace {

// Each thread has its own offset, so parses on different threads don't overwrite one another.
// Json::Parse sets it to -1 and Parser::Fail stores the stopping point; read it before the same
// thread parses again.
thread_local long g_error_offset = -1;

// Created on first use and kept for the life of the process. With a locale whose decimal sign is a
// comma, plain strtod would stop at the point and read "1.5" as 1.
locale_t CLocale() {
  static locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// The range is tested before the cast because casting NaN or an out-of-range double to int32_t is
// undefined. -3.7 gives -3, 1e10 gives INT32_MAX and NaN gives 0.
int32_t TruncateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Recursive descent over one cursor, p_, which only moves forward. The methods that read a value
// return false on failure, and callers pass that up without moving p_ or recording again, so the
// offset stays at the innermost failure.
class Parser {
 public:
  Parser(const char* text, size_t length) : begin_(text), p_(text), end_(text + length) {}

  Json* ParseRoot() {
    SkipSpace();
    Json* root = new (std::nothrow) Json();
    if (!root) return Fail();
    // Entries are linked into the tree before they are read, so disposing of the root also frees a
    // half-built tree.
    if (!ParseValue(root, 0)) {
      Json::Dispose(root);
      return nullptr;
    }
    return root;
  }

 private:
  // The byte at the cursor; 0 at the end of the text.
  char Peek() const { return p_ < end_ ? *p_ : '\0'; }
  bool AtEnd() const { return p_ >= end_ || *p_ == '\0'; }

  // The casts keep bytes from 0x80 up from comparing as negative where char is signed. Zero is
  // left out of the range so that AtEnd() still sees it as the end.
  void SkipSpace() {
    while (p_ < end_ && static_cast<unsigned char>(*p_) >= 1 && static_cast<unsigned char>(*p_) <= 32) ++p_;
  }

  Json* Fail() {
    g_error_offset = static_cast<long>(p_ - begin_);
    return nullptr;
  }
  bool FailHere() {
    Fail();
    return false;
  }

  // depth counts the arrays and objects around this value: the root has 0 and only a bracket
  // raises it. The first byte alone selects the reader, except for the three literal words.
  bool ParseValue(Json* node, int depth) {
    const char c = Peek();
    if (AtEnd()) return FailHere();
    if (c == '"') return ParseString(node);
    if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber(node);
    if (c == '[') return ParseArray(node, depth + 1);
    if (c == '{') return ParseObject(node, depth + 1);
    if (Matches("false")) {
      node->kind = JsonKind::kFalse;
      p_ += 5;
      return true;
    }
    if (Matches("true")) {
      node->kind = JsonKind::kTrue;
      node->intValue = 1;
      p_ += 4;
      return true;
    }
    if (Matches("null")) {
      node->kind = JsonKind::kNull;
      p_ += 4;
      return true;
    }
    return FailHere();
  }

  // The length test comes first so that memcmp can't read beyond end_. Only a prefix is compared:
  // after "truex" the cursor stands at "x", which the enclosing list rejects.
  bool Matches(const char* word) const {
    const size_t n = std::strlen(word);
    return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, word, n) == 0;
  }

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Reads up to four hex digits of a \u escape (cursor after the "u") and
  // moves past the four escape bytes, never past the end.
  unsigned ReadHex4() {
    unsigned v = 0;
    const char* q = p_;
    for (int i = 0; i < 4 && q < end_; ++i, ++q) {
      const int h = HexValue(*q);
      if (h < 0) break;
      v = v * 16 + static_cast<unsigned>(h);
    }
    p_ = (end_ - p_ >= 4) ? p_ + 4 : end_;
    return v;
  }

  // One to four bytes, chosen by the size of cp. 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Cursor at the opening quote. Stops at the closing quote (consumed) or at
  // the end of the text.
  bool ReadString(std::string& out) {
    ++p_;
    while (!AtEnd() && *p_ != '"') {
      if (*p_ != '\\') {
        out.push_back(*p_++);
        continue;
      }
      ++p_;
      if (AtEnd()) break;
      const char e = *p_++;
      switch (e) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          unsigned cp = ReadHex4();
          // A low surrogate with no high one before it, or a zero, adds nothing to the string. A
          // zero byte would also cut short what readers of c_str() see. The break leaves the
          // switch, not the loop, so reading goes on after the escape.
          if ((cp >= 0xDC00 && cp <= 0xDFFF) || cp == 0) break;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') break;
            p_ += 2;
            const unsigned low = ReadHex4();
            if (low < 0xDC00 || low > 0xDFFF) break;
            // Each surrogate carries ten bits. D83D and DE00 give 0x3D << 10 | 0x200 = 0xF600, and
            // adding 0x10000 makes 0x1F600.
            cp = 0x10000 + (((cp & 0x3FF) << 10) | (low & 0x3FF));
          }
          AppendUtf8(out, cp);
          break;
        }
        // Quote, backslash and slash stand for themselves, and so does any other escaped byte
        // without a case above.
        default: out.push_back(e); break;
      }
    }
    if (p_ < end_ && *p_ == '"') ++p_;
    return true;
  }

  bool ParseString(Json* node) {
    node->kind = JsonKind::kString;
    node->hasString = true;
    return ReadString(node->stringValue);
  }

  bool ParseNumber(Json* node) {
    // Copy the number's bytes out: strtod must not run past the text.
    const char* q = p_;
    while (q < end_ && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '+' || *q == '-' || *q == '.')) ++q;
    const std::string token(p_, q);
    char* stop = nullptr;
    const double v = strtod_l(token.c_str(), &stop, CLocale());
    // Nothing was converted, as with a lone "-". The cursor has not moved yet, so the offset
    // points at the number's first byte.
    if (stop == token.c_str()) return FailHere();
    // Advances by what strtod_l used, not by the token's length: for "12-3" the token is all four
    // bytes, but the cursor stops at the second "-".
    p_ += stop - token.c_str();
    node->kind = JsonKind::kNumber;
    // Out of float range: the infinity of its sign (the narrowing itself
    // would be undefined).
    node->floatValue =
        std::fabs(v) > static_cast<double>(FLT_MAX) ? (v < 0 ? -HUGE_VALF : HUGE_VALF) : static_cast<float>(v);
    // Taken from the float, so whole numbers above 2^24 may already be rounded: 16777217 yields
    // 16777216. An infinite floatValue is clamped to the int32_t limit of its sign.
    node->intValue = TruncateToInt(static_cast<double>(node->floatValue));
    return true;
  }

  bool ParseArray(Json* node, int depth) {
    return ParseList(node, depth, JsonKind::kArray, ']', [this, depth](Json* item) {
      SkipSpace();
      return ParseValue(item, depth);
    });
  }

  // The name and the value share one node: the name is stored first, then ParseValue fills in the
  // kind and value of the same member.
  bool ParseObject(Json* node, int depth) {
    return ParseList(node, depth, JsonKind::kObject, '}', [this, depth](Json* member) {
      SkipSpace();
      if (AtEnd() || *p_ != '"') return FailHere();
      member->hasName = true;
      ReadString(member->name);
      SkipSpace();
      if (AtEnd() || *p_ != ':') return FailHere();
      ++p_;
      SkipSpace();
      return ParseValue(member, depth);
    });
  }

  // An array or an object: the opening character is at p_; each entry is
  // appended to the node's children and read by `entry`, the entries are
  // separated by commas and the list ends at `close`.
  template <typename ReadEntry>
  bool ParseList(Json* node, int depth, JsonKind kind, char close, const ReadEntry& entry) {
    // Tested before the bracket is consumed, so the error offset points at the bracket itself.
    if (depth > kJsonMaxDepth) return FailHere();
    node->kind = kind;
    ++p_;
    SkipSpace();
    if (Peek() == close && !AtEnd()) {
      ++p_;
      return true;
    }
    Json* last = nullptr;
    for (;;) {
      Json* item = new (std::nothrow) Json();
      if (!item) return FailHere();
      // Linked before entry() runs, so that a failure inside it leaves the item reachable for
      // Dispose. Keeping `last` makes appending constant-time for long lists.
      if (last)
        last->next = item;
      else
        node->child = item;
      last = item;
      ++node->size;
      if (!entry(item)) return false;
      SkipSpace();
      if (AtEnd()) return FailHere();
      // A comma must be followed by another entry: in "[1,]" the next pass meets "]", which starts
      // no value, and fails there.
      if (*p_ == ',') {
        ++p_;
        continue;
      }
      if (*p_ == close) {
        ++p_;
        return true;
      }
      return FailHere();
    }
  }

  const char* begin_;
  const char* p_;
  const char* end_;
};

}  // namespace

Json* Json::Parse(const char* text, size_t length) {
  g_error_offset = -1;
  if (!text) return nullptr;
  Parser parser(text, length);
  return parser.ParseRoot();
}

long Json::ErrorOffset() { return g_error_offset; }

void Json::Dispose(Json* node) {
  // Siblings iteratively (long arrays); children recursively (depth is
  // bounded by the parser).
  while (node) {
    Json* next = node->next;
    Dispose(node->child);
    delete node;
    node = next;
  }
}

// A linear search in text order, so the first of several equal names wins. Array elements have no
// name and never match.
Json* Json::Item(const Json* object, const char* name) {
  if (!object || !name) return nullptr;
  for (Json* c = object->child; c; c = c->next) {
    if (c->hasName && strcasecmp(c->name.c_str(), name) == 0) return c;
  }
  return nullptr;
}

// The default is only for an absent member; one of another kind, JSON null included, gives
// nullptr. The pointer refers to the node's own string and is valid until the tree is disposed of.
const char* Json::GetString(const Json* object, const char* name, const char* defaultValue) {
  const Json* item = Item(object, name);
  if (!item) return defaultValue;
  return item->kind == JsonKind::kString ? item->stringValue.c_str() : nullptr;
}

float Json::GetFloat(const Json* object, const char* name, float defaultValue) {
  const Json* item = Item(object, name);
  if (!item) return defaultValue;
  return item->kind == JsonKind::kNumber ? item->floatValue : 0.0f;
}

// An absent member gives the default, while one that is neither true nor a number gives 0.
int Json::GetInt(const Json* object, const char* name, int defaultValue) {
  const Json* item = Item(object, name);
  if (!item) return defaultValue;
  switch (item->kind) {
    case JsonKind::kTrue: return 1;
    case JsonKind::kNumber: return item->intValue;
    default: return 0;
  }
}

std::string JsonErrorText(const char* prefix, const char* text, size_t length, long errorOffset) {
  std::string out = prefix ? prefix : "";
  // An offset of -1 fails this test and leaves just the prefix.
  if (text && errorOffset >= 0 && static_cast<size_t>(errorOffset) <= length) {
    const char* from = text + errorOffset;
    const char* end = text + length;
    const char* zero = static_cast<const char*>(std::memchr(from, '\0', static_cast<size_t>(end - from)));
    if (zero) end = zero;
    out.append(from, end);
  }
  if (out.size() > 255) out.resize(255);
  return out;
}

}  // namespace skel
