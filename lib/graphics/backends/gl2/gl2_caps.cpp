/*
 * Turns what a GL context reports into a Gl2Limits record and derives shader versions from it.
 * Gl2Caps_Read queries the context and folds the GLSL version text through Gl2Caps_ShaderModel
 * into the version codes. Gl2Caps_ShaderVersion and Gl2Caps_Log then work from the filled record
 * alone, without GL.
 */
#include "lib/graphics/backends/gl2/gl2_caps.h"

#include <algorithm>
#include <cstdio>

#include "lib/base/log.h"
#include "lib/graphics/backends/gl2/gl2_api.h"

namespace DaDor {

namespace {

constexpr uint32_t kVertexCode = 0xFFFE0000u, kFragmentCode = 0xFFFF0000u;

}  // namespace

uint32_t Gl2Caps_ShaderModel(const std::string& glslVersion) {
  int major = 0, minor = 0;
  // sscanf stops after the second number, so text behind it is ignored: "4.60 - Build 31.0.101"
  // gives 4 and 60. A text without two numbers, an empty one included, counts as no version.
  if (std::sscanf(glslVersion.c_str(), "%d.%d", &major, &minor) != 2 || major < 1) return 0;
  if (major == 1 && minor < 10) return 0;
  return major == 1 && minor < 30 ? 0x200u : 0x300u;
}

Gl2Limits Gl2Caps_Read(Gl2Api& gl, int glVersion, int maxTextureWidth, int maxTextureHeight) {
  Gl2Limits l{};
  l.maxPrimitives = gl.GetInteger(GL_MAX_ELEMENTS_INDICES);
  // A reported count of 0 would give index -1, so the result is held at 0.
  l.maxVertexIndex = std::max(0, gl.GetInteger(GL_MAX_ELEMENTS_VERTICES) - 1);
  l.drawTargets = std::max(1, std::min(gl.GetInteger(GL_MAX_DRAW_BUFFERS), gl.GetInteger(GL_MAX_COLOR_ATTACHMENTS)));
  l.maxTextureWidth = maxTextureWidth;
  l.maxTextureHeight = maxTextureHeight;
  l.stageTempRegister = true;
  l.subtractNative = glVersion >= 14 || gl.HasExtension("GL_EXT_blend_subtract");
  const uint32_t model = Gl2Caps_ShaderModel(gl.GetString(GL_SHADING_LANGUAGE_VERSION));
  // Without a model the whole code is 0, not a bare 0xFFFE0000; GLSL 1.20 gives 0xFFFE0200 here
  // and 0xFFFF0200 below.
  l.vertexShaderVersion = model ? kVertexCode | model : 0;
  l.fragmentShaderVersion = model ? kFragmentCode | model : 0;
  l.madeVertexShaderVersion = l.vertexShaderVersion;
  l.mixedVertexProcessing = model >= 0x200;
  return l;
}

int Gl2Caps_ShaderVersion(const Gl2Limits& limits) {
  // The mask drops the upper half that tells vertex from fragment codes. Models 3.0 and 2.0
  // together give 200, since 300 needs both.
  const uint32_t v = limits.vertexShaderVersion & 0xFFFF, f = limits.fragmentShaderVersion & 0xFFFF;
  if (v < 0x200 && f < 0x200) return 0;
  return v >= 0x300 && f >= 0x300 ? 300 : 200;
}

void Gl2Caps_Log(const Gl2Limits& l) {
  Log_FormatWide(u"一度に描画できるプリミティブの最大数:%d", l.maxPrimitives);
  Log_FormatWide(u"対応している最大頂点インデックス:%d", l.maxVertexIndex);
  Log_FormatWide(u"同時にレンダリングできるバッファの数:%d", l.drawTargets);
  Log_FormatWide(u"最大テクスチャサイズ　幅:%d 高さ:%d", l.maxTextureWidth, l.maxTextureHeight);
  Log_AddTextWide(l.stageTempRegister ? u"テクスチャステージテンポラリレジスタ：使用可\n"
                                      : u"テクスチャステージテンポラリレジスタ：使用不可\n");
  Log_AddTextWide(l.subtractNative ? u"減算合成のハードウェア対応：ネイティブ\n"
                                   : u"減算合成のハードウェア対応：エミュレート\n");
  if (l.mixedVertexProcessing) {
    Log_FormatWide(u"ハードウェア頂点シェーダーバージョンコード：%x", l.vertexShaderVersion);
    Log_AddTextWide(u"エミュレーション頂点シェーダーバージョンコード：エミュレーション無し\n");
  } else {
    Log_FormatWide(u"ハードウェア頂点シェーダーバージョンコード：%x", l.madeVertexShaderVersion);
    Log_FormatWide(u"エミュレーション頂点シェーダーバージョンコード：%x", l.vertexShaderVersion);
  }
  Log_FormatWide(u"ピクセルシェーダーバージョンコード：%x", l.fragmentShaderVersion);
}

}  // namespace DaDor
