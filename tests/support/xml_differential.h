// The program's XML reader (engine/xml_reader.h) against TinyXML's own
// parser on the same text: the reader must build the tree TinyXML builds and
// fail where it fails, and refuse a text exactly when TinyXML's tree would
// be deeper than kMaxXmlDepth. Shared by the engine suite and the XML fuzz
// target.
#pragma once
#include <tinyxml.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "engine/xml_reader.h"

namespace xml_differential {

// A tree written out node by node (depth, kind, value, attributes), walked
// without recursion, and the depth of its deepest element.
struct TreeText {
  std::string text;
  size_t depth = 0;
};

inline TreeText Describe(const TiXmlDocument& doc) {
  TreeText out;
  std::vector<std::pair<const TiXmlNode*, size_t>> todo;
  for (const TiXmlNode* n = doc.LastChild(); n; n = n->PreviousSibling()) todo.push_back({n, 0});
  while (!todo.empty()) {
    auto [node, above] = todo.back();
    todo.pop_back();
    const TiXmlElement* element = node->ToElement();
    const size_t depth = above + (element ? 1 : 0);
    if (depth > out.depth) out.depth = depth;
    out.text += std::to_string(depth) + " " + std::to_string(node->Type()) + " [" + node->ValueStr() + "]";
    if (element)
      for (const TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next())
        out.text += " " + a->NameTStr() + "=[" + a->ValueStr() + "]";
    if (const TiXmlText* text = node->ToText(); text && text->CDATA()) out.text += " cdata";
    if (const TiXmlDeclaration* d = node->ToDeclaration())
      out.text += std::string(" v=[") + d->Version() + "] e=[" + d->Encoding() + "] s=[" + d->Standalone() + "]";
    out.text += "\n";
    for (const TiXmlNode* n = node->LastChild(); n; n = n->PreviousSibling()) todo.push_back({n, depth});
  }
  return out;
}

// TinyXML itself is run only on texts too short to nest deep enough to
// overflow its stack (each level takes at least three bytes, "<a>").
constexpr size_t kLongestTextForTinyXml = 30000;

// Empty when the reader and TinyXML agree on `text`; else what differs.
inline std::string Disagreement(const std::string& text, TiXmlEncoding encoding) {
  TiXmlDocument ours;
  std::string why;
  const bool read = ParseXmlText(ours, text, &why, encoding);
  std::string terminated = text.substr(0, text.find('\0'));
  if (terminated.size() > kLongestTextForTinyXml) return {};
  terminated.append(4, '\0');  // TinyXML may step past the end of a UTF-8 sequence
  TiXmlDocument theirs;
  theirs.Parse(terminated.c_str(), nullptr, encoding);
  const TreeText tree = Describe(theirs);
  const bool tooDeep = !read && why.rfind("nested more than", 0) == 0;
  if (tooDeep != (tree.depth > kMaxXmlDepth))
    return "refused as too deep: " + std::to_string(tooDeep) + ", TinyXML's depth " + std::to_string(tree.depth);
  if (tooDeep) return {};
  if (read != !theirs.Error() || ours.ErrorId() != theirs.ErrorId())
    return "error " + std::to_string(ours.ErrorId()) + " (" + why + "), TinyXML's " + std::to_string(theirs.ErrorId());
  const TreeText mine = Describe(ours);
  if (mine.text != tree.text) return "the trees differ:\n" + mine.text + "TinyXML's:\n" + tree.text;
  return {};
}

}  // namespace xml_differential
