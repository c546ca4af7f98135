// The model module's start and end, the two handle types and what deleting
// a base or a model releases.
#include <cstring>

#include "lib/base/handle.h"
#include "lib/base/library.h"
#include "lib/base/memory.h"
#include "lib/graphics/draw_state.h"
#include "lib/graphics/graph.h"
#include "lib/graphics/graphics_init.h"
#include "lib/model/model.h"
#include "lib/model/model_device.h"
#include "lib/model/model_internal.h"

namespace DaDor {

// Starts and ends the model module, turns handles into base and model records, and frees what
// those records own. Start-up registers the two handle types, and the graphics hooks let the
// graphics side delete models and rebuild or release their buffers. Each model holds a reference
// on its base: the last step of detaching a model from its base is a delete of the base's handle,
// and the base's data goes only when its count reaches zero. Bulk deletion therefore takes models
// first and bases second. ModelModule carries the shared state, including the pending pack draw,
// which must be dropped before its model goes.
ModelModuleState ModelModule = {0, nullptr, 0, nullptr, -1, -1, -1, -1, 0, 0};

namespace {

// Set while a model gives back its reference on its base, so that the base's
// delete callback can tell it from the deletion of the base's own handle.
int g_releasingByModel = 0;

void NoInit(HandleEntryHeader*) {}

int ModuleStartup() { return Model_RegisterHandleTypes(); }
int ModuleShutdown() { return Model_Terminate(); }

const LibraryModule kModule = {"model",        kStageModels, 0,       kEndModels, ModuleStartup,
                               ModuleShutdown, nullptr,      nullptr, nullptr};

// The device objects of the model path (shaders, layouts) go with the device.
int DeleteAllModelsHook() {
  // Models go first because they read their base while being deleted. The device part goes last
  // because both delete callbacks still call into it.
  Model_DeleteAll();
  ModelBase_DeleteAll();
  ModelDevice_Terminate();
  return 0;
}
int CreateBuffersHook() { return ModelBase_CreateAllVertexBuffers(0); }
int ReleaseBuffersHook() { return ModelBase_ReleaseAllVertexBuffers(); }

// With a flag, the buffer is freed only while the flag is set. A null flag means the caller has
// already decided. Clearing pointer and flag keeps a repeated call from freeing twice.
void FreeOwned(void** p, int32_t* flag) {
  if (flag && !*flag) return;
  Memory_Free(*p);
  *p = nullptr;
  if (flag) *flag = 0;
}

}  // namespace

// ---------------------------------------------------------------- allocation chains

void* ModelArena_Alloc(ModelArenaBlock** chain, size_t bytes) {
  // The header and the payload are one allocation and the caller gets the address just past the
  // header. A payload therefore cannot be freed by itself, only with its chain.
  auto* block = static_cast<ModelArenaBlock*>(Memory_AllocZero(sizeof(ModelArenaBlock) + bytes, __FILE__, __LINE__));
  if (!block) return nullptr;
  block->bytes = bytes;
  block->next = *chain;
  *chain = block;
  return block + 1;
}

void ModelArena_FreeAll(ModelArenaBlock** chain) {
  for (ModelArenaBlock* b = *chain; b;) {
    // The link lies inside the block, so it is read before the block is freed.
    ModelArenaBlock* next = b->next;
    Memory_Free(b);
    b = next;
  }
  *chain = nullptr;
}

// ---------------------------------------------------------------- module

void Model_RegisterGraphicsHooks() {
  Graphics_SetHook(GraphicsHookModelsDelete, DeleteAllModelsHook);
  Graphics_SetHook(GraphicsHookModelBuffersRelease, ReleaseBuffersHook);
  Graphics_SetHook(GraphicsHookModelBuffersCreate, CreateBuffersHook);
  // The current hooks are read first so that setting the flush hook leaves the others in place.
  DrawStateHooks hooks = DrawState_GetHooks();
  hooks.modelPackFlush = ModelPackDraw_Flush;
  DrawState_SetHooks(&hooks);
  ModelDevice_SetBody(1, ModelDraw3D_Body());
  ModelDevice_SetBody(2, ModelDraw3D_Body());
}

int Model_RegisterModule() {
  Model_RegisterGraphicsHooks();
  if (Library_IsModuleUp("model")) return 0;
  // A refused registration counts as an error only if the library is started or starting; before
  // that it still returns 0.
  if (Library_RegisterModule(&kModule) != 0) return Library_IsStarted() || Library_IsStarting() ? -1 : 0;
  return 0;
}

int Model_UnregisterModule() { return Library_UnregisterModule("model"); }

int Model_RegisterHandleTypes() {
  ModelModuleState& s = ModelModule;
  // With the software renderer the two types never exist.
  if (s.started || !Graphics_IsHardware()) return 0;
  // Both records begin with a HandleEntryHeader, which is what makes the casts between header and
  // record in this module work.
  Handle_InitTypeManager(kHandleTypeModelBase, static_cast<int>(sizeof(ModelBaseEntry)), kModelMaxHandles, NoInit,
                         ModelBase_DeleteCallback, u"ModelBase");
  Handle_InitTypeManager(kHandleTypeModel, static_cast<int>(sizeof(ModelEntry)), kModelMaxHandles, NoInit,
                         Model_DeleteCallback, u"Model");
  // Unmade textures are marked -1, not 0, because ModelTexture_GetDefault takes 0 and above for a
  // finished graph.
  s.white = -1;
  s.fourStep = -1;
  s.smooth = -1;
  s.pending = nullptr;
  // Stays 0 with the software renderer, which makes Model_Terminate return at once.
  s.started = 1;
  return 0;
}

int Model_Terminate() {
  ModelModuleState& s = ModelModule;
  if (!s.started) return 0;
  // The pending draw is discarded, not flushed, so no pointer to a model outlives the deletions
  // below.
  s.pending = nullptr;
  Handle_DeleteAllOfType(kHandleTypeModel, nullptr);
  Handle_DeleteAllOfType(kHandleTypeModelBase, nullptr);
  Memory_Free(s.meshLists);
  s.meshLists = nullptr;
  s.meshListCapacity = 0;
  ModelDevice_Terminate();
  // The type managers end only after their entries have been deleted through them.
  Handle_TermTypeManager(kHandleTypeModel);
  Handle_TermTypeManager(kHandleTypeModelBase);
  s.started = 0;
  return 0;
}

int Model_IsStarted() { return ModelModule.started; }

int Model_DeleteAll() {
  if (ModelModule.pending) ModelModule.pending = nullptr;
  return Handle_DeleteAllOfType(kHandleTypeModel, nullptr);
}

int ModelBase_DeleteAll() { return Handle_DeleteAllOfType(kHandleTypeModelBase, nullptr); }

// Values outside 0..2 fall back to 0, so 3 and -1 both give 0.
void Model_SetTransparencyPass(int pass) { ModelModule.transparencyPass = pass < 0 || pass > 2 ? 0 : pass; }
void Model_SetDoubleMatrixMode(int on) { ModelModule.doubleMatrices = on ? 1 : 0; }

ModelBaseEntry* ModelBase_GetEntry(int handle) {
  // The type check comes before the cast, so a model's handle cannot be read as a base. An entry
  // with loads still outstanding also gives null.
  if (handle < 0 || Handle_TypeOf(handle) != kHandleTypeModelBase) return nullptr;
  HandleEntryHeader* h = Handle_GetEntry(handle);
  return h && h->asyncLoadCount == 0 ? reinterpret_cast<ModelBaseEntry*>(h) : nullptr;
}

// The release helpers below look the model up again through this function, so during deletion they
// work only as long as the handle still resolves.
ModelEntry* Model_GetEntry(int handle) {
  if (handle < 0 || Handle_TypeOf(handle) != kHandleTypeModel) return nullptr;
  HandleEntryHeader* h = Handle_GetEntry(handle);
  return h && h->asyncLoadCount == 0 ? reinterpret_cast<ModelEntry*>(h) : nullptr;
}

// ---------------------------------------------------------------- deleting a base

int ModelBase_DeleteCallback(HandleEntryHeader* entry) {
  auto* b = reinterpret_cast<ModelBaseEntry*>(entry);
  if (!g_releasingByModel) {
    // The base's own handle holds one reference, given back once.
    if (b->ownHandleReleased) return 1;
    b->ownHandleReleased = 1;
  }
  // With a count of 3, for the own handle and two models, deleting the handle leaves 2, the first
  // model leaves 1, and the second model reaches 0 and frees the data. Until then the callback
  // returns 1 and frees nothing.
  if (--b->refCount > 0) return 1;
  // The device side is told while the record's arrays are still intact.
  ModelDevice_ReleaseBaseBuffers(b->header.handle);
  ModelDevice_OnBaseDelete(b);
  Memory_Free(b->sharedVertexData);
  b->sharedVertexData = nullptr;
  std::memset(b->sharedVertexFields, 0, sizeof b->sharedVertexFields);
  for (int i = 0; b->textures && i < b->textureCount; ++i) {
    ModelBaseTexture& t = b->textures[i];
    if (t.nameFlag) {
      FreeOwned(&t.names[0], nullptr);
      FreeOwned(&t.names[1], nullptr);
    }
    if (t.graph > 0) Handle_Delete(t.graph);
    t.graph = 0;
    if (t.alphaGraph > 0) Handle_Delete(t.alphaGraph);
    t.alphaGraph = -1;
    if (t.secondFlag) {
      FreeOwned(&t.second[0], nullptr);
      FreeOwned(&t.second[1], nullptr);
    }
    if (t.thirdFlag) {
      FreeOwned(&t.third[0], nullptr);
      FreeOwned(&t.third[1], nullptr);
    }
    FreeOwned(&t.further[0], nullptr);
    FreeOwned(&t.further[1], nullptr);
  }
  // An array that is not owned separately belongs to the chain and must not be freed here.
  if (b->texturesOwned) Memory_Free(b->textures);
  b->textures = nullptr;
  for (int i = 0; b->shapes && i < b->shapeCount; ++i) FreeOwned(&b->shapes[i].ownedBuffer, &b->shapes[i].ownedFlag);
  for (int i = 0; b->frames && i < b->frameCount; ++i) FreeOwned(&b->frames[i].ownedBuffer, &b->frames[i].ownedFlag);
  for (int i = 0; b->meshes && i < b->meshCount; ++i) FreeOwned(&b->meshes[i].ownedBuffer, &b->meshes[i].ownedFlag);
  for (int i = 0; b->vertexGroups && i < b->vertexGroupCount; ++i) {
    ModelVertexGroup& g = b->vertexGroups[i];
    FreeOwned(&g.owned[0], &g.ownedFlag[0]);
    FreeOwned(&g.owned[1], &g.ownedFlag[1]);
    ModelDevice_ReleaseVertexGroup(&g);
  }
  for (int i = 0; b->aux && i < b->auxCount; ++i)
    if (b->aux[i].flag) {
      FreeOwned(&b->aux[i].buffers[0], nullptr);
      FreeOwned(&b->aux[i].buffers[1], nullptr);
    }
  // The chain holds the frame, mesh and group arrays walked above, so it is freed after those
  // loops.
  ModelArena_FreeAll(&b->extraChain);
  Memory_Free(b->ownedBlock);
  b->ownedBlock = nullptr;
  return 0;
}

// ---------------------------------------------------------------- deleting a model

int Model_DetachAttachment(int handle, int slot) {
  if (!ModelModule.started) return -1;
  ModelEntry* m = Model_GetEntry(handle);
  // A valid slot that is not in use is no error: the update bytes are still cleared and 0 is
  // returned.
  if (!m || slot < 0 || slot >= m->attachSlotCount) return -1;
  ModelAttachmentSlot& s = m->attachSlots[slot];
  if (s.inUse) {
    if (ModelAttachment* a = s.block) {
      // The frames this attachment drove are marked as changed before its target list is freed.
      // Entries in that list may be null.
      for (int i = 0; i < a->targetCount; ++i)
        if (ModelFrame* f = a->targets[i]) {
          f->model->updateBytes[0] = 0;
          *ModelFrame_ChangeWord(f) |= kModelChangeMatrix;
        }
      Memory_Free(a->targets);
      Memory_Free(a->shapeRates);
      Memory_Free(a);
    }
    s.block = nullptr;
    s.inUse = 0;
    for (int f = 0; f < m->base->frameCount; ++f) {
      // Cells are laid out one row per frame: with 4 slots, frame 2 and slot 1 give cell 2 * 4 + 1
      // = 9.
      ModelAttachmentCell& cell = m->attachCells[f * m->attachSlotCount + slot];
      cell.flag = 0;
      cell.word = nullptr;
    }
    m->shapeChanged = 1;
    // The attachment's shape rates are gone, so each frame that has shapes is flagged for a
    // refresh.
    for (int f = 0; f < m->base->frameCount; ++f)
      if (m->base->frames[f].shapeCount > 0) m->frames[f].shapeRefresh = 1;
    --m->attachInUse;
  }
  m->updateBytes[1] = 0;
  m->updateBytes[2] = 0;
  return 0;
}

int Model_FreeDerivedBuffer(int handle, int frame, int first, int second) {
  ModelEntry* m = Model_GetEntry(handle);
  if (!m || !m->base || frame < -1 || frame >= m->base->frameCount) return -1;
  // Two switches pick one of four buffers, any nonzero value counting as 1: first = 1, second = 0
  // gives index 2. Frame -1 means the model's own set.
  const int index = 2 * (first ? 1 : 0) + (second ? 1 : 0);
  void** buffer = frame < 0 ? &m->derived[index] : &m->frames[frame].derived[index];
  uint8_t* valid = frame < 0 ? &m->derivedValid[index] : &m->frames[frame].derivedValid[index];
  Memory_Free(*buffer);
  *buffer = nullptr;
  *valid = 0;
  return 0;
}

int Model_FreeCellData(int handle, int frame) {
  ModelEntry* m = Model_GetEntry(handle);
  if (!m || !m->base || frame < -1 || frame >= m->base->frameCount) return -1;
  void** slot = frame < 0 ? &m->cellData : &m->frames[frame].cellData;
  void* main = *slot;
  *slot = nullptr;
  if (!main) return 0;
  // The twentieth word of the main block leads to the header of the chain.
  auto* words = static_cast<void**>(main);
  if (auto* header = static_cast<ModelCellBlock*>(words[19])) {
    for (auto* sub = static_cast<ModelCellBlock*>(header->words[3]); sub;) {
      // Each sub-block holds the link to the next, so it is read before the free.
      auto* next = static_cast<ModelCellBlock*>(sub->words[3]);
      Memory_Free(sub);
      sub = next;
    }
    Memory_Free(header);
  }
  Memory_Free(main);
  return 0;
}

int Model_DeleteCallback(HandleEntryHeader* entry) {
  auto* m = reinterpret_cast<ModelEntry*>(entry);
  if (ModelModule.pending == m) ModelModule.pending = nullptr;
  // A model without a base skips this part; only its instance queue and its chain are freed.
  if (ModelBaseEntry* b = m->base) {
    const int handle = m->header.handle;
    // Detaching needs the slots, cells and frames, so it comes before any of them is given up.
    for (int i = 0; i < m->attachSlotCount; ++i) Model_DetachAttachment(handle, i);
    ModelDevice_ReleaseModelBuffers(handle);
    m->attachSlots = nullptr;  // lives in the owned chain
    static const int kOrder[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (const auto& o : kOrder) Model_FreeDerivedBuffer(handle, -1, o[0], o[1]);
    for (int f = 0; f < b->frameCount; ++f)
      for (const auto& o : kOrder) Model_FreeDerivedBuffer(handle, f, o[0], o[1]);
    Model_FreeCellData(handle, -1);
    for (int f = 0; f < b->frameCount; ++f) Model_FreeCellData(handle, f);
    // The physics release reads its body and joint counts from m->base, which must still be set
    // here.
    if (b->rigidBodyCount > 0) ModelPhysics_Release(m);
    for (int i = 0; m->textures && i < b->textureCount; ++i) {
      ModelTexture& t = m->textures[i];
      // Only textures replaced on this model are released; the others still belong to the base.
      if (!t.replaced) continue;
      for (void*& p : t.replacement) FreeOwned(&p, nullptr);
      if (t.replacementGraph >= 0) Handle_Delete(t.replacementGraph);
      t.replacementGraph = -1;
      t.replaced = 0;
    }
    if (m->texturesOwned) Memory_Free(m->textures);
    m->textures = nullptr;
    // Unlink from the base's list.
    if (m->prev) m->prev->next = m->next;
    if (m->next) m->next->prev = m->prev;
    if (b->firstModel == m) b->firstModel = m->next;
    if (b->lastModel == m) b->lastModel = m->prev;
    m->next = m->prev = nullptr;
    --b->modelCount;
    // The link is cleared first because the delete below may free the base's data.
    m->base = nullptr;
    // The flag surrounds just this one call, so the base's callback counts it as a model's
    // reference and not as the deletion of the base's own handle.
    g_releasingByModel = 1;
    Handle_Delete(m->baseHandle);
    g_releasingByModel = 0;
  }
  // The queue of pack-draw instances grows on its own.
  Memory_Free(m->instanceMatrices);
  m->instanceMatrices = nullptr;
  m->queuedCount = m->queueCapacity = 0;
  // Comes last because the chain holds the arrays used above, such as frames and attachment slots.
  ModelArena_FreeAll(&m->ownedBlock);
  return 0;
}

}  // namespace DaDor
