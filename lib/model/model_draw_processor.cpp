// The processor-side vertices of a group drawn without device buffers or
// programs: its array (made from the mesh on first use), the positions and
// normals placed or skinned into it, the outline positions moved along the
// normals, and the toon lighting that writes the vertex colours and the
// gradation coordinates.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "lib/base/memory.h"
#include "lib/model/model.h"
#include "lib/model/model_draw_common.h"
#include "lib/model/model_internal.h"

namespace DaDor {

// The loop stops at both the group's matrix count and the array bound, so a group with more
// matrices than kModelMaxSkinMatrices fills the array and no further. `out` must hold that many
// entries. Scratch is only borrowed by Of for the length of one step.
void ModelDraw_SourceBones(float out[][3][4], const ModelMatrixSource& src, const ModelVertexGroup* grp) {
  for (int k = 0; k < grp->matrixCount && k < kModelMaxSkinMatrices; ++k) {
    float scratch[3][4];
    ModelDraw_BoneMatrix(out[k], grp, k, src.Of(grp->matrixFrames[k], scratch));
  }
}

int ModelDraw_SoftSets(const ModelBaseEntry* b, const ModelVertexGroup* grp) {
  return std::clamp(b->meshes[grp->mesh].uvSetCount, 0, 8);
}
// 32 bytes of position, normal and colours, then 16 a set. The floor of one set gives 16 x 5 = 80
// bytes, which is exactly 32 plus three sets. With two sets it is 96.
int ModelDraw_SoftStride(int sets) { return 16 * (std::max(sets, 1) + 4); }

uint8_t* ModelDraw_SoftVertices(const ModelBaseEntry* b, ModelVertexGroup* grp) {
  const int sets = ModelDraw_SoftSets(b, grp);
  const int stride = ModelDraw_SoftStride(sets);
  if (!grp->softExtra) {
    // The last 16 bytes are slack for ModelDraw_OutlinePositions, which rounds its start up by as
    // much as 15.
    const size_t bytes = static_cast<size_t>(grp->vertexCount) * stride + (grp->vertexCount + 1) * 16 + 16;
    // The group owns the array: later calls return the same one, and the back end's group release
    // frees it. A failed allocation leaves the pointer null, so the next call tries again.
    grp->softExtra = Memory_AllocZero(bytes, __FILE__, __LINE__);
    if (!grp->softExtra) return nullptr;
    const ModelBaseMesh& mesh = b->meshes[grp->mesh];
    auto* base = static_cast<uint8_t*>(grp->softExtra);
    for (int k = 0; k < grp->vertexCount; ++k) {
      uint8_t* v = base + static_cast<size_t>(k) * stride;
      // Group vertices are numbered on their own. meshVertex leads back to the mesh's arrays, and
      // several group vertices may share one.
      const int mv = grp->vertices[k].meshVertex;
      std::memcpy(v, mesh.positions + mv * 3, 12);
      std::memcpy(v + 12, mesh.normals + mv * 3, 12);
      std::memcpy(v + 24, ModelVertex_Diffuse(mesh, mv), 4);
      std::memcpy(v + 28, ModelVertex_Specular(mesh, mv), 4);
      for (int set = 0; set < sets; ++set) {
        float uv[4] = {0, 0, 1, 1};
        // A mesh carries coordinates for two sets at most; further sets, or one without data, keep
        // (0, 0, 1, 1).
        if (set < mesh.uvSetCount && set < 2 && mesh.uv[set]) {
          uv[0] = mesh.uv[set][mv * 2];
          uv[1] = mesh.uv[set][mv * 2 + 1];
        }
        std::memcpy(v + 32 + 16 * set, uv, 16);
      }
    }
  }
  return static_cast<uint8_t*>(grp->softExtra);
}

// Reads the positions and normals already in the array, so ModelDraw_FillPositions has to run
// first. The width counts in the space those are in: the mesh's own for rigid groups, world or
// view for skinned ones.
float* ModelDraw_OutlinePositions(const ModelVertexGroup* grp, uint8_t* soft, int stride, float width) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(soft + static_cast<size_t>(grp->vertexCount) * stride);
  // Rounds up to a multiple of 16: an address ending in 8 moves on by 8, one ending in 0 stays.
  auto* out = reinterpret_cast<float*>((at + 15) & ~static_cast<uintptr_t>(15));
  for (int k = 0; k < grp->vertexCount; ++k) {
    const auto* v = reinterpret_cast<const float*>(soft + static_cast<size_t>(k) * stride);
    const float len = std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5]);
    // Dividing by the length makes the normal's own scale drop out: length 2 and width 0.5 give
    // 0.25, and 0.25 x 2 moves the vertex by 0.5. A vertex with a zero normal stays in place.
    const float f = len > 1e-7f ? width / len : 0.0f;
    for (int a = 0; a < 3; ++a) out[k * 4 + a] = v[a] + v[3 + a] * f;
  }
  return out;
}

bool ModelDraw_Skinned(const ModelBaseEntry* b, const ModelVertexGroup* grp) {
  return grp->kind == 1 || grp->kind == 2 || (grp->kind == 3 && b->frames[b->meshes[grp->mesh].frame].skinField > 53);
}

bool ModelDraw_SkinsIntoView(const ModelBaseEntry* b, const ModelVertexGroup* grp, const ModelMatrixSource& src) {
  // A queued instance brings finished float matrices and no frame, so it is skinned into the world
  // even in double-precision mode. Drawing code asks this same question when it loads its
  // matrices; the two answers must agree, or the view is applied twice or not at all.
  return ModelModule.doubleMatrices != 0 && !src.instance && ModelDraw_Skinned(b, grp);
}

void ModelDraw_FillPositions(const ModelEntry* m, const ModelMesh* mesh, ModelVertexGroup* grp, uint8_t* soft,
                             int stride, const ModelMatrixSource& src) {
  const ModelBaseEntry* b = m->base;
  const ModelBaseMesh& bm = b->meshes[grp->mesh];
  // The source is the mesh, never the array, so skinning again for the next draw or instance
  // starts from unskinned vertices.
  const float* positions = mesh->workPositions ? mesh->workPositions : bm.positions;
  const float* normals = mesh->workNormals ? mesh->workNormals : bm.normals;
  const bool skinned = ModelDraw_Skinned(b, grp);
  const bool inView = ModelDraw_SkinsIntoView(b, grp, src);
  float bones[kModelMaxSkinMatrices][3][4];
  double bonesD[kModelMaxSkinMatrices][3][4];
  // Just one of the two bone arrays is filled, and the vertex loop below branches on the same
  // flags in the same order.
  if (inView)
    for (int k = 0; k < grp->matrixCount && k < kModelMaxSkinMatrices; ++k)
      ModelDraw_BoneThenViewD(bonesD[k], grp, k, &m->frames[grp->matrixFrames[k]]);
  else if (skinned)
    ModelDraw_SourceBones(bones, src, grp);
  for (int k = 0; k < grp->vertexCount; ++k) {
    const ModelGroupVertex& gv = grp->vertices[k];
    auto* v = reinterpret_cast<float*>(soft + static_cast<size_t>(k) * stride);
    if (inView)
      ModelDraw_SkinVertexD(bonesD, grp, gv, positions + gv.meshVertex * 3, normals + gv.meshVertex * 3, v, v + 3);
    else if (skinned)
      ModelDraw_SkinVertex(bones, grp, gv, positions + gv.meshVertex * 3, normals + gv.meshVertex * 3, v, v + 3);
    else {
      std::memcpy(v, positions + gv.meshVertex * 3, 12);
      std::memcpy(v + 3, normals + gv.meshVertex * 3, 12);
    }
  }
}

void ModelDraw_LightsInView(const LightParams lights[kModelDrawLights], int lightMask,
                            LightParams out[kModelDrawLights], float eye[3]) {
  double v[3][4];
  ModelDraw_ViewD(v);
  for (int i = 0; i < kModelDrawLights; ++i) {
    out[i] = lights[i];
    // A light outside the mask is passed on untransformed, so the lighting must be given the same
    // mask.
    if (!(lightMask & (1 << i))) continue;
    for (int r = 0; r < 3; ++r) {
      const LightParams& l = lights[i];
      // Positions take the view's translation, directions its rotation part alone. With a view
      // that only shifts z by 10, a light at z 5 goes to 15 and its direction is unchanged.
      out[i].position[r] =
          static_cast<float>(v[r][0] * l.position[0] + v[r][1] * l.position[1] + v[r][2] * l.position[2] + v[r][3]);
      out[i].direction[r] =
          static_cast<float>(v[r][0] * l.direction[0] + v[r][1] * l.direction[1] + v[r][2] * l.direction[2]);
    }
  }
  // The eye is the origin of view space.
  eye[0] = eye[1] = eye[2] = 0.0f;
}

// Needs the array filled by ModelDraw_FillPositions. World positions stay in locals and base
// colours come from the mesh, so a repeated call does not build on the colours of the last.
void ModelDraw_SoftToonLighting(const ModelMesh* mesh, const ModelVertexGroup* grp, uint8_t* soft, int stride,
                                const float world[3][4], bool renormalise, const LightParams* lights, int lightMask,
                                const float eye[3], float alpha) {
  const ModelBaseMesh& bm = *mesh->base;
  const ModelBaseMaterial* mat = mesh->material;
  MaterialParams p;
  ModelDraw_MaterialColours(mesh, &p);
  for (int k = 0; k < grp->vertexCount; ++k) {
    uint8_t* v = soft + static_cast<size_t>(k) * stride;
    const auto* pn = reinterpret_cast<const float*>(v);
    float pos[3], n[3];
    for (int r = 0; r < 3; ++r) {
      pos[r] = world[r][0] * pn[0] + world[r][1] * pn[1] + world[r][2] * pn[2] + world[r][3];
      n[r] = world[r][0] * pn[3] + world[r][1] * pn[4] + world[r][2] * pn[5];
    }
    // A world matrix that scales by 2 would otherwise double every diffuse term.
    if (renormalise) {
      const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
      if (len > 1e-12f)
        for (float& c : n) c /= len;
    }
    float toEye[3] = {eye[0] - pos[0], eye[1] - pos[1], eye[2] - pos[2]};
    const float eyeLen = std::sqrt(toEye[0] * toEye[0] + toEye[1] * toEye[1] + toEye[2] * toEye[2]);
    if (eyeLen > 1e-12f)
      for (float& c : toEye) c /= eyeLen;
    float dsum[3] = {}, ssum[3] = {};
    for (int i = 0; i < kModelDrawLights; ++i) {
      if (!(lightMask & (1 << i))) continue;
      const LightParams& l = lights[i];
      float L[3];
      float att = 1.0f;
      if (l.type == 3) {
        const float len = std::sqrt(l.direction[0] * l.direction[0] + l.direction[1] * l.direction[1] +
                                    l.direction[2] * l.direction[2]);
        // A directional light shines along its direction, so the vector to it is the reverse. A
        // zero direction gives a zero vector and the light adds nothing.
        for (int a = 0; a < 3; ++a) L[a] = len > 0 ? -l.direction[a] / len : 0.0f;
      } else {
        const float d[3] = {l.position[0] - pos[0], l.position[1] - pos[1], l.position[2] - pos[2]};
        const float dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A vertex exactly at the light takes (0, 0, 1) in place of a division by zero.
        for (int a = 0; a < 3; ++a) L[a] = dist > 0 ? d[a] / dist : (a == 2 ? 1.0f : 0.0f);
        const float den = l.attenuation0 + l.attenuation1 * dist + l.attenuation2 * dist * dist;
        att = den > 1e-7f ? 1.0f / den : 1e7f;
        if (l.type == 2) {
          const float len = std::sqrt(l.direction[0] * l.direction[0] + l.direction[1] * l.direction[1] +
                                      l.direction[2] * l.direction[2]);
          // Cosine between the spot's axis and the ray from light to vertex; L points the other
          // way, hence the minus.
          const float rho =
              len > 0 ? -(L[0] * l.direction[0] + L[1] * l.direction[1] + L[2] * l.direction[2]) / len : 0.0f;
          const float cosPhi = std::cos(l.phi / 2), cosTheta = std::cos(l.theta / 2);
          float cone = 0.0f;
          if (rho >= cosTheta)
            cone = 1.0f;
          else if (rho > cosPhi)
            cone = (rho - cosPhi) / (cosTheta - cosPhi);
          att *= cone;
        }
      }
      const float ndl = std::max(0.0f, n[0] * L[0] + n[1] * L[1] + n[2] * L[2]);
      for (int c = 0; c < 3; ++c) dsum[c] += l.diffuse[c] * ndl * att;
      // A surface facing away gets no highlight, even where its half vector would give one.
      if (ndl > 0) {
        float h[3] = {L[0] + toEye[0], L[1] + toEye[1], L[2] + toEye[2]};
        const float hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
        const float ndh = hl > 1e-12f ? std::max(0.0f, (n[0] * h[0] + n[1] * h[1] + n[2] * h[2]) / hl) : 0.0f;
        // The floor keeps the exponent above zero: pow(0, 0) is 1 and would light vertices whose
        // ndh is 0.
        const float sp = std::pow(ndh, std::max(mat->power, 1e-11f)) * att;
        for (int c = 0; c < 3; ++c) ssum[c] += l.specular[c] * sp;
      }
    }
    // The hue of a sum with its largest channel at 1, and the largest
    // channel, at which the gradation is read.
    const auto hue = [](const float sum[3], float out[3]) {
      // Sums (0.5, 0.25, 0) give hue (1, 0.5, 0) and return 0.5; (2, 1, 0) gives the same hue and
      // returns 1.
      const float peak = std::max(sum[0], std::max(sum[1], sum[2]));
      for (int c = 0; c < 3; ++c) out[c] = peak > 1e-7f ? sum[c] / peak : 0.0f;
      return std::clamp(peak, 0.0f, 1.0f);
    };
    float dh[3], sh[3];
    const float dm = hue(dsum, dh);
    const float sm = hue(ssum, sh);
    const int mv = grp->vertices[k].meshVertex;
    const uint8_t* vd = ModelVertex_Diffuse(bm, mv);
    const uint8_t* vs = ModelVertex_Specular(bm, mv);
    // The cast cuts the fraction off, so full brightness is stored as 254 and 127.5 as 127.
    const auto byte = [](float x) { return static_cast<uint8_t>(std::clamp(x, 0.0f, 254.9999f)); };
    for (int c = 0; c < 3; ++c) {
      const float dc = bm.useVertexDiffuse ? vd[c] / 255.0f : p.diffuse[c];
      const float sc = bm.useVertexSpecular ? vs[c] / 255.0f : p.specular[c];
      v[24 + c] = byte(dc * dh[c] * 255.0f);
      v[28 + c] = byte(sc * sh[c] * 255.0f);
    }
    // Lighting leaves the opacity alone. The factor scales just the diffuse alpha.
    v[27] = byte((bm.useVertexDiffuse ? vd[3] / 255.0f : p.diffuse[3]) * alpha * 255.0f);
    v[31] = byte((bm.useVertexSpecular ? vs[3] / 255.0f : p.specular[3]) * 255.0f);
    const float dpair[4] = {dm, dm, 1, 1}, spair[4] = {sm, sm, 1, 1};
    // Bytes 48 and 64 are the second and third sets, present even for a mesh with fewer because of
    // the stride's floor. The gradation textures are read at these coordinates.
    std::memcpy(v + 32 + 16, dpair, 16);
    std::memcpy(v + 32 + 32, spair, 16);
  }
}

}  // namespace DaDor
