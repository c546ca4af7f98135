/*
 * Builds the GL programs of 2D drawing and of the mask screen and holds them in one file-wide
 * record, all linked with the same vertex shader. Gl2Shader_CreateBase comes first, with the
 * shader store already expanded: it makes the vertex shader, two 2D programs and the mask
 * programs. Other 2D programs are built when Gl2Shader_Program is first asked for them, then kept.
 * Gl2Shader_Release deletes everything through the GL layer given at creation and empties the
 * record.
 */
#include "lib/graphics/backends/gl2/gl2_shaders.h"

#include <array>

#include "lib/base/log.h"
#include "lib/graphics/backends/gl2/gl2_shader_store.h"
#include "lib/graphics/backends/gpu_draw2d.h"

namespace DaDor {

namespace {

#include "gpu_draw2d_family.inc"

struct Compiled {
  // The call layer of the device's context (from CreateBase to Release).
  Gl2Api* gl = nullptr;
  GLuint vertex = 0;
  std::array<GLuint, kGpuFragmentShaderCount> fragment{};
  std::array<Gl2Program, kGpuFragmentShaderCount> program{};
  // A build that failed is marked here and not tried again until Gl2Shader_Release clears the
  // record.
  std::array<bool, kGpuFragmentShaderCount> failed{};
  int count = 0;
  // The mask screen's programs (Gl2Shader_MaskProgram).
  std::array<GLuint, kGl2MaskPrograms> maskFragment{};
  std::array<GLuint, kGl2MaskPrograms> mask{};
};
Compiled g;

// The mask screen's programs, with the 2D vertex shader: the screen on
// unit 0, the mask (or the graph whose channel masks) on unit 1.
int CreateMasks() {
  for (int i = 0; i < kGl2MaskPrograms; ++i) {
    // Program 0 is the plain blend, 1 to 4 are the straight channels and those from 5 on the
    // reversed ones. For i = 6 the channel is (6 - 1) % 4 = 1, r, reversed.
    const bool reverse = i > kGl2MaskChannels;
    const std::string name = i == 0 ? std::string(kGl2MaskBlendName) : Gl2Shader_MaskChannelName((i - 1) % 4, reverse);
    const char* source = ShaderStore_Find(name.c_str());
    if (!source || g.gl->CreateShader(Gl2Kind::FragmentShader, source, &g.maskFragment[static_cast<size_t>(i)]) != 0 ||
        g.gl->CreateProgram(g.vertex, g.maskFragment[static_cast<size_t>(i)], &g.mask[static_cast<size_t>(i)]) != 0) {
      Log_AddTextWide(u"マスク処理用シェーダーオブジェクトの作成に失敗しました\n");
      return -1;
    }
    const GLuint program = g.mask[static_cast<size_t>(i)];
    // A sampler's unit is set on the program in use and stays with it, so once after linking is
    // enough.
    g.gl->UseProgram(program);
    g.gl->Uniform1i(g.gl->UniformLocation(program, "uStage0"), 0);
    g.gl->Uniform1i(g.gl->UniformLocation(program, "uStage1"), 1);
    g.gl->UseProgram(0);
  }
  return 0;
}

}  // namespace

std::string Gl2Shader_FragmentSource(int index) {
  return GpuFragmentSource(std::string(kGl2Draw2DPreludeSource) + kGpuDraw2DFamilyBody, index);
}

int Gl2Shader_CreateBase(Gl2Api& gl) {
  // Drops what an earlier call made, through that call's GL layer, before the new one replaces it.
  Gl2Shader_Release();
  g.gl = &gl;
  const char* vertex = ShaderStore_Find("Base2DVertexShader.vso");
  if (!vertex || g.gl->CreateShader(Gl2Kind::VertexShader, vertex, &g.vertex) != 0) {
    Log_AddTextWide(u"2D 描画用頂点シェーダーの作成に失敗しました\n");
    return -1;
  }
  // These two are built at once, so a failure shows while the device is being set up and not in a
  // draw.
  for (int index : {0, kGpuFsTextured | kGpuFsIgnoreTextureAlpha})
    if (!Gl2Shader_Program(index)) return -1;
  return CreateMasks();
}

void Gl2Shader_Release() {
  // With no GL layer there is nothing to delete through, so only the record is reset.
  if (!g.gl) {
    g = Compiled{};
    return;
  }
  for (int i = 0; i < kGpuFragmentShaderCount; ++i) {
    if (g.program[i].program) g.gl->ReleaseProgram(g.program[i].program);
    if (g.fragment[i]) g.gl->ReleaseShader(Gl2Kind::FragmentShader, g.fragment[i]);
  }
  for (int i = 0; i < kGl2MaskPrograms; ++i) {
    if (g.mask[static_cast<size_t>(i)]) g.gl->ReleaseProgram(g.mask[static_cast<size_t>(i)]);
    if (g.maskFragment[static_cast<size_t>(i)])
      g.gl->ReleaseShader(Gl2Kind::FragmentShader, g.maskFragment[static_cast<size_t>(i)]);
  }
  if (g.vertex) g.gl->ReleaseShader(Gl2Kind::VertexShader, g.vertex);
  g = Compiled{};
}

Gl2Program* Gl2Shader_Program(int index) {
  // The index is checked before it reaches the arrays. The pointer returned leads into the record,
  // whose entry Gl2Shader_Release clears.
  if (!GpuFragmentIndexUsed(index) || !g.vertex || !g.gl) return nullptr;
  Gl2Program& p = g.program[index];
  if (p.program) return &p;
  if (g.failed[index]) return nullptr;
  const std::string source = Gl2Shader_FragmentSource(index);
  if (g.gl->CreateShader(Gl2Kind::FragmentShader, source.c_str(), &g.fragment[index]) != 0 ||
      g.gl->CreateProgram(g.vertex, g.fragment[index], &p.program) != 0) {
    Log_FormatWide(u"2D 描画用ピクセルシェーダー %d の作成に失敗しました", index);
    // When compiling worked but linking did not, the fragment shader exists and is released here,
    // leaving the entry empty.
    if (g.fragment[index]) g.gl->ReleaseShader(Gl2Kind::FragmentShader, g.fragment[index]);
    g.fragment[index] = 0;
    p = Gl2Program{};
    g.failed[index] = true;
    return nullptr;
  }
  ++g.count;
  p.screen = g.gl->UniformLocation(p.program, "uScreen");
  p.factor = g.gl->UniformLocation(p.program, "uFactor");
  p.alphaTest = g.gl->UniformLocation(p.program, "uAlphaTest");
  // Nothing sent yet: the first draw sends them.
  p.sentScreen[0] = p.sentFactor[0] = p.sentAlphaTest[0] = -1e30f;
  g.gl->UseProgram(p.program);
  g.gl->Uniform1i(g.gl->UniformLocation(p.program, "uTexture"), 0);
  g.gl->Uniform1i(g.gl->UniformLocation(p.program, "uBlendTexture"), 1);
  g.gl->UseProgram(0);
  return &p;
}

// Counts the 2D programs built since the last release; the mask programs are not included.
int Gl2Shader_ProgramCount() { return g.count; }

// Gives 0 for a number out of range and for a program not made.
GLuint Gl2Shader_MaskProgram(int which) {
  return which >= 0 && which < kGl2MaskPrograms ? g.mask[static_cast<size_t>(which)] : 0;
}

}  // namespace DaDor
