// The one way the program reads an XML file (the definition file, the system
// settings file and every layout file of the windows and screens).
//
// TinyXML's own parser reads one level of elements per level of recursion:
// a hostile file nested hundreds of thousands of levels deep would overflow
// the stack, and a depth measured beforehand by a second reading can always
// be led astray by a byte the two read differently. So the element
// structure is read here, without recursion, and every element is counted
// as it is opened: the first one deeper than kMaxXmlDepth ends the read. What
// sits between the tags (attributes, text, CDATA, comments, declarations and
// other "<...>" nodes) is read by TinyXML's own node readers, none of which
// recurses, so the tree is the one TinyXML builds for the same text.
#pragma once
#include <tinyxml.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Real layouts are a few levels deep.
constexpr size_t kMaxXmlDepth = 64;
// The largest XML file read.
constexpr int64_t kMaxXmlFileBytes = 16 << 20;

// The mark an editor may write before a UTF-8 text.
constexpr std::string_view kUtf8ByteOrderMark = "\xef\xbb\xbf";

// The steps of a parse that are not bound to the bytes they read: checks of
// an attribute's name against the element's others (one comparison or one
// hashed look-up each). Each attribute costs a bounded number, so a parse
// stays linear in the text's size however many attributes an element has.
struct XmlParseWork {
  uint64_t attributeNameChecks = 0;
};

// Parses `text` (up to its first zero byte) into `doc`, as TinyXML's
// TiXmlDocument::Parse would but never deeper than kMaxXmlDepth: false, with
// the reason and its line in `error` when given, for a text nested deeper
// (the read stops at the first element too deep) or one TinyXML refuses.
// `work`, when given, gets what the parse cost.
bool ParseXmlText(TiXmlDocument& doc, std::string_view text, std::string* error = nullptr,
                  TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING, XmlParseWork* work = nullptr);

// Why LoadXmlFile failed.
enum class XmlLoadFailure {
  None,
  Missing,     // no such file (nor a damaged archive in its place)
  Unreadable,  // there, but no regular file, unreadable or too large
  Malformed,   // read, but not well-formed or nested too deep
};

// Reads the file through the library's file layer (archives first; a FIFO
// or folder in its place is refused, never waited on) and parses it: false,
// with the reason in `error`, when it is missing, unreadable, larger than
// kMaxXmlFileBytes, too deep or malformed (`failure` says which). A file
// that starts with the UTF-8 byte-order mark is read as UTF-8. A file
// replaced while it is read is read whole, the old or the new one. The
// parse is kept when it is small: a file read again with the same bytes (the
// system settings file has a dozen readers) is copied from it, not parsed
// again; telling the player of a failure is the caller's
// (engine/player_messages.h).
bool LoadXmlFile(TiXmlDocument& doc, const std::string& path, std::string* error = nullptr,
                 TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING, XmlLoadFailure* failure = nullptr);

// What the kept parses may take of the memory, all of them (the least
// recently read go first beyond it) and one file (text, tree and all: a
// larger one is not kept, and is parsed at every read). The sample's system
// settings file of 12 KB takes about 0.1 MB.
constexpr size_t kKeptXmlMemory = 8u << 20;
constexpr size_t kKeptXmlFileMemory = kKeptXmlMemory / 4;

// How many texts LoadXmlFile has parsed in this process (a file read again
// with the bytes of its kept parse is not parsed again).
uint64_t XmlFilesParsed();
// What the kept parses take now, as kKeptXmlMemory counts it.
size_t XmlKeptMemory();
