// Fuzz target: the definition-file reader ("zorbe.define") over arbitrary
// bytes, including documents nested far deeper than the XML parser's stack.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/default_settings.h"
#include "tests/fuzz/engine_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zorbe_test::SilentMessages quiet;
  static CDefaultSettings settings("");  // no file: the reader only
  settings.LoadFromBuffer(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}

extern "C" void ZorbeFuzzSeeds(std::vector<std::vector<uint8_t>>* seeds) {
  auto add = [seeds](const std::string& s) { seeds->emplace_back(s.begin(), s.end()); };
  add("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n"
      "<game><title>t</title><windowtitle>w</windowtitle><description>d</description>"
      "<datafolder>data</datafolder><save folder=\"\\zorbe\\game\\\" extension=\"kvx\"/>"
      "<setting><system file=\"system.xml\"/><config file=\"c.xml\"/></setting>"
      "<screen width=\"640\" height=\"480\" bpp=\"32\" fps=\"30\"/><network/><version>1</version></game>\n");
  // Deep nesting: 40,000 levels once crashed the parser.
  std::string deep = "<game><title>t</title><windowtitle>w</windowtitle>";
  for (int i = 0; i < 40000; ++i) deep += "<a>";
  add(deep);
  // Deep inside what the parser ends at its first '>' (a processing
  // instruction, a document type).
  std::string pi = "<?x ";
  for (int i = 0; i < 40000; ++i) pi += "<a>";
  add(pi + " ?><game/>");
  add("<game><title>t</title><!DOCTYPE d [" + pi.substr(4) + "]></game>");
  add("<game><!-- <a><a><a> --><![CDATA[<b><b>]]><title x='>'>t</title></game>");
}
