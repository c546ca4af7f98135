// The GL 3.3 back end's model path (Model3DBackend): the model's buffers,
// its programs by shader variant, a vertex array for each vertex layout,
// and each draw's depth, material, textures and matrices through the state
// cache. What is drawn is the model module's choice; this file only says it
// to GL.
#include <cstring>

#include "lib/graphics/backend_model3d.h"
#include "lib/graphics/backends/gl3/gl3_api.h"
#include "lib/graphics/backends/gl3/gl3_backend.h"
#include "lib/graphics/backends/gl3/gl3_constants.h"
#include "lib/graphics/backends/gl3/gl3_state.h"

namespace DaDor {

namespace gl3_model3d {
namespace {

constexpr int kVariants = 1152;  // the model shader variants
constexpr int kLayouts = 3 * 2;  // weights x tangents

Gl3StateCache& Cache() { return Gl3Backend_StateCache(); }

// The attributes of a vertex layout: position, normal, diffuse and specular
// bytes (B, G, R, A), two texture sets of four floats, then with tangents
// the tangent and binormal, then for weighted layouts four bone indices
// (bytes) and four weights, twice for eight weights.
const Gl3VertexAttribute* Attributes(int weights, int tangent, int* count) {
  static Gl3VertexAttribute table[3][2][12];
  static bool made = false;
  static int counts[3][2];
  if (!made) {
    for (int kk = 0; kk < 3; ++kk)
      for (int t = 0; t < 2; ++t) {
        Gl3VertexAttribute* e = table[kk][t];
        int n = 0;
        GLsizei off = 0;
        auto add = [&](GLuint loc, GLint comps, GLenum type, GLboolean norm, GLsizei bytes) {
          e[n++] = {loc, comps, type, norm, off};
          off += bytes;
        };
        add(0, 3, GL_FLOAT, GL_FALSE, 12);
        add(4, 3, GL_FLOAT, GL_FALSE, 12);
        add(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4);
        add(5, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4);
        add(2, 4, GL_FLOAT, GL_FALSE, 16);
        add(3, 4, GL_FLOAT, GL_FALSE, 16);
        if (t) {
          add(8, 3, GL_FLOAT, GL_FALSE, 12);
          add(9, 3, GL_FLOAT, GL_FALSE, 12);
        }
        if (kk >= 1) {
          add(7, 4, GL_UNSIGNED_BYTE, GL_FALSE, 4);
          add(6, 4, GL_FLOAT, GL_FALSE, 16);
        }
        if (kk == 2) {
          add(11, 4, GL_UNSIGNED_BYTE, GL_FALSE, 4);
          add(10, 4, GL_FLOAT, GL_FALSE, 16);
        }
        counts[kk][t] = n;
      }
    made = true;
  }
  *count = counts[weights][tangent];
  return table[weights][tangent];
}

// The blend mode of the state cache for a material blend mode; -1 leaves it.
int BlendIndex(int mode, int premultiplied) {
  switch (mode) {
    case 0:
    case 4:
    case 10:
    case 11:
    case 14: return mode;
    case 1: return premultiplied ? 17 : 1;
    case 2: return premultiplied ? 18 : 2;
    case 3: return 16;
    default: return -1;
  }
}

// The sampler filter of a model filter: nearest, bilinear, anisotropic.
int SamplerFilter(int filter) { return filter == 0 ? 0x00 : filter == 2 ? 0x55 : 0x15; }

const Gl3Image* ImageOf(const GRAPHRECORD* graph) { return graph ? Gl3Backend_GraphTexture(graph) : nullptr; }

class Gl3Model3D final : public Model3DBackend {
 public:
  Model3DCaps Caps() override { return {Model3DDialect::Glsl330, Model3DVertexLayout::Blocks, 1, 0}; }

  // ---------------------------------------------------------------- buffers

  int CreateBuffer(const Model3DBufferCreation& c, uint32_t* buffer) override {
    // Every buffer is made as a plain array buffer: an element-buffer
    // binding would land in whatever vertex array is bound.
    GLuint name = 0;
    if (Gl3Api_CreateBuffer(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(c.bytes), nullptr,
                            c.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW, &name, c.onWorker) != 0)
      return -1;
    *buffer = name;
    return 0;
  }

  int UpdateBuffer(const Model3DBufferUpdate& u) override {
    Gl3Api_BufferSubData(GL_ARRAY_BUFFER, u.buffer, static_cast<GLintptr>(u.offset), static_cast<GLsizeiptr>(u.bytes),
                         u.data);
    return 0;
  }

  void ReleaseBuffer(uint32_t buffer, int32_t onWorker) override {
    if (!buffer) return;
    // A vertex array attached to it is attached again on its next use.
    for (int i = 0; i < kLayouts; ++i)
      if (attached_[i] == buffer) attached_[i] = 0;
    Gl3Api_ReleaseBuffer(buffer, onWorker);
  }

  // ---------------------------------------------------------------- programs

  int ProgramState(int32_t variant) override {
    if (variant < 0 || variant >= kVariants || failed_[variant]) return -1;
    return vs_[variant] && fs_[variant] ? 1 : 0;
  }

  int MakeProgram(const Model3DProgramTexts& t) override {
    const int i = t.variant;
    if (i < 0 || i >= kVariants) return kModel3DVertexStageFailed;
    // A stage that cannot be made leaves the variant out for good.
    if (!vs_[i] && Gl3Api_CreateShader(Gl3Kind::VertexShader, t.vertex, &vs_[i]) != 0) {
      failed_[i] = 1;
      return kModel3DVertexStageFailed;
    }
    if (!fs_[i] && Gl3Api_CreateShader(Gl3Kind::FragmentShader, t.fragment, &fs_[i]) != 0) {
      failed_[i] = 1;
      return kModel3DFragmentStageFailed;
    }
    samplerNames_ = t.samplerNames;
    samplerCount_ = t.samplerCount;
    return kModel3DProgramMade;
  }

  void ReleasePrograms() override {
    if (Cache().HasDevice()) {
      for (int i = 0; i < kVariants; ++i) {
        if (vs_[i]) Gl3Api_ReleaseShader(Gl3Kind::VertexShader, vs_[i]);
        if (fs_[i]) Gl3Api_ReleaseShader(Gl3Kind::FragmentShader, fs_[i]);
      }
      for (GLuint l : layouts_)
        if (l) Gl3Api_ReleaseVertexArray(l);
    }
    std::memset(vs_, 0, sizeof vs_);
    std::memset(fs_, 0, sizeof fs_);
    std::memset(failed_, 0, sizeof failed_);
    std::memset(layouts_, 0, sizeof layouts_);
    std::memset(attached_, 0, sizeof attached_);
    std::memset(attachedStride_, 0, sizeof attachedStride_);
    samplersSetCount_ = 0;
  }

  // ---------------------------------------------------------------- one model's draw

  int Begin(const Model3DBegin& b, Model3DBeginAnswer* answer) override {
    if (answer) {
      // The shader variant takes its fog and lighting from the module's
      // own choice on this device (-1: as chosen).
      *answer = {};
      answer->lighting = answer->fogMode = -1;
      for (int i = 0; i < kModel3DLights && Cache().Lighting(); ++i)
        if (Cache().LightEnabled(i)) answer->lightMask |= 1 << i;
    }
    Cache().SetZEnable(b.depthTest);
    Cache().SetZWriteEnable(b.depthWrite);
    Cache().SetZFunc(b.depthFunc);
    Cache().SetDepthBias(b.depthBias);
    Cache().SetMaxAnisotropy(b.maxAnisotropy > 0 ? b.maxAnisotropy : 1, -1);
    Cache().SetFillMode(b.wireframe ? 2 : 3);
    Cache().SetPrimitiveMode(GL_TRIANGLES);
    Cache().SetPremultipliedAlpha(b.premultipliedAlpha);
    premultiplied_ = b.premultipliedAlpha;
    return 0;
  }

  int SetMaterial(const Model3DMaterial& m) override {
    Cache().SetMaterial(m.colours, m.switches);
    if (m.outline) Cache().SetOutlineParam(m.outlineWidth);
    Cache().SetCullMode(m.cullMode);
    const float factor[4] = {1, 1, 1, m.factorAlpha};
    Cache().SetFactorColor(factor);
    if (const int index = BlendIndex(m.blendMode, premultiplied_); index >= 0) Cache().SetBlendMode(index);
    Cache().SetSpecular(m.specular);
    if (m.outline) return 0;
    Cache().SetUseVertexDiffuse(m.vertexDiffuse);
    Cache().SetUseVertexSpecular(m.vertexSpecular);
    Cache().SetAlphaTestFunc(m.alphaTest ? m.alphaFunc : 8);
    Cache().SetAlphaTestRef(m.alphaTest ? m.alphaRef : -1);
    return 0;
  }

  int SetTextures(const Model3DTextures& t) override {
    if (t.transformMode == 1) Cache().SetTextureTransform(1, t.transform);
    if (t.transformMode == 0) Cache().SetTextureTransform(0, nullptr);
    // Units 0 to 5, then the second diffuse texture (7), then the volume (6).
    const Gl3Image* images[kModel3DTextureSlots] = {};
    for (int slot = 0; slot < kModel3DTextureSlots; ++slot) {
      if (!(t.slotMask & (1u << slot))) continue;
      const Model3DTextureSlot& s = t.slots[slot];
      if (slot == kModel3DVolumeSlot) {
        images[slot] = t.brightnessVolume ? Gl3Backend_MaxBrightnessVolume() : nullptr;
        if (images[slot]) {
          Cache().SetTextureAddress(3, 3, 3, slot);
          Cache().SetSamplerFilter(0x15, slot);
        }
        continue;
      }
      images[slot] = ImageOf(s.graph);
      if (s.setModes) {
        Cache().SetTextureAddress(s.addressU, s.addressV, 3, slot);
        Cache().SetSamplerFilter(SamplerFilter(s.filter), slot);
      }
    }
    int first = 0;
    while (first < kModel3DVolumeSlot) {
      if (!(t.slotMask & (1u << first))) {
        ++first;
        continue;
      }
      int end = first;
      while (end < kModel3DVolumeSlot && (t.slotMask & (1u << end))) ++end;
      Cache().SetTextures(first, end - first, images + first);
      first = end;
    }
    if (t.slotMask & (1u << 7)) Cache().SetTextures(7, 1, images + 7);
    if (t.slotMask & (1u << kModel3DVolumeSlot))
      Cache().SetTextures(kModel3DVolumeSlot, 1, images + kModel3DVolumeSlot);
    return 0;
  }

  int Draw(const Model3DDraw& d) override {
    if (ProgramState(d.variant) != 1 || d.weights < 0 || d.weights > 2) return -1;
    Cache().SetVertexShader(vs_[d.variant], 1);
    Cache().SetFragmentShader(fs_[d.variant], 1);
    const GLuint program = Cache().CurrentProgram();
    if (!program) return -1;
    SamplerUnits(program);
    const GLuint layout = LayoutFor(d.weights, d.tangents ? 1 : 0, d.vertexBuffer, d.stride);
    if (!layout) return -1;
    Cache().SetVertexArray(layout);
    Cache().SetVertexBuffer(d.vertexBuffer, d.stride);
    if (d.setWorld) Cache().SetWorldMatrix(d.world);
    for (int k = 0; k < d.boneCount && k < kModel3DMaxBones; ++k)
      Gl3UniformBuffer_Write(Cache().UniformBuffer(Gl3Block::VertexBones), static_cast<size_t>(k) * 48, d.bones[k], 48);
    if (d.viewIdentity) {
      // The view rows of the vertex constants as the identity, the lights
      // left where the library's view put them.
      static const float kRows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
      Gl3UniformBuffer_Write(Cache().UniformBuffer(Gl3Block::VertexBase), gl3block::kView, kRows, sizeof kRows);
    }
    Cache().ApplyPending();
    Gl3Api_UseProgram(program);
    Gl3Backend_ForgetProgram();
    Gl3Api_BindElementBuffer(d.indexBuffer);
    Gl3Api_DrawIndexed(GL_TRIANGLES, d.indexCount, d.firstIndex, d.baseVertex);
    if (d.viewIdentity && d.viewAfter) Cache().SetViewMatrix(d.viewAfter);
    return 0;
  }

  int DrawProcessorVertices(const Model3DProcessorDraw&) override { return -1; }

  int End(const Model3DEnd& e) override {
    Cache().SetWorldMatrix(e.world);
    // The library's own settings come back for what follows.
    Cache().SetZEnable(e.depth.enable);
    Cache().SetZWriteEnable(e.depth.writeEnable);
    Cache().SetZFunc(e.depth.compareFunc);
    Cache().SetDepthBias(e.depth.bias);
    Cache().SetCullMode(e.cullMode);
    Cache().SetFillMode(e.fillMode);
    Cache().SetAlphaTestRef(-1);
    Cache().SetPremultipliedAlpha(0);
    const Gl3Image* none = nullptr;
    Cache().SetTextures(7, 1, &none);
    Cache().SetTextures(kModel3DVolumeSlot, 1, &none);
    Gl3Backend_ForgetProgram();
    return 0;
  }

 private:
  // Each linked program is told its sampler units once.
  void SamplerUnits(GLuint program) {
    for (int k = 0; k < samplersSetCount_; ++k)
      if (samplersSet_[k] == program) return;
    Gl3Api_SetSamplerUnits(program, samplerNames_, samplerCount_);
    if (samplersSetCount_ < 64) samplersSet_[samplersSetCount_++] = program;
  }

  GLuint LayoutFor(int weights, int tangent, GLuint buffer, int stride) {
    const int i = weights * 2 + tangent;
    int count = 0;
    const Gl3VertexAttribute* e = Attributes(weights, tangent, &count);
    if (!layouts_[i] && Gl3Api_CreateVertexArray(e, count, &layouts_[i]) != 0) return 0;
    if (attached_[i] != buffer || attachedStride_[i] != stride) {
      Gl3Api_AttachVertexBuffer(layouts_[i], buffer, stride, e, count);
      attached_[i] = buffer;
      attachedStride_[i] = stride;
    }
    return layouts_[i];
  }

  GLuint vs_[kVariants] = {};
  GLuint fs_[kVariants] = {};
  int failed_[kVariants] = {};
  GLuint layouts_[kLayouts] = {};
  GLuint attached_[kLayouts] = {};
  int attachedStride_[kLayouts] = {};
  GLuint samplersSet_[64] = {};
  int samplersSetCount_ = 0;
  const char* const* samplerNames_ = nullptr;
  int samplerCount_ = 0;
  int premultiplied_ = 0;
};

Gl3Model3D g_model3D;

}  // namespace
}  // namespace gl3_model3d

Model3DBackend* Gl3Backend_Model3D() { return &gl3_model3d::g_model3D; }

}  // namespace DaDor
