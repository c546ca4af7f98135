// The GL 3.3 back end's constant buffers: uniform buffers, each with a copy
// in main memory that the state cache's setters write and that is uploaded
// only when it is dirty. The back end keeps seven of them with fixed byte
// layouts (the shaders' uniform blocks are declared std140 to match); the
// same record serves the library's ShaderConstantBuffer handles.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/graphics/backends/gl3/gl3_api.h"

namespace DaDor {

struct Gl3ConstBuffer {
  int32_t size;  // bytes, a multiple of 16
  GLuint buffer;
  uint8_t* data;  // the copy in main memory (size bytes)
  int32_t dirty;
  Gl3ConstBuffer* next;
  Gl3ConstBuffer* prev;
};

// Null with the reason logged: a size that is not a multiple of 16, no
// memory, or a buffer GL refused.
Gl3ConstBuffer* Gl3ConstBuf_Create(int size, int onWorker = 0);
void Gl3ConstBuf_Release(Gl3ConstBuffer* buffer);
// Sends the copy when it is dirty and clears the mark.
void Gl3ConstBuf_Upload(Gl3ConstBuffer* buffer);
int Gl3ConstBuf_Count();

// Writes into the copy and marks it dirty.
inline void Gl3ConstBuf_Write(Gl3ConstBuffer* b, size_t offset, const void* src, size_t bytes) {
  std::memcpy(b->data + offset, src, bytes);
  b->dirty = 1;
}
inline void Gl3ConstBuf_WriteFloat(Gl3ConstBuffer* b, size_t offset, float v) {
  Gl3ConstBuf_Write(b, offset, &v, sizeof v);
}
inline void Gl3ConstBuf_WriteInt(Gl3ConstBuffer* b, size_t offset, int32_t v) {
  Gl3ConstBuf_Write(b, offset, &v, sizeof v);
}

// The seven buffers, in the order they are made and bound.
enum class Gl3Cb : int {
  Common = 0,    // lights, material, fog: vertex binding 0 and fragment binding 0
  VsBase,        // projections, view, world, vertex-colour switches: vertex binding 1
  VsOther,       // shadow-map matrices, texture transform: vertex binding 2
  VsLocalWorld,  // the model back end's bone matrices: vertex binding 3
  PsBase,        // factor colour, premultiplied alpha, alpha test: fragment binding 1
  PsShadowMap,   // shadow-map parameters: fragment binding 2
  PsFilter,      // the image filters' parameters: fragment binding 3
  Count
};
constexpr int kGl3CbCount = static_cast<int>(Gl3Cb::Count);
constexpr int kGl3CbSize[kGl3CbCount] = {768, 256, 288, 2592, 48, 96, 256};

// Byte layouts (floats unless noted; matrices transposed, row by row).
namespace gl3cb {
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
// VsBase.
constexpr size_t kProjection2D = 0;
constexpr size_t kProjection = 64;
constexpr size_t kView = 128;     // three rows
constexpr size_t kWorld = 176;    // three rows
constexpr size_t kOutline = 224;  // four times
constexpr size_t kUseVertexDiffuse = 240;
constexpr size_t kUseVertexSpecular = 244;
constexpr size_t kSpecularOn = 248;
// VsOther.
constexpr size_t kShadowMatrices = 0;      // three 4 x 4
constexpr size_t kTextureTransform = 192;  // two rows
// PsShadowMap.
constexpr size_t kShadowParams = 0;  // eight floats a slot
// PsBase.
constexpr size_t kFactorColor = 0;
constexpr size_t kPremultipliedAlpha = 16;
constexpr size_t kAlphaTestRef = 20;   // reference / 255
constexpr size_t kAlphaTestFunc = 32;  // int
}  // namespace gl3cb

}  // namespace DaDor
