#include "engine/xml_reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/cfile.h"
#include "lib/base/host_files.h"

namespace {

// TinyXML's reading of a text, step for step, without building anything:
// how deep its elements nest as the parser will read them. Every place the
// parser steps over (comments, CDATA, declarations, unknown "<...>" nodes,
// attribute values, entities, the UTF-8 sequences of a text in UTF-8) is
// stepped over here exactly as far, so that nothing the parser reads as an
// element can hide from the count; where the parser stops at an error, so
// does the count. The text ends with a zero byte (and a few more after it:
// the parser steps over a UTF-8 sequence whole even at the end).
class XmlDepthScan {
 public:
  XmlDepthScan(const char* text, TiXmlEncoding encoding, size_t stopAbove)
      : text_(text), encoding_(encoding), stopAbove_(stopAbove) {}

  size_t Run() {
    const char* p = text_;
    if (!*p) return 0;
    if (encoding_ == TIXML_ENCODING_UNKNOWN && Byte(p, 0) == 0xef && Byte(p, 1) == 0xbb && Byte(p, 2) == 0xbf)
      encoding_ = TIXML_ENCODING_UTF8;
    p = SkipSpace(p);
    while (p && *p && deepest_ <= stopAbove_) {
      if (*p != '<') break;
      if (StartsWith(p, "<?xml", true)) {
        std::string declared;
        p = Declaration(p, &declared);
        if (encoding_ == TIXML_ENCODING_UNKNOWN) {
          std::string lower = declared;
          for (char& c : lower) c = Lower(c);
          encoding_ = lower.empty() || lower.rfind("utf-8", 0) == 0 || lower.rfind("utf8", 0) == 0
                          ? TIXML_ENCODING_UTF8
                          : TIXML_ENCODING_LEGACY;
        }
      } else {
        p = Node(p);
      }
      if (p) p = SkipSpace(p);
    }
    return deepest_;
  }

 private:
  static unsigned Byte(const char* p, size_t i) { return static_cast<unsigned char>(p[i]); }
  static bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
  static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
  static bool Alpha(unsigned c) { return c >= 127 || (c | 0x20) - 'a' < 26u; }
  static bool AlphaNum(unsigned c) { return Alpha(c) || c - '0' < 10u; }

  bool StartsWith(const char* p, const char* tag, bool ignoreCase = false) const {
    if (!*p) return false;
    for (; *tag; ++p, ++tag)
      if (!*p || (ignoreCase ? Lower(*p) != Lower(*tag) : *p != *tag)) return false;
    return true;
  }

  const char* SkipSpace(const char* p) const {
    if (encoding_ != TIXML_ENCODING_UTF8) {
      while (*p && Space(*p)) ++p;
      return p;
    }
    while (*p) {
      if (Byte(p, 0) == 0xef && ((Byte(p, 1) == 0xbb && Byte(p, 2) == 0xbf) ||
                                 (Byte(p, 1) == 0xbf && (Byte(p, 2) == 0xbe || Byte(p, 2) == 0xbf)))) {
        p += 3;
        continue;
      }
      if (!Space(*p)) break;
      ++p;
    }
    return p;
  }

  // One character of a text or attribute value (its value, when asked, for
  // one-byte characters only), or null where the parser fails.
  const char* Char(const char* p, std::string* value) const {
    unsigned length = 1;
    if (encoding_ == TIXML_ENCODING_UTF8) {
      const unsigned b = Byte(p, 0);
      length = b >= 0xc2 && b <= 0xdf ? 2 : b >= 0xe0 && b <= 0xef ? 3 : b >= 0xf0 && b <= 0xf4 ? 4 : 1;
    }
    if (length > 1) return p + length;
    if (*p != '&') {
      if (value) *value += *p;
      return p + 1;
    }
    return Entity(p, value);
  }

  static const char* Entity(const char* p, std::string* value) {
    if (p[1] == '#' && p[2]) {
      const bool hex = p[2] == 'x';
      if (hex && !p[3]) return nullptr;
      const char* end = std::strchr(p + (hex ? 3 : 2), ';');
      if (!end) return nullptr;
      unsigned long code = 0, scale = 1;
      for (const char* q = end - 1; *q != (hex ? 'x' : '#'); --q) {
        unsigned digit;
        if (*q >= '0' && *q <= '9')
          digit = unsigned(*q - '0');
        else if (hex && *q >= 'a' && *q <= 'f')
          digit = unsigned(*q - 'a' + 10);
        else if (hex && *q >= 'A' && *q <= 'F')
          digit = unsigned(*q - 'A' + 10);
        else
          return nullptr;
        code += scale * digit;
        scale *= hex ? 16 : 10;
      }
      if (value) *value += static_cast<char>(code);
      return end + 1;
    }
    static constexpr struct {
      const char* text;
      char c;
    } kNamed[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (const auto& n : kNamed)
      if (std::strncmp(n.text, p, std::strlen(n.text)) == 0) {
        if (value) *value += n.c;
        return p + std::strlen(n.text);
      }
    if (value) *value += *p;
    return p + 1;
  }

  // To past `end` (characters and entities read as the parser reads them);
  // null when the text ends first.
  const char* Text(const char* p, const char* end, bool trim, std::string* value) const {
    if (trim) p = SkipSpace(p);
    while (p && *p && !StartsWith(p, end)) p = trim && Space(*p) ? p + 1 : Char(p, value);
    if (p && *p) p += std::strlen(end);
    return p && *p ? p : nullptr;
  }

  static const char* To(const char* p, const char* end) {  // byte by byte, to past `end`
    const char* at = std::strstr(p, end);
    return at ? at + std::strlen(end) : p + std::strlen(p);
  }

  static const char* Name(const char* p, std::string_view* name) {
    if (!*p || !(Alpha(Byte(p, 0)) || *p == '_')) return nullptr;
    const char* start = p;
    while (*p && (AlphaNum(Byte(p, 0)) || *p == '_' || *p == '-' || *p == '.' || *p == ':')) ++p;
    if (name) *name = std::string_view(start, size_t(p - start));
    return p;
  }

  const char* Attribute(const char* p, std::string_view* name, std::string* value) const {
    p = SkipSpace(p);
    if (!*p) return nullptr;
    p = Name(p, name);
    if (!p || !*p) return nullptr;
    p = SkipSpace(p);
    if (*p != '=') return nullptr;
    p = SkipSpace(p + 1);
    if (!*p) return nullptr;
    if (*p == '\'' || *p == '"') return Text(p + 1, *p == '\'' ? "'" : "\"", false, value);
    for (; *p && !Space(*p) && *p != '/' && *p != '>'; ++p) {
      if (*p == '\'' || *p == '"') return nullptr;
      if (value) *value += *p;
    }
    return p;
  }

  const char* Declaration(const char* p, std::string* declared) const {
    for (p += 5; p && *p;) {
      if (*p == '>') return p + 1;
      p = SkipSpace(p);
      const bool encodingName = StartsWith(p, "encoding", true);
      if (encodingName || StartsWith(p, "version", true) || StartsWith(p, "standalone", true)) {
        std::string value;
        p = Attribute(p, nullptr, &value);
        if (encodingName) *declared = value;
      } else {
        while (*p && *p != '>' && !Space(*p)) ++p;
      }
    }
    return nullptr;
  }

  // A node that starts at '<' (an element is read to its end, with every
  // element inside it); past it, or null where the parser fails.
  const char* Node(const char* p) {
    if (StartsWith(p, "<?xml", true)) {
      std::string ignored;
      return Declaration(p, &ignored);
    }
    if (StartsWith(p, "<!--")) return To(p + 4, "-->");
    if (StartsWith(p, "<![CDATA[")) {
      p = To(p + 9, "]]>");
      return *p ? p : nullptr;
    }
    if (StartsWith(p, "<!") || !(Alpha(Byte(p, 1)) || p[1] == '_')) {
      p = std::strchr(p + 1, '>');
      return p ? p + 1 : nullptr;
    }
    return Element(p);
  }

  // An element and everything inside it, with an explicit stack of the
  // open elements' names (the parser recurses once per level).
  const char* Element(const char* p) {
    std::vector<std::string_view> open;
    std::vector<std::string_view> attributes;
  start :  // p at the '<' of a start tag
  {
    std::string_view name;
    p = Name(SkipSpace(p + 1), &name);
    open.push_back(name);
    deepest_ = std::max(deepest_, open.size());
    if (deepest_ > stopAbove_ || !p || !*p) return nullptr;
    attributes.clear();
    for (;;) {
      p = SkipSpace(p);
      if (!*p) return nullptr;
      if (*p == '/') {
        if (p[1] != '>') return nullptr;
        p += 2;
        goto closed;
      }
      if (*p == '>') {
        ++p;
        break;
      }
      std::string_view attribute;
      p = Attribute(p, &attribute, nullptr);
      if (!p || !*p) return nullptr;
      if (std::find(attributes.begin(), attributes.end(), attribute) != attributes.end()) return nullptr;
      attributes.push_back(attribute);
    }
  }
  content:  // inside the innermost open element
    for (p = SkipSpace(p); *p; p = SkipSpace(p)) {
      if (*p != '<') {
        p = Text(p, "<", true, nullptr);
        if (!p) return nullptr;
        --p;
      } else if (StartsWith(p, "</")) {
        const std::string_view name = open.back();
        if (std::strncmp(p + 2, name.data(), name.size()) != 0) return nullptr;
        p = SkipSpace(p + 2 + name.size());
        if (*p != '>') return nullptr;
        ++p;
        goto closed;
      } else if (StartsWith(p, "<?xml", true) || StartsWith(p, "<!") || !(Alpha(Byte(p, 1)) || p[1] == '_')) {
        p = Node(p);
        if (!p) return nullptr;
      } else {
        goto start;
      }
    }
    return nullptr;  // the text ended inside an element
  closed:
    open.pop_back();
    if (open.empty()) return p;
    goto content;
  }

  const char* text_;
  TiXmlEncoding encoding_;
  size_t stopAbove_;
  size_t deepest_ = 0;
};

// The text as TinyXML reads it: to its first zero byte, and a few zero
// bytes after it.
std::string TerminatedCopy(std::string_view text) {
  const size_t end = text.find('\0');
  std::string copy(end == std::string_view::npos ? text : text.substr(0, end));
  copy.append(4, '\0');
  return copy;
}

}  // namespace

size_t XmlNestingDepth(std::string_view xml, size_t stopAbove, TiXmlEncoding encoding) {
  const std::string copy = TerminatedCopy(xml);
  return XmlDepthScan(copy.c_str(), encoding, stopAbove).Run();
}

bool ParseXmlText(TiXmlDocument& doc, std::string_view text, std::string* error, TiXmlEncoding encoding) {
  const std::string copy = TerminatedCopy(text);
  if (XmlDepthScan(copy.c_str(), encoding, kMaxXmlDepth).Run() > kMaxXmlDepth) {
    if (error) *error = "nested more than " + std::to_string(kMaxXmlDepth) + " levels deep";
    return false;
  }
  doc.Parse(copy.c_str(), nullptr, encoding);
  if (doc.Error()) {
    if (error) {
      *error = doc.ErrorDesc() ? doc.ErrorDesc() : "not well-formed";
      if (doc.ErrorRow() > 0) *error += " (line " + std::to_string(doc.ErrorRow()) + ")";
    }
    return false;
  }
  return true;
}

bool LoadXmlFile(TiXmlDocument& doc, const std::string& path, std::string* error, TiXmlEncoding encoding) {
  if (path.empty()) {
    if (error) *error = "no file named";
    return false;
  }
  CFile file;
  if (file.Load(path, kMaxXmlFileBytes) != 0 || !file.Buffer) {
    if (error) {
      if (FileExists(path))
        *error = "cannot be read, or larger than 16 MB";
      else if (DaDor::HostFile_Exists(path) || DaDor::HostFile_IsFolder(path))
        *error = "not a regular file";
      else if (std::string damaged = DamagedArchiveNote(path); !damaged.empty())
        *error = std::move(damaged);
      else
        *error = "missing";
    }
    return false;
  }
  return ParseXmlText(doc, std::string_view(reinterpret_cast<const char*>(file.Buffer), size_t(file.Size)), error,
                      encoding);
}
