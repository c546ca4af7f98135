// The model module without a device: handle types, deletion and what it
// releases, the pack-draw flush, the buffer hooks, matrix helpers, change
// flags, draw-state inheritance and the sorting of meshes.
#include <gtest/gtest.h>

#include <cstring>

#include "lib/base/handle.h"
#include "lib/base/memory.h"
#include "lib/graphics/device.h"
#include "lib/model/model.h"
#include "lib/model/model_device.h"
#include "tests/support/model_builder.h"

namespace {

using namespace DaDor;
using zorbe_test::ModelBuilder_MakeBase;
using zorbe_test::ModelBuilder_MakeModel;
using zorbe_test::ModelBuildOptions;

// Records what the dispatch hands to a back end; its device buffers are
// counted, never real.
struct RecordingBody {
  // The records and slots counters go up on creation and down on release, so they show what is
  // live at that moment. The draws and begins counters only climb until the fixture resets them.
  static inline int records = 0, slots = 0, draws = 0, begins = 0, failCreate = 0;
  static inline std::vector<int> drawnBlendParams;
  static int HandlesKind(int k) { return k <= 2; }
  // A vertex of key 1 takes 65 bytes here. The size varies with the key but is at least 64 for
  // keys from 0 up, which leaves room for the two bytes Write stores.
  static int Stride(int key) { return 64 + key; }
  static int Fold() { return 1; }
  // The failure path returns before it touches the record or the counter, so a failed creation
  // leaves nothing for Release to count. On success the two zeroed arrays stand in for mapped
  // buffers, with 2 bytes per index, and belong to the record until Finish frees them.
  static int Create(ModelVertexRecord* r, int, int) {
    if (failCreate) return -1;
    ++records;
    r->vertexBuffer = 1;
    r->indexBuffer = 2;
    r->vertexData = Memory_AllocZero(static_cast<size_t>(r->vertexCount) * r->stride, __FILE__, __LINE__);
    r->indexData = Memory_AllocZero(static_cast<size_t>(r->indexCount) * 2, __FILE__, __LINE__);
    return 0;
  }
  // Only the first two bytes of a vertex are marked, with k and the copy number, each cut to 8
  // bits.
  static void Write(uint8_t* out, int, const ModelBaseEntry*, const ModelVertexGroup*, int k, int copy) {
    out[0] = static_cast<uint8_t>(k);
    out[1] = static_cast<uint8_t>(copy);
  }
  // Create's arrays must be freed here, or the allocation check in TearDown would fail. The
  // pointers are cleared so that the record does not keep dangling ones.
  static int Finish(ModelVertexRecord* r, int) {
    Memory_Free(r->vertexData);
    Memory_Free(r->indexData);
    r->vertexData = r->indexData = nullptr;
    return 0;
  }
  // The nonzero vertexBuffer that Create sets marks a live record. Clearing it makes a second
  // release harmless to the count, and a record that was never created is not counted either.
  static void Release(ModelVertexRecord* r) {
    if (r->vertexBuffer) --records;
    r->vertexBuffer = r->indexBuffer = 0;
  }
  // Any nonzero number would do for the buffer, since ReleaseSlot only tests it to decide whether
  // the slot still counts.
  static int CreateSlot(ModelEntry*, ModelVertexGroup*, ModelGroupSlot* s, int) {
    ++slots;
    s->vertexBuffer = 7;
    return 0;
  }
  static void ReleaseSlot(ModelGroupSlot* s) {
    if (s->vertexBuffer) --slots;
    s->vertexBuffer = 0;
  }
  static void ReleaseGroup(ModelVertexGroup*) {}
  static int Begin(ModelEntry*) {
    ++begins;
    return 0;
  }
  static int Draw(ModelMesh* mesh, int) {
    ++draws;
    drawnBlendParams.push_back(mesh->material->blendParam);
    return 0;
  }
  static int End() { return 0; }
  static int Upload(ModelEntry*) { return 0; }
  static int Term() { return 0; }
  // The functions are matched to the members of ModelDeviceBody by position, so this order must
  // follow the declaration of that struct.
  static inline const ModelDeviceBody body = {HandlesKind, Stride,  Fold,       Create,      Write,
                                              Finish,      Release, CreateSlot, ReleaseSlot, ReleaseGroup,
                                              Begin,       Draw,    End,        Upload,      Term};
};

// Runs the model module against RecordingBody, installed for selector value 2, and checks that
// each test gives back all the memory it took. Tests may leave models and bases alive, because
// terminating the module has to release them.
class ModelModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = GraphicsApiSelector;
    GraphicsApiSelector = 2;
    ModelDevice_SetBody(2, &RecordingBody::body);
    // These counters are static and outlive a test, so without the reset one test would start with
    // the numbers of the one before.
    RecordingBody::records = RecordingBody::slots = RecordingBody::draws = RecordingBody::begins = 0;
    RecordingBody::failCreate = 0;
    RecordingBody::drawnBlendParams.clear();
    // The baseline is taken before the handle types are registered, so memory taken by the
    // registration itself must also be gone after Model_Terminate.
    allocs_ = Memory_GetAllocCount();
    ASSERT_EQ(Model_RegisterHandleTypes(), 0);
    ASSERT_TRUE(Model_IsStarted());
  }
  // The module is terminated while the recording body is still installed, so that releases made
  // during termination can still reach it. The allocation count is compared last, once nothing of
  // the module should remain.
  void TearDown() override {
    Model_Terminate();
    ModelDevice_SetBody(2, nullptr);
    GraphicsApiSelector = saved_;
    EXPECT_EQ(Memory_GetAllocCount(), allocs_) << "the module left allocations behind";
  }
  int saved_ = 0;
  int allocs_ = 0;
};

// With selector 0 the registration answers 0 although nothing was started, so its result alone
// does not tell whether models can be used; Model_IsStarted does. Releasing buffers and
// terminating also answer 0, while deleting, creating buffers and drawing answer -1.
TEST(ModelModuleSoftware, TypesNeverExistWithoutADevice) {
  const int saved = GraphicsApiSelector;
  GraphicsApiSelector = 0;
  EXPECT_EQ(Model_RegisterHandleTypes(), 0);
  EXPECT_FALSE(Model_IsStarted());
  EXPECT_EQ(Model_DeleteAll(), -1);
  EXPECT_EQ(ModelBase_DeleteAll(), -1);
  EXPECT_EQ(ModelBase_CreateAllVertexBuffers(0), -1);
  EXPECT_EQ(ModelBase_ReleaseAllVertexBuffers(), 0);
  EXPECT_EQ(Model_Terminate(), 0);
  EXPECT_EQ(Model_Draw(0x38000000), -1);
  EXPECT_EQ(Model_DrawCore(nullptr), -1);
  // This test has no fixture, so it must put the global selector back itself for the tests that
  // follow.
  GraphicsApiSelector = saved;
}

// A started module with nothing in it answers 0 where one that was never started answers -1 for
// the deletions and the buffer creation.
TEST_F(ModelModuleTest, DeleteAllOverEmptyListsAnswersZero) {
  EXPECT_EQ(Model_DeleteAll(), 0);
  EXPECT_EQ(ModelBase_DeleteAll(), 0);
  EXPECT_EQ(ModelBase_CreateAllVertexBuffers(0), 0);
  EXPECT_EQ(ModelBase_ReleaseAllVertexBuffers(), 0);
  EXPECT_EQ(ModelPackDraw_Flush(), 0);
}

TEST_F(ModelModuleTest, BaseLivesWhileModelsHoldIt) {
  ModelBuildOptions o;
  o.ownedExtras = 1;
  const int base = ModelBuilder_MakeBase(o);
  const int a = ModelBuilder_MakeModel(base, o);
  const int b = ModelBuilder_MakeModel(base, o);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  // One reference belongs to the base's own handle and one to each of the two models: 1 + 2 = 3.
  EXPECT_EQ(ModelBase_GetEntry(base)->refCount, 3);
  EXPECT_EQ(Handle_Delete(base), 0);
  // Deleting the base's handle gives up only that one reference. The entry can still be looked up
  // by the same handle while a model holds it.
  ASSERT_NE(ModelBase_GetEntry(base), nullptr);
  EXPECT_EQ(ModelBase_GetEntry(base)->refCount, 2);
  // A second deletion of the base's own handle takes no model's reference.
  Handle_Delete(base);
  EXPECT_EQ(ModelBase_GetEntry(base)->refCount, 2);
  EXPECT_EQ(Handle_Delete(a), 0);
  EXPECT_EQ(ModelBase_GetEntry(base)->modelCount, 1);
  // Model a has left the base's list, so its head must now be b and not a freed entry.
  EXPECT_EQ(ModelBase_GetEntry(base)->firstModel, Model_GetEntry(b));
  EXPECT_EQ(Handle_Delete(b), 0);
  // The last model takes the base with it, since the base's own reference was given up earlier.
  EXPECT_EQ(ModelBase_GetEntry(base), nullptr);
  EXPECT_EQ(Handle_GetCount(kHandleTypeModelBase), 0);
}

TEST_F(ModelModuleTest, DeleteAllReleasesEverythingIncludingPhysics) {
  ModelBuildOptions o;
  o.ownedExtras = 1;
  o.rigidBodies = 3;
  o.joints = 2;
  o.withShapes = 1;
  const int base = ModelBuilder_MakeBase(o);
  // The three models share one base, so deleting them must leave that base whole until
  // ModelBase_DeleteAll.
  for (int i = 0; i < 3; ++i) ASSERT_GE(ModelBuilder_MakeModel(base, o), 0);
  EXPECT_EQ(Model_DeleteAll(), 0);
  EXPECT_EQ(Handle_GetCount(kHandleTypeModel), 0);
  EXPECT_EQ(ModelBase_DeleteAll(), 0);
  EXPECT_EQ(Handle_GetCount(kHandleTypeModelBase), 0);
  // TearDown checks the allocation count; ASan checks the Bullet objects.
}

// A handle added directly has an entry with no base attached, so the deletion must not rely on
// one. TearDown's count shows whether the 100-byte block was freed.
TEST_F(ModelModuleTest, ModelWithoutBaseFreesOnlyItsBlock) {
  const int handle = Handle_Add(kHandleTypeModel, 0, -1);
  ModelEntry* m = Model_GetEntry(handle);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(ModelArena_Alloc(&m->ownedBlock, 100), nullptr);
  EXPECT_EQ(Handle_Delete(handle), 0);
}

TEST_F(ModelModuleTest, DetachClearsTheSlotAndRaisesTheFrames) {
  ModelBuildOptions o;
  o.ownedExtras = 1;
  o.withShapes = 1;
  const int model = ModelBuilder_MakeModel(ModelBuilder_MakeBase(o), o);
  ModelEntry* m = Model_GetEntry(model);
  // Both flags are lowered first, so finding them raised later proves that the detachment did it
  // and not the creation of the model.
  m->shapeChanged = 0;
  m->frames[0].shapeRefresh = 0;
  // Slot 2 is refused with -1, whereas slot 0 still answers 0 below once it is no longer in use.
  EXPECT_EQ(Model_DetachAttachment(model, 2), -1);
  EXPECT_EQ(Model_DetachAttachment(model, 0), 0);
  EXPECT_EQ(m->attachSlots[0].inUse, 0);
  EXPECT_EQ(m->attachSlots[0].block, nullptr);
  EXPECT_EQ(m->attachCells[0].flag, 0);
  EXPECT_EQ(m->attachInUse, 0);
  EXPECT_TRUE(m->shapeChanged);
  EXPECT_TRUE(m->frames[0].shapeRefresh);
  EXPECT_NE(*ModelFrame_ChangeWord(&m->frames[1]) & kModelChangeMatrix, 0u);
  // A slot not in use: nothing more to do.
  EXPECT_EQ(Model_DetachAttachment(model, 0), 0);
  EXPECT_EQ(m->attachInUse, 0);
  EXPECT_EQ(Model_FreeDerivedBuffer(model, 5, 0, 0), -1);
  // Of the negative indices, -2 is refused but -1 is accepted, and after it the model has no cell
  // data at all.
  EXPECT_EQ(Model_FreeCellData(model, -2), -1);
  EXPECT_EQ(Model_FreeCellData(model, -1), 0);
  EXPECT_EQ(m->cellData, nullptr);
}

TEST_F(ModelModuleTest, BuffersAreSharedByKindAndRepeatedInPackMode) {
  ModelBuildOptions o;
  o.packMode = 1;
  o.copies = 3;
  const int base = ModelBuilder_MakeBase(o);
  ModelBuilder_MakeModel(base, o);
  EXPECT_EQ(ModelBase_CreateAllVertexBuffers(0), 0);
  ModelBaseEntry* b = ModelBase_GetEntry(base);
  EXPECT_TRUE(b->buffers.built);
  // In pack mode the rigid quad and the four-weight cube share key 1.
  const ModelVertexGroup& cube = b->vertexGroups[0];
  const ModelVertexGroup& quad = b->vertexGroups[1];
  EXPECT_EQ(cube.record, quad.record);
  EXPECT_EQ(b->buffers.recordCount, 1);
  // Cube and quad add up per copy: 24 + 4 = 28 vertices, times 3 copies gives 84.
  EXPECT_EQ(cube.record->vertexCount, (24 + 4) * 3);
  // The cube has 36 triangle and 36 outline indices and the quad 6, which makes 78 per copy and
  // 234 for three.
  EXPECT_EQ(cube.record->indexCount, (36 + 36 + 6) * 3);
  // The indices lie as all copies of the cube's triangles (0 to 107), then all copies of its
  // outline (108 to 215), then the quad from 216. Vertices follow the same group order, so the
  // quad starts at 24 x 3 = 72.
  EXPECT_EQ(cube.firstOutlineIndex, 36 * 3);
  EXPECT_EQ(quad.firstVertex, 72);
  EXPECT_EQ(quad.firstTriangleIndex, 36 * 6);
  EXPECT_EQ(RecordingBody::records, 1);
  EXPECT_EQ(ModelBase_ReleaseAllVertexBuffers(), 0);
  EXPECT_EQ(RecordingBody::records, 0);
  EXPECT_FALSE(b->buffers.built);
  // Made again after a reset, the same placement.
  EXPECT_EQ(ModelBase_CreateAllVertexBuffers(0), 0);
  EXPECT_EQ(b->vertexGroups[1].firstVertex, 72);
}

// A group that would bring its record to 0xC0000 indices or 0x60000
// vertices starts a new record of the same key; one fewer still fits. The
// cube (16,383 copies) and the quad (one copy) of a pack-mode base share
// key 1, with counts set around each limit.
TEST_F(ModelModuleTest, ARecordSplitsWhereAGroupWouldReachItsLimits) {
  struct Case {
    const char* name;
    int cubeVertices, cubeIndices, quadVertices, quadIndices;
    bool split;
  };
  const Case cases[] = {
      {"indices one short", 1, 48, 1, 47, false},   // 48 x 16,383 + 47 = 0xC0000 - 1
      {"indices reached", 1, 48, 1, 48, true},      // = 0xC0000
      {"vertices one short", 24, 3, 23, 3, false},  // 24 x 16,383 + 23 = 0x60000 - 1
      {"vertices reached", 24, 3, 24, 3, true},     // = 0x60000
  };
  constexpr int kCopies = 16383;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuildOptions o;
    o.packMode = 1;
    const int base = ModelBuilder_MakeBase(o);
    ModelBaseEntry* b = ModelBase_GetEntry(base);
    ASSERT_NE(b, nullptr);
    ModelVertexGroup& cube = b->vertexGroups[0];
    ModelVertexGroup& quad = b->vertexGroups[1];
    // The arrays are replaced because a case can ask for more indices than the builder made, 48
    // against the cube's 36. They are taken from the base's own chain and so are freed with the
    // base.
    const auto indices = [b](int n) {
      return static_cast<uint16_t*>(ModelArena_Alloc(&b->extraChain, sizeof(uint16_t) * static_cast<size_t>(n)));
    };
    cube.copyCount = kCopies;
    cube.vertexCount = c.cubeVertices;
    cube.triangleIndexCount = static_cast<uint16_t>(c.cubeIndices);
    cube.triangleIndices = indices(c.cubeIndices);
    // Without outline indices the record's total is made of triangle indices alone, which the sums
    // in the table rely on.
    cube.outlineIndexCount = 0;
    quad.copyCount = 1;
    quad.vertexCount = c.quadVertices;
    quad.triangleIndexCount = static_cast<uint16_t>(c.quadIndices);
    quad.triangleIndices = indices(c.quadIndices);
    ASSERT_EQ(ModelDevice_SetupBaseBuffers(base, 0), 0);
    ASSERT_NE(cube.record, nullptr);
    ASSERT_NE(quad.record, nullptr);
    EXPECT_EQ(cube.record->vertexCount, c.cubeVertices * kCopies + (c.split ? 0 : c.quadVertices));
    EXPECT_EQ(cube.record->indexCount, c.cubeIndices * kCopies + (c.split ? 0 : c.quadIndices));
    EXPECT_LT(cube.record->indexCount, kModelRecordIndexLimit);
    EXPECT_LT(cube.record->vertexCount, kModelRecordVertexLimit);
    // Both groups must have the same key, otherwise separate records would prove nothing about the
    // limits.
    const int key = ModelVertexGroup_Key(b, &cube);
    EXPECT_EQ(ModelVertexGroup_Key(b, &quad), key);
    if (c.split) {
      EXPECT_NE(quad.record, cube.record);
      // Records of one key form a chain in the order they were started: the cube's full record
      // stays at the head and the quad's new one becomes the tail.
      EXPECT_EQ(b->buffers.head[key], cube.record);
      EXPECT_EQ(b->buffers.tail[key], quad.record);
      // Offsets count from the start of the group's own record, so they begin at 0 again after a
      // split.
      EXPECT_EQ(quad.firstVertex, 0);
      EXPECT_EQ(quad.firstTriangleIndex, 0);
      EXPECT_EQ(quad.record->indexCount, c.quadIndices);
    } else {
      EXPECT_EQ(quad.record, cube.record);
      EXPECT_EQ(quad.firstVertex, c.cubeVertices * kCopies);
      EXPECT_EQ(quad.firstTriangleIndex, c.cubeIndices * kCopies);
    }
    EXPECT_EQ(b->buffers.keyCount[key], c.split ? 2 : 1);
    EXPECT_EQ(b->buffers.recordCount, c.split ? 2 : 1);
    EXPECT_EQ(RecordingBody::records, c.split ? 2 : 1);
    // No model holds this base, so deleting its handle releases its records at once and the next
    // case starts from a count of 0.
    EXPECT_EQ(Handle_Delete(base), 0);
    EXPECT_EQ(RecordingBody::records, 0);
  }
}

// Building the buffers of a base is all or nothing: after a failure no record is left and no group
// points at one. The base stays usable, so the same request succeeds once creation works again.
TEST_F(ModelModuleTest, AFailedBufferUndoesTheWholeBase) {
  const int base = ModelBuilder_MakeBase({});
  RecordingBody::failCreate = 1;
  EXPECT_EQ(ModelDevice_SetupBaseBuffers(base, 0), -1);
  ModelBaseEntry* b = ModelBase_GetEntry(base);
  EXPECT_FALSE(b->buffers.built);
  EXPECT_EQ(b->buffers.recordCount, 0);
  EXPECT_EQ(b->vertexGroups[0].record, nullptr);
  RecordingBody::failCreate = 0;
  EXPECT_EQ(ModelBase_CreateAllVertexBuffers(0), 0);
  EXPECT_TRUE(b->buffers.built);
}

TEST_F(ModelModuleTest, ShapedModelsGetBuffersOfTheirOwn) {
  ModelBuildOptions o;
  o.withShapes = 1;
  const int base = ModelBuilder_MakeBase(o);
  const int model = ModelBuilder_MakeModel(base, o);
  ASSERT_EQ(ModelBase_CreateAllVertexBuffers(0), 0);
  // The slot belongs to the model and not to the base, so it goes when the model is deleted
  // although the base is still alive.
  EXPECT_EQ(RecordingBody::slots, 1);
  EXPECT_EQ(Handle_Delete(model), 0);
  EXPECT_EQ(RecordingBody::slots, 0);
}

TEST_F(ModelModuleTest, ShapesMoveTheTargetVertices) {
  ModelBuildOptions o;
  o.withShapes = 1;
  const int model = ModelBuilder_MakeModel(ModelBuilder_MakeBase(o), o);
  ModelEntry* m = Model_GetEntry(model);
  m->base->shapes[0].rate = 0.5f;
  EXPECT_EQ(Model_ApplyShapes(m), 1);
  const ModelMesh& mesh = m->meshes[0];
  for (int v = 0; v < 24; ++v) {
    const float y = mesh.base->positions[v * 3 + 1];
    // Only vertices with y above 0 belong to the raised part. At rate 0.5 they rise by 0.25, so
    // the full shape would lift them by 0.5; the others must keep their base position.
    EXPECT_FLOAT_EQ(mesh.workPositions[v * 3 + 1], y > 0 ? y + 0.25f : y) << v;
  }
  // Nothing changed: nothing rewritten.
  EXPECT_EQ(Model_ApplyShapes(m), 0);
}

TEST_F(ModelModuleTest, FlushDrawsThePendingInstancesOnce) {
  ModelBuildOptions o;
  o.packMode = 1;
  o.copies = 4;
  const int model = ModelBuilder_MakeModel(ModelBuilder_MakeBase(o), o);
  float matrices[2][3][4] = {};
  EXPECT_EQ(Model_QueueInstance(model, matrices), 0);
  EXPECT_EQ(Model_QueueInstance(model, matrices), 0);
  EXPECT_EQ(Model_GetEntry(model)->queuedCount, 2);
  // Queueing only stores the matrices; the back end is not called until the flush.
  EXPECT_EQ(RecordingBody::begins, 0);
  EXPECT_EQ(ModelPackDraw_Flush(), 0);
  EXPECT_EQ(RecordingBody::begins, 1);
  EXPECT_EQ(Model_GetEntry(model)->queuedCount, 0);
  EXPECT_EQ(ModelPackDraw_Pending(), nullptr);
  EXPECT_EQ(ModelPackDraw_Flush(), 0);
  // The first flush emptied the queue, so the second must not begin another draw.
  EXPECT_EQ(RecordingBody::begins, 1);
  // A model not in pack mode queues nothing.
  const int plain = ModelBuilder_MakeModel(ModelBuilder_MakeBase({}), {});
  EXPECT_EQ(Model_QueueInstance(plain, matrices), -1);
}

TEST_F(ModelModuleTest, MeshesSortIntoOpaqueThenSemiTransparent) {
  const int model = ModelBuilder_MakeModel(ModelBuilder_MakeBase({}), {});
  ModelEntry* m = Model_GetEntry(model);
  // No camera is set in this test, so the view test is switched off for the frame to keep it from
  // deciding what is drawn.
  m->base->frames[0].noCulling = 1;
  ASSERT_EQ(Model_Draw(model), 0);
  ASSERT_EQ(RecordingBody::draws, 2);
  const ModelMesh* const* list;
  ASSERT_EQ(Model_LastDrawList(&list), 2);
  EXPECT_EQ(list[0], &m->meshes[0]);  // opaque cube
  EXPECT_EQ(list[1], &m->meshes[1]);  // half-transparent quad
  // Semi-transparent only: the cube goes.
  Model_SetTransparencyPass(1);
  Model_Draw(model);
  EXPECT_EQ(Model_LastDrawList(&list), 1);
  EXPECT_EQ(list[0], &m->meshes[1]);
  // Material order puts every mesh into the first list: nothing is drawn.
  m->base->materialOrder = 1;
  Model_Draw(model);
  EXPECT_EQ(Model_LastDrawList(&list), 0);
  // The pass is a module-wide setting, not one of the model, so it must be put back for later
  // tests.
  Model_SetTransparencyPass(0);
}

// The first row is opaque in each respect, and each later row changes a single value, so a failure
// points at the one condition that is wrong.
struct SemiCase {
  const char* name;
  float opacity;
  int blendMode, blendParam;
  float diffuseAlpha;
  int expected;
};

class ModelSemiTransparency : public ModelModuleTest, public ::testing::WithParamInterface<SemiCase> {};

TEST_P(ModelSemiTransparency, DecidesOncePerChange) {
  const SemiCase& c = GetParam();
  const int model = ModelBuilder_MakeModel(ModelBuilder_MakeBase({}), {});
  ModelEntry* m = Model_GetEntry(model);
  ModelBaseMaterial& mat = m->base->materials[0];
  mat.blendMode = c.blendMode;
  mat.blendParam = c.blendParam;
  mat.diffuse[3] = c.diffuseAlpha;
  m->frames[0].state.opacity = c.opacity;
  EXPECT_EQ(Model_IsMeshSemiTransparent(model, 0), c.expected) << c.name;
  // A mesh index out of range answers -1, which callers must tell apart from the 1 for
  // semi-transparent.
  EXPECT_EQ(Model_IsMeshSemiTransparent(model, 9), -1);
}

INSTANTIATE_TEST_SUITE_P(Table, ModelSemiTransparency,
                         ::testing::Values(SemiCase{"opaque", 1.0f, 1, 255, 1.0f, 0},
                                           SemiCase{"opacity 0.99", 0.99f, 1, 255, 1.0f, 1},
                                           SemiCase{"blend param 254", 1.0f, 1, 254, 1.0f, 1},
                                           SemiCase{"blend mode add", 1.0f, 2, 255, 1.0f, 1},
                                           SemiCase{"diffuse alpha", 1.0f, 1, 255, 0.5f, 1}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so "opacity
                           // 0.99" becomes "opacity_0_99". The cast matters because isalnum is
                           // undefined for negative char values.
                           std::string s = info.param.name;
                           for (char& ch : s)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return s;
                         });

TEST_F(ModelModuleTest, DrawStateInheritsDownTheFrames) {
  const int model = ModelBuilder_MakeModel(ModelBuilder_MakeBase({}), {});
  ModelEntry* m = Model_GetEntry(model);
  m->state.opacity = 0.5f;
  m->frames[0].state.override = 1;
  for (float& s : m->frames[0].state.scale) s = 0.5f;
  m->frames[1].state.override = 1;
  for (float& s : m->frames[1].state.scale) s = 0.5f;
  m->frames[1].state.visible = 0;
  ModelFrame_RefreshDrawState(&m->frames[0], nullptr);
  EXPECT_FLOAT_EQ(m->frames[0].state.effOpacity, 0.5f);
  // Scales multiply on the way down: 0.5 of the first frame times 0.5 of the second gives 0.25.
  EXPECT_FLOAT_EQ(m->frames[1].state.effScale[0], 0.25f);
  EXPECT_EQ(m->frames[1].state.effVisible, 0);
  EXPECT_FLOAT_EQ(m->meshes[0].state.effOpacity, 0.5f);
  EXPECT_EQ(m->changeWords[0], 0u);
  // A change of one frame refreshes only from there down.
  m->frames[0].state.opacity = 0.5f;
  // Effective values are kept between draws, so a changed setting has to be marked before a
  // refresh takes it up. Here the model's 0.5 times the frame's new 0.5 gives 0.25 at the mesh.
  Model_MarkDrawStateChanged(m, &m->frames[0], nullptr);
  ModelFrame_RefreshDrawState(nullptr, &m->meshes[0]);
  EXPECT_FLOAT_EQ(m->meshes[0].state.effOpacity, 0.25f);
}

TEST(ModelHelpers, MatrixConversions) {
  const float id43[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
  float out[4][4];
  Matrix4x3F_To4x4F(out, id43);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out[r][c], r == c ? 1.0f : 0.0f);
  double in[4][4];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) in[r][c] = r * 4 + c + 1;
  double m43[3][4];
  Matrix4x4D_To4x3D(m43, in);
  // The 3 x 4 form is the transpose of the 4 x 4 one without its last column: the translation
  // moves from row 3 to column 3. With the values above, m43[0][3] is 13 and m43[2][1] is 7.
  EXPECT_EQ(m43[0][3], in[3][0]);
  EXPECT_EQ(m43[2][1], in[1][2]);
  // The mode must be on while the source holds doubles, and off again afterwards because it is
  // global.
  Model_SetDoubleMatrixMode(1);
  Matrix4x3_To4x4F(out, m43);
  Model_SetDoubleMatrixMode(0);
  // The last column of the input (4, 8, 12, 16) is lost in the 3 x 4 form, so it comes back as 0,
  // 0, 0, 1.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out[r][c], c == 3 ? (r == 3 ? 1.0f : 0.0f) : static_cast<float>(in[r][c]));
}

TEST(ModelHelpers, ChangeFlagSets) {
  struct Case {
    uint32_t mask;
    std::vector<uint32_t> masks;
    std::vector<uint32_t> before, afterSet, afterClear;
  };
  // Without a mask list, one word is used with the mask itself: 0x2 with 0x5 set gives 0x7, and
  // clearing gives 0x2 again. With a list, each word has its own mask. The first word decides
  // whether the set is already raised, but a clear goes through all the words.
  const Case cases[] = {
      {0x5, {}, {0x2}, {0x7}, {0x2}},
      {0x1, {0x1, 0x30}, {0x0, 0x0}, {0x1, 0x30}, {0x0, 0x0}},
      // Raised already (the first word carries the mask): the set does nothing more.
      {0x1, {0x1, 0x30}, {0x1, 0x0}, {0x1, 0x0}, {0x0, 0x0}},
  };
  for (const Case& c : cases) {
    // The info only points at the case's masks, so the case must stay alive while it is used.
    ModelChangeInfo info{c.mask, c.masks.empty() ? nullptr : c.masks.data(), static_cast<int32_t>(c.masks.size())};
    std::vector<uint32_t> words = c.before;
    ModelChange_Set({&info, words.data()});
    EXPECT_EQ(words, c.afterSet);
    EXPECT_TRUE(ModelChange_IsSet({&info, words.data()}));
    ModelChange_Clear({&info, words.data()});
    EXPECT_EQ(words, c.afterClear);
  }
}

TEST(ModelHelpers, EmbeddedImagesAreRunLengthTgaWithFooter) {
  const struct { int which, width, height, bits; } kImages[] = {{0, 8, 8, 32}, {1, 8, 8, 24}, {2, 256, 8, 24}};
  for (const auto& e : kImages) {
    size_t size = 0;
    const uint8_t* p = ModelTexture_EmbeddedImage(e.which, &size);
    ASSERT_NE(p, nullptr);
    // Byte 2 of a TGA header is the image type, and 10 means run-length coded true colour. Width
    // and height follow as 16-bit numbers, low byte first, so a width of 256 is stored as 0, 1.
    EXPECT_EQ(p[2], 10);
    EXPECT_EQ(p[12] | p[13] << 8, e.width);
    EXPECT_EQ(p[14] | p[15] << 8, e.height);
    EXPECT_EQ(p[16], e.bits);
    // The signature has 17 characters, and the 18th byte compared is the terminating zero that
    // ends a TGA 2.0 file.
    EXPECT_EQ(std::memcmp(p + size - 18, "TRUEVISION-XFILE.", 18), 0);
  }
  EXPECT_EQ(ModelTexture_GetDefault(0), -1);
}

}  // namespace
