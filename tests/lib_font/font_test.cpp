/*
 * Drives the font system through its handle calls and checks both the stored entries and the dots
 * drawn, with a fake platform font system behind it. The fixture prepares the character tables,
 * the graph types and a soft target but does not start the font system. A test that needs it
 * running calls Font_Initialize itself and can first set fake_ flags or default settings, which
 * the start then sees. Handle -2 stands for the default font in most calls. The screen depth, the
 * graphics hooks and the asynchronous loader are process-wide, so a test that changes them puts
 * them back before it ends.
 */
#include "lib/base/async_load.h"
#include "lib/base/base.h"
#include "lib/base/handle.h"
#include "lib/base/system.h"
#include "lib/graphics/graphics_init.h"
#include "platform/thread.h"
#include "tests/lib_base/log_capture.h"
#include "tests/lib_font/font_fixture.h"

namespace DaDor::fonttest {
namespace {

// Adds nothing to the fixture; a class of its own gives these tests their own suite name.
class FontHandleTest : public FontTest {};

// The font handle type has 40 slots. With the default font in one of them, 39 creations succeed
// and the next one returns -1.
TEST_F(FontHandleTest, FortyFirstFontFails) {
  ASSERT_EQ(Font_Initialize(), 0);
  ASSERT_GT(Font_GetDefaultHandle(), 0);  // the default font holds one slot
  std::vector<int> handles;
  for (;;) {
    int h = Font_CreateFromFaceName("FakeGothic", 16, 6, 0, 1, 0, 0, -1);
    if (h < 0) break;
    handles.push_back(h);
    // Ends the test if creation never fails, as the loop has no other bound.
    ASSERT_LE(handles.size(), 40u);
  }
  EXPECT_EQ(handles.size(), 39u);
  EXPECT_EQ(Handle_GetCount(kHandleTypeFont), 40);
  EXPECT_EQ(Font_CreateFromFaceName("FakeGothic", 16, 6, 0, 1, 0, 0, -1), -1);
  // Deleting one font must free its slot for the very next creation.
  Font_DeleteHandle(handles.back());
  EXPECT_GE(Font_CreateFromFaceName("FakeGothic", 16, 6, 0, 1, 0, 0, -1), 0);
}

TEST_F(FontHandleTest, CreationValueRules) {
  ASSERT_EQ(Font_Initialize(), 0);
  // The first five values go into the creation call, the last five are what must be read back. An
  // edge turns plain type 0 into edged type 1 (row 1), type 1 with edge -1 gets edge 1 (row 2),
  // size and thickness -1 become 16 and 6 (row 3), and type -5 becomes 0 (row 4). Character sets
  // 1, 2 and 7 give code pages 932, 949 and 65001.
  struct Case {
    int size, thickness, type, charSet, edge;
    int wantSize, wantThickness, wantType, wantEdge, wantCodePage;
  } cases[] = {
      {16, 6, 0, 1, 2, 16, 6, 1, 2, 932},    {16, 6, 1, 1, -1, 16, 6, 1, 1, 932}, {-1, -1, 0, 1, 0, 16, 6, 0, 0, 932},
      {16, 6, -5, 7, 0, 16, 6, 0, 0, 65001}, {16, 6, 0, 2, 0, 16, 6, 0, 0, 949},
  };
  for (const Case& c : cases) {
    int h = Font_CreateFromFaceName("FakeGothic", c.size, c.thickness, c.type, c.charSet, c.edge, 0, -1);
    ASSERT_GE(h, 0);
    int size, thick, type, cs, edge, italic;
    ASSERT_EQ(Font_GetCreateParams(nullptr, &size, &thick, h, &type, &cs, &edge, &italic), 0);
    EXPECT_EQ(size, c.wantSize);
    EXPECT_EQ(thick, c.wantThickness);
    EXPECT_EQ(type, c.wantType);
    EXPECT_EQ(edge, c.wantEdge);
    EXPECT_EQ(Font_GetCodePage(h), c.wantCodePage);
    Font_DeleteHandle(h);
  }
  // Character set -1: the library's set, no code page of its own.
  int h = Font_CreateFromFaceName("FakeGothic", 16, 6, 0, -1, 0, 0, -1);
  ASSERT_GE(h, 0);
  // 0xFFFF in the entry marks "no code page of its own"; Font_GetCodePage then answers with the
  // library's current one, until Font_SetCodePage stores a real value.
  EXPECT_EQ(Font_GetEntry(h)->base.codePage, 0xFFFF);
  EXPECT_EQ(Font_GetCodePage(h), Base_GetCurrentCharCode());
  EXPECT_EQ(Font_SetCodePage(1252, h), 0);
  EXPECT_EQ(Font_GetCodePage(h), 1252);
  // The face check: a face missing in the set falls back to set 0.
  int h2 = Font_CreateFromFaceName("NotInstalled", 16, 6, 0, -1, 0, 0, -1);
  ASSERT_GE(h2, 0);
  EXPECT_EQ(Font_GetEntry(h2)->base.charSetIndex, 0);
  // The installed face keeps the library's character set, so the fallback to 0 above comes from
  // the missing face and not from passing -1.
  EXPECT_EQ(Font_GetEntry(h)->base.charSetIndex, CharCode_IsDefaultSet());
}

TEST_F(FontHandleTest, EightBitScreenDropsAntialiasing) {
  ASSERT_EQ(Font_Initialize(), 0);
  // The depth is read while a font is created, so it is 8 just around the two creations. It goes
  // back to 32 before the first assertion that could leave the test early.
  GraphicsLayer.screenColorDepth = 8;
  int a = Font_CreateFromFaceName("FakeGothic", 16, 6, 35, 1, 0, 0, -1);
  int b = Font_CreateFromFaceName("FakeGothic", 16, 6, 18, 1, 0, 0, -1);
  GraphicsLayer.screenColorDepth = 32;
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // Both types lose their smoothing, but 35 has an edge and keeps it as type 1, while 18 has none
  // and ends as type 0.
  EXPECT_EQ(Font_GetEntry(a)->fontType, 1u);
  EXPECT_EQ(Font_GetEntry(b)->fontType, 0u);
}

TEST_F(FontHandleTest, PlatformMetricsArithmetic) {
  ASSERT_EQ(Font_Initialize(), 0);
  // Font_Initialize has already asked the platform for the default font; clearing the list makes
  // requests[0] the first request of the font under test.
  fake_.requests.clear();
  // The fake answers a cell of h with internal leading h / 8: 16 -> leading 2,
  // so the font is made again at trunc(16 / (1 - 2 / 16)) = 18.
  int h = Font_CreateFromFaceName("FakeGothic", 16, 6, 0, 1, 0, 0, -1);
  ASSERT_GE(h, 0);
  ASSERT_EQ(fake_.requests.size(), 2u);
  EXPECT_EQ(fake_.requests[0].height, 16);
  EXPECT_EQ(fake_.requests[1].height, 18);
  // Thickness 6 reaches the platform as weight 600.
  EXPECT_EQ(fake_.requests[1].weight, 600);
  FONT_HANDLE* f = Font_GetEntry(h);
  EXPECT_EQ(f->base.extraHeight, 2);  // 18 - 16
  EXPECT_EQ(f->base.height, 19);      // tmHeight + 1
  EXPECT_EQ(f->base.ascent, 14);      // 13 + 1 with s = 1
  EXPECT_EQ(f->base.maxWidth, 24);    // cell: 18 + 4 = 22 -> 24
  // 4 x 4: h0 = 64, leading 8 -> 73; ascent 54 / 4 = 13 rem 2 -> 14.
  fake_.requests.clear();
  int h4 = Font_CreateFromFaceName("FakeGothic", 16, 6, 18, 1, 0, 0, -1);
  ASSERT_GE(h4, 0);
  EXPECT_EQ(fake_.requests[0].height, 64);
  EXPECT_EQ(fake_.requests[1].height, 73);
  EXPECT_EQ(Font_GetEntry(h4)->base.ascent, 14);
  // Metrics measured at four times the size are divided back in whole numbers: (73 - 64) / 4 = 2,
  // the same extra height as the font without oversampling.
  EXPECT_EQ(Font_GetEntry(h4)->base.extraHeight, (73 - 64) / 4);
  // Without a face name the Windows gothic is asked for and the name stays empty.
  fake_.requests.clear();
  int h0 = Font_CreateFromFaceName(nullptr, 16, 6, 0, 1, 0, 0, -1);
  ASSERT_GE(h0, 0);
  EXPECT_EQ(fake_.requests[0].face, u"ＭＳ ゴシック");
  EXPECT_EQ(Font_GetEntry(h0)->faceName[0], 0);
}

TEST_F(FontHandleTest, DeletedFlagAndDefaultSettings) {
  ASSERT_EQ(Font_Initialize(), 0);
  // Starts at neither 0 nor 1, so the 0 checked after registration must have been written by the
  // call.
  int flag = 7;
  int h = Font_CreateFromFaceName("FakeGothic", 16, 6, 0, 1, 0, 0, -1);
  // The pointer is kept and written through when the font is deleted, so the int has to outlive
  // the font. Both fonts that use it here are gone before the test returns.
  ASSERT_EQ(Font_SetDeletedFlagPtr(h, &flag), 0);
  EXPECT_EQ(flag, 0);
  Font_DeleteHandle(h);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(Font_IsValid(h), 0);
  EXPECT_EQ(Font_SetDeletedFlagPtr(h, &flag), -1);
  // Font_ResetAll deletes every font too.
  h = Font_CreateFromFaceName("FakeGothic", 16, 6, 0, 1, 0, 0, -1);
  // Registering sets the flag from 1 back to 0, so the 1 seen after Font_ResetAll comes from the
  // reset and not from the earlier deletion.
  Font_SetDeletedFlagPtr(h, &flag);
  Font_ResetAll(0);
  EXPECT_EQ(flag, 1);

  // Two uses without a change keep the default; a new face makes a new one.
  const int d1 = Font_GetDefaultHandle();
  ASSERT_EQ(Font_InitDefault(), 0);
  ASSERT_EQ(Font_InitDefault(), 0);
  EXPECT_EQ(Font_GetDefaultHandle(), d1);
  // The -1 values ask for the defaults, read back below as size 16, thickness 6 and type 0; edge
  // -1 reads back as 1.
  Font_SetDefaultParams(u"Other", -1, -1, -1, 1, -1, 0);
  EXPECT_NE(Font_GetDefaultHandle(), d1);
  int size, thick, type, edge;
  ASSERT_EQ(Font_GetCreateParams(nullptr, &size, &thick, -2, &type, nullptr, &edge, nullptr), 0);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(thick, 6);
  EXPECT_EQ(type, 0);
  EXPECT_EQ(edge, 1);
  Font_SetDefaultSize(-1);
  EXPECT_EQ(Font_GetSize(-2), 16);
  Font_SetDefaultSize(24);
  EXPECT_EQ(Font_GetSize(-2), 24);
  Font_SetDefaultSpacing(3);
  EXPECT_EQ(Font_GetSpacing(-2), 3);
}

TEST_F(FontHandleTest, SettingsBeforeStartAreKept) {
  // These calls come before Font_Initialize on purpose: the values must be held until the first
  // start takes them over.
  Font_SetDefaultSize(20);
  Font_SetDefaultSpacing(2);
  ASSERT_EQ(Font_Initialize(), 0);
  EXPECT_EQ(Font_GetSize(-2), 20);
  EXPECT_EQ(Font_GetSpacing(-2), 2);
  Font_Terminate();
  ASSERT_EQ(Font_Initialize(), 0);  // flags were used up: back to the defaults
  EXPECT_EQ(Font_GetSize(-2), 16);
  // Starting while already running is refused with -1, which is why the restart above goes through
  // Font_Terminate.
  EXPECT_EQ(Font_Initialize(), -1);
}

TEST_F(FontHandleTest, FallbackFontWhenNoPlatformFont) {
  // Set before the start, so that even the first default font cannot be made. Font_Initialize
  // still succeeds, and the fallback appears only with Font_InitDefault.
  fake_.failCreate = true;
  ASSERT_EQ(Font_Initialize(), 0);
  EXPECT_LT(Font_GetDefaultHandle(), 0);  // no platform font at start
  ASSERT_EQ(Font_InitDefault(), 0);
  EXPECT_EQ(Font_IsFallbackInUse(), 1);
  EXPECT_EQ(Font_GetStringWidthWide(u"A", -1, -2, 0), 8);
  // Every fallback character is 8 dots wide, so five of them measure 5 x 8 = 40.
  EXPECT_EQ(Font_GetStringWidthWide(u"Hello", -1, -2, 0), 40);
  ASSERT_EQ(Font_DrawStringWide(0, 0, u"A", 0xFFFFFF, -2, 0, 0), 0);
  // Cell 65 of the sheet: the 'A' design, one dot in, rows doubled.
  EXPECT_EQ(Dot(3, 1), 0xFFFFFFu);  // top bar ".###."
  EXPECT_EQ(Dot(1, 1), 0u);
  EXPECT_EQ(Dot(1, 7), 0xFFFFFFu);  // middle bar "#####"
  EXPECT_EQ(Dot(8, 7), 0u);         // nothing past the 8-dot cell
  int ink = CountInk();
  // A loose range that catches an empty or a filled cell with a clear message; the golden image at
  // the end checks the exact dots.
  EXPECT_GT(ink, 20);
  EXPECT_LT(ink, 60);
  // The fallback is kept while it is valid.
  int d = Font_GetDefaultHandle();
  ASSERT_EQ(Font_InitDefault(), 0);
  EXPECT_EQ(Font_GetDefaultHandle(), d);
  ExpectGolden(target_, "font_fallback.png");
}

// With the asynchronous switch on the fallback is made on a worker; its
// glyphs are added once it is made.
TEST_F(FontHandleTest, FallbackFontMadeOnAWorker) {
  // The loader and its threads must be up before the switch goes on, as the fallback is then made
  // on one of the workers.
  ASSERT_EQ(ASyncLoad_Initialize(platform::currentThreadId()), 0);
  ASSERT_EQ(ASyncLoad_SetupThreads(2), 0);
  System_SetAsyncLoadOn(1);
  fake_.failCreate = true;
  ASSERT_EQ(Font_Initialize(), 0);
  ASSERT_EQ(Font_InitDefault(), 0);
  EXPECT_EQ(Font_IsFallbackInUse(), 1);
  // Font_InitDefault must return with the fallback finished, since the width is measured next
  // without a Handle_WaitAsyncLoad.
  EXPECT_EQ(Handle_IsAsyncLoading(Font_GetDefaultHandle()), 0);
  EXPECT_EQ(Font_GetStringWidthWide(u"Hello", -1, -2, 0), 40);
  // The switch is process-wide; left on, it would change how later tests create their fonts.
  System_SetAsyncLoadOn(0);
  Font_Terminate();
  ASyncLoad_StopThreads();
  ASyncLoad_Terminate();
}

TEST_F(FontHandleTest, ImageGlyphs) {
  ASSERT_EQ(Font_Initialize(), 0);
  int h = Font_CreateFromFaceName("FakeGothic", 16, 6, 0, 1, 0, 0, -1);
  int graph = GraphHandle_CreateBlank(4, 4);
  ASSERT_GE(graph, 0);
  // Fills the font's 256 image glyph places with the distinct characters 0x100 to 0x1FF. "Z" lies
  // outside that range and would need a new place, while U+0100 already has one and can be
  // replaced in a full table.
  for (int i = 0; i < 256; ++i) {
    char16_t t[2] = {static_cast<char16_t>(0x100 + i), 0};
    ASSERT_EQ(Font_AddImageGlyphWide(h, t, graph, 0, 0, 5), 0) << i;
  }
  EXPECT_EQ(Font_AddImageGlyphWide(h, u"Z", graph, 0, 0, 5), -1);       // 257th
  EXPECT_EQ(Font_AddImageGlyphWide(h, u"\u0100", graph, 1, 2, 11), 0);  // replaces
  EXPECT_EQ(Font_GetEntry(h)->imageGlyphCount, 256);
  // The advance is the new 11 and no longer the 5 given in the loop.
  EXPECT_EQ(Font_GetStringWidthWide(u"\u0100", -1, h, 0), 11);
  GraphHandle_Delete(graph);
}

// The narrow form reads its text in the font's code page: the same bytes
// name another character once the font's code page is another, and the
// default font (-2) takes one too.
TEST_F(FontHandleTest, NarrowImageGlyphsReadTheTextInTheFontsCodePage) {
  ASSERT_EQ(Font_Initialize(), 0);
  const int h = Font_CreateFromFaceName("FakeGothic", 16, 6, 0, 1, 0, 0, -1);  // code page 932
  const int graph = GraphHandle_CreateBlank(4, 4);
  ASSERT_GE(h, 0);
  ASSERT_GE(graph, 0);
  struct Row {
    const char* what;
    int codePage;  // -1: the font's own
    const char* text;
    const char16_t* wide;  // the character that gets the glyph
  } rows[] = {
      {"Shift-JIS", -1, "\x8e\x9a", u"\u5b57"},                         // 字
      {"only the first character", -1, "\x82\xa0\x82\xa2", u"\u3042"},  // あい
      {"UTF-8", 65001, "\xe5\xad\x97", u"\u5b57"},
      {"Windows-1252", 1252, "\x8e", u"\u017d"},  // Ž
  };
  // Raised before each use, so the rows get 21, 22, 23 and 24. The first and third rows name the
  // same character, and only a real replacement makes it answer 23 instead of the older 21.
  int advance = 20;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    ASSERT_EQ(Font_SetCodePage(r.codePage, h), 0);
    ASSERT_EQ(Font_AddImageGlyph(h, r.text, graph, 1, 2, ++advance), 0);
    const GlyphCacheEntry* e = Font_GetGlyph(Font_GetEntry(h), static_cast<uint32_t>(r.wide[0]));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->imageFlag, 1);
    EXPECT_EQ(e->advance, advance);
    EXPECT_EQ(e->xOffset, 1);
    EXPECT_EQ(e->yOffset, 2);
    // An image glyph carries its graph handle in cellIndex, with imageFlag telling the two uses
    // apart.
    EXPECT_EQ(e->cellIndex, static_cast<uint32_t>(graph));
    EXPECT_EQ(Font_GetStringWidthWide(r.wide, 1, h, 0), advance);
  }
  ASSERT_EQ(Font_SetCodePage(932, -2), 0);
  ASSERT_EQ(Font_AddImageGlyph(-2, "\x8e\x9a", graph, 0, 0, 7), 0);
  EXPECT_EQ(Font_GetStringWidthWide(u"\u5b57", -1, -2, 0), 7);
  EXPECT_EQ(Font_AddImageGlyph(h, nullptr, graph, 0, 0, 7), -1);
  EXPECT_EQ(Font_AddImageGlyph(12345, "a", graph, 0, 0, 7), -1);
  GraphHandle_Delete(graph);
}

TEST_F(FontHandleTest, RestoreKeepsHandlesAndSettingsWithoutLeakingSlots) {
  ASSERT_EQ(Font_Initialize(), 0);
  int a = Font_CreateFromFaceName("FakeGothic", 20, 6, 1, 1, 2, 0, -1);
  int b = LoadFntf(FntfContents{});
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  Font_SetSpacing(3, a);
  Font_SetLineSpacing(30, a);
  Font_SetCodePage(65001, b);
  // Three fonts at this point: the default one, a and b.
  const int count = Handle_GetCount(kHandleTypeFont);
  const int def = Font_GetDefaultHandle();
  // Several rounds, because a slot lost in each restore would add up. Font_InitDefault is called
  // in each round to show that the restored default is accepted and no second one is made.
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(Font_RestoreAll(), 0);
    EXPECT_EQ(Handle_GetCount(kHandleTypeFont), count) << round;
    ASSERT_EQ(Font_InitDefault(), 0);
    EXPECT_EQ(Handle_GetCount(kHandleTypeFont), count) << round;
  }
  EXPECT_EQ(Font_GetDefaultHandle(), def);
  EXPECT_EQ(Font_IsValid(a), 1);
  EXPECT_EQ(Font_IsValid(b), 1);
  EXPECT_EQ(Font_GetSpacing(a), 3);
  EXPECT_EQ(Font_GetEntry(a)->lineSpacing, 30);
  EXPECT_EQ(Font_GetEntry(a)->edgeSize, 2u);
  EXPECT_EQ(Font_GetSize(a), 20);
  EXPECT_EQ(Font_GetCodePage(b), 65001);
  EXPECT_EQ(Font_GetEntry(b)->fontDataFlag, 1);
}

// A font whose data image cannot be copied keeps its entry; the log says
// why.
TEST_F(FontHandleTest, RestoreLeavesAFontWhoseImageCannotBeCopied) {
  ASSERT_EQ(Font_Initialize(), 0);
  const int b = LoadFntf(FntfContents{});
  ASSERT_GE(b, 0);
  FONT_HANDLE* f = Font_GetEntry(b);
  // The real block is put aside and given back before the test ends, so the entry owns its data
  // again when the fixture terminates the font system.
  uint8_t* const block = f->fntfBlock;
  f->fntfBlock = nullptr;  // as if the copy could not be made
  {
    LogCapture log;
    // The restore as a whole still reports success; the font that had to be skipped shows only in
    // the log.
    ASSERT_EQ(Font_RestoreAll(), 0);
    EXPECT_NE(log.text().find(u"フォントファイルイメージを一時的に保存するメモリ領域の確保に失敗しました"),
              std::u16string::npos);
  }
  EXPECT_EQ(Font_GetEntry(b), f);  // the same entry, untouched
  f->fntfBlock = block;
  EXPECT_EQ(Font_IsValid(b), 1);
}

TEST_F(FontHandleTest, EnumeratingFacesCountsWithoutABuffer) {
  fake_.faces[u"Alpha"] = {};
  fake_.faces[u"@Alpha"] = {};
  fake_.faces[u"Beta"] = {platform::kCharsetShiftJis};
  // FakeGothic from the fixture, Alpha and Beta make 3. The font system has not been started here,
  // so listing must work without it.
  EXPECT_EQ(Font_EnumFaceNames(nullptr, 0, nullptr, 0), 3);  // vertical faces skipped
  EXPECT_EQ(Font_EnumFaceNames(nullptr, 0, u"Alpha", 0), 1);
  // Each name takes a fixed slot of 64 characters, so the second one starts at data() + 64.
  std::vector<char16_t> buffer(64 * 2);
  // Room for two names stops the listing at 2 although three faces match.
  EXPECT_EQ(Font_EnumFaceNames(buffer.data(), 2, nullptr, 0), 2);
  EXPECT_EQ(std::u16string(buffer.data()), u"Alpha");
  EXPECT_EQ(std::u16string(buffer.data() + 64), u"Beta");
  EXPECT_EQ(Font_EnumFaceNames(nullptr, 0, u"Beta", 2), 0);  // not in the Hangul set
  EXPECT_EQ(Font_AddPrivateFontFile("sample/font.ttf"), 0);
  ASSERT_EQ(fake_.privateFiles.size(), 1u);
  EXPECT_EQ(fake_.privateFiles[0], "sample/font.ttf");
}

TEST_F(FontHandleTest, InvalidHandles) {
  ASSERT_EQ(Font_Initialize(), 0);
  EXPECT_EQ(Font_IsValid(-1), 0);
  EXPECT_EQ(Font_IsValid(12345), 0);
  // Getters, setters, measuring and drawing all report a bad handle as -1, whereas Font_IsValid
  // answers 0.
  EXPECT_EQ(Font_GetSize(-1), -1);
  EXPECT_EQ(Font_SetSpacing(1, -1), -1);
  EXPECT_EQ(Font_GetStringWidthWide(u"A", -1, -1, 0), -1);
  EXPECT_EQ(Font_DrawStringWide(0, 0, u"A", 0, -1, 0, 0), -1);
  EXPECT_EQ(Font_GetCodePage(-2), -1);  // no -2 translation here
}

TEST_F(FontHandleTest, GraphicsHooksStartEndAndKeepTheDefaultAcrossARestart) {
  Font_RegisterGraphicsHooks();
  ASSERT_EQ(Graphics_CallHook(GraphicsHookFontInit), 0);
  Font_SetDefaultParams(u"FakeGothic", 20, 3, 1, 1, 2, 0);
  Font_SetDefaultSpacing(4);
  // The order is save, end, start, restore. Saving has to come before the end, because a plain
  // restart falls back to the default settings, as SettingsBeforeStartAreKept shows.
  Graphics_CallHook(GraphicsHookFontSave);
  ASSERT_EQ(Graphics_CallHook(GraphicsHookFontTerm), 0);
  ASSERT_EQ(Graphics_CallHook(GraphicsHookFontInit), 0);
  Graphics_CallHook(GraphicsHookFontRestore);
  char16_t face[128];
  int size, thick, type, edge;
  ASSERT_EQ(Font_GetCreateParams(face, &size, &thick, -2, &type, nullptr, &edge, nullptr), 0);
  EXPECT_EQ(std::u16string(face), u"FakeGothic");
  EXPECT_EQ(size, 20);
  EXPECT_EQ(thick, 3);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(edge, 2);
  EXPECT_EQ(Font_GetSpacing(-2), 4);
  // The hook table outlives the test; a hook left in it would still be called by later graphics
  // tests.
  for (int k : {GraphicsHookFontInit, GraphicsHookFontTerm, GraphicsHookFontSave, GraphicsHookFontRestore})
    Graphics_SetHook(k, nullptr);
}

TEST_F(FontHandleTest, BitmapOnlyFacesDrawByTextExtentInsideTheCell) {
  fake_.noOutlines = true;
  ASSERT_EQ(Font_Initialize(), 0);
  int h = Font_CreateFromFaceName("FakeGothic", 16, 6, 3, 1, 1, 0, -1);
  ASSERT_GE(h, 0);
  FONT_HANDLE* f = Font_GetEntry(h);
  EXPECT_EQ(f->platform.noOutline, 1);
  EXPECT_EQ(f->fontType, 1u);  // anti-aliasing dropped, edge kept
  GlyphCacheEntry* g = Font_GetGlyph(f, U'字');
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->xOffset, 0);
  EXPECT_EQ(g->yOffset, 0);
  // The cell is square with side maxWidth, so width and height are held against the same limit.
  EXPECT_LE(g->width, f->base.maxWidth);
  EXPECT_LE(g->height, f->base.maxWidth);
  // Height 16 is made again at 18, which is also the width measured for this character; edge 1 on
  // both sides adds 2.
  EXPECT_EQ(g->advance, 18 + 2);  // the measured width plus the edge
  ASSERT_EQ(Font_DrawStringWide(0, 0, u"字a", 0xFFFFFF, h, 0x0000FF, 0), 0);
  EXPECT_GT(CountInk(), 50);
  // An anti-aliased default font on such a face is made once, not on every use.
  Font_SetDefaultParams(u"FakeGothic", 16, 6, 2, 1, 0, 0);
  const int d = Font_GetDefaultHandle();
  ASSERT_GT(d, 0);
  // Type 2 was asked for but type 0 was made. Comparing the wanted type with the made one would
  // look like a change on every use, so the handle has to stay the same through the uses below.
  EXPECT_EQ(Font_GetEntry(d)->fontType, 0u);
  ASSERT_EQ(Font_InitDefault(), 0);
  ASSERT_EQ(Font_DrawStringWide(0, 0, u"a", 0xFFFFFF, -2, 0, 0), 0);
  EXPECT_EQ(Font_GetDefaultHandle(), d);
}

TEST_F(FontHandleTest, FormattedTextWithTheDefaultFont) {
  ASSERT_EQ(Font_Initialize(), 0);
  ASSERT_EQ(Text_DrawFormatDefaultFont(0, 0, 0xFFFFFF, "%d-%s", 42, "ab"), 0);
  const int formatted = CountInk();
  // Without this the second drawing would fall on the same dots, and the count would match even if
  // it drew nothing.
  ClearTarget();
  ASSERT_EQ(Font_DrawStringWide(0, 0, u"42-ab", 0xFFFFFF, -2, 0, 0), 0);
  EXPECT_EQ(CountInk(), formatted);
  // Rules out that the counts agree only because both drawings are empty.
  EXPECT_GT(formatted, 0);
  ClearTarget();
  ASSERT_EQ(Font_DrawStringDefaultFont(0, 0, "42-ab", 0xFFFFFF, 0), 0);
  EXPECT_EQ(CountInk(), formatted);
}

TEST_F(FontHandleTest, AsynchronousCreationRunsOnAWorker) {
  ASSERT_EQ(Font_Initialize(), 0);
  ASSERT_EQ(ASyncLoad_Initialize(platform::currentThreadId()), 0);
  ASSERT_EQ(ASyncLoad_SetupThreads(2), 0);
  // The last argument 1 queues the work. The handle comes back at once, but its font may be read
  // only after Handle_WaitAsyncLoad.
  int a = Font_CreateOrQueue(nullptr, u"FakeGothic", 20, 6, 1, 1, 2, 0, -1, 1);
  ASSERT_GE(a, 0);
  Handle_WaitAsyncLoad(a);
  EXPECT_EQ(Font_IsValid(a), 1);
  EXPECT_EQ(Font_GetSize(a), 20);
  EXPECT_EQ(Font_GetEntry(a)->edgeSize, 2u);
  auto bytes = MakeFntf(FntfContents{});
  int b = Font_CreateFromFontDataImage(nullptr, bytes.data(), static_cast<int>(bytes.size()), 0, -1, 1);
  ASSERT_GE(b, 0);
  Handle_WaitAsyncLoad(b);
  EXPECT_EQ(Font_IsValid(b), 1);
  EXPECT_EQ(Font_GetEntry(b)->fontDataFlag, 1);
  // A load that fails deletes its handle from the worker.
  int c = Font_CreateFromFontDataFile(nullptr, u"/nonexistent/zorbe.fntf", 0, 1);
  // The missing file does not show in the return value, which is a valid-looking handle; the
  // failure can be seen only after the wait.
  ASSERT_GE(c, 0);
  Handle_WaitAsyncLoad(c);
  EXPECT_EQ(Font_IsValid(c), 0);
  // Switched on only now, after the wait for a, so that the earlier platform font is not made to
  // fail as well.
  fake_.failCreate = true;
  int d = Font_CreateOrQueue(nullptr, u"FakeGothic", 20, 6, 0, 1, 0, 0, -1, 1);
  ASSERT_GE(d, 0);
  Handle_WaitAsyncLoad(d);
  EXPECT_EQ(Font_IsValid(d), 0);
  ASyncLoad_StopThreads();
  ASyncLoad_Terminate();
}

}  // namespace
}  // namespace DaDor::fonttest
