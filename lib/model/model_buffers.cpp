// The pending pack draw and the model vertex and index buffers: the groups
// of a base are placed by vertex kind into shared device buffers (records),
// repeated in pack mode so that queued instances draw in one call, and
// dropped and made again around every device reset.
#include <algorithm>
#include <cstring>
#include <vector>

#include "lib/base/handle.h"
#include "lib/base/memory.h"
#include "lib/graphics/device.h"
#include "lib/model/model.h"
#include "lib/model/model_device.h"
#include "lib/model/model_internal.h"

namespace DaDor {

namespace {

// Live handles of a type, lowest index first.
std::vector<int> HandlesOf(int type) {
  std::vector<int> out;
  // The handles are copied under the type lock, so callers can work through them after it is
  // released. The walk starts after the head node, and -1 ends it.
  Handle_LockType(type, __FILE__, __LINE__);
  if (HandleListNode* head = Handle_GetListHead(type))
    for (HandleListNode* n = head->next; n && n->handle != -1; n = n->next) out.push_back(n->handle);
  Handle_UnlockType(type);
  std::sort(out.begin(), out.end(), [](int a, int b) { return Handle_IndexOf(a) < Handle_IndexOf(b); });
  return out;
}

void Unlink(ModelBufferState& s, int key, ModelVertexRecord* r) {
  if (r->prev) r->prev->next = r->next;
  if (r->next) r->next->prev = r->prev;
  if (s.head[key] == r) s.head[key] = r->next;
  if (s.tail[key] == r) s.tail[key] = r->prev;
  --s.keyCount[key];
  --s.recordCount;
}

// Appends a zeroed record to the key's list. The set-up fills the tail, so a new record becomes
// the one later groups go into.
ModelVertexRecord* NewRecord(ModelBufferState& s, int key) {
  auto* r = static_cast<ModelVertexRecord*>(Memory_AllocZero(sizeof(ModelVertexRecord), __FILE__, __LINE__));
  if (!r) return nullptr;
  r->prev = s.tail[key];
  if (s.tail[key])
    s.tail[key]->next = r;
  else
    s.head[key] = r;
  s.tail[key] = r;
  ++s.keyCount[key];
  ++s.recordCount;
  return r;
}

// Also clears up after a failed set-up, so releaseRecord has to accept records whose device
// buffers were never made.
void ReleaseAllRecords(ModelBaseEntry* b) {
  const ModelDeviceBody* body = ModelDevice_Active();
  ModelBufferState& s = b->buffers;
  for (int key = 0; key < kModelVertexKeys; ++key) {
    for (ModelVertexRecord* r = s.head[key]; r;) {
      ModelVertexRecord* next = r->next;
      if (body) body->releaseRecord(r);
      Memory_Free(r->vertexData);
      Memory_Free(r->indexData);
      Memory_Free(r);
      r = next;
    }
  }
  // This clears the built flag along with the lists, so the base can be set up again.
  std::memset(&s, 0, sizeof s);
  for (int i = 0; i < b->vertexGroupCount; ++i) b->vertexGroups[i].record = nullptr;
}

int Copies(const ModelBaseEntry* b, const ModelVertexGroup& g) { return b->packMode ? std::max(1, g.copyCount) : 1; }

}  // namespace

// ---------------------------------------------------------------- pack draw

int ModelPackDraw_Flush() {
  ModelEntry* m = ModelModule.pending;
  if (!m) return 0;
  // Cleared first: the state changes of the draw must not flush it again.
  ModelModule.pending = nullptr;
  return Model_DrawCore(m);
}

ModelEntry* ModelPackDraw_Pending() { return ModelModule.pending; }

int Model_QueueInstance(int handle, const float (*matrices)[3][4]) {
  ModelEntry* m = Model_GetEntry(handle);
  if (!m || !m->base || !m->base->packMode || !matrices) return -1;
  const int perInstance = std::max(1, m->base->packMatrixCount);
  // One model at a time can be pending, so another model's queued instances are drawn before this
  // one takes the place.
  if (ModelModule.pending && ModelModule.pending != m) ModelPackDraw_Flush();
  if (m->queuedCount >= m->queueCapacity) {
    // Capacity counts instances, not matrices, and goes 16, 32, 64 and so on. Pointer and capacity
    // change after the allocation succeeds, so a failure returns with the model's fields
    // unchanged.
    const int capacity = std::max(16, m->queueCapacity * 2);
    auto* grown = static_cast<float(*)[3][4]>(
        Memory_Realloc(m->instanceMatrices, sizeof(float[3][4]) * perInstance * capacity, __FILE__, __LINE__));
    if (!grown) return -1;
    m->instanceMatrices = grown;
    m->queueCapacity = capacity;
  }
  // With 3 matrices an instance and 2 instances queued, the new matrices go to places 6 to 8.
  std::memcpy(m->instanceMatrices + static_cast<size_t>(m->queuedCount) * perInstance, matrices,
              sizeof(float[3][4]) * perInstance);
  ++m->queuedCount;
  ModelModule.pending = m;
  return 0;
}

// ---------------------------------------------------------------- create and release all

int ModelBase_CreateAllVertexBuffers(int async) {
  if (Handle_GetListHead(kHandleTypeModelBase) == nullptr || !ModelModule.started) return -1;
  GraphicsDevice_FlushBatch(0);
  ModelPackDraw_Flush();
  // A base that fails does not stop the others, and the result is still 0.
  for (int handle : HandlesOf(kHandleTypeModelBase)) ModelDevice_SetupBaseBuffers(handle, async);
  return 0;
}

int ModelBase_ReleaseAllVertexBuffers() {
  // What is still queued has to be drawn while the buffers it reads exist.
  GraphicsDevice_FlushBatch(0);
  ModelPackDraw_Flush();
  if (!ModelModule.started) return 0;
  for (int handle : HandlesOf(kHandleTypeModelBase)) {
    Handle_WaitAsyncLoad(handle);
    ModelDevice_ReleaseBaseBuffers(handle);
  }
  // Releasing a built base already covers its models; this pass also reaches models whose base was
  // not built, where that call returns early.
  for (int handle : HandlesOf(kHandleTypeModel)) {
    Handle_WaitAsyncLoad(handle);
    ModelDevice_ReleaseModelBuffers(handle);
  }
  // Shaders and layouts do not outlive the device either.
  ModelDevice_Terminate();
  return 0;
}

// ---------------------------------------------------------------- a base's buffers

int ModelVertexGroup_Key(const ModelBaseEntry* b, const ModelVertexGroup* g) {
  const ModelDeviceBody* body = ModelDevice_Active();
  if (!body || !body->handlesKind(g->kind)) return -1;
  // Kinds 0 and 3 share kind key 0, but in pack mode kind 0 moves to 1, which it then shares with
  // kind 1.
  int kindKey = 0;
  switch (g->kind) {
    case 0: kindKey = b->packMode ? 1 : 0; break;
    case 1: kindKey = 1; break;
    case 2: kindKey = 2; break;
    case 3: kindKey = 0; break;
    default: return -1;
  }
  const ModelBaseMesh& mesh = b->meshes[g->mesh];
  const int tangent = mesh.material >= 0 && b->materials[mesh.material].normalMap >= 0 ? 1 : 0;
  const int sets = body->foldTextureSets() ? 0 : std::clamp(mesh.uvSetCount, 0, 8);
  // Sets run from 0 to 8, hence the factor 9. One texture set, a normal map and kind 2 give 1 + 9
  // * (1 + 2 * 2) = 46; the highest key is 53.
  return sets + 9 * (tangent + 2 * kindKey);
}

// Works in passes: places the groups, makes the device buffers at their final sizes, writes
// vertices and indices, then sends them. A failure on the way drops all records of the base, and a
// base already built returns at once.
int ModelDevice_SetupBaseBuffers(int handle, int async) {
  const ModelDeviceBody* body = ModelDevice_Active();
  ModelBaseEntry* b = ModelBase_GetEntry(handle);
  if (!b || !body) return -1;
  ModelBufferState& s = b->buffers;
  if (s.built) return 0;
  std::memset(&s, 0, sizeof s);
  // Allot.
  std::vector<int> keys(static_cast<size_t>(b->vertexGroupCount), -1);
  for (int i = 0; i < b->vertexGroupCount; ++i) {
    ModelVertexGroup& g = b->vertexGroups[i];
    g.record = nullptr;
    const int key = ModelVertexGroup_Key(b, &g);
    keys[i] = key;
    if (key < 0) continue;
    const int copies = Copies(b, g);
    const int v = g.vertexCount * copies;
    const int n = (g.triangleIndexCount + g.outlineIndexCount) * copies;
    // Just the newest record of the key is tried; earlier ones with room left are not returned to.
    ModelVertexRecord* r = s.tail[key];
    if (!r || r->indexCount + n >= kModelRecordIndexLimit || r->vertexCount + v >= kModelRecordVertexLimit)
      r = NewRecord(s, key);
    if (!r) {
      ReleaseAllRecords(b);
      return -1;
    }
    // A record with 100 vertices and 300 indices takes a group of 4 vertices, 6 triangle and 8
    // outline indices in 2 copies like this: firstVertex 100, firstTriangleIndex 300,
    // firstOutlineIndex 312, and the counts become 108 and 328. Keeping the triangle copies
    // together lets one range cover several instances.
    g.record = r;
    g.firstVertex = r->vertexCount;
    g.firstTriangleIndex = r->indexCount;
    g.firstOutlineIndex = r->indexCount + g.triangleIndexCount * copies;
    r->vertexCount += v;
    r->indexCount += n;
  }
  // Records without indices go before any buffer is made.
  for (int key = 0; key < kModelVertexKeys; ++key)
    for (ModelVertexRecord* r = s.head[key]; r;) {
      ModelVertexRecord* next = r->next;
      if (r->indexCount == 0) {
        // Groups with vertices but no indices may still point here, and the record is about to be
        // freed.
        for (int i = 0; i < b->vertexGroupCount; ++i)
          if (b->vertexGroups[i].record == r) b->vertexGroups[i].record = nullptr;
        Unlink(s, key, r);
        Memory_Free(r);
      }
      r = next;
    }
  // Create, key by key.
  for (int key = 0; key < kModelVertexKeys; ++key)
    for (ModelVertexRecord* r = s.head[key]; r; r = r->next) {
      r->stride = body->stride(key);
      if (body->createRecord(r, key, async) != 0) {
        ReleaseAllRecords(b);
        return -1;
      }
    }
  // Fill.
  for (int i = 0; i < b->vertexGroupCount; ++i) {
    ModelVertexGroup& g = b->vertexGroups[i];
    ModelVertexRecord* r = g.record;
    if (!r || !r->vertexData || !r->indexData) continue;
    const int copies = Copies(b, g);
    auto* out = static_cast<uint8_t*>(r->vertexData);
    // Copies follow one another: with firstVertex 100 and 4 vertices, vertex 2 of copy 1 goes to
    // place 106.
    for (int c = 0; c < copies; ++c)
      for (int k = 0; k < g.vertexCount; ++k)
        body->writeVertex(out + static_cast<size_t>(g.firstVertex + c * g.vertexCount + k) * r->stride, keys[i], b, &g,
                          k, c);
    auto* idx = static_cast<uint16_t*>(r->indexData);
    for (int c = 0; c < copies; ++c) {
      // Indices count from the group's own first vertex, not the record's, so firstVertex is left
      // for the draw to add. With 4 vertices, index 3 becomes 7 in copy 1.
      for (int k = 0; k < g.triangleIndexCount; ++k)
        idx[g.firstTriangleIndex + c * g.triangleIndexCount + k] =
            static_cast<uint16_t>(g.triangleIndices[k] + c * g.vertexCount);
      for (int k = 0; k < g.outlineIndexCount; ++k)
        idx[g.firstOutlineIndex + c * g.outlineIndexCount + k] =
            static_cast<uint16_t>(g.outlineIndices[k] + c * g.vertexCount);
    }
  }
  // Finish: send and free the memory.
  for (int key = 0; key < kModelVertexKeys; ++key)
    for (ModelVertexRecord* r = s.head[key]; r; r = r->next)
      if (body->finishRecord(r, async) != 0) {
        ReleaseAllRecords(b);
        return -1;
      }
  // Set after everything was sent, so a failed set-up is tried again on the next call. Models of
  // the base then get their own shape buffers, and a failure there does not undo the base.
  s.built = 1;
  for (ModelEntry* m = b->firstModel; m; m = m->next) ModelDevice_SetupModelBuffers(m->header.handle, async);
  return 0;
}

int ModelDevice_SetupModelBuffers(int handle, int async) {
  const ModelDeviceBody* body = ModelDevice_Active();
  ModelEntry* m = Model_GetEntry(handle);
  if (!m || !m->base || !body) return -1;
  ModelBaseEntry* b = m->base;
  if (!m->groupSlots) return 0;
  for (int f = 0; f < b->frameCount; ++f) {
    const ModelBaseFrame& bf = b->frames[f];
    if (bf.shapeCount <= 0) continue;
    for (int k = 0; k < bf.meshCount; ++k) {
      const ModelBaseMesh& mesh = b->meshes[bf.firstMesh + k];
      if (!mesh.hasShapes) continue;
      for (int gi = mesh.firstGroup; gi < mesh.firstGroup + mesh.groupCount; ++gi) {
        ModelGroupSlot& slot = m->groupSlots[gi];
        // Slots already filled are kept, so a call after a partial failure goes on where the last
        // one stopped.
        if (slot.vertexBuffer || slot.heap) continue;
        if (body->createGroupSlot(m, &b->vertexGroups[gi], &slot, async) != 0) return -1;
        // ModelDevice_UpdateShapes does nothing while this flag is 0; raising it gets the new
        // buffer its shaped vertices.
        m->shapeChanged = 1;
        m->frames[f].shapeRefresh = 1;
      }
    }
  }
  return 0;
}

int ModelDevice_ReleaseBaseBuffers(int handle) {
  ModelBaseEntry* b = ModelBase_GetEntry(handle);
  if (!b) return -1;
  if (!b->buffers.built) return 0;
  ReleaseAllRecords(b);
  for (ModelEntry* m = b->firstModel; m; m = m->next) ModelDevice_ReleaseModelBuffers(m->header.handle);
  return 0;
}

int ModelDevice_ReleaseModelBuffers(int handle) {
  ModelEntry* m = Model_GetEntry(handle);
  if (!m || !m->base) return -1;
  const ModelDeviceBody* body = ModelDevice_Active();
  for (int i = 0; m->groupSlots && i < m->base->vertexGroupCount; ++i) {
    ModelGroupSlot& slot = m->groupSlots[i];
    if (body) body->releaseGroupSlot(&slot);
    Memory_Free(slot.heap);
    // Both fields must be empty afterwards, as ModelDevice_SetupModelBuffers takes a slot with
    // either one set as already made.
    slot.heap = nullptr;
    slot.vertexBuffer = 0;
  }
  return 0;
}

}  // namespace DaDor
