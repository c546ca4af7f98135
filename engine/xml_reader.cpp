#include "engine/xml_reader.h"

#include <cctype>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/cfile.h"
#include "lib/base/host_files.h"

namespace {

// An element's attributes are a list in TinyXML, and every way it offers to
// add one (SetAttribute, its attribute set's Add) first walks the whole list
// for the name: n attributes cost n * n / 2 steps, minutes for an element of
// a few ten thousand. The reader checks names itself (XmlAttributeNames) and
// links each new attribute at the list's end as the set's Add does, without
// the walk. The list's members are private; an explicit instantiation may
// name them, and these four pointers to members are all it names.
template <class Tag, typename Tag::Type Member>
struct XmlListMember {
  friend constexpr typename Tag::Type MemberOf(Tag) { return Member; }
};
struct XmlElementSet {
  using Type = TiXmlAttributeSet TiXmlElement::*;
  friend constexpr Type MemberOf(XmlElementSet);
};
struct XmlSetSentinel {
  using Type = TiXmlAttribute TiXmlAttributeSet::*;
  friend constexpr Type MemberOf(XmlSetSentinel);
};
struct XmlAttributePrev {
  using Type = TiXmlAttribute* TiXmlAttribute::*;
  friend constexpr Type MemberOf(XmlAttributePrev);
};
struct XmlAttributeNext {
  using Type = TiXmlAttribute* TiXmlAttribute::*;
  friend constexpr Type MemberOf(XmlAttributeNext);
};
template struct XmlListMember<XmlElementSet, &TiXmlElement::attributeSet>;
template struct XmlListMember<XmlSetSentinel, &TiXmlAttributeSet::sentinel>;
template struct XmlListMember<XmlAttributePrev, &TiXmlAttribute::prev>;
template struct XmlListMember<XmlAttributeNext, &TiXmlAttribute::next>;

// Links `attribute` (new, owned by the element from here on) after the
// element's last one.
void AppendAttribute(TiXmlElement& element, TiXmlAttribute* attribute) {
  constexpr auto prev = MemberOf(XmlAttributePrev{});
  constexpr auto next = MemberOf(XmlAttributeNext{});
  TiXmlAttribute& sentinel = element.*MemberOf(XmlElementSet{}).*MemberOf(XmlSetSentinel{});
  attribute->*next = &sentinel;
  attribute->*prev = sentinel.*prev;
  sentinel.*prev->*next = attribute;
  sentinel.*prev = attribute;
}

// The names of one element's attributes so far, for the duplicate check: the
// first few are compared one by one, beyond that they are hashed, so each
// name costs a bounded number of steps. `work` counts them.
class XmlAttributeNames {
 public:
  static constexpr size_t kListed = 8;
  explicit XmlAttributeNames(uint64_t* work) : work_(work) {}
  // False when the element has the name already; else it has it now.
  bool Add(std::string_view name) {
    if (!hashed_) {
      for (size_t i = 0; i < count_; ++i) {
        ++*work_;
        if (listed_[i] == name) return false;
      }
      if (count_ < kListed) {
        listed_[count_++] = name;
        return true;
      }
      hashed_ = std::make_unique<std::unordered_set<std::string_view>>(listed_, listed_ + count_);
      *work_ += count_;
    }
    ++*work_;
    return hashed_->insert(name).second;
  }

 private:
  uint64_t* work_;
  std::string_view listed_[kListed];
  size_t count_ = 0;
  std::unique_ptr<std::unordered_set<std::string_view>> hashed_;
};

// TinyXML's character classes, with the same C library calls (and so the
// same locale) as its parser.
bool XmlSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) || c == '\n' || c == '\r'; }
bool XmlNameStart(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 127 || std::isalpha(b) || c == '_';
}
bool XmlNameByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 127 || std::isalnum(b) || c == '_' || c == '-' || c == '.' || c == ':';
}
char XmlLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `p` starts with `tag` (a prefix test, as TinyXML's StringEqual).
bool StartsWith(const char* p, const char* tag, bool ignoreCase = false) {
  for (; *tag; ++p, ++tag)
    if (!*p || (ignoreCase ? XmlLower(*p) != XmlLower(*tag) : *p != *tag)) return false;
  return true;
}

// What a "<" starts, in the order TinyXML tells them apart.
enum class XmlNodeKind { None, Declaration, Comment, CData, Unknown, Element };

// One parse of one text into one document. The elements are read here,
// with an explicit stack of the open ones; every other node and every
// attribute by TinyXML's own readers (given no parsing data: nothing of
// theirs recurses, and their rows are not kept). Each step is the step of
// TiXmlDocument::Parse, TiXmlElement::Parse and TiXmlElement::ReadValue,
// with the same error where they fail; where TinyXML gives an error no
// place, the place is where the read stopped.
class BoundedXmlParse {
 public:
  BoundedXmlParse(TiXmlDocument& doc, const char* text, TiXmlEncoding encoding)
      : doc_(doc), text_(text), end_(text + std::strlen(text)), encoding_(encoding) {}

  // False on an error (TinyXML's, in the document, or nesting too deep).
  bool Run() {
    doc_.Clear();
    doc_.ClearError();
    const char* p = text_;
    if (!*p) {
      Fail(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, p);
      return false;
    }
    if (encoding_ == TIXML_ENCODING_UNKNOWN && StartsWith(p, "\xef\xbb\xbf")) encoding_ = TIXML_ENCODING_UTF8;
    p = SkipSpace(p);
    while (p && *p) {
      const XmlNodeKind kind = Identify(p);
      if (kind == XmlNodeKind::None) break;  // text outside the elements ends the read
      if (kind == XmlNodeKind::Element) {
        p = ElementTree(p, doc_);
      } else {
        TiXmlNode* node = NewNode(kind);
        p = node->Parse(p, nullptr, encoding_);
        doc_.LinkEndChild(node);
        if (encoding_ == TIXML_ENCODING_UNKNOWN && kind == XmlNodeKind::Declaration)
          encoding_ = DeclaredEncoding(node->ToDeclaration()->Encoding());
      }
      p = SkipSpace(p);
    }
    if (!doc_.FirstChild()) Fail(TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY, p);
    return !doc_.Error();
  }

  bool TooDeep() const { return tooDeep_; }
  const XmlParseWork& Work() const { return work_; }
  // The line of the error's place, from 1.
  int ErrorLine() const {
    int line = 1;
    for (const char* p = text_; p < errorAt_ && *p; ++p) {
      if (*p != '\r' && *p != '\n') continue;
      ++line;
      if ((p[1] == '\r' || p[1] == '\n') && p[1] != *p) ++p;  // "\r\n" and "\n\r" are one
    }
    return line;
  }

 private:
  // TiXmlBase::SkipWhiteSpace: null for a null or empty text.
  const char* SkipSpace(const char* p) const {
    if (!p || !*p) return nullptr;
    if (encoding_ != TIXML_ENCODING_UTF8) {
      while (*p && XmlSpace(*p)) ++p;
      return p;
    }
    while (*p) {
      // Byte order marks and the two non-characters U+FFFE, U+FFFF.
      if (StartsWith(p, "\xef\xbb\xbf") || StartsWith(p, "\xef\xbf\xbe") || StartsWith(p, "\xef\xbf\xbf")) {
        p += 3;
        continue;
      }
      if (!XmlSpace(*p)) break;
      ++p;
    }
    return p;
  }

  XmlNodeKind Identify(const char* p) const {
    p = SkipSpace(p);
    if (!p || *p != '<') return XmlNodeKind::None;
    if (StartsWith(p, "<?xml", true)) return XmlNodeKind::Declaration;
    if (StartsWith(p, "<!--")) return XmlNodeKind::Comment;
    if (StartsWith(p, "<![CDATA[")) return XmlNodeKind::CData;
    if (StartsWith(p, "<!")) return XmlNodeKind::Unknown;
    if (XmlNameStart(p[1])) return XmlNodeKind::Element;
    return XmlNodeKind::Unknown;
  }

  static TiXmlNode* NewNode(XmlNodeKind kind) {
    switch (kind) {
      case XmlNodeKind::Declaration: return new TiXmlDeclaration();
      case XmlNodeKind::Comment: return new TiXmlComment();
      case XmlNodeKind::CData: {
        auto* text = new TiXmlText("");
        text->SetCDATA(true);
        return text;
      }
      default: return new TiXmlUnknown();
    }
  }

  // The encoding a declaration's "encoding" value gives the rest of the
  // document: UTF-8 when empty or when it begins with "UTF-8" or "UTF8" in
  // any case, else the legacy one.
  static TiXmlEncoding DeclaredEncoding(const char* declared) {
    return !*declared || StartsWith(declared, "utf-8", true) || StartsWith(declared, "utf8", true)
               ? TIXML_ENCODING_UTF8
               : TIXML_ENCODING_LEGACY;
  }

  // TiXmlBase::ReadName: past the name, or null when none starts at p.
  static const char* ReadName(const char* p, std::string* name) {
    if (!p || !XmlNameStart(*p)) return nullptr;
    const char* start = p;
    while (*p && XmlNameByte(*p)) ++p;
    name->assign(start, static_cast<size_t>(p - start));
    return p;
  }

  // Records the first error (TinyXML keeps the first one set, as here) and
  // its place; null, for the caller to return.
  std::nullptr_t Fail(int error, const char* at) {
    if (!doc_.Error()) doc_.SetError(error, nullptr, nullptr, encoding_);
    if (!errorAt_) errorAt_ = at ? at : end_;
    return nullptr;
  }

  static bool Blank(const TiXmlText& text) {
    for (const char c : text.ValueStr())
      if (!XmlSpace(c)) return false;
    return true;
  }

  struct OpenElement {
    TiXmlElement* element;
    std::string endTag;  // "</" and the name
  };

  // What the read of an element's content found.
  enum class ContentEnd { ChildElement, EndTag, Failed };

  // An element (at its '<') and everything inside it, linked under
  // `parent`: past its end, or null on an error.
  const char* ElementTree(const char* p, TiXmlNode& parent) {
    std::vector<OpenElement> open;
    for (;;) {
      // p at the '<' of a start tag; the read ends before an element one
      // level too deep is made.
      if (open.size() >= kMaxXmlDepth) {
        tooDeep_ = true;
        return Fail(TiXmlBase::TIXML_ERROR, p);
      }
      auto* element = new TiXmlElement("");
      (open.empty() ? parent : *open.back().element).LinkEndChild(element);
      bool hasContent = false;
      p = StartTag(p, *element, &hasContent);
      if (!p) return nullptr;
      if (hasContent) {
        open.push_back({element, "</" + element->ValueStr()});
      } else if (open.empty()) {
        return p;  // an empty element at the top
      }
      // The content of the innermost open element, until a child element
      // starts or its end tag closes it (and so on outwards).
      for (;;) {
        const ContentEnd found = Content(&p, *open.back().element);
        if (found == ContentEnd::Failed) return nullptr;
        if (found == ContentEnd::ChildElement) break;
        p = EndTag(p, open.back().endTag);
        if (!p) return nullptr;
        open.pop_back();
        if (open.empty()) return p;
      }
    }
  }

  // TiXmlElement::Parse up to its content: the name and the attributes;
  // past the '>' (with `hasContent`) or the "/>", or null on an error.
  const char* StartTag(const char* p, TiXmlElement& element, bool* hasContent) {
    p = SkipSpace(p + 1);
    const char* nameAt = p;
    std::string name;
    p = ReadName(p, &name);
    if (p) element.SetValue(name);
    if (!p || !*p) return Fail(TiXmlBase::TIXML_ERROR_FAILED_TO_READ_ELEMENT_NAME, nameAt);
    XmlAttributeNames names(&work_.attributeNameChecks);
    for (;;) {
      const char* before = p;
      p = SkipSpace(p);
      if (!p || !*p) return Fail(TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES, before);
      if (*p == '/') {
        ++p;
        if (*p != '>') return Fail(TiXmlBase::TIXML_ERROR_PARSING_EMPTY, p);
        return p + 1;
      }
      if (*p == '>') {
        *hasContent = true;
        return p + 1;
      }
      auto attribute = std::make_unique<TiXmlAttribute>();
      attribute->SetDocument(&doc_);  // it sets its own errors, as in the parser
      const char* at = p;
      p = attribute->Parse(p, nullptr, encoding_);
      // The name as TinyXML compares it: up to its first zero byte.
      if (!p || !*p || !names.Add(attribute->Name())) return Fail(TiXmlBase::TIXML_ERROR_PARSING_ELEMENT, at);
      AppendAttribute(element, attribute.release());
    }
  }

  // TiXmlElement::ReadValue from *p: reads text and every node but an
  // element into `element`; stops at a child element's '<' or at an end
  // tag's "</", with *p there.
  ContentEnd Content(const char** at, TiXmlElement& element) {
    const char* p = *at;
    const char* withSpace = p;
    p = SkipSpace(p);
    while (p && *p) {
      if (*p != '<') {
        auto* text = new TiXmlText("");
        p = text->Parse(TiXmlBase::IsWhiteSpaceCondensed() ? p : withSpace, nullptr, encoding_);
        if (Blank(*text))
          delete text;
        else
          element.LinkEndChild(text);
      } else if (p[1] == '/') {
        *at = p;
        return ContentEnd::EndTag;
      } else {
        const XmlNodeKind kind = Identify(p);
        if (kind == XmlNodeKind::Element) {
          *at = p;
          return ContentEnd::ChildElement;
        }
        TiXmlNode* node = NewNode(kind);
        p = node->Parse(p, nullptr, encoding_);
        element.LinkEndChild(node);
      }
      withSpace = p;
      p = SkipSpace(p);
    }
    if (!p) Fail(TiXmlBase::TIXML_ERROR_READING_ELEMENT_VALUE, end_);
    Fail(TiXmlBase::TIXML_ERROR_READING_END_TAG, p);
    return ContentEnd::Failed;
  }

  // The end tag at p ("</" and the name, spaces, '>'): past it, or null.
  const char* EndTag(const char* p, const std::string& endTag) {
    if (!StartsWith(p, endTag.c_str())) return Fail(TiXmlBase::TIXML_ERROR_READING_END_TAG, p);
    p = SkipSpace(p + endTag.size());
    if (!p || *p != '>') return Fail(TiXmlBase::TIXML_ERROR_READING_END_TAG, p);
    return p + 1;
  }

  TiXmlDocument& doc_;
  const char* text_;
  const char* end_;
  TiXmlEncoding encoding_;
  const char* errorAt_ = nullptr;
  bool tooDeep_ = false;
  XmlParseWork work_;
};

}  // namespace

bool ParseXmlText(TiXmlDocument& doc, std::string_view text, std::string* error, TiXmlEncoding encoding,
                  XmlParseWork* work) {
  // To the first zero byte, and a few zero bytes after it: the parser steps
  // over a UTF-8 sequence whole even at the end of the text.
  std::string copy(text.substr(0, text.find('\0')));
  copy.append(4, '\0');
  BoundedXmlParse parse(doc, copy.c_str(), encoding);
  const bool parsed = parse.Run();
  if (work) *work = parse.Work();
  if (parsed) return true;
  if (error) {
    if (parse.TooDeep())
      *error = "nested more than " + std::to_string(kMaxXmlDepth) + " levels deep";
    else
      *error = doc.ErrorDesc() && *doc.ErrorDesc() ? doc.ErrorDesc() : "not well-formed";
    if (doc.ErrorId() != TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY)
      *error += " (line " + std::to_string(parse.ErrorLine()) + ")";
  }
  return false;
}

namespace {

// Copies `from`'s children (and theirs) under `to`. Elements are made anew
// with their attributes linked in order (TinyXML's own copy adds each one
// through the walk of the list); every other node is TinyXML's own clone.
// The depth is the parser's, at most kMaxXmlDepth.
void CopyXmlChildren(const TiXmlNode& from, TiXmlNode& to, TiXmlDocument& document) {
  for (const TiXmlNode* child = from.FirstChild(); child; child = child->NextSibling()) {
    const TiXmlElement* element = child->ToElement();
    if (!element) {
      to.LinkEndChild(child->Clone());
      continue;
    }
    auto* copy = new TiXmlElement(element->ValueStr());
    to.LinkEndChild(copy);
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) {
      auto* attribute = new TiXmlAttribute(a->NameTStr(), a->ValueStr());
      attribute->SetDocument(&document);
      AppendAttribute(*copy, attribute);
    }
    CopyXmlChildren(*element, *copy, document);
  }
}

// What a tree takes of the heap, near enough: each node and attribute as
// the object TinyXML allocates, its strings' own buffers (short ones sit in
// the string), and what the allocator keeps beside every block. A tree
// takes ten to sixty times its text (a text of small elements the most).
constexpr size_t kXmlBlockOverhead = 16;
size_t XmlStringBytes(const std::string& s) {
  return s.capacity() > std::string().capacity() ? s.capacity() + 1 + kXmlBlockOverhead : 0;
}
size_t XmlNodeBytes(const TiXmlNode& node) {
  size_t bytes = kXmlBlockOverhead + XmlStringBytes(node.ValueTStr());
  if (const TiXmlElement* element = node.ToElement()) {
    bytes += sizeof(TiXmlElement);
    for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
      bytes +=
          kXmlBlockOverhead + sizeof(TiXmlAttribute) + XmlStringBytes(a->NameTStr()) + XmlStringBytes(a->ValueStr());
  } else if (const TiXmlDeclaration* declaration = node.ToDeclaration()) {
    bytes += sizeof(TiXmlDeclaration);
    for (const char* part : {declaration->Version(), declaration->Encoding(), declaration->Standalone()})
      if (std::strlen(part) > std::string().capacity()) bytes += std::strlen(part) + 1 + kXmlBlockOverhead;
  } else if (node.ToText()) {
    bytes += sizeof(TiXmlText);
  } else if (node.ToComment()) {
    bytes += sizeof(TiXmlComment);
  } else {
    bytes += sizeof(TiXmlUnknown);
  }
  return bytes;
}
size_t XmlTreeBytes(const TiXmlNode& root) {
  size_t bytes = 0;
  for (const TiXmlNode* child = root.FirstChild(); child; child = child->NextSibling())
    bytes += XmlNodeBytes(*child) + XmlTreeBytes(*child);  // at most kMaxXmlDepth deep
  return bytes;
}

// The files parsed this run, by name and encoding, with the bytes each was
// parsed from: a file read again with the same bytes is not parsed again
// (the system settings file is read by a dozen readers as the game starts);
// one whose bytes changed meanwhile is. What is kept is bounded by the
// memory it takes, its text and its tree: a file whose parse would take more
// than a quarter of the bound is never kept (each reader parses it), and
// the least recently read go first beyond the bound.
struct ParsedXmlFile {
  std::string path;
  TiXmlEncoding encoding;
  std::string bytes;
  bool parsed;
  std::string reason;  // why not
  std::unique_ptr<TiXmlDocument> document;
  size_t memory;  // what all of it takes
};

class ParsedXmlFiles {
 public:
  // Copies the kept parse of `bytes` read from `path` into `doc`: false
  // when none is kept.
  bool Copy(const std::string& path, TiXmlEncoding encoding, std::string_view bytes, TiXmlDocument& doc,
            std::string* reason) {
    for (auto it = files_.begin(); it != files_.end(); ++it) {
      const ParsedXmlFile& kept = **it;
      if (kept.path != path || kept.encoding != encoding || kept.bytes != bytes) continue;
      // The tree as the parse left it, and its error when it failed.
      doc.Clear();
      doc.ClearError();
      CopyXmlChildren(*kept.document, doc, doc);
      if (!kept.parsed) {
        doc.SetError(kept.document->ErrorId(), nullptr, nullptr, encoding);
        *reason = kept.reason;
      }
      files_.splice(files_.end(), files_, it);  // read last
      return true;
    }
    return false;
  }

  // Parses `bytes` read from `path` into `doc` (false with the reason when
  // it is malformed), and keeps a copy when it is small enough.
  bool Parse(const std::string& path, TiXmlEncoding encoding, std::string_view bytes, TiXmlDocument& doc,
             std::string* reason) {
    const bool parsed = ParseXmlText(doc, bytes, reason, encoding);
    ++parses_;
    // The earlier parse of the file is of bytes it no longer has.
    Drop([&](const ParsedXmlFile& kept) { return kept.path == path && kept.encoding == encoding; });
    const size_t memory = XmlTreeBytes(doc) + sizeof(ParsedXmlFile) + sizeof(TiXmlDocument) + path.size() +
                          bytes.size() + reason->size() + 4 * kXmlBlockOverhead;
    if (memory > kKeptXmlFileMemory) return parsed;
    auto kept = std::make_unique<ParsedXmlFile>();
    kept->path = path;
    kept->encoding = encoding;
    kept->bytes.assign(bytes);
    kept->parsed = parsed;
    kept->reason = *reason;
    kept->document = std::make_unique<TiXmlDocument>();
    CopyXmlChildren(doc, *kept->document, *kept->document);
    if (!parsed) kept->document->SetError(doc.ErrorId(), nullptr, nullptr, encoding);
    kept->memory = memory;
    memory_ += memory;
    files_.push_back(std::move(kept));
    while (memory_ > kKeptXmlMemory) {
      memory_ -= files_.front()->memory;
      files_.pop_front();
    }
    return parsed;
  }

  uint64_t Parses() const { return parses_; }
  size_t Memory() const { return memory_; }

 private:
  template <class Match>
  void Drop(const Match& match) {
    for (auto it = files_.begin(); it != files_.end();) {
      if (match(**it)) {
        memory_ -= (*it)->memory;
        it = files_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::list<std::unique_ptr<ParsedXmlFile>> files_;  // the least recently read first
  size_t memory_ = 0;
  uint64_t parses_ = 0;
};

std::mutex g_parsedXmlLock;
ParsedXmlFiles& ParsedFiles() {
  static ParsedXmlFiles* files = new ParsedXmlFiles();  // used until the process ends
  return *files;
}

}  // namespace

uint64_t XmlFilesParsed() {
  std::lock_guard<std::mutex> hold(g_parsedXmlLock);
  return ParsedFiles().Parses();
}

size_t XmlKeptMemory() {
  std::lock_guard<std::mutex> hold(g_parsedXmlLock);
  return ParsedFiles().Memory();
}

bool LoadXmlFile(TiXmlDocument& doc, const std::string& path, std::string* error, TiXmlEncoding encoding,
                 XmlLoadFailure* failure) {
  XmlLoadFailure ignored;
  XmlLoadFailure& why = failure ? *failure : ignored;
  why = XmlLoadFailure::None;
  std::string reason;
  if (path.empty()) {
    why = XmlLoadFailure::Missing;
    reason = "no file named";
  } else {
    CFile file;
    if (file.Load(path, kMaxXmlFileBytes) != 0 || !file.Buffer) {
      why = XmlLoadFailure::Unreadable;
      if (FileExists(path))
        reason = "cannot be read, or larger than 16 MB";
      else if (DaDor::HostFile_Exists(path) || DaDor::HostFile_IsFolder(path))
        reason = "not a regular file";
      else if (std::string damaged = DamagedArchiveNote(path); !damaged.empty())
        reason = std::move(damaged);
      else {
        why = XmlLoadFailure::Missing;
        reason = "missing";
      }
    } else {
      const std::string_view bytes(reinterpret_cast<const char*>(file.Buffer), size_t(file.Size));
      // A file that starts with the UTF-8 byte-order mark is UTF-8, whatever
      // the caller took it for.
      if (bytes.substr(0, 3) == kUtf8ByteOrderMark) encoding = TIXML_ENCODING_UTF8;
      std::lock_guard<std::mutex> hold(g_parsedXmlLock);
      ParsedXmlFiles& files = ParsedFiles();
      if (!files.Copy(path, encoding, bytes, doc, &reason)) files.Parse(path, encoding, bytes, doc, &reason);
      if (doc.Error()) why = XmlLoadFailure::Malformed;
    }
  }
  if (why == XmlLoadFailure::None) return true;
  if (error) *error = std::move(reason);
  return false;
}
