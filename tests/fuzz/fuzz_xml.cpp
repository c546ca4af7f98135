// Fuzz target: the XML reader every layout, settings and definition file goes
// through. The depth it measures must be the depth of the tree the parser
// builds, exactly: a text it lets through is never deeper than it said.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "engine/xml_reader.h"

namespace {

size_t FuzzParsedDepth(const TiXmlDocument& doc) {
  size_t deepest = 0;
  std::vector<std::pair<const TiXmlNode*, size_t>> todo;
  for (const TiXmlNode* n = doc.FirstChild(); n; n = n->NextSibling()) todo.push_back({n, 0});
  while (!todo.empty()) {
    auto [node, above] = todo.back();
    todo.pop_back();
    const size_t depth = above + (node->ToElement() ? 1 : 0);
    if (depth > deepest) deepest = depth;
    for (const TiXmlNode* n = node->FirstChild(); n; n = n->NextSibling()) todo.push_back({n, depth});
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const TiXmlEncoding encoding : {TIXML_DEFAULT_ENCODING, TIXML_ENCODING_LEGACY}) {
    TiXmlDocument checked;
    ParseXmlText(checked, text, nullptr, encoding);
    const size_t measured = XmlNestingDepth(text, kMaxXmlDepth, encoding);
    if (measured > kMaxXmlDepth) continue;  // refused: the parser never sees it
    TiXmlDocument doc;
    std::string terminated = text.substr(0, text.find('\0'));
    terminated.append(4, '\0');  // the parser may step past the end of a UTF-8 sequence
    doc.Parse(terminated.c_str(), nullptr, encoding);
    if (FuzzParsedDepth(doc) != measured) std::abort();
  }
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  auto add = [seeds](const std::string& s) { seeds->emplace_back(s.begin(), s.end()); };
  auto nested = [](int n) {
    std::string x;
    for (int i = 0; i < n; ++i) x += "<a>";
    return x;
  };
  add("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<menu><base file=\"a.png\"/><button x='1' y=\"2\">"
      "<!-- a <b> --><![CDATA[<c>]]>&amp;&#x41;</button></menu>\n");
  add("<?x " + nested(70) + " ?>");
  add("<menu><?pi " + nested(70) + "?></menu>");
  add("<!DOCTYPE d [<!ENTITY e 'x'>" + nested(70) + "]>");
  add("\xef\xbb\xbf<a>\xf0</a>" + nested(70));
  add("<?xml encoding='UTF-8'?><a b='\xe3\"'>" + nested(70));
  add("<a>&#x" + nested(70) + "x1;</a>");
  add("<a x=1 y='&#12;'><b/></a>");
}
