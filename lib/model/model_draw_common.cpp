/*
 * Turns a mesh, its material and the current draw state into the values a draw needs: graph
 * handles, colours, shader variant, outline width, matrices and skinned vertices. Per-model
 * replacements and per-mesh overrides are resolved here, ahead of the material's own data.
 * Matrices are 3x4 with the translation in column 3, and a double path runs beside the float one.
 * Bone matrices have to be built before the skinning functions read them. The later functions fill
 * and send vertex memory through upload callbacks, with one growing scratch buffer shared between
 * calls.
 */
#include "lib/model/model_draw_common.h"

#include <algorithm>
#include <cmath>

#include "lib/base/log.h"
#include "lib/base/memory.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/mask.h"
#include "lib/model/model.h"
#include "lib/model/model_device.h"
#include "lib/model/model_internal.h"

namespace DaDor {

// Colours are four bytes per vertex. A mesh without them gets a pointer to a single shared entry,
// so fetch the pointer again for each vertex instead of stepping it forward.
const uint8_t* ModelVertex_Diffuse(const ModelBaseMesh& mesh, int vertex) {
  static const uint8_t kWhite[4] = {255, 255, 255, 255};
  return mesh.diffuse ? mesh.diffuse + vertex * 4 : kWhite;
}

const uint8_t* ModelVertex_Specular(const ModelBaseMesh& mesh, int vertex) {
  static const uint8_t kBlack[4] = {0, 0, 0, 0};
  return mesh.specular ? mesh.specular + vertex * 4 : kBlack;
}

// The first match wins: the model's own graph, then a replacement, then the alpha graph, then the
// plain graph. A base handle of 0 counts as none, while the first two are returned unchecked, so
// callers test the result for >= 0. An unset index of -1 ends at the range check.
int ModelDraw_GraphOfTexture(const ModelEntry* m, int index) {
  if (index < 0 || index >= m->base->textureCount) return -1;
  const ModelTexture& mt = m->textures[index];
  const ModelBaseTexture& bt = m->base->textures[index];
  if (mt.useOwnGraph) return mt.ownGraph;
  if (mt.replaced) return mt.replacementGraph;
  if (bt.alphaGraph > 0) return bt.alphaGraph;
  return bt.graph > 0 ? bt.graph : -1;
}

// Slots 0 to 2 are filled for every material and slots 3 to 5 just for types 1 and 2. A slot left
// at -1 has no texture; slot 1 has no fallback, so a missing normal map stays -1.
void ModelDraw_TextureGraphs(const ModelMesh* mesh, int graphs[kModelTextureSlots]) {
  const ModelEntry* m = mesh->frame->model;
  const ModelBaseMaterial* mat = mesh->material;
  // The default textures are loaded on first use, which has to happen before the white handle is
  // read below.
  if (ModelTexture_White() < 0) ModelTexture_LoadWhiteBlack();
  const int white = ModelTexture_White();
  for (int i = 0; i < kModelTextureSlots; ++i) graphs[i] = -1;
  const int diffuse = ModelDraw_GraphOfTexture(m, mat->diffuseTexture);
  graphs[0] = diffuse >= 0 ? diffuse : white;
  graphs[1] = ModelDraw_GraphOfTexture(m, mat->normalMap);
  const int specular = ModelDraw_GraphOfTexture(m, mat->specularMap);
  graphs[2] = specular >= 0 ? specular : white;
  if (mat->type != 1 && mat->type != 2) return;
  const int toonD = ModelDraw_GraphOfTexture(m, mat->diffuseGradation);
  // With no usable gradation texture, type 1 takes a default gradation, where -2 is kept and any
  // other value becomes -1. Type 2 takes plain white.
  graphs[3] = toonD >= 0       ? toonD
              : mat->type == 1 ? ModelTexture_GetDefault(mat->diffuseGradationDefault == -2 ? -2 : -1)
                               : white;
  const int toonS = ModelDraw_GraphOfTexture(m, mat->specularGradation);
  graphs[4] = toonS >= 0 ? toonS : ModelTexture_GetDefault(mat->specularGradationDefault == -2 ? -2 : -1);
  if (mat->sphereMap >= 0) {
    const int sphere = ModelDraw_GraphOfTexture(m, mat->sphereMap);
    // Sphere mode 2 falls back on white and the other modes on black. The slot stays -1 when the
    // material names no sphere map at all.
    graphs[5] = sphere >= 0 ? sphere : mat->sphereMode == 2 ? white : ModelTexture_Black();
  }
}

// Gives the material's texture index only if the slot really holds that texture's graph. If
// diffuse texture 3 has no graph, slot 0 holds white, the lookup gives -1, and so does this
// function.
int ModelDraw_SlotTexture(const ModelMesh* mesh, const int graphs[kModelTextureSlots], int slot) {
  const ModelBaseMaterial* mat = mesh->material;
  const int textures[kModelTextureSlots] = {mat->diffuseTexture,   mat->normalMap,         mat->specularMap,
                                            mat->diffuseGradation, mat->specularGradation, mat->sphereMap};
  if (slot < 0 || slot >= kModelTextureSlots) return -1;
  const int texture = textures[slot];
  const int graph = ModelDraw_GraphOfTexture(mesh->frame->model, texture);
  return graph >= 0 && graph == graphs[slot] ? texture : -1;
}

int ModelDraw_SecondTexture(const ModelMesh* mesh) {
  const int texture = mesh->material->secondTexture;
  return ModelDraw_GraphOfTexture(mesh->frame->model, texture) >= 0 ? texture : -1;
}

int ModelDraw_SecondMode(const ModelMesh* mesh) {
  const int mode = mesh->material->secondBlendMode;
  return mode >= 0 && mode <= 2 ? mode : 0;
}

bool ModelDraw_SecondUsesSet1(const ModelMesh* mesh) { return mesh->base->uvSetCount > 1 && mesh->base->uv[1]; }

// Returns 0 when the final diffuse alpha is practically zero, else 1. The test comes after the
// scaling, so an alpha of 0.5 with effScale[3] at 0 gives 0. The parameters are filled in either
// way.
int ModelDraw_MaterialColours(const ModelMesh* mesh, MaterialParams* p) {
  const ModelBaseMaterial* mat = mesh->material;
  std::memcpy(p->diffuse, mat->diffuse, sizeof p->diffuse);
  std::memcpy(p->ambient, mat->ambient, sizeof p->ambient);
  std::memcpy(p->specular, mat->specular, sizeof p->specular);
  std::memcpy(p->emissive, mat->emissive, sizeof p->emissive);
  p->power = mat->power;
  // effScale holds four groups of four factors, in the order diffuse, ambient, specular, emissive.
  if (mesh->state.effOverride)
    for (int i = 0; i < 4; ++i) {
      p->diffuse[i] *= mesh->state.effScale[i];
      p->ambient[i] *= mesh->state.effScale[4 + i];
      p->specular[i] *= mesh->state.effScale[8 + i];
      p->emissive[i] *= mesh->state.effScale[12 + i];
    }
  return p->diffuse[3] <= 1e-7f ? 0 : 1;
}

int ModelDraw_BlendMode(const ModelMesh* mesh) {
  return mesh->blendModeOverride >= 0 ? mesh->blendModeOverride : mesh->material->blendMode;
}

float ModelDraw_FactorAlpha(const ModelMesh* mesh) {
  const int param = mesh->blendParamOverride >= 0 ? mesh->blendParamOverride : mesh->material->blendParam;
  return static_cast<float>(param) * mesh->state.effOpacity / 255.0f;
}

bool ModelDraw_SpecularOn(const ModelMesh* mesh) {
  const ModelBaseMaterial* mat = mesh->material;
  return mesh->base->useVertexSpecular || mat->specular[0] > 1e-5f || mat->specular[1] > 1e-5f ||
         mat->specular[2] > 1e-5f;
}

// On false, t is left unwritten and no transform is needed. Otherwise the frame's transform, or
// identity, has its two diagonal terms multiplied by the diffuse texture's scale: identity with
// scaleU 2 gives t[0] = 2.
bool ModelDraw_TextureTransform(const ModelMesh* mesh, float t[16]) {
  const ModelEntry* m = mesh->frame->model;
  const ModelBaseMaterial* mat = mesh->material;
  const ModelBaseTexture* dt = mat->diffuseTexture >= 0 ? &m->base->textures[mat->diffuseTexture] : nullptr;
  const bool scaled = dt && (std::fabs(dt->scaleU - 1.0f) > 0.0001f || std::fabs(dt->scaleV - 1.0f) > 0.0001f);
  if (!scaled && !mesh->frame->textureTransformOn) return false;
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(t, mesh->frame->textureTransformOn ? mesh->frame->textureTransform : kIdentity, sizeof kIdentity);
  if (dt) {
    t[0] *= dt->scaleU;
    t[5] *= dt->scaleV;
  }
  return true;
}

ModelShaderVariant ModelDraw_ShaderVariant(const ModelMesh* mesh, int pass, int kindKey) {
  const ModelBaseMaterial* mat = mesh->material;
  const DrawTransformState& t = DrawStateRecord.transform;
  ModelShaderVariant v{};
  v.pass = pass;
  v.skin = kindKey;
  v.toon = mat->type == 1 ? 1 : mat->type == 2 ? 2 : 0;
  v.fog = t.fogEnable ? std::clamp(t.fogMode, 0, 3) : 0;
  // Material types 3 to 8 are drawn unlit.
  v.lighting = !t.lightingDisabled && (mat->type <= 2) ? 1 : 0;
  v.normalMap = mat->normalMap >= 0 ? 1 : 0;
  // 0 means no second texture and 1 to 3 stand for blend modes 0 to 2. Passes other than 0 leave
  // it out.
  v.second = pass == 0 && ModelDraw_SecondTexture(mesh) >= 0 ? 1 + ModelDraw_SecondMode(mesh) : 0;
  return v;
}

// The pending flag makes repeated calls harmless: after the first one, later calls return at once
// until the flag is cleared elsewhere.
void ModelDraw_BeginMask() {
  if (MaskScreen.inUse != 1 || MaskScreen.pending) return;
  const GraphRect& a = DrawStateRecord.area;
  Mask_BeginDraw(a.left, a.top, a.right, a.bottom);
  MaskScreen.pending = 1;
}

// Either width is enough, but the material must be of type 1 or 2 and the model must not have
// outlines turned off.
bool ModelDraw_HasOutline(const ModelMesh* mesh) {
  const ModelBaseMaterial* mat = mesh->material;
  return !mesh->frame->model->noOutline && (mat->type == 1 || mat->type == 2) &&
         (mat->outlineWidth > 1e-6f || mat->outlineMinWidth > 1e-6f);
}

// Measures how wide the outline would be on screen at the frame's origin. It projects the origin
// and a second point one outline width to the side, then passes the horizontal distance on to be
// compared with the minimum width.
float ModelDraw_OutlineWidth(const ModelMesh* mesh) {
  const ModelBaseMaterial* mat = mesh->material;
  float scratch[3][4];
  const float(*fm)[4] = ModelDraw_FrameMatrix(mesh->frame, scratch);
  const MATRIX_D& view = DrawStateRecord.transform.view;
  Vec3D a{}, c{};
  Transform_ToScreenD(&a, fm[0][3], fm[1][3], fm[2][3]);
  // Along the view's x axis (its first column) by the outline width.
  const double w = mat->outlineWidth;
  Transform_ToScreenD(&c, fm[0][3] + view.m[0][0] * w, fm[1][3] + view.m[1][0] * w, fm[2][3] + view.m[2][0] * w);
  return Model_OutlineWidthFor(mat->outlineWidth, std::fabs(c.x - a.x), mat->outlineMinWidth);
}

// Applies a, then b. If a moves x by 1 and b scales by 2, out[0][3] is 2 * 1 + 0 = 2. The result
// is written while the inputs are still being read, so out must not be a or b.
void ModelDraw_Then(float out[3][4], const float a[3][4], const float b[3][4]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      float v = b[r][0] * a[0][c] + b[r][1] * a[1][c] + b[r][2] * a[2][c];
      if (c == 3) v += b[r][3];
      out[r][c] = v;
    }
}

// In double mode the result points into scratch, so scratch must outlive its use. Otherwise it is
// the frame's own matrix and scratch is untouched.
const float (*ModelDraw_FrameMatrix(const ModelFrame* f, float scratch[3][4]))[4] {
  if (ModelModule.doubleMatrices) {
    Matrix4x3D_ToFloat(scratch, f->matrixD);
    return scratch;
  }
  return f->matrix;
}

namespace {

// a x b for 4x3 matrices in doubles (apply a, then b).
void ThenD(double out[3][4], const double a[3][4], const double b[3][4]) {
  // Building the product in a local lets out be the same array as a or b, which
  // ModelDraw_BoneThenViewD relies on.
  double r[3][4];
  for (int i = 0; i < 3; ++i)
    for (int c = 0; c < 4; ++c) {
      double v = b[i][0] * a[0][c] + b[i][1] * a[1][c] + b[i][2] * a[2][c];
      if (c == 3) v += b[i][3];
      r[i][c] = v;
    }
  std::memcpy(out, r, sizeof r);
}

// The library's view in the 4x3 form (row i = column i of the 4x4).
void View4x3(double out[3][4]) {
  const MATRIX_D& v = DrawStateRecord.transform.view;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) out[i][j] = v.m[j][i];
}

}  // namespace

void ModelDraw_ViewD(double out[3][4]) { View4x3(out); }

// The product is formed in doubles and narrowed last, so large positions can cancel without loss.
// A frame at x = 16777217 with a view offset of -16777216 gives 1; narrowing the frame first would
// give 0.
void ModelDraw_FrameThenView(float out[3][4], const ModelFrame* f) {
  double view[3][4], m[3][4];
  View4x3(view);
  ThenD(m, f->matrixD, view);
  Matrix4x3D_ToFloat(out, m);
}

// Order is bind inverse, frame, then view. Without bind inverses the frame matrix is used
// directly.
void ModelDraw_BoneThenViewD(double out[3][4], const ModelVertexGroup* grp, int k, const ModelFrame* f) {
  double view[3][4];
  View4x3(view);
  std::memcpy(out, f->matrixD, sizeof(double[3][4]));
  if (grp->bindInverse) {
    double bind[3][4];
    // Each bind inverse is 12 consecutive floats, row by row: i = 7 lands in [1][3].
    for (int i = 0; i < 12; ++i) bind[i / 4][i % 4] = grp->bindInverse[k * 12 + i];
    ThenD(out, bind, out);
  }
  ThenD(out, out, view);
}

void ModelDraw_BoneThenView(float out[3][4], const ModelVertexGroup* grp, int k, const ModelFrame* f) {
  double m[3][4];
  ModelDraw_BoneThenViewD(m, grp, k, f);
  Matrix4x3D_ToFloat(out, m);
}

void ModelDraw_BoneMatrix(float out[3][4], const ModelVertexGroup* grp, int k, const float frameMatrix[3][4]) {
  if (grp->bindInverse) {
    ModelDraw_Then(out, reinterpret_cast<const float(*)[4]>(grp->bindInverse + k * 12), frameMatrix);
  } else {
    std::memcpy(out, frameMatrix, sizeof(float[3][4]));
  }
}

// Fills at most kModelMaxSkinMatrices entries, so out needs no more room than that. The skinning
// functions skip indices past the same two limits and so never read an unfilled entry.
void ModelDraw_BoneMatrices(float out[][3][4], const ModelEntry* m, const ModelVertexGroup* grp) {
  for (int k = 0; k < grp->matrixCount && k < kModelMaxSkinMatrices; ++k) {
    float scratch[3][4];
    ModelDraw_BoneMatrix(out[k], grp, k, ModelDraw_FrameMatrix(&m->frames[grp->matrixFrames[k]], scratch));
  }
}

// Sums the weighted bone transforms of one vertex. Weights are not rescaled, so a skipped
// influence simply loses its share, and a vertex with no usable weight ends at the origin. Normals
// ignore translation and are not normalised. The outputs are cleared first, so they must not
// overlap p or n.
void ModelDraw_SkinVertex(const float bones[][3][4], const ModelVertexGroup* grp, const ModelGroupVertex& gv,
                          const float* p, const float* n, float op[3], float on[3]) {
  for (int r = 0; r < 3; ++r) op[r] = on[r] = 0.0f;
  for (int i = 0; i < 8; ++i) {
    const float w = gv.weight[i];
    if (w == 0.0f || gv.matrix[i] >= grp->matrixCount || gv.matrix[i] >= kModelMaxSkinMatrices) continue;
    const float(*bm)[4] = bones[gv.matrix[i]];
    for (int r = 0; r < 3; ++r) {
      op[r] += w * (bm[r][0] * p[0] + bm[r][1] * p[1] + bm[r][2] * p[2] + bm[r][3]);
      on[r] += w * (bm[r][0] * n[0] + bm[r][1] * n[1] + bm[r][2] * n[2]);
    }
    // A full first weight leaves nothing for the others, which saves the remaining checks for
    // vertices tied to one bone.
    if (i == 0 && w == 1.0f) break;
  }
}

// Same blend as ModelDraw_SkinVertex, but summed in doubles and narrowed once at the end, to go
// with the matrices from ModelDraw_BoneThenViewD.
void ModelDraw_SkinVertexD(const double bones[][3][4], const ModelVertexGroup* grp, const ModelGroupVertex& gv,
                           const float* p, const float* n, float op[3], float on[3]) {
  double pd[3] = {}, nd[3] = {};
  for (int i = 0; i < 8; ++i) {
    const double w = gv.weight[i];
    if (w == 0.0 || gv.matrix[i] >= grp->matrixCount || gv.matrix[i] >= kModelMaxSkinMatrices) continue;
    const double(*bm)[4] = bones[gv.matrix[i]];
    for (int r = 0; r < 3; ++r) {
      pd[r] += w * (bm[r][0] * p[0] + bm[r][1] * p[1] + bm[r][2] * p[2] + bm[r][3]);
      nd[r] += w * (bm[r][0] * n[0] + bm[r][1] * n[1] + bm[r][2] * n[2]);
    }
    if (i == 0 && w == 1.0) break;
  }
  for (int r = 0; r < 3; ++r) {
    op[r] = static_cast<float>(pd[r]);
    on[r] = static_cast<float>(nd[r]);
  }
}

}  // namespace DaDor

namespace DaDor {

namespace {
// One scratch block shared by all users in this program, so its contents last only until the next
// user writes or the block grows.
uint8_t* g_common = nullptr;
size_t g_commonSize = 0;
}  // namespace

// Grows the buffer but never shrinks it. Growing frees the old block first, so earlier contents
// and pointers are lost. Returns 0 on success, -1 on failure.
int Model_SetupCommonBuffer(size_t bytes) {
  if (g_commonSize >= bytes && g_common) return 0;
  // Adds 16384 bytes of slack to spare later reallocations and rounds up to 16: a request for 100
  // becomes 16499 / 16 * 16 = 16496.
  const size_t size = (bytes + 16384 + 15) / 16 * 16;
  Memory_Free(g_common);
  g_common = static_cast<uint8_t*>(Memory_Alloc(size, __FILE__, __LINE__));
  if (!g_common) {
    g_commonSize = 0;
    Log_FormatWide(u"モデル処理用の汎用バッファの作成に失敗しました( サイズ %d byte )\n", static_cast<int>(size));
    return -1;
  }
  g_commonSize = size;
  return 0;
}

size_t Model_CommonBufferSize() { return g_commonSize; }

void Model_FreeCommonBuffer() {
  Memory_Free(g_common);
  g_common = nullptr;
  g_commonSize = 0;
}

// Indices take two bytes each. On -1 one of the two blocks may still be allocated and stays in the
// record.
int ModelRecord_AllocMemory(ModelVertexRecord* r) {
  r->vertexData = Memory_AllocZero(static_cast<size_t>(r->vertexCount) * r->stride, __FILE__, __LINE__);
  r->indexData = Memory_AllocZero(static_cast<size_t>(r->indexCount) * 2, __FILE__, __LINE__);
  return r->vertexData && r->indexData ? 0 : -1;
}

// The memory is freed straight after the uploads, so the callback must have finished with the data
// when it returns. Clearing the pointers makes a second call upload nothing.
void ModelRecord_SendMemory(ModelVertexRecord* r,
                            void (*upload)(uint32_t buffer, bool indices, const void* data, size_t bytes)) {
  if (r->vertexData) upload(r->vertexBuffer, false, r->vertexData, static_cast<size_t>(r->vertexCount) * r->stride);
  if (r->indexData) upload(r->indexBuffer, true, r->indexData, static_cast<size_t>(r->indexCount) * 2);
  Memory_Free(r->vertexData);
  Memory_Free(r->indexData);
  r->vertexData = r->indexData = nullptr;
}

// Rebuilds the vertices of each group from its mesh's work positions and normals and sends them to
// this model's own buffer. Groups without a buffer, a record or work positions are skipped. The
// result is 0 even if a group was skipped.
int ModelDraw_UploadShapes(ModelEntry* m, ModelShapedVertexWriter write,
                           void (*upload)(uint32_t buffer, const uint8_t* data, size_t bytes)) {
  ModelBaseEntry* b = m->base;
  for (int gi = 0; m->groupSlots && gi < b->vertexGroupCount; ++gi) {
    ModelVertexGroup& grp = b->vertexGroups[gi];
    ModelGroupSlot& slot = m->groupSlots[gi];
    const ModelMesh& mesh = m->meshes[grp.mesh];
    if (!slot.vertexBuffer || !grp.record || !mesh.workPositions) continue;
    const int stride = grp.record->stride;
    const size_t bytes = static_cast<size_t>(grp.vertexCount) * stride;
    if (Model_SetupCommonBuffer(bytes) != 0) continue;  // logged; the upload is skipped
    const int key = ModelVertexGroup_Key(b, &grp);
    for (int k = 0; k < grp.vertexCount; ++k)
      write(g_common + static_cast<size_t>(k) * stride, key, b, &grp, k, 0, mesh.workPositions, mesh.workNormals);
    // The next group overwrites the same scratch memory, so the callback must consume it before
    // returning.
    upload(slot.vertexBuffer, g_common, bytes);
  }
  return 0;
}

// Widens an outline whose projected size is below the minimum, in proportion. With width 0.5,
// projected 0.5625 and minimum 0, the limit becomes 1.125 and the result 0.5 * 2 = 1.
float Model_OutlineWidthFor(float width, double projected, float minimum) {
  const float m = minimum < 1e-7f ? 1.125f : minimum;
  if (projected >= m) return width;
  // A nearly zero projection would make the division blow up, so a fixed large factor is used in
  // its place.
  if (projected < 1e-8) return width * 10000000.0f;
  return width * static_cast<float>(m / projected);
}

}  // namespace DaDor
