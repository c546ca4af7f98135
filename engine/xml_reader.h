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

// Parses `text` (up to its first zero byte) into `doc`, as TinyXML's
// TiXmlDocument::Parse would but never deeper than kMaxXmlDepth: false, with
// the reason and its line in `error` when given, for a text nested deeper
// (the read stops at the first element too deep) or one TinyXML refuses.
bool ParseXmlText(TiXmlDocument& doc, std::string_view text, std::string* error = nullptr,
                  TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING);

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
// kMaxXmlFileBytes, too deep or malformed (`failure` says which).
bool LoadXmlFile(TiXmlDocument& doc, const std::string& path, std::string* error = nullptr,
                 TiXmlEncoding encoding = TIXML_DEFAULT_ENCODING, XmlLoadFailure* failure = nullptr);

// Tells the player that the layout file at `path` could not be loaded (the
// program goes on without it): a missing file joins the list of missing
// files; one that is there but cannot be read, is malformed or nested too
// deep gets the load-failed message with the reason and its line.
void ReportLayoutLoadFailure(const std::string& path, XmlLoadFailure failure, const std::string& why);
// LoadXmlFile for a layout file, reporting a failure as above.
bool LoadLayoutXml(TiXmlDocument& doc, const std::string& path);
// A screen could not use its layout file at `path`: reported as above, with
// the reason and line when the file is there but malformed or too deep (a
// file that reads well, whose screen found no element of its own, is
// reported as missing, as a missing file is).
void ReportLayoutFileError(const std::string& path);
