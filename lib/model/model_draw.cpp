// Drawing one model: movie textures brought up to date, the inherited colour
// and visibility recomputed where flags say so, shapes morphed, frames culled
// by their bounding boxes, meshes sorted into the opaque list and the two
// semi-transparent ones, and each mesh handed to the active back end.
#include <cmath>
#include <cstring>
#include <vector>

#include "lib/base/memory.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/transform.h"
#include "lib/model/model.h"
#include "lib/model/model_device.h"
#include "lib/model/model_internal.h"

namespace DaDor {

namespace {

// Holds borrowed pointers in the order the meshes went to the device. Model_DrawCore refills it on
// each draw that reaches the drawing stage; a draw that returns -1 leaves the previous list in
// place.
std::vector<const ModelMesh*> g_lastDrawList;

// Child from parent.
void Combine(ModelDrawState& child, const ModelDrawState& parent) {
  // A parent that is not effectively visible hides its whole subtree, whatever the child's own
  // flag says.
  child.effVisible = child.visible && parent.effVisible ? 1 : 0;
  // With no override on either side effScale is left as it was, so readers must test effOverride
  // before using it. When both override, the scales multiply: 0.5 under a parent's 0.5 gives 0.25.
  if (!child.override && !parent.effOverride) {
    child.effOverride = 0;
  } else {
    if (child.override && !parent.effOverride) {
      std::memcpy(child.effScale, child.scale, sizeof child.scale);
    } else if (!child.override) {
      std::memcpy(child.effScale, parent.effScale, sizeof child.scale);
    } else {
      for (int i = 0; i < 16; ++i) child.effScale[i] = child.scale[i] * parent.effScale[i];
    }
    child.effOverride = 1;
  }
  child.effOpacity = child.opacity * parent.effOpacity;
}

// Needs the frame's state to be up to date already. It drops the cached semi-transparency answer
// because that answer depends on the opacity and scale just recomputed.
void RefreshMesh(ModelEntry* m, ModelMesh* mesh) {
  Combine(mesh->state, mesh->frame->state);
  *ModelMesh_ChangeWord(m, mesh) &= ~kModelChangeDrawState;
  mesh->semiDecided = 0;
}

void RefreshFrameMeshes(ModelEntry* m, ModelFrame* f) {
  const ModelBaseFrame* bf = f->base;
  for (int k = 0; k < bf->meshCount; ++k) RefreshMesh(m, &m->meshes[bf->firstMesh + k]);
}

// changeWords[0] carries the model-wide flag, so while it is set every frame of the model counts
// as changed.
bool FrameChanged(ModelFrame* f) {
  return (*ModelFrame_ChangeWord(f) & kModelChangeDrawState) != 0 ||
         (f->model->changeWords[0] & kModelChangeDrawState) != 0;
}

// The model's state as the parent of its top-level frames (its own values are
// the effective ones).
ModelDrawState RootState(const ModelEntry* m) {
  ModelDrawState root = m->state;
  root.effVisible = root.visible;
  root.effOverride = root.override;
  std::memcpy(root.effScale, root.scale, sizeof root.scale);
  root.effOpacity = root.opacity;
  return root;
}

int GraphHasAlpha(int graph) {
  const GRAPHRECORD* g = graph >= 0 ? GraphHandle_GetRecord(graph, 0) : nullptr;
  return g && g->texSet && g->texSet->format.alphaChannel ? 1 : 0;
}

}  // namespace

// The model-wide flag is set only when neither a frame nor a mesh is given; given both, each gets
// its own mark.
void Model_MarkDrawStateChanged(ModelEntry* m, ModelFrame* f, ModelMesh* mesh) {
  if (mesh) *ModelMesh_ChangeWord(m, mesh) |= kModelChangeDrawState;
  if (f) *ModelFrame_ChangeWord(f) |= kModelChangeDrawState;
  if (!f && !mesh) m->changeWords[0] |= kModelChangeDrawState;
}

// Recomputes from the topmost frame that needs it down through all its descendants, so each child
// combines with a finished parent. A given frame takes precedence over the mesh's own frame.
void ModelFrame_RefreshDrawState(ModelFrame* frame, ModelMesh* mesh) {
  ModelFrame* f = frame ? frame : (mesh ? mesh->frame : nullptr);
  if (!f) return;
  ModelEntry* m = f->model;
  if (!FrameChanged(f)) {
    if (mesh) RefreshMesh(m, mesh);
    return;
  }
  ModelFrame* start = nullptr;
  bool followSiblings = false;
  if (m->changeWords[0] & kModelChangeDrawState) {
    // The walk below starts at a top-level frame and follows siblings, so it recomputes the tree
    // as a whole; the individual frame and mesh marks are therefore dropped together with the
    // model-wide one.
    std::memset(m->changeWords, 0, sizeof(uint32_t) * static_cast<size_t>(m->changeWordCount));
    for (int i = 0; i < m->base->frameCount && !start; ++i)
      if (!m->frames[i].parent) start = &m->frames[i];
    followSiblings = true;
  } else {
    // Climbs while the parent is marked too. If the frame and its parent are marked but the
    // grandparent is not, the walk starts at the parent and takes the grandparent's state as
    // current.
    start = f;
    while (start->parent && (*ModelFrame_ChangeWord(start->parent) & kModelChangeDrawState)) start = start->parent;
    *ModelFrame_ChangeWord(start) &= ~kModelChangeDrawState;
  }
  const ModelDrawState root = RootState(m);
  struct Pending {
    ModelFrame* frame;
    bool siblings;
  };
  Pending stack[1024];
  int top = 0;
  if (start) stack[top++] = {start, followSiblings};
  while (top > 0) {
    const Pending p = stack[--top];
    ModelFrame* cur = p.frame;
    Combine(cur->state, cur->parent ? cur->parent->state : root);
    *ModelFrame_ChangeWord(cur) &= ~kModelChangeDrawState;
    cur->drawByte = 0;
    RefreshFrameMeshes(m, cur);
    // Siblings of the starting frame are followed only in the model-wide case, since they do not
    // depend on that frame. Children are pushed with the flag set, so the whole row below a
    // recomputed frame is visited.
    if (p.siblings && cur->nextSibling && top < 1024) stack[top++] = {cur->nextSibling, true};
    if (cur->firstChild && top < 1024) stack[top++] = {cur->firstChild, true};
  }
  // The walk was chosen for f, so a mesh hanging on another frame is refreshed separately.
  if (mesh && mesh->frame != f) RefreshMesh(m, mesh);
}

// Returns 1 for semi-transparent, 0 for opaque and -1 for a bad handle or index. A mesh is opaque
// only if blending, opacity, colour alpha and diffuse texture all agree; one failing test settles
// it.
int Model_IsMeshSemiTransparent(int handle, int meshIndex) {
  ModelEntry* m = Model_GetEntry(handle);
  if (!m || !m->base || meshIndex < 0 || meshIndex >= m->base->meshCount) return -1;
  ModelMesh* mesh = &m->meshes[meshIndex];
  // Must come before the cached answer is read, because the refresh is what invalidates it.
  if ((*ModelMesh_ChangeWord(m, mesh) & kModelChangeDrawState) || FrameChanged(mesh->frame))
    ModelFrame_RefreshDrawState(nullptr, mesh);
  if (mesh->semiDecided) return mesh->semiResult;
  const ModelBaseMesh* bm = mesh->base;
  const ModelBaseMaterial* mat = mesh->material;
  // A negative override means the material's own value applies.
  const int mode = mesh->blendModeOverride >= 0 ? mesh->blendModeOverride : mat->blendMode;
  const int param = mesh->blendParamOverride >= 0 ? mesh->blendParamOverride : mat->blendParam;
  bool opaque = mode == 1 && param == 255 && mesh->state.effOpacity == 1.0f;
  if (opaque) {
    if (bm->useVertexDiffuse)
      opaque = bm->translucentVertexColor == 0;
    else
      opaque = mat->diffuse[3] == 1.0f && (!mesh->state.effOverride || mesh->state.effScale[3] == 1.0f);
  }
  // Only the graph actually shown is asked for alpha: the texture's own graph first, then a
  // replacement, then the separate alpha graph, then the base graph.
  if (opaque && mat->diffuseTexture >= 0) {
    const ModelTexture& mt = m->textures[mat->diffuseTexture];
    const ModelBaseTexture& bt = m->base->textures[mat->diffuseTexture];
    int alpha;
    if (mt.useOwnGraph)
      alpha = GraphHasAlpha(mt.ownGraph);
    else if (mt.replaced)
      alpha = GraphHasAlpha(mt.replacementGraph);
    else if (bt.alphaGraph > 0)
      alpha = GraphHasAlpha(bt.alphaGraph);
    else
      alpha = GraphHasAlpha(bt.graph);
    opaque = alpha == 0;
  }
  mesh->semiDecided = 1;
  mesh->semiResult = opaque ? 0 : 1;
  return mesh->semiResult;
}

// Works in two passes: affected meshes are reset to their base vertices, then every active shape
// is added on top. Returns the number of meshes reset, or 0 at once when no shape has changed.
int Model_ApplyShapes(ModelEntry* m) {
  if (!m->shapeChanged) return 0;
  m->shapeChanged = 0;
  ModelBaseEntry* b = m->base;
  int rewritten = 0;
  for (int i = 0; i < b->meshCount; ++i) {
    ModelMesh& mesh = m->meshes[i];
    // This pass has to finish before the next one, which clears the shapeRefresh flags read here.
    // Without the reset, offsets would pile up from call to call.
    if (!mesh.base->hasShapes || !mesh.frame->shapeRefresh || !mesh.workPositions) continue;
    const size_t bytes = sizeof(float) * 3 * static_cast<size_t>(mesh.base->vertexCount);
    std::memcpy(mesh.workPositions, mesh.base->positions, bytes);
    std::memcpy(mesh.workNormals, mesh.base->normals, bytes);
    ++rewritten;
  }
  for (int fi = 0; fi < b->frameCount; ++fi) {
    ModelFrame& f = m->frames[fi];
    const ModelBaseFrame& bf = b->frames[fi];
    if (bf.shapeCount <= 0 || !f.shapeRefresh) continue;
    f.shapeRefresh = 0;
    // The vertices were already restored above, so with shapes off the mesh simply stays in its
    // base form.
    if (m->shapesOff) continue;
    for (int si = bf.firstShape; si < bf.firstShape + bf.shapeCount; ++si) {
      const ModelBaseShape& shape = b->shapes[si];
      float rate = shape.rate;
      for (int slot = 0; slot < m->attachSlotCount; ++slot) {
        // Cells lie in rows of attachSlotCount, one row a frame: with 4 slots, frame 2 and slot 1
        // use cell 9. A shape rate of 0.2 plus a cell rate of 0.5 times a block rate of 0.6 gives
        // 0.5.
        const ModelAttachmentCell& cell = m->attachCells[fi * m->attachSlotCount + slot];
        const ModelAttachmentSlot& s = m->attachSlots[slot];
        if (cell.flag && !s.suspended && s.block && s.block->shapeRates) rate += cell.rate * s.block->shapeRates[si];
      }
      // Negative totals are skipped as well as those near zero.
      if (rate < 1e-7f) continue;
      ModelMesh& mesh = m->meshes[shape.mesh];
      if (!mesh.workPositions) continue;
      for (int k = 0; k < shape.vertexCount; ++k) {
        const ModelShapeVertex& v = shape.vertices[k];
        for (int c = 0; c < 3; ++c) {
          // Shape vertices are offsets, so several shapes moving the same target add up. Normals
          // are summed the same way and not renormalised here.
          mesh.workPositions[v.target * 3 + c] += rate * v.position[c];
          mesh.workNormals[v.target * 3 + c] += rate * v.normal[c];
        }
      }
    }
  }
  return rewritten;
}

// The array still belongs to the list, so the pointer is good only until the next draw changes it.
int Model_LastDrawList(const ModelMesh* const** list) {
  *list = g_lastDrawList.data();
  return static_cast<int>(g_lastDrawList.size());
}

int Model_Draw(int handle) {
  ModelEntry* m = Model_GetEntry(handle);
  if (!m || !m->base) return -1;
  // Another model still pending is flushed first, ahead of this one. If this model is the pending
  // one, only the mark is dropped, as the draw below handles its queue itself.
  if (ModelModule.pending && ModelModule.pending != m) ModelPackDraw_Flush();
  if (ModelModule.pending == m) ModelModule.pending = nullptr;
  return Model_DrawCore(m);
}

int Model_DrawCore(ModelEntry* m) {
  ModelModuleState& s = ModelModule;
  if (!s.started || !m || !m->base) return -1;
  ModelBaseEntry* b = m->base;
  // Movie textures show the frame due now.
  const DrawStateHooks& hooks = DrawState_GetHooks();
  for (int i = 0; m->textures && i < b->textureCount; ++i) {
    if (!m->textures[i].useOwnGraph) continue;
    const GRAPHRECORD* g = GraphHandle_GetRecord(m->textures[i].ownGraph, 0);
    if (g && g->movieHandle != -1 && hooks.movieUpdateFrame) hooks.movieUpdateFrame(g->movieHandle, 0);
  }
  // One block, shared by all models and only ever grown, holds three arrays of equal length, since
  // any one list may have to take every mesh. With a capacity of 100 they start at 0, 100 and 200.
  if (s.meshListCapacity < b->meshCount) {
    Memory_Free(s.meshLists);
    s.meshLists = static_cast<ModelMesh**>(
        Memory_Alloc(sizeof(ModelMesh*) * 3 * static_cast<size_t>(b->meshCount), __FILE__, __LINE__));
    if (!s.meshLists) {
      s.meshListCapacity = 0;
      return -1;
    }
    s.meshListCapacity = b->meshCount;
  }
  ModelMesh** lists[3] = {s.meshLists, s.meshLists + s.meshListCapacity, s.meshLists + 2 * s.meshListCapacity};
  int counts[3] = {0, 0, 0};
  if (b->shapeCount > 0) ModelDevice_UpdateShapes(m);
  ModelDevice_BeginDraw(m);
  // Pack mode draws its copies with their own queued matrices, so a box placed by the frame's
  // matrix would say nothing about where they appear.
  const bool cull = !b->packMode;
  if (cull) Transform_RefreshDerived();
  for (int fi = 0; fi < b->frameCount; ++fi) {
    ModelFrame* f = &m->frames[fi];
    const ModelBaseFrame& bf = b->frames[fi];
    if (bf.meshCount <= 0) continue;
    // The visibility tested next is a computed value, so pending changes have to be applied first.
    if (FrameChanged(f)) ModelFrame_RefreshDrawState(f, nullptr);
    if (!f->state.effVisible) continue;
    if (cull && !bf.noCulling) {
      Vec3F corners[8];
      // Bits 0, 1 and 2 of c pick the maximum on x, y and z: corner 5 is maximum x, minimum y,
      // maximum z.
      for (int c = 0; c < 8; ++c) {
        const double p[3] = {(c & 1) ? bf.boxMax[0] : bf.boxMin[0], (c & 2) ? bf.boxMax[1] : bf.boxMin[1],
                             (c & 4) ? bf.boxMax[2] : bf.boxMin[2]};
        double out[3];
        for (int r = 0; r < 3; ++r)
          out[r] = s.doubleMatrices
                       ? f->matrixD[r][0] * p[0] + f->matrixD[r][1] * p[1] + f->matrixD[r][2] * p[2] + f->matrixD[r][3]
                       : static_cast<double>(f->matrix[r][0]) * p[0] + f->matrix[r][1] * p[1] + f->matrix[r][2] * p[2] +
                             f->matrix[r][3];
        corners[c] = {static_cast<float>(out[0]), static_cast<float>(out[1]), static_cast<float>(out[2])};
      }
      if (Camera_IsBoxOutsideView(corners) == 1) continue;
    }
    for (int k = 0; k < bf.meshCount; ++k) {
      const int mi = bf.firstMesh + k;
      ModelMesh* mesh = &m->meshes[mi];
      // A mesh can be marked without its frame, so its own flag is tested even after the frame was
      // refreshed.
      if (*ModelMesh_ChangeWord(m, mesh) & kModelChangeDrawState) ModelFrame_RefreshDrawState(nullptr, mesh);
      if (!mesh->state.effVisible) continue;
      if (b->materialOrder) {
        // Ascending material index, after the meshes of equal index.
        int at = counts[0];
        // Insertion sort; the strict comparison keeps equal materials in arrival order, so 2, 0, 2
        // becomes 0, 2, 2. In this mode semi-transparent meshes go into the first list too.
        while (at > 0 && lists[0][at - 1]->base->material > mesh->base->material) {
          lists[0][at] = lists[0][at - 1];
          --at;
        }
        lists[0][at] = mesh;
        ++counts[0];
      } else if (Model_IsMeshSemiTransparent(m->header.handle, mi) == 1) {
        // drawLast matters only for semi-transparent meshes; an opaque one stays in the first
        // list.
        const int list = mesh->base->drawLast ? 2 : 1;
        lists[list][counts[list]++] = mesh;
      } else {
        lists[0][counts[0]++] = mesh;
      }
    }
  }
  g_lastDrawList.clear();
  auto draw = [&](int list) {
    for (int i = 0; i < counts[list]; ++i) {
      g_lastDrawList.push_back(lists[list][i]);
      ModelDevice_DrawMesh(lists[list][i], -1);
    }
  };
  // Pass 0 draws everything, 2 only the first list and 1 only the two semi-transparent ones. In
  // material order those two are empty, so pass 1 draws nothing.
  if (s.transparencyPass == 0 || s.transparencyPass == 2) draw(0);
  if (s.transparencyPass == 0 || s.transparencyPass == 1) {
    draw(1);
    draw(2);
  }
  ModelDevice_EndDraw();
  // Emptied only after the meshes are drawn, because the device path reads queuedCount to know how
  // many copies to draw in pack mode.
  m->queuedCount = 0;
  return 0;
}

}  // namespace DaDor
