/*
 * Builds small bitmap font files in memory, loads them and checks what the font code makes of
 * them: widths, stored metrics, glyph lookup, refusals and survival of damage. Contents start as
 * an FntfContents, become bytes through MakeFntf or go straight to a handle through LoadFntf, and
 * are then probed by handle or through the FONT_HANDLE entry. Every test calls Font_Initialize
 * before it loads anything. One test goes by way of a file on disk; the others stay in memory.
 */
#include <filesystem>
#include <fstream>

#include "lib/base/file.h"
#include "tests/lib_font/font_fixture.h"
#include "tests/support/temp_dir.h"

namespace DaDor::fonttest {
namespace {

// A valid three-glyph font that the refusal cases damage in one way each. Its boxes are 6 dots
// wide but advance the pen by 8, so "AB" measures 16 and "ABC" 24.
FntfContents Abc() {
  FntfContents s;
  s.glyphs.push_back(BoxGlyph('A', 6, 10, 0xFC));
  s.glyphs.push_back(BoxGlyph('B', 6, 10, 0xA8));
  s.glyphs.push_back(BoxGlyph('C', 6, 10, 0x84));
  return s;
}

class FntfTest : public FontTest {};

TEST_F(FntfTest, HandMadeFileLoadsAndMeasures) {
  ASSERT_EQ(Font_Initialize(), 0);
  int h = LoadFntf(Abc());
  ASSERT_GE(h, 0);
  // The width is that of the widest line, not the sum: "AB" gives 8 + 8 = 16, "C" gives 8, and the
  // newline adds nothing.
  EXPECT_EQ(Font_GetStringWidthWide(u"AB\nC", -1, h, 0), 16);
  int w = 0, ht = 0;
  ASSERT_EQ(Font_GetStringSizeWide(u"AB\nC", -1, h, 0, &w, &ht), 0);
  EXPECT_EQ(w, 16);
  EXPECT_EQ(ht, 16 + 16);  // line pitch + height
  // Metrics read back as stored; spacing 0, no code-page override.
  char16_t face[128];
  // The starting values of the checked outputs differ from what is expected below, so an output
  // left unwritten fails its check.
  int size = 0, thick = 0, type = -1, cs = -1, edge = -1, italic = -1;
  ASSERT_EQ(Font_GetCreateParams(face, &size, &thick, h, &type, &cs, &edge, &italic), 0);
  EXPECT_EQ(std::u16string(face), u"TestBitmap");
  EXPECT_EQ(size, 16);
  EXPECT_EQ(thick, 4);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(cs, 1);
  EXPECT_EQ(italic, 0);
  EXPECT_EQ(Font_GetSpacing(h), 0);
  EXPECT_EQ(Font_GetEntry(h)->codePageOverride, -1);
  EXPECT_EQ(Font_GetEntry(h)->fontDataFlag, 1);
}

TEST_F(FntfTest, DepthKindAndEdgeGiveTheType) {
  ASSERT_EQ(Font_Initialize(), 0);
  // The kind picks the base type (0, 18 or 34) and an edge above zero adds one: kind 2 with edge 3
  // gives 34 + 1 = 35 and keeps 3 as the edge size. A negative edge counts as none, so -1 gives
  // type 0 and edge size 0.
  struct Case {
    uint8_t kind;
    int edge;
    uint32_t type;
    uint32_t edgeOut;
  } cases[] = {{1, 0, 18, 0}, {1, 2, 19, 2}, {0, -1, 0, 0}, {0, 1, 1, 1}, {2, 0, 34, 0}, {2, 3, 35, 3}};
  for (const Case& c : cases) {
    FntfContents s;
    s.depthKind = c.kind;
    int h = LoadFntf(s, c.edge);
    ASSERT_GE(h, 0) << int(c.kind);
    EXPECT_EQ(Font_GetEntry(h)->fontType, c.type);
    EXPECT_EQ(Font_GetEntry(h)->edgeSize, c.edgeOut);
    Font_DeleteHandle(h);
  }
}

TEST_F(FntfTest, GlyphsAboveFfffAndDuplicatesAndMissingCodes) {
  ASSERT_EQ(Font_Initialize(), 0);
  FntfContents s;
  FntfGlyph high = BoxGlyph(0x20000, 8, 8, 0xFF);
  high.advance = 12;
  s.glyphs.push_back(high);
  FntfGlyph first = BoxGlyph('X', 8, 4, 0xFF);
  // The two 'X' records differ in advance, 5 against 9, so the measured width tells which of them
  // was kept.
  first.advance = 5;
  FntfGlyph second = BoxGlyph('X', 8, 4, 0xFF);
  second.advance = 9;
  second.packed = true;
  s.glyphs.push_back(first);
  s.glyphs.push_back(second);
  int h = LoadFntf(s);
  ASSERT_GE(h, 0);
  FONT_HANDLE* f = Font_GetEntry(h);
  EXPECT_EQ(f->fntfHighCount, 1);
  GlyphCacheEntry* g = Font_GetGlyph(f, 0x20000);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->advance, 12);
  EXPECT_EQ(Font_GetStringWidthWide(u"X", -1, h, 0), 9);  // the later record wins (and unpacks)
  EXPECT_EQ(Font_GetGlyph(f, 'Q'), nullptr);              // no record: no glyph
  EXPECT_EQ(Font_GetStringWidthWide(u"QX", -1, h, 0), 9);
  // The character is a surrogate pair, two UTF-16 units, yet it must measure as one glyph with an
  // advance of 12.
  EXPECT_EQ(Font_GetStringWidthWide(u"\U00020000", -1, h, 0), 12);
}

TEST_F(FntfTest, BrokenFilesAreRefusedAndLeaveNoHandle) {
  ASSERT_EQ(Font_Initialize(), 0);
  // Taken before any load, so that a refused file which keeps its handle shows up as a higher
  // count.
  const int before = Handle_GetCount(kHandleTypeFont);
  std::vector<std::pair<const char*, std::vector<uint8_t>>> files;
  {
    auto b = MakeFntf(Abc());
    b[0] = 'X';
    files.push_back({"wrong magic", b});
  }
  {
    FntfContents s = Abc();
    s.height = 0;
    files.push_back({"zero height", MakeFntf(s)});
  }
  {
    FntfContents s = Abc();
    s.maxWidth = 0;
    files.push_back({"zero width", MakeFntf(s)});
  }
  {
    FntfContents s = Abc();
    s.glyphCountOverride = 50;  // more records than the info block holds
    files.push_back({"glyph count", MakeFntf(s)});
  }
  {
    FntfContents s = Abc();
    s.glyphs[0].code = 0x10001;
    s.highCountOverride = 0;  // a record above 0xFFFF the count does not allow
    files.push_back({"high count", MakeFntf(s)});
  }
  {
    FntfContents s = Abc();
    s.glyphs[0].packed = true;
    s.workSizeOverride = 2;  // packed glyph larger than the work buffer
    files.push_back({"work size", MakeFntf(s)});
  }
  {
    auto b = MakeFntf(Abc());
    b.resize(b.size() - 5);  // glyph images cut short
    files.push_back({"truncated glyphs", b});
  }
  {
    auto b = MakeFntf(Abc());
    Put32(b, 8, static_cast<uint32_t>(b.size() + 100));  // glyph data past the end
    files.push_back({"data offset", b});
  }
  {
    auto b = MakeFntf(Abc());
    b.resize(30);
    files.push_back({"info block cut", b});
  }
  {
    FntfContents s = Abc();
    // The kinds that load are 0, 1 and 2, as the type test above shows.
    s.depthKind = 7;
    files.push_back({"depth kind", MakeFntf(s)});
  }
  {
    FntfContents s = Abc();
    s.glyphs[1].pitch = 0;  // rows narrower than the width
    files.push_back({"pitch", MakeFntf(s)});
  }
  FontCreateSettings settings;
  Font_InitCreateParams(&settings);
  for (auto& [what, bytes] : files) {
    EXPECT_EQ(Font_CreateFromFontDataImage(&settings, bytes.data(), static_cast<int>(bytes.size()), 0, -1, 0), -1)
        << what;
    EXPECT_EQ(Handle_GetCount(kHandleTypeFont), before) << what;
  }
  EXPECT_EQ(Font_CreateFromFontDataImage(&settings, nullptr, 0, 0, -1, 0), -1);
}

// Damaged files either load or are refused; nothing is read or written past
// a buffer (the sanitizers watch), whatever the records say.
TEST_F(FntfTest, DamagedFilesNeverReachOutsideTheirBuffers) {
  ASSERT_EQ(Font_Initialize(), 0);
  // A fixed seed gives the same damage on each run, so a failing round can be repeated. The
  // generator drops its low 8 bits, which repeat after short periods, and hands out 24-bit values.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFFFF;
  };
  // Mixes codes that have records (A to E and 0x20000) with codes that have none (F to H and x to
  // z), plus a line break.
  const std::u16string text = u"ABCDEFGH\n\U00020000xyz";
  FontCreateSettings settings;
  Font_InitCreateParams(&settings);
  int loaded = 0;
  // The round number picks the mix: the remainder by 3 sets the depth kind, even rounds damage
  // record fields, and odd rounds damage bytes anywhere in the finished file.
  for (int round = 0; round < 90; ++round) {
    FntfContents s;
    s.depthKind = static_cast<uint8_t>(round % 3);
    for (int i = 0; i < 6; ++i) {
      FntfGlyph g = BoxGlyph(i == 5 ? 0x20000 : 'A' + i, 8, 6, 0x5A);
      // The rows must fit the depth: 8 dots take 4 bytes at two dots a byte for kind 1, and 8
      // bytes at one dot a byte for kind 2. The comma keeps both assignments under the if.
      if (s.depthKind == 1) g.pitch = 4, g.dots.assign(4 * 6, 0x9F);
      if (s.depthKind == 2) g.pitch = 8, g.dots.assign(8 * 6, 0xC0);
      g.packed = (i % 2) == 1;
      s.glyphs.push_back(g);
    }
    if (round % 2 == 0) {
      // Wild record fields inside an intact info block.
      s.editInfo = [&](std::vector<uint8_t>& info) {
        for (int k = 0; k < 3; ++k) {
          // Records start at 344 in the info block and are 32 bytes apart, so field 6 of record 2
          // lies at 344 + 64 + 6 = 414.
          size_t rec = 344 + 32 * (next() % 6);
          // Every fourth file only gets wild offsets and advances, which load.
          size_t field = round % 4 == 0 ? std::vector<size_t>{6, 8, 10}[next() % 3]
                                        : std::vector<size_t>{0, 6, 8, 10, 12, 14, 16, 20}[next() % 8];
          // About a quarter of the values are multiplied by 4096, which wraps at 32 bits and so
          // also reaches the top of the range, negative when read as signed.
          Put32(info, rec + field, next() * (next() % 4 == 0 ? 4096u : 1u));
        }
      };
    }
    std::vector<uint8_t> bytes = MakeFntf(s);
    if (round % 2 == 1) {
      for (int k = 0; k < 4; ++k) bytes[next() % bytes.size()] = static_cast<uint8_t>(next());
    }
    int h = Font_CreateFromFontDataImage(&settings, bytes.data(), static_cast<int>(bytes.size()), round % 3, -1, 0);
    if (h < 0) continue;
    ++loaded;
    // The results are not checked: measuring and drawing are there to make the font code use the
    // damaged records.
    Font_GetStringWidthWide(text.c_str(), -1, h, 0);
    Font_DrawStringWide(0, 0, text.c_str(), 0xFFFFFF, h, 0x00FF00, round % 2);
    Font_DeleteHandle(h);
  }
  // Guards against a test that passes because every file was refused. The rounds divisible by 4
  // number 23 and only get damage that loads, well above this floor.
  EXPECT_GT(loaded, 10);  // some damage leaves a usable file
}

TEST_F(FntfTest, LoadsFromFileAndLogsMissingFile) {
  ASSERT_EQ(Font_Initialize(), 0);
  zorbe_test::TempDir tmp("zorbe_font");
  ASSERT_TRUE(tmp.ok());
  std::filesystem::path path = tmp.file("font_test.fntf");
  auto bytes = MakeFntf(Abc());
  {
    // The inner scope closes the stream, so the bytes are on disk before the load opens the file.
    // Binary mode keeps newline translation from altering them.
    std::ofstream o(path, std::ios::binary);
    o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  int h = Font_LoadFontDataByName(path.string().c_str(), 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(Font_GetStringWidthWide(u"ABC", -1, h, 0), 24);
  std::filesystem::remove(path);
  EXPECT_EQ(Font_LoadFontDataByName((path.string() + ".missing").c_str(), 0), -1);
  File_Terminate();
}

}  // namespace
}  // namespace DaDor::fonttest
