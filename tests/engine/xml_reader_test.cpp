#include "engine/xml_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

std::string Nested(size_t depth, const std::string& open = "<a>") {
  std::string x;
  x.reserve(depth * open.size() + 8);
  for (size_t i = 0; i < depth; ++i) x += open;
  return x;
}

TEST(XmlReader, NestingIsMeasuredWithoutParsing) {
  EXPECT_EQ(XmlNestingDepth("<a><b/><c x='>'><d></d></c></a>"), 3u);
  EXPECT_EQ(XmlNestingDepth("<?xml version=\"1.0\"?><!-- <x><y> --><a><![CDATA[<b><c>]]></a>"), 1u);
  EXPECT_EQ(XmlNestingDepth(Nested(100000), 10), 11u) << "stops early";
  EXPECT_EQ(XmlNestingDepth(std::string(1000, '<')), 1u) << "an unclosed tag is one level";
  EXPECT_EQ(XmlNestingDepth(""), 0u);
}

// Every text the program parses: deep nesting is refused before the parser
// (which recurses once per level) sees it, with the reason; well-formed
// shallow texts parse.
TEST(XmlReader, ParsesOnlyWhatItCanParseSafely) {
  std::string closed64 = Nested(64);
  for (int i = 0; i < 64; ++i) closed64 += "</a>";
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    const char* why;  // part of the reason when refused
  };
  const Case cases[] = {
      {"a layout", "<?xml version=\"1.0\"?><menu><base file=\"a.png\"/></menu>", true, ""},
      {"64 levels", closed64, true, ""},
      {"65 levels", Nested(65), false, "nested more than 64 levels deep"},
      {"200,000 levels", Nested(200000), false, "nested more than 64 levels deep"},
      {"200,000 levels of several names", Nested(100000, "<x a='1'><y>"), false, "nested more than 64"},
      {"deep only inside a comment", "<a><!--" + Nested(200000) + "--></a>", true, ""},
      {"malformed", "<a><b></a>", false, "line 1"},
      {"empty", "", false, ""},
      {"a zero byte ends the text", std::string("<a/>\0<b><c><d>", 14), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiXmlDocument doc;
    std::string why;
    EXPECT_EQ(ParseXmlText(doc, c.text, &why), c.ok) << why;
    if (!c.ok) {
      EXPECT_FALSE(why.empty());
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
}

// Files: read through the library's file layer with a size limit, never
// waited on (a FIFO), with a reason for each refusal.
TEST(XmlReader, FilesAreReadWithLimits) {
  zorbe_test::TempDir dir("zorbe_xml");
  ASSERT_TRUE(dir.ok());
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    bool ok;
    const char* why;
  };
  const auto text = [](std::string bytes) { return [bytes](const std::string& p) { std::ofstream(p) << bytes; }; };
  const Case cases[] = {
      {"a layout", text("<dialog><exit x='1'/></dialog>"), true, ""},
      {"missing", [](const std::string&) {}, false, "missing"},
      {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, false, "not a regular file"},
      {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, false, "not a regular file"},
      {"larger than 16 MB",
       [](const std::string& p) {
         std::ofstream(p) << "<a>";
         std::filesystem::resize_file(p, (16 << 20) + 1);
       },
       false, "larger than 16 MB"},
      {"200,000 levels", text(Nested(200000)), false, "nested more than 64 levels deep"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("layout" + std::to_string(++n) + ".xml");
    c.make(path);
    TiXmlDocument doc;
    std::string why;
    EXPECT_EQ(LoadXmlFile(doc, path, &why), c.ok) << why;
    if (!c.ok) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
  }
  TiXmlDocument doc;
  std::string why;
  EXPECT_FALSE(LoadXmlFile(doc, "", &why));
  EXPECT_EQ(why, "no file named");
}

}  // namespace
