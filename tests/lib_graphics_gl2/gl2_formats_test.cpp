// The texture formats a device settles: the first accepted candidate of
// each slot, the slots that follow the screen's depth, the fall-backs of
// the compressed kinds, and the colour slots a device cannot do without.
#include "lib/graphics/backends/gl2/gl2_formats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/kept_log.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

TEST(Gl2FormatsTest, EachSlotTakesTheFirstFormatTheDeviceAccepts) {
  struct Row {
    const char* what;
    std::set<GLenum> refused;
    bool screen16;
    int result;
    int slot;
    GLenum expected;
  } rows[] = {
      {"32-bit colour (its fourth byte kept)", {}, false, 0, 0, GL_RGBA8},
      {"32-bit colour without a fourth byte", {GL_RGBA8}, false, 0, 7, GL_RGB8},
      {"16-bit screen colour", {}, true, 0, 0, GL_RGB5},
      {"16-bit alpha refused first", {GL_RGBA4}, true, 0, 2, GL_RGBA8},
      {"no float formats", {GL_RGBA16F, GL_RGBA32F}, false, 0, 24, 0},
      {"half floats only", {GL_RGBA32F}, false, 0, 24, GL_RGBA16F},
      {"no block compression: the 16-bit alpha-test format", {}, false, 0, 12, GL_RGB5_A1},
      {"no 16-bit colour at all", {GL_RGB5, GL_RGB8}, false, -1, 6, 0},
      {"no alpha-test format", {GL_RGB5_A1, GL_RGBA8, GL_RGBA4}, false, -1, 10, 0},
      {"draw colour at the screen depth", {}, true, 0, 47, GL_RGB5},
      {"16-bit depth as it is", {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32}, false, 0, 49, GL_DEPTH_COMPONENT16},
      {"24-bit depth", {}, false, 0, 50, GL_DEPTH_COMPONENT24},
      {"32-bit depth", {}, false, 0, 51, GL_DEPTH_COMPONENT32},
      {"no 24-bit depth: 24 takes 32", {GL_DEPTH_COMPONENT24}, false, 0, 50, GL_DEPTH_COMPONENT32},
      {"no 32-bit depth: 32 takes 24", {GL_DEPTH_COMPONENT32}, false, 0, 51, GL_DEPTH_COMPONENT24},
      {"neither: 24 takes 16", {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32}, false, 0, 50, GL_DEPTH_COMPONENT16},
      {"neither: 32 takes 16", {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT32}, false, 0, 51, GL_DEPTH_COMPONENT16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Gl2FormatTable table{};
    const auto accepts = [&](GLenum f, bool) {
      const bool compressed = f == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT || f == GL_COMPRESSED_RGBA_S3TC_DXT3_EXT ||
                              f == GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
      return !compressed && !row.refused.count(f);
    };
    EXPECT_EQ(Gl2Formats_Choose(row.screen16, accepts, &table), row.result);
    EXPECT_EQ(table.slot[row.slot], row.expected);
  }
}

// Each colour slot from 8 to 11 is fatal on its own. The device refuses
// only the calls that ask for that slot's candidates (the colour calls
// after the `taken` accepted for the slots before) and accepts every call
// after them again, so a slot whose failure were let through would leave
// the next slots their formats and the choice would go on.
TEST(Gl2FormatsTest, EachAlphaTestSlotIsFatalOnItsOwn) {
  struct Row {
    const char* what;
    int taken;       // colour calls accepted before the slot's own
    int candidates;  // the slot's candidates, each refused
    int slot;
    std::u16string message;
  } rows[] = {
      {"no format for the 16-bit alpha-test slot alone", 4, 3, 10,
       u"使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした"},
      {"no format for the 32-bit alpha-test slot alone", 5, 3, 11,
       u"使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Gl2FormatTable table{};
    int colourCalls = 0, result = 0;
    const std::vector<std::u16string> lines = LoggedLines([&] {
      result = Gl2Formats_Choose(
          false,
          [&](GLenum f, bool) {
            if (f == GL_DEPTH_COMPONENT24 || f == GL_DEPTH_COMPONENT32) return true;
            const int call = colourCalls++;
            return call < row.taken || call >= row.taken + row.candidates;
          },
          &table);
    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(table.slot[row.slot], 0u);
    EXPECT_NE(table.slot[row.slot - 1], 0u) << "the slot before has its format";
    EXPECT_EQ(colourCalls, row.taken + row.candidates) << "the choice went on past the slot without a format";
    EXPECT_TRUE(HasLinesInOrder(lines, {row.message}));
  }
}

// Each slot logs the format it took, in the order the slots are filled:
// the colour slots (8-bit colour right after 16-bit), the block-compressed
// kinds, then the channel and draw slots.
TEST(Gl2FormatsTest, EachSlotLogsTheFormatItTookInTheOrderTheSlotsAreFilled) {
  struct Row {
    const char* what;
    std::set<GLenum> refused;
    std::vector<std::u16string> lines;
  } rows[] = {
      {"every format",
       {},
       {u"16bit カラーフォーマットは GL_RGB5 です", u"32bit カラーフォーマットは GL_RGBA8 です",
        u"アルファ付き 16bit カラーフォーマットは GL_RGBA4 です",
        u"アルファテスト用 32bit カラーフォーマットは GL_RGBA8 です",
        u"ＤＸＴ１テクスチャフォーマットはGL_COMPRESSED_RGBA_S3TC_DXT1_EXT です",
        u"ＤＸＴ５テクスチャフォーマットはGL_COMPRESSED_RGBA_S3TC_DXT5_EXT です",
        u"ABGR整数16ビット型カラーフォーマットは GL_RGBA16 です", u"描画用 16bit カラーフォーマットは GL_RGB5 です",
        u"描画用２チャンネル浮動小数点 32 ビット型カラーフォーマットは GL_RG32F です"}},
      {"no 8-bit colour: slot 6's format",
       {GL_RGBA8, GL_RGB8},
       {u"16bit カラーフォーマットは GL_RGB5 です", u"32bit カラーフォーマットは GL_RGB5 です",
        u"アルファ付き 16bit カラーフォーマットは GL_RGBA4 です"}},
      {"no 16-bit colour: 8-bit in both",
       {GL_RGB5},
       {u"16bit カラーフォーマットは GL_RGB8 です", u"32bit カラーフォーマットは GL_RGBA8 です"}},
      {"no block compression",
       {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
       {u"アルファテスト用 32bit カラーフォーマットは GL_RGBA8 です", u"ＤＸＴ１テクスチャフォーマットは使えません",
        u"ＤＸＴ３テクスチャフォーマットは使えません", u"ABGR整数16ビット型カラーフォーマットは GL_RGBA16 です"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Gl2FormatTable table{};
    int chosen = -1;
    const std::vector<std::u16string> lines = LoggedLines([&] {
      chosen = Gl2Formats_Choose(
          false, [&](GLenum f, bool) { return !row.refused.count(f); }, &table);
    });
    ASSERT_EQ(chosen, 0);
    EXPECT_TRUE(HasLinesInOrder(lines, row.lines));
  }
}

TEST_F(Gl2DeviceTest, TheDeviceAcceptsTheCommonFormatsAndRefusesNonsense) {
  GraphicsDeviceCaps caps{};
  ASSERT_EQ(backend->StartDevice(StartOf(64, 64), &caps), 0);
  EXPECT_TRUE(Gl2Backend_Api()->AcceptsFormat(GL_RGBA8, false));
  EXPECT_TRUE(Gl2Backend_Api()->AcceptsFormat(GL_RGBA8, true));
  EXPECT_FALSE(Gl2Backend_Api()->AcceptsFormat(0x1234, false));
  Gl2FormatTable table{};
  ASSERT_EQ(Gl2Formats_Choose(
                false, [](GLenum f, bool t) { return Gl2Backend_Api()->AcceptsFormat(f, t); }, &table),
            0);
  EXPECT_EQ(table.slot[9], static_cast<GLenum>(GL_RGBA8));
  EXPECT_EQ(table.slot[35], static_cast<GLenum>(GL_RGBA8));
  EXPECT_EQ(Gl2Backend_Api()->TakeError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
}  // namespace zorbe_test
