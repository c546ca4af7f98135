/*
 * Draws models by passing each setting to the shared state cache and keeping only GL names of its
 * own. A variant's shaders come from MakeProgram and must exist before Draw accepts it. A model
 * then runs Begin, SetMaterial and SetTextures, Draw, and End, which puts back the settings the
 * rest of the library relies on. Draw pairs the shaders into a program, picks the vertex array for
 * the layout, and flushes the cache just before the GL call. The arrays of names are valid for one
 * context, and ReleasePrograms empties them together.
 */
#include "lib/graphics/backends/gl3/gl3_model3d.h"

#include <cstring>

#include "lib/graphics/backends/gl3/gl3_backend.h"
#include "lib/graphics/backends/gl3/gl3_constants.h"
#include "lib/graphics/backends/gl3/gl3_state.h"

namespace DaDor {

namespace gl3_model3d {
namespace {

// The attributes of a vertex layout: position, normal, diffuse and specular
// bytes (B, G, R, A), two texture sets of four floats, then with tangents
// the tangent and binormal, then for weighted layouts four bone indices
// (bytes) and four weights, twice for eight weights.
const Gl3VertexAttribute* Attributes(int weights, int tangent, int* count) {
  // Twelve entries fit the longest layout: six common attributes, two for tangents and two for
  // each set of four bones.
  static Gl3VertexAttribute table[3][2][12];
  static bool made = false;
  static int counts[3][2];
  if (!made) {
    for (int kk = 0; kk < 3; ++kk)
      for (int t = 0; t < 2; ++t) {
        Gl3VertexAttribute* e = table[kk][t];
        int n = 0;
        GLsizei off = 0;
        // Attributes are added in memory order and each offset is the sum of the sizes before it,
        // so moving a line changes the vertex layout. The shader locations follow no such order.
        // With tangents and four weights, the bone indices start at 64 + 24 = 88 and the vertex
        // ends at 108.
        auto add = [&](GLuint loc, GLint comps, GLenum type, GLboolean norm, GLsizei bytes) {
          e[n++] = {loc, comps, type, norm, off};
          off += bytes;
        };
        add(0, 3, GL_FLOAT, GL_FALSE, 12);
        add(4, 3, GL_FLOAT, GL_FALSE, 12);
        // Colour bytes are normalised to 0..1, while the bone indices further down are not, so
        // index 7 stays 7.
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
  // The table is static, so the pointer stays good after the call. The indexes are not checked
  // here; Draw limits the weights to 0..2 and makes the tangent flag 0 or 1.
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

}  // namespace
}  // namespace gl3_model3d

Model3DCaps Gl3Model3D::Caps() { return {Model3DDialect::Glsl330, Model3DVertexLayout::Blocks, 1, 0}; }

// ---------------------------------------------------------------- buffers

int Gl3Model3D::CreateBuffer(const Model3DBufferCreation& c, uint32_t* buffer) {
  // Every buffer is made as a plain array buffer: an element-buffer
  // binding would land in whatever vertex array is bound.
  Gl3Api* gl = cache_.Api();
  // No contents are given here; they arrive through UpdateBuffer. The caller's name is written
  // only on success.
  GLuint name = 0;
  if (!gl || gl->CreateBuffer(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(c.bytes), nullptr,
                              c.dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW, &name, c.onWorker) != 0)
    return -1;
  *buffer = name;
  return 0;
}

int Gl3Model3D::UpdateBuffer(const Model3DBufferUpdate& u) {
  Gl3Api* gl = cache_.Api();
  if (!gl) return -1;
  gl->BufferSubData(GL_ARRAY_BUFFER, u.buffer, static_cast<GLintptr>(u.offset), static_cast<GLsizeiptr>(u.bytes),
                    u.data);
  return 0;
}

// The attachment records are cleared because GL may give a deleted name to a new buffer. LayoutFor
// would then see an equal name and skip attaching the new one. This happens even when there is no
// GL interface to release through.
void Gl3Model3D::ReleaseBuffer(uint32_t buffer, int32_t onWorker) {
  if (!buffer) return;
  // A vertex array attached to it is attached again on its next use.
  for (int i = 0; i < kLayouts; ++i)
    if (attached_[i] == buffer) attached_[i] = 0;
  if (Gl3Api* gl = cache_.Api()) gl->ReleaseBuffer(buffer, onWorker);
}

// ---------------------------------------------------------------- programs

int Gl3Model3D::ProgramState(int32_t variant) {
  // Answers -1 for a variant that is out of range or has failed, 1 when both stages exist and 0
  // when it still has to be made.
  if (variant < 0 || variant >= kVariants || failed_[variant]) return -1;
  return vs_[variant] && fs_[variant] ? 1 : 0;
}

int Gl3Model3D::MakeProgram(const Model3DProgramTexts& t) {
  const int i = t.variant;
  if (i < 0 || i >= kVariants) return kModel3DVertexStageFailed;
  // A stage that cannot be made leaves the variant out for good.
  Gl3Api* gl = cache_.Api();
  // A missing GL interface does not mark the variant as failed, so it can be tried again later.
  if (!gl) return kModel3DVertexStageFailed;
  if (!vs_[i] && gl->CreateShader(Gl3Kind::VertexShader, t.vertex, &vs_[i]) != 0) {
    failed_[i] = 1;
    return kModel3DVertexStageFailed;
  }
  // When only this stage fails, the vertex shader already made stays in its slot until
  // ReleasePrograms frees it.
  if (!fs_[i] && gl->CreateShader(Gl3Kind::FragmentShader, t.fragment, &fs_[i]) != 0) {
    failed_[i] = 1;
    return kModel3DFragmentStageFailed;
  }
  // Only the pointer is kept, so the name array must outlive the draws. One list serves all
  // variants, and the latest call's list is used for programs not yet told their units.
  samplerNames_ = t.samplerNames;
  samplerCount_ = t.samplerCount;
  return kModel3DProgramMade;
}

void Gl3Model3D::ReleasePrograms() {
  // Without a GL interface nothing can be deleted, but the names are still forgotten below.
  if (Gl3Api* gl = cache_.Api()) {
    for (int i = 0; i < kVariants; ++i) {
      if (vs_[i]) gl->ReleaseShader(Gl3Kind::VertexShader, vs_[i]);
      if (fs_[i]) gl->ReleaseShader(Gl3Kind::FragmentShader, fs_[i]);
    }
    for (GLuint l : layouts_)
      if (l) gl->ReleaseVertexArray(l);
  }
  std::memset(vs_, 0, sizeof vs_);
  std::memset(fs_, 0, sizeof fs_);
  std::memset(failed_, 0, sizeof failed_);
  std::memset(layouts_, 0, sizeof layouts_);
  // The attachment records must go with the vertex arrays: a new array would otherwise pass for
  // one that already has its buffer. Clearing failed_ above gives failed variants another chance.
  std::memset(attached_, 0, sizeof attached_);
  std::memset(attachedStride_, 0, sizeof attachedStride_);
  // New programs may reuse old names, so they must be told their sampler units afresh.
  samplersSetCount_ = 0;
}

// ---------------------------------------------------------------- one model's draw

int Gl3Model3D::Begin(const Model3DBegin& b, Model3DBeginAnswer* answer) {
  if (answer) {
    // The shader variant takes its fog and lighting from the module's
    // own choice on this device (-1: as chosen).
    *answer = {};
    answer->lighting = answer->fogMode = -1;
    // The mask stays 0 while lighting is off. With lights 0 and 2 on it is 1 + 4 = 5.
    for (int i = 0; i < kModel3DLights && cache_.Lighting(); ++i)
      if (cache_.LightEnabled(i)) answer->lightMask |= 1 << i;
  }
  cache_.SetZEnable(b.depthTest);
  cache_.SetZWriteEnable(b.depthWrite);
  cache_.SetZFunc(b.depthFunc);
  cache_.SetDepthBias(b.depthBias);
  cache_.SetMaxAnisotropy(b.maxAnisotropy > 0 ? b.maxAnisotropy : 1, -1);
  cache_.SetFillMode(b.wireframe ? 2 : 3);
  cache_.SetPrimitiveMode(GL_TRIANGLES);
  cache_.SetPremultipliedAlpha(b.premultipliedAlpha);
  // Kept for SetMaterial, which needs it to choose the blend mode, so Begin has to come first.
  premultiplied_ = b.premultipliedAlpha;
  return 0;
}

int Gl3Model3D::SetMaterial(const Model3DMaterial& m) {
  cache_.SetMaterial(m.colours, m.switches);
  if (m.outline) cache_.SetOutlineParam(m.outlineWidth);
  cache_.SetCullMode(m.cullMode);
  const float factor[4] = {1, 1, 1, m.factorAlpha};
  cache_.SetFactorColor(factor);
  // A mode without an index leaves the blend mode of the previous material in force.
  if (const int index = gl3_model3d::BlendIndex(m.blendMode, premultiplied_); index >= 0) cache_.SetBlendMode(index);
  cache_.SetSpecular(m.specular);
  // An outline stops here, so the vertex colour switches and the alpha test stay as they were last
  // set.
  if (m.outline) return 0;
  cache_.SetUseVertexDiffuse(m.vertexDiffuse);
  cache_.SetUseVertexSpecular(m.vertexSpecular);
  cache_.SetAlphaTestFunc(m.alphaTest ? m.alphaFunc : 8);
  cache_.SetAlphaTestRef(m.alphaTest ? m.alphaRef : -1);
  return 0;
}

int Gl3Model3D::SetTextures(const Model3DTextures& t) {
  // Any other transform mode leaves the current transform alone.
  if (t.transformMode == 1) cache_.SetTextureTransform(1, t.transform);
  if (t.transformMode == 0) cache_.SetTextureTransform(0, nullptr);
  // Units 0 to 5, then the second diffuse texture (7), then the volume (6).
  const Gl3Image* images[kModel3DTextureSlots] = {};
  for (int slot = 0; slot < kModel3DTextureSlots; ++slot) {
    // A slot outside the mask keeps its present texture. A slot in the mask without a graph passes
    // null instead.
    if (!(t.slotMask & (1u << slot))) continue;
    const Model3DTextureSlot& s = t.slots[slot];
    if (slot == kModel3DVolumeSlot) {
      // The volume comes from the owner, not from the slot's graph, and its sampler is set only
      // when there is a volume.
      images[slot] = t.brightnessVolume ? owner_.MaxBrightnessVolume() : nullptr;
      if (images[slot]) {
        cache_.SetTextureAddress(3, 3, 3, slot);
        cache_.SetSamplerFilter(0x15, slot);
      }
      continue;
    }
    images[slot] = gl3_model3d::ImageOf(s.graph);
    if (s.setModes) {
      cache_.SetTextureAddress(s.addressU, s.addressV, 3, slot);
      cache_.SetSamplerFilter(gl3_model3d::SamplerFilter(s.filter), slot);
    }
  }
  int first = 0;
  // Neighbouring slots in the mask go to the cache in one call. With bits 0, 1 and 3 set, the
  // calls are slots 0 to 1, then slot 3 alone.
  while (first < kModel3DVolumeSlot) {
    if (!(t.slotMask & (1u << first))) {
      ++first;
      continue;
    }
    int end = first;
    while (end < kModel3DVolumeSlot && (t.slotMask & (1u << end))) ++end;
    cache_.SetTextures(first, end - first, images + first);
    first = end;
  }
  if (t.slotMask & (1u << 7)) cache_.SetTextures(7, 1, images + 7);
  if (t.slotMask & (1u << kModel3DVolumeSlot)) cache_.SetTextures(kModel3DVolumeSlot, 1, images + kModel3DVolumeSlot);
  return 0;
}

int Gl3Model3D::Draw(const Model3DDraw& d) {
  // Checked before the cache is touched, because the weights index the layout tables directly.
  if (ProgramState(d.variant) != 1 || d.weights < 0 || d.weights > 2) return -1;
  cache_.SetVertexShader(vs_[d.variant], 1);
  cache_.SetFragmentShader(fs_[d.variant], 1);
  // The program depends on both shaders, so it is asked for only after the two are set.
  const GLuint program = cache_.CurrentProgram();
  if (!program) return -1;
  SamplerUnits(program);
  const GLuint layout = LayoutFor(d.weights, d.tangents ? 1 : 0, d.vertexBuffer, d.stride);
  if (!layout) return -1;
  cache_.SetVertexArray(layout);
  cache_.SetVertexBuffer(d.vertexBuffer, d.stride);
  if (d.setWorld) cache_.SetWorldMatrix(d.world);
  // Bones are packed 48 bytes apart, so bone 2 starts at byte 96. Those past kModel3DMaxBones are
  // dropped.
  for (int k = 0; k < d.boneCount && k < kModel3DMaxBones; ++k)
    Gl3UniformBuffer_Write(cache_.UniformBuffer(Gl3Block::VertexBones), static_cast<size_t>(k) * 48, d.bones[k], 48);
  if (d.viewIdentity) {
    // The view rows of the vertex constants as the identity, the lights
    // left where the library's view put them.
    static const float kRows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
    Gl3UniformBuffer_Write(cache_.UniformBuffer(Gl3Block::VertexBase), gl3block::kView, kRows, sizeof kRows);
  }
  cache_.ApplyPending();
  Gl3Api* gl = cache_.Api();
  gl->UseProgram(program);
  // GL stores the element buffer binding in the bound vertex array, so this must follow the choice
  // of layout.
  gl->BindElementBuffer(d.indexBuffer);
  gl->DrawIndexed(GL_TRIANGLES, d.indexCount, d.firstIndex, d.baseVertex);
  // The identity rows were written straight into the uniform buffer. Setting the view again after
  // the draw replaces them for later draws; without viewAfter they are left there.
  if (d.viewIdentity && d.viewAfter) cache_.SetViewMatrix(d.viewAfter);
  return 0;
}

// Vertices worked out on the processor are refused, so callers must be ready for -1.
int Gl3Model3D::DrawProcessorVertices(const Model3DProcessorDraw&) { return -1; }

// Puts back depth, culling, fill, alpha reference and world matrix, and empties units 7 and 6. The
// blend mode and units 0 to 5 stay as the last draw left them.
int Gl3Model3D::End(const Model3DEnd& e) {
  cache_.SetWorldMatrix(e.world);
  // The library's own settings come back for what follows.
  cache_.SetZEnable(e.depth.enable);
  cache_.SetZWriteEnable(e.depth.writeEnable);
  cache_.SetZFunc(e.depth.compareFunc);
  cache_.SetDepthBias(e.depth.bias);
  cache_.SetCullMode(e.cullMode);
  cache_.SetFillMode(e.fillMode);
  cache_.SetAlphaTestRef(-1);
  cache_.SetPremultipliedAlpha(0);
  const Gl3Image* none = nullptr;
  cache_.SetTextures(7, 1, &none);
  cache_.SetTextures(kModel3DVolumeSlot, 1, &none);
  return 0;
}

// Each linked program is told its sampler units once.
void Gl3Model3D::SamplerUnits(GLuint program) {
  for (int k = 0; k < samplersSetCount_; ++k)
    if (samplersSet_[k] == program) return;
  cache_.Api()->SetSamplerUnits(program, samplerNames_, samplerCount_);
  // Sampler units belong to the program in GL, so once is enough. When the list is full, a further
  // program is still set correctly, but again on each draw.
  if (samplersSetCount_ < 64) samplersSet_[samplersSetCount_++] = program;
}

GLuint Gl3Model3D::LayoutFor(int weights, int tangent, GLuint buffer, int stride) {
  // Two entries for each weight count: eight weights (2) with tangents (1) give index 5, the last.
  const int i = weights * 2 + tangent;
  int count = 0;
  const Gl3VertexAttribute* e = gl3_model3d::Attributes(weights, tangent, &count);
  Gl3Api* gl = cache_.Api();
  if (!gl || (!layouts_[i] && gl->CreateVertexArray(e, count, &layouts_[i]) != 0)) return 0;
  // A vertex array remembers its buffer and stride, so attaching is needed only when either
  // changes. Models that share a layout but not a buffer attach again at each switch.
  if (attached_[i] != buffer || attachedStride_[i] != stride) {
    gl->AttachVertexBuffer(layouts_[i], buffer, stride, e, count);
    attached_[i] = buffer;
    attachedStride_[i] = stride;
  }
  return layouts_[i];
}

}  // namespace DaDor
