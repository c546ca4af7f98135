// The GL 3.3 back end's uniform buffers, each with a copy
// in main memory that the state cache's setters write and that is uploaded
// only when it is dirty and differs from what was uploaded last. The back end keeps seven of them with fixed byte
// layouts (the shaders' uniform blocks are declared std140 to match); the
// same record serves the library's ShaderConstantBuffer handles.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/graphics/backends/gl3/gl3_api.h"

namespace DaDor {

struct Gl3UniformBuffer {
  int32_t size;  // bytes, a multiple of 16
  GLuint buffer;
  uint8_t* data;  // the copy in main memory (size bytes)
  uint8_t* sent;  // what the last upload sent (size bytes)
  // 0: GL holds the copy; 1: written since the last upload (uploaded if it
  // differs from `sent`); 2: uploaded whatever it holds (GL's storage is new
  // or not known to hold `sent`).
  int32_t dirty;
  Gl3UniformBuffer* next;
  Gl3UniformBuffer* prev;
};

// Null with the reason logged: a size that is not a multiple of 16, no
// memory, or a buffer GL refused.
Gl3UniformBuffer* Gl3UniformBuffer_Create(Gl3Api& gl, int size, int onWorker = 0);
// `state`: the state cache whose bindings may hold it (they are cleared).
class Gl3StateCache;
void Gl3UniformBuffer_Release(Gl3Api& gl, Gl3UniformBuffer* buffer, Gl3StateCache* state = nullptr);
// Sends the copy when it is dirty and differs from what was sent last (a
// block set to one value for the draws and another between them is not
// sent twice a frame for nothing), and clears the mark.
void Gl3UniformBuffer_Upload(Gl3Api& gl, Gl3UniformBuffer* buffer);
// Marks it to be sent whole at the next upload, whatever was sent before.
inline void Gl3UniformBuffer_MarkUnsent(Gl3UniformBuffer* b) { b->dirty = 2; }
int Gl3UniformBuffer_Count();

// Writes into the copy and marks it dirty.
inline void Gl3UniformBuffer_Write(Gl3UniformBuffer* b, size_t offset, const void* src, size_t bytes) {
  std::memcpy(b->data + offset, src, bytes);
  if (!b->dirty) b->dirty = 1;
}
inline void Gl3UniformBuffer_WriteFloat(Gl3UniformBuffer* b, size_t offset, float v) {
  Gl3UniformBuffer_Write(b, offset, &v, sizeof v);
}
inline void Gl3UniformBuffer_WriteInt(Gl3UniformBuffer* b, size_t offset, int32_t v) {
  Gl3UniformBuffer_Write(b, offset, &v, sizeof v);
}

// The seven buffers, in the order they are made and bound. The shaders'
// uniform blocks keep their names: "Common", "VsBase", "VsOther",
// "VsLocalWorld", "PsBase", "PsShadowMap" and "PsFilter" in this order.
enum class Gl3Block : int {
  Common = 0,         // lights, material, fog: vertex binding 0 and fragment binding 0
  VertexBase,         // projections, view, world, vertex-colour switches: vertex binding 1
  VertexOther,        // shadow-map matrices, texture transform: vertex binding 2
  VertexBones,        // the model back end's bone matrices: vertex binding 3
  FragmentBase,       // factor colour, premultiplied alpha, alpha test: fragment binding 1
  FragmentShadowMap,  // shadow-map parameters: fragment binding 2
  FragmentFilter,     // the image filters' parameters: fragment binding 3
  Count
};
constexpr int kGl3BlockCount = static_cast<int>(Gl3Block::Count);
constexpr int kGl3BlockSize[kGl3BlockCount] = {768, 256, 288, 2592, 48, 96, 256};

// Byte layouts (floats unless noted; matrices transposed, row by row).
namespace gl3block {
// Common.
constexpr size_t kLightBlock = 112;  // 6 blocks from 0
constexpr size_t kLightType = 0;     // int
constexpr size_t kLightPosition = 16;
constexpr size_t kLightRangeSq = 28;
constexpr size_t kLightDirection = 32;
constexpr size_t kLightFalloff = 44;
constexpr size_t kLightDiffuse = 48;
constexpr size_t kLightCosHalfPhi = 60;
constexpr size_t kLightSpecular = 64;
constexpr size_t kLightSpotScale = 76;  // 1 / (cos(theta / 2) - cos(phi / 2))
constexpr size_t kLightAmbient = 80;
constexpr size_t kLightAttenuation = 96;
constexpr size_t kMaterialDiffuse = 672;
constexpr size_t kMaterialSpecular = 688;
constexpr size_t kMaterialAmbientEmissive = 704;  // global ambient x material ambient + emissive
constexpr size_t kMaterialPower = 720;
constexpr size_t kMaterialExtra = 724;  // three floats
constexpr size_t kFogEndOverRange = 736;
constexpr size_t kFogMinusOneOverRange = 740;
constexpr size_t kFogDensity = 744;
constexpr size_t kFogE = 748;
constexpr size_t kFogColor = 752;
// VertexBase.
constexpr size_t kProjection2D = 0;
constexpr size_t kProjection = 64;
constexpr size_t kView = 128;     // three rows
constexpr size_t kWorld = 176;    // three rows
constexpr size_t kOutline = 224;  // four times
constexpr size_t kUseVertexDiffuse = 240;
constexpr size_t kUseVertexSpecular = 244;
constexpr size_t kSpecularOn = 248;
// VertexOther.
constexpr size_t kShadowMatrices = 0;      // three 4 x 4
constexpr size_t kTextureTransform = 192;  // two rows
// FragmentShadowMap.
constexpr size_t kShadowParams = 0;  // eight floats a slot
// FragmentBase.
constexpr size_t kFactorColor = 0;
constexpr size_t kPremultipliedAlpha = 16;
constexpr size_t kAlphaTestRef = 20;   // reference / 255
constexpr size_t kAlphaTestFunc = 32;  // int
}  // namespace gl3block

}  // namespace DaDor
