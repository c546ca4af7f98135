// Fuzz target: the XML reader every layout, settings and definition file goes
// through. It must build the tree TinyXML's own parser builds, fail where
// that fails, and refuse a text exactly when that tree would be nested
// deeper than the limit; whatever the bytes, its tree never is, and the
// steps it takes beyond reading the bytes (checks of attribute names) stay
// in proportion to the text's size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/xml_reader.h"
#include "tests/fuzz/fuzz_corpus.h"
#include "tests/support/xml_differential.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const TiXmlEncoding encoding : {TIXML_DEFAULT_ENCODING, TIXML_ENCODING_LEGACY}) {
    TiXmlDocument doc;
    XmlParseWork work;
    ParseXmlText(doc, text, nullptr, encoding, &work);
    if (xml_differential::Describe(doc).depth > kMaxXmlDepth) std::abort();
    // Each attribute takes at least five bytes (" a=''") and at most nine
    // checks of its name.
    if (work.attributeNameChecks > 2 * text.size()) {
      std::fprintf(stderr, "%llu name checks for %zu bytes\n",
                   static_cast<unsigned long long>(work.attributeNameChecks), text.size());
      std::abort();
    }
    const std::string differs = xml_differential::Disagreement(text, encoding);
    if (!differs.empty()) {
      std::fprintf(stderr, "encoding %d: %s\n", static_cast<int>(encoding), differs.c_str());
      std::abort();
    }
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
  // Elements of many attributes, with a name given twice far apart.
  std::string many = "<system><layout";
  for (int i = 0; i < 1500; ++i) many += " n" + std::to_string(i) + "='" + std::to_string(i) + "'";
  add(many + "/><b x='1' y='2' x='3'/></system>");
  add(many + " n700='again'/></system>");
  // A text that an earlier depth check read otherwise than the parser.
  AddCorpusSeed(seeds, "xml_encoding_entity.xml");
}
