// The device's limits as the start reads and logs them: the shader model
// of a GLSL version text, the shader version the front end reports, and
// the lines of the limits with vertices worked on the device or not.
#include "lib/graphics/backends/gl2/gl2_caps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/lib_graphics_gl2/gl2_fixture.h"
#include "tests/support/kept_log.h"

namespace zorbe_test {
namespace {

using namespace DaDor;

TEST(Gl2CapsTest, AShadingLanguageVersionIsAShaderModel) {
  struct Row {
    const char* text;
    uint32_t model;
  } rows[] = {
      {"1.10", 0x200},
      {"1.20", 0x200},
      {"1.20 NVIDIA via Cg compiler", 0x200},
      {"1.30", 0x300},
      {"1.50 - Build 8.15.10.2697", 0x300},
      {"4.60", 0x300},
      {"1.00", 0},
      {"", 0},
      {"OpenGL ES GLSL ES 1.00", 0},
  };
  for (const Row& row : rows) EXPECT_EQ(Gl2Caps_ShaderModel(row.text), row.model) << row.text;
}

TEST(Gl2CapsTest, TheShaderVersionReportedFollowsBothCodes) {
  struct Row {
    uint32_t vertex, fragment;
    int version;
  } rows[] = {
      {0xFFFE0300, 0xFFFF0300, 300}, {0xFFFE0200, 0xFFFF0300, 200}, {0xFFFE0300, 0xFFFF0200, 200},
      {0xFFFE0200, 0xFFFF0200, 200}, {0, 0xFFFF0200, 200},          {0, 0, 0},
  };
  for (const Row& row : rows) {
    Gl2Limits limits{};
    limits.vertexShaderVersion = row.vertex;
    limits.fragmentShaderVersion = row.fragment;
    EXPECT_EQ(Gl2Caps_ShaderVersion(limits), row.version) << std::hex << row.vertex << " " << row.fragment;
  }
}

// With the vertices worked on the device the vertex version is the
// device's and nothing is emulated; else the version the device was made
// with is the device's and the one it reports is emulated.
TEST(Gl2CapsTest, TheLimitsAreLoggedALineEach) {
  struct Row {
    const char* what;
    Gl2Limits limits;
    std::vector<std::u16string> lines;
  } rows[] = {
      {"vertices on the device",
       {3000, 2999, 8, 16384, 8192, true, true, 0xFFFE0200, 0xFFFF0200, 0xFFFE0200, true},
       {u"一度に描画できるプリミティブの最大数:3000", u"対応している最大頂点インデックス:2999",
        u"同時にレンダリングできるバッファの数:8", u"最大テクスチャサイズ　幅:16384 高さ:8192",
        u"テクスチャステージテンポラリレジスタ：使用可", u"減算合成のハードウェア対応：ネイティブ",
        u"ハードウェア頂点シェーダーバージョンコード：fffe0200",
        u"エミュレーション頂点シェーダーバージョンコード：エミュレーション無し",
        u"ピクセルシェーダーバージョンコード：ffff0200"}},
      {"vertices emulated",
       {1024, 65535, 1, 2048, 2048, false, false, 0xFFFE0300, 0xFFFF0100, 0xFFFE0101, false},
       {u"一度に描画できるプリミティブの最大数:1024", u"対応している最大頂点インデックス:65535",
        u"同時にレンダリングできるバッファの数:1", u"最大テクスチャサイズ　幅:2048 高さ:2048",
        u"テクスチャステージテンポラリレジスタ：使用不可", u"減算合成のハードウェア対応：エミュレート",
        u"ハードウェア頂点シェーダーバージョンコード：fffe0101",
        u"エミュレーション頂点シェーダーバージョンコード：fffe0300", u"ピクセルシェーダーバージョンコード：ffff0100"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<std::u16string> lines = LoggedLines([&] { Gl2Caps_Log(row.limits); });
    EXPECT_TRUE(HasLinesInOrder(lines, row.lines));
    EXPECT_EQ(lines.size(), row.lines.size());
  }
}

}  // namespace
}  // namespace zorbe_test
