// The one way the program reads an XML file (the definition file, the system
// settings file and every layout file of the windows and screens). TinyXML
// parses one level of elements per level of recursion: a hostile file nested
// hundreds of thousands of levels deep would overflow the stack. Every text
// is measured first and refused, with a clear reason, when it nests deeper
// than kMaxXmlDepth or is larger than kMaxXmlFileBytes.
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

// The element nesting depth of an XML text (up to its first zero byte) as
// TinyXML reads it: whatever the parser steps over (comments, CDATA,
// declarations, processing instructions and other "<...>" nodes, attribute
// values, entities) is stepped over exactly as far, and the count ends where
// the parser would stop at an error. The scan stops once the depth passes
// stopAbove.
size_t XmlNestingDepth(std::string_view xml, size_t stopAbove = SIZE_MAX,
                       TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

// Parses `text` (up to its first zero byte) into `doc`: false, with the
// reason in `error` when given, for a text nested deeper than kMaxXmlDepth
// (nothing is parsed then) or one TinyXML refuses.
bool ParseXmlText(TiXmlDocument& doc, std::string_view text, std::string* error = nullptr,
                  TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
// Reads the file through the library's file layer (archives first; a FIFO
// or folder in its place is refused, never waited on) and parses it: false,
// with the reason in `error`, when it is missing, unreadable, larger than
// kMaxXmlFileBytes, too deep or malformed.
bool LoadXmlFile(TiXmlDocument& doc, const std::string& path, std::string* error = nullptr,
                 TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);
