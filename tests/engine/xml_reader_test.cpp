#include "engine/xml_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/cfile.h"
#include "engine/player_messages.h"
#include "tests/support/media_corpus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xml_differential.h"

namespace {

std::string Nested(size_t depth, const std::string& open = "<a>") {
  std::string x;
  x.reserve(depth * open.size() + 8);
  for (size_t i = 0; i < depth; ++i) x += open;
  return x;
}

// Every text the program parses: deep nesting is refused at the first
// element too deep, with the reason and its line; well-formed shallow texts
// parse.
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
      // The parser ends a processing instruction or a declaration at its
      // first '>': what follows is elements to it.
      {"deep inside a processing instruction", "<?x " + Nested(200000) + " ?>", false, "nested more than 64"},
      {"deep inside a document type", "<!DOCTYPE d [<!ENTITY e 'x'>" + Nested(200000) + "]>", false, "nested more"},
      {"deep after a declaration", "<?xml version='1.0' " + Nested(200000) + "?>", false, "nested more than 64"},
      {"deep inside a layout's processing instruction", "<menu><?x " + Nested(200000) + "?></menu>", false,
       "nested more than 64"},
      // A declared encoding that an earlier depth check read otherwise than
      // the parser (which drops the '&' of an unknown entity, and so reads
      // UTF-8, and a three-byte sequence that swallows the quote): the
      // check measured one level, the parser went 200,002 deep.
      {"deep behind a declared encoding", "<?xmlencoding='UTF&8'><a b='\xe3'a'>" + Nested(200000) + "<a", false,
       "nested more than 64 levels deep (line 1)"},
      {"deep behind another spelling of it", "<?xml encoding=\"U&TF&-8\"?>\n<a b='\xe3'a'>\n" + Nested(200000), false,
       "nested more than 64 levels deep (line 3)"},
      {"malformed", "<a><b></a>", false, "Error reading end tag. (line 1)"},
      {"malformed on a later line", "<menu>\r\n<base file='a.png'/>\r\n<b x=1 x=2/>\r\n</menu>", false,
       "Error parsing Element. (line 3)"},
      {"too deep on a later line", "<a>\n" + Nested(63) + "\n\n<b>", false, "nested more than 64 levels deep (line 4)"},
      {"empty", "", false, "Error document empty."},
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
  // Whatever the encoding asked for, the crafted texts of the corpus are
  // never read deeper than the limit.
  const std::vector<uint8_t> corpus = zorbe_test::ReadCorpus("xml_encoding_entity.xml");
  ASSERT_FALSE(corpus.empty());
  const std::string crafted(corpus.begin(), corpus.end());
  for (const std::string& text : {crafted, crafted + Nested(200000)})
    for (const TiXmlEncoding encoding : {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8, TIXML_ENCODING_LEGACY}) {
      TiXmlDocument doc;
      ParseXmlText(doc, text, nullptr, encoding);
      EXPECT_LE(xml_differential::Describe(doc).depth, kMaxXmlDepth) << encoding;
    }
  TiXmlDocument doc;
  std::string why;
  EXPECT_FALSE(ParseXmlText(doc, crafted, &why));
  EXPECT_EQ(why, "nested more than 64 levels deep (line 1)");
}

// The reader against TinyXML's own parser: texts made of the pieces where
// the parser's reading is easy to get wrong (processing instructions,
// declarations and their encodings, comments, CDATA, entities that swallow
// '<' or vanish, unquoted and quoted attribute values, UTF-8 sequences that
// step over the next bytes, byte order marks) give the same tree and the
// same error, and are refused exactly when TinyXML's tree is too deep.
TEST(XmlReader, TheTreeIsTheParsersOwn) {
  static const char* const kPieces[] = {"<a>",
                                        "</a>",
                                        "<b x='1'>",
                                        "</b>",
                                        "<a/>",
                                        "<c y=\"v\" z=w>",
                                        "< a>",
                                        "</a >",
                                        "</ a>",
                                        "<?x",
                                        "?>",
                                        ">",
                                        "<",
                                        "/",
                                        "<!--",
                                        "-->",
                                        "<![CDATA[",
                                        "]]>",
                                        "<!DOCTYPE",
                                        "'",
                                        "\"",
                                        " ",
                                        "\n",
                                        "\r\n",
                                        "x=",
                                        "=",
                                        "&#x",
                                        "&#",
                                        ";",
                                        "1",
                                        "x",
                                        "#",
                                        "&amp;",
                                        "&lt;",
                                        "&",
                                        "&8",
                                        "text",
                                        "\xef\xbb\xbf",
                                        "\xef\xbf\xbe",
                                        "\xf0",
                                        "\xe3",
                                        "\xc3",
                                        "\x7f",
                                        "<\x80",
                                        "<_",
                                        "<?xml version='1.0'?>",
                                        "<?xml encoding='UTF-8'?>",
                                        "<?xml encoding=\"sjis\"?>",
                                        "<?XML version=\"1\" encoding='utf&#x2d;8'?>",
                                        "<?xmlencoding='UTF&8'>",
                                        "<?xml encoding='U&TF-8'?>",
                                        "<?xml encoding=utf8 ?>",
                                        "<?xml ?>",
                                        "a='1' a='2'",
                                        "<a a='1' a='2'>",
                                        "<a b='\xe3'a'>"};
  std::mt19937 random(74);
  std::uniform_int_distribution<size_t> pieceOf(0, std::size(kPieces) - 1), lengthOf(1, 40);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (size_t n = lengthOf(random); n > 0; --n) text += kPieces[pieceOf(random)];
    for (const TiXmlEncoding encoding : {TIXML_DEFAULT_ENCODING, TIXML_ENCODING_LEGACY}) {
      const std::string differs = xml_differential::Disagreement(text, encoding);
      ASSERT_EQ(differs, "") << "text: " << text;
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

// An element of `count` attributes "a0='0' a1='1' ...", then `tail`.
std::string ManyAttributes(size_t count, const std::string& extra = "") {
  std::string x = "<system>\n<layout";
  for (size_t i = 0; i < count; ++i) x += " a" + std::to_string(i) + "='" + std::to_string(i) + "'";
  return x + extra + "/>\n</system>\n";
}

// An element with many attributes costs the parse a few steps per
// attribute, not one per earlier attribute: the checks of the names stay in
// proportion to the text, the attributes keep their order, and a name given
// twice is refused wherever the second one stands.
TEST(XmlReader, ManyAttributesCostStepsInProportionToTheText) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    size_t attributes;  // on <layout> when it reads
  };
  const Case cases[] = {
      {"20,000 attributes", ManyAttributes(20000), true, 20000},
      {"the first name again at the end", ManyAttributes(20000, " a0='x'"), false, 0},
      {"a name of the middle again at the end", ManyAttributes(20000, " a12345='x'"), false, 0},
      {"the fifth name again as the ninth", ManyAttributes(8, " a4='x'"), false, 0},
      {"nine distinct names", ManyAttributes(9), true, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiXmlDocument doc;
    std::string why;
    XmlParseWork work;
    EXPECT_EQ(ParseXmlText(doc, c.text, &why, TIXML_DEFAULT_ENCODING, &work), c.ok) << why;
    EXPECT_LE(work.attributeNameChecks, 2 * c.text.size()) << "steps for " << c.text.size() << " bytes";
    if (!c.ok) {
      EXPECT_EQ(why, "Error parsing Element. (line 2)");
      continue;
    }
    const TiXmlElement* layout = doc.FirstChildElement("system")->FirstChildElement("layout");
    ASSERT_NE(layout, nullptr);
    size_t n = 0;
    for (const TiXmlAttribute* a = layout->FirstAttribute(); a; a = a->Next(), ++n) {
      ASSERT_EQ(a->NameTStr(), "a" + std::to_string(n));
      ASSERT_EQ(a->ValueStr(), std::to_string(n));
    }
    EXPECT_EQ(n, c.attributes);
    EXPECT_EQ(layout->LastAttribute()->ValueStr(), std::to_string(c.attributes - 1));
    const std::string last = "a" + std::to_string(c.attributes - 1);
    EXPECT_STREQ(layout->Attribute(last.c_str()), std::to_string(c.attributes - 1).c_str());
  }
  // Past the names checked one by one the names are hashed: TinyXML's own
  // parser agrees on the tree and on every duplicate.
  for (const std::string& extra : {std::string(), std::string(" a0='x'"), std::string(" a8='x'"),
                                   std::string(" a299='x'"), std::string(" b='1' b='2'")}) {
    SCOPED_TRACE(extra);
    for (const TiXmlEncoding encoding : {TIXML_DEFAULT_ENCODING, TIXML_ENCODING_LEGACY})
      EXPECT_EQ(xml_differential::Disagreement(ManyAttributes(300, extra), encoding), "");
  }
}

// A layout file read again with the same bytes (the system settings file
// has a dozen readers at every start) is parsed once; each reader gets a
// tree of its own, the parser's. One whose bytes changed is parsed anew, and
// a malformed one fails each time with its reason.
TEST(XmlReader, AFileReadAgainIsNotParsedAgain) {
  zorbe_test::TempDir dir("zorbe_xml");
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("system.xml");
  const std::string first = "<?xml version='1.0'?><?pi x?>\n" + ManyAttributes(2000) +
                            "<menu><!-- c --><b x='1' y=\"2\">t<![CDATA[<d>]]></b><!DOCTYPE u></menu>";
  std::ofstream(path) << first;
  TiXmlDocument parsed;
  ASSERT_TRUE(ParseXmlText(parsed, first));
  const std::string expected = xml_differential::Describe(parsed).text;
  const uint64_t before = XmlFilesParsed();
  for (int reader = 0; reader < 11; ++reader) {
    TiXmlDocument doc;
    ASSERT_TRUE(LoadXmlFile(doc, path));
    EXPECT_EQ(xml_differential::Describe(doc).text, expected) << "reader " << reader;
    doc.FirstChildElement("system")->SetAttribute("changed", "by this reader");
  }
  EXPECT_EQ(XmlFilesParsed() - before, 1u);

  std::ofstream(path) << "<system><layout a='changed'/></system>";
  TiXmlDocument changed;
  ASSERT_TRUE(LoadXmlFile(changed, path));
  EXPECT_STREQ(changed.FirstChildElement("system")->FirstChildElement("layout")->Attribute("a"), "changed");
  EXPECT_EQ(XmlFilesParsed() - before, 2u);

  // Rewritten with as many bytes within the same tick of the file's time
  // (its times put back): another text, parsed anew.
  struct stat kept {};
  ASSERT_EQ(::stat(path.c_str(), &kept), 0);
  std::ofstream(path) << "<system><layout a='altered'/></system>";
  const timespec times[2] = {kept.st_atim, kept.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  struct stat rewritten {};
  ASSERT_EQ(::stat(path.c_str(), &rewritten), 0);
  ASSERT_EQ(rewritten.st_size, kept.st_size);
  ASSERT_EQ(rewritten.st_mtim.tv_nsec, kept.st_mtim.tv_nsec);
  TiXmlDocument altered;
  ASSERT_TRUE(LoadXmlFile(altered, path));
  EXPECT_STREQ(altered.FirstChildElement("system")->FirstChildElement("layout")->Attribute("a"), "altered");
  EXPECT_EQ(XmlFilesParsed() - before, 3u);

  std::ofstream(path) << "<system>\n<layout a='1' a='2'/>\n</system>";
  for (int reader = 0; reader < 2; ++reader) {
    TiXmlDocument doc;
    std::string why;
    XmlLoadFailure failure = XmlLoadFailure::None;
    EXPECT_FALSE(LoadXmlFile(doc, path, &why, TIXML_DEFAULT_ENCODING, &failure));
    EXPECT_EQ(failure, XmlLoadFailure::Malformed);
    EXPECT_EQ(why, "Error parsing Element. (line 2)");
    EXPECT_TRUE(doc.Error());
  }
  EXPECT_EQ(XmlFilesParsed() - before, 4u);
}

// The elements directly under the root, counted.
size_t Children(const TiXmlDocument& doc) {
  size_t n = 0;
  for (const TiXmlNode* c = doc.RootElement() ? doc.RootElement()->FirstChild() : nullptr; c; c = c->NextSibling()) ++n;
  return n;
}

// What the kept parses hold is bounded by the memory their trees take, not
// by their text: a file whose tree would take more than a file's share (a
// text of small elements takes some fifty times its size) is parsed at
// every read and never kept, and layouts read once each keep no more than
// the bound, the least recently read going first.
TEST(XmlReader, KeptParsesAreBoundedByTheMemoryTheyTake) {
  zorbe_test::TempDir dir("zorbe_xml");
  ASSERT_TRUE(dir.ok());
  std::string tiny = "<system>";
  while (tiny.size() < kKeptXmlFileMemory / 16) tiny += "<a/>";
  std::ofstream(dir.file("large.xml")) << tiny << "</system>";
  const size_t elements = (tiny.size() - 8) / 4;
  uint64_t parses = XmlFilesParsed();
  const size_t keptBefore = XmlKeptMemory();
  for (int reader = 0; reader < 2; ++reader) {
    TiXmlDocument doc;
    ASSERT_TRUE(LoadXmlFile(doc, dir.file("large.xml")));
    EXPECT_EQ(Children(doc), elements);
  }
  EXPECT_EQ(XmlFilesParsed() - parses, 2u) << "a file of a large tree is parsed at each read";
  EXPECT_EQ(XmlKeptMemory(), keptBefore) << "and not kept";

  // Layouts of 40 KB, some 0.4 MB of tree each: more than the bound holds.
  constexpr int kLayouts = 32;
  const auto layout = [&dir](int i) { return dir.file("layout" + std::to_string(i) + ".xml"); };
  for (int i = 0; i < kLayouts; ++i) {
    std::string text = "<menu>\n";
    for (int b = 0; text.size() < 40 * 1024; ++b)
      text += "<button x='" + std::to_string(b % 800) + "' y='" + std::to_string(i) + "' file='b" + std::to_string(b) +
              ".png' id='" + std::to_string(b) + "'/>\n";
    std::ofstream(layout(i)) << text << "</menu>\n";
    TiXmlDocument doc;
    ASSERT_TRUE(LoadXmlFile(doc, layout(i)));
    EXPECT_LE(XmlKeptMemory(), kKeptXmlMemory) << "after layout " << i;
  }
  parses = XmlFilesParsed();
  TiXmlDocument last, first;
  ASSERT_TRUE(LoadXmlFile(last, layout(kLayouts - 1)));
  EXPECT_EQ(XmlFilesParsed(), parses) << "the last read is kept";
  ASSERT_TRUE(LoadXmlFile(first, layout(0)));
  EXPECT_EQ(XmlFilesParsed() - parses, 1u) << "the first read went to make room";
  EXPECT_STREQ(first.RootElement()->FirstChildElement("button")->Attribute("y"), "0");
}

// The real file layer, but the first question about a file renames another
// file over it just after it is answered.
class RenamedOverOnFirstAsk final : public CFileLibrary {
 public:
  RenamedOverOnFirstAsk(std::string from, std::string to)
      : real_(CurrentCFileLibrary()), from_(std::move(from)), to_(std::move(to)) {
    SetCFileLibrary(this);
  }
  ~RenamedOverOnFirstAsk() override { SetCFileLibrary(nullptr); }
  int64_t GetSizeByName(const char* path) override { return Renamed(real_.GetSizeByName(path)); }
  int OpenByName(const char* path) override { return static_cast<int>(Renamed(real_.OpenByName(path))); }
  int64_t SizeOfOpen(int handle) override { return real_.SizeOfOpen(handle); }
  long long Read(void* buffer, size_t size, int handle) override { return real_.Read(buffer, size, handle); }
  void Close(int handle) override { real_.Close(handle); }
  bool renamed = false;

 private:
  int64_t Renamed(int64_t answer) {
    if (!renamed) renamed = std::rename(from_.c_str(), to_.c_str()) == 0;
    return answer;
  }
  CFileLibrary& real_;
  std::string from_, to_;
};

// A file replaced (renamed over) between the steps of its read comes whole,
// the old text or the new one, never the one's length of the other's bytes:
// the file layer renames the other text over the file just after the read's
// first step asked for it.
TEST(XmlReader, AFileReplacedWhileItIsReadComesWhole) {
  zorbe_test::TempDir dir("zorbe_xml");
  ASSERT_TRUE(dir.ok());
  const std::string shortText = "<system><b/></system>";
  std::string longText = "<system>";
  for (int i = 0; i < 2000; ++i) longText += "<a n='" + std::to_string(i) + "'/>";
  longText += "</system>";
  for (const bool grows : {true, false}) {
    SCOPED_TRACE(grows ? "replaced by a longer text" : "replaced by a shorter text");
    const std::string path = dir.file(grows ? "grows.xml" : "shrinks.xml"), next = path + ".new";
    std::ofstream(path) << (grows ? shortText : longText);
    std::ofstream(next) << (grows ? longText : shortText);
    TiXmlDocument doc;
    std::string why;
    {
      RenamedOverOnFirstAsk layer(next, path);
      EXPECT_TRUE(LoadXmlFile(doc, path, &why)) << why;
      EXPECT_TRUE(layer.renamed);
    }
    const size_t n = Children(doc);
    EXPECT_TRUE(n == 1 || n == 2000) << n << " elements";
  }
}

// A file an editor saved with the UTF-8 byte-order mark reads, whatever
// encoding the reader asked for.
TEST(XmlReader, AFileWithAByteOrderMarkReads) {
  zorbe_test::TempDir dir("zorbe_xml");
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.file("menu.xml");
  std::ofstream(path) << "\xef\xbb\xbf<?xml version=\"1.0\"?>\n<menu><base file=\"\xe7\x94\xbb.png\"/></menu>\n";
  for (const TiXmlEncoding encoding : {TIXML_DEFAULT_ENCODING, TIXML_ENCODING_UTF8, TIXML_ENCODING_LEGACY}) {
    SCOPED_TRACE(encoding);
    TiXmlDocument doc;
    std::string why;
    ASSERT_TRUE(LoadXmlFile(doc, path, &why, encoding)) << why;
    const TiXmlElement* base = doc.FirstChildElement("menu")->FirstChildElement("base");
    ASSERT_NE(base, nullptr);
    EXPECT_STREQ(base->Attribute("file"), "\xe7\x94\xbb.png");
  }
}

// The reader returns what it found and tells the player nothing: nothing it
// includes, near or far, includes it back (the telling is beside the
// player's messages, which read through it).
TEST(XmlReader, NothingItIncludesIncludesItBack) {
  const std::filesystem::path engine = std::filesystem::path(ZORBE_SOURCE_DIR) / "engine";
  const auto includesOf = [&engine](const std::string& name) {
    std::vector<std::string> found;
    for (const char* suffix : {".h", ".cpp"}) {
      std::ifstream in(engine / (name + suffix));
      for (std::string line; std::getline(in, line);) {
        const std::string head = "#include \"engine/";
        if (line.rfind(head, 0) != 0) continue;
        const std::string other = line.substr(head.size(), line.find(".h\"") - head.size());
        if (other != name) found.push_back(other);
      }
    }
    return found;
  };
  ASSERT_FALSE(includesOf("default_settings").empty()) << "no sources under " << engine;
  std::vector<std::string> todo = includesOf("xml_reader"), seen;
  while (!todo.empty()) {
    const std::string name = todo.back();
    todo.pop_back();
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    for (const std::string& next : includesOf(name)) {
      EXPECT_NE(next, "xml_reader") << name << " includes the reader back";
      todo.push_back(next);
    }
  }
}

// A screen that could not use its layout file says why: a malformed file
// gets the one box with the reason and its line; a missing file, or one that
// reads well but lacks the screen's element, joins the missing files.
TEST(XmlReader, AScreensLayoutFailureSaysWhy) {
  struct Sink : EngineMessageSink {
    std::vector<std::string> errors, missing;
    void ShowFatal(const std::string& t) override { errors.push_back("fatal " + t); }
    void ShowError(const std::string& t) override { errors.push_back(t); }
    void ShowInfo(const std::string&) override {}
    void ShowMissingFile(const std::string& path, const std::string&) override { missing.push_back(path); }
  } sink;
  SetEngineMessageSink(&sink);
  zorbe_test::TempDir dir("zorbe_xml");
  ASSERT_TRUE(dir.ok());
  const std::string malformed = dir.file("config.xml"), fine = dir.file("medal.xml"), none = dir.file("none.xml");
  std::ofstream(malformed) << "<config>\r\n<exit x=\"1\" x=\"2\"/>\r\n</config>\r\n";
  std::ofstream(fine) << "<other/>";
  ReportLayoutFileError(malformed);
  ReportLayoutFileError(fine);
  ReportLayoutFileError(none);
  SetEngineMessageSink(nullptr);
  ASSERT_EQ(sink.errors.size(), 1u);
  EXPECT_NE(sink.errors[0].find("(Error parsing Element. (line 2))"), std::string::npos) << sink.errors[0];
  EXPECT_EQ(sink.missing, (std::vector<std::string>{fine, none}));
}

}  // namespace
