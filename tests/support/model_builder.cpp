/*
 * Builds a small two-bone model directly in the library's handle tables: a base holding a cube
 * and, if asked for, a quad, textures and a shape, and a model drawn from that base.
 * ModelBuilder_MakeBase comes first, ModelBuilder_MakeModel takes the handle it returns, and
 * ModelBuilder_Place then poses the model's two frames. The model points straight into the base's
 * frames, meshes and materials, so the base has to stay in place as long as the model does. Most
 * arrays come from an arena chain kept in the entry; blocks allocated one by one mostly have an
 * ownership flag set beside them.
 */
#include "tests/support/model_builder.h"

#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "lib/base/handle.h"
#include "lib/base/memory.h"

namespace zorbe_test {

using namespace DaDor;

namespace {

// A count of zero or less still asks for one element, so a base without textures or a model
// without joints gets a real block and not a request for zero bytes. No constructor runs on the
// elements.
template <class T>
T* Arena(ModelArenaBlock** chain, int count) {
  return static_cast<T*>(ModelArena_Alloc(chain, sizeof(T) * static_cast<size_t>(count > 0 ? count : 1)));
}

// A separate zeroed block, for arrays that are marked as owned on their own and not as part of an
// arena chain. Zeroing matters: the vertex groups write only some of each vertex's weights.
template <class T>
T* Heap(int count) {
  return static_cast<T*>(DD_CALLOC(sizeof(T) * static_cast<size_t>(count > 0 ? count : 1)));
}

// A mesh of frame 0 with room for its positions and normals.
void Mesh(ModelArenaBlock** chain, ModelBaseMesh* mesh, int material, int vertices) {
  *mesh = {};
  mesh->frame = 0;
  mesh->material = material;
  mesh->vertexCount = vertices;
  mesh->positions = Arena<float>(chain, vertices * 3);
  mesh->normals = Arena<float>(chain, vertices * 3);
}

// Three rows of four, with the place in the fourth column; clearing the whole matrix first leaves
// that column at zero.
void Identity(float m[3][4]) {
  std::memset(m, 0, sizeof(float[3][4]));
  m[0][0] = m[1][1] = m[2][2] = 1.0f;
}

// The 24 corners of a unit cube (four per face) and its 36 indices, faces
// wound clockwise seen from outside.
void Cube(float* pos, float* nrm, float* uv, uint16_t* idx) {
  static const float kFaces[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}};
  for (int f = 0; f < 6; ++f) {
    const float* n = kFaces[f];
    // Two axes in the face's plane.
    float u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
    // Chosen so that u x v points inwards: the corners below then run
    // clockwise seen from outside.
    if (n[0] != 0) {
      // For the face (1, 0, 0) this gives u = (0, 0, 1) and v = (0, 1, 0), whose cross product is
      // (-1, 0, 0), pointing inwards. The sign of n goes into one axis so that the opposite face
      // is mirrored and keeps the same winding.
      u[2] = n[0];
      v[1] = 1;
    } else if (n[1] != 0) {
      u[0] = 1;
      v[2] = n[1];
    } else {
      u[0] = n[2] < 0 ? 1 : -1;
      v[1] = 1;
    }
    // In steps along u and v: upper left, upper right, lower left, lower right. Bit 0 of the
    // corner number means right and bit 1 means lower, which is how the texture coordinates below
    // are made.
    static const float kCorner[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int c = 0; c < 4; ++c) {
      const int vi = f * 4 + c;
      for (int a = 0; a < 3; ++a) {
        // Every coordinate comes out as plus or minus 0.5. Face 0 with corner 0 has n = (0, 0,
        // -1), u = (1, 0, 0) and v = (0, 1, 0), so the corner is (-0.5, 0.5, -0.5).
        pos[vi * 3 + a] = 0.5f * (n[a] + kCorner[c][0] * u[a] + kCorner[c][1] * v[a]);
        nrm[vi * 3 + a] = n[a];
      }
      uv[vi * 2] = c & 1 ? 1.0f : 0.0f;
      uv[vi * 2 + 1] = c & 2 ? 1.0f : 0.0f;
    }
    const uint16_t b = static_cast<uint16_t>(f * 4);
    // Two triangles share the diagonal from upper right to lower left. Face 1 starts at vertex 4
    // and gives 4, 5, 6 and 6, 5, 7.
    const uint16_t tri[6] = {b,
                             static_cast<uint16_t>(b + 1),
                             static_cast<uint16_t>(b + 2),
                             static_cast<uint16_t>(b + 2),
                             static_cast<uint16_t>(b + 1),
                             static_cast<uint16_t>(b + 3)};
    std::memcpy(idx + f * 6, tri, sizeof tri);
  }
}

}  // namespace

// Returns the base's handle, or -1 when no entry can be had for it. The entry's arrays are filled
// in an order that matters: textures before the material that names the second one, and meshes
// before the vertex groups that read their positions.
int ModelBuilder_MakeBase(const ModelBuildOptions& o) {
  const int handle = Handle_Add(kHandleTypeModelBase, 0, -1);
  ModelBaseEntry* b = ModelBase_GetEntry(handle);
  if (!b) return -1;
  ModelArenaBlock** chain = &b->extraChain;
  // The first reference belongs to the base itself; each model made from it adds one, so a base
  // with one model stands at 2.
  b->refCount = 1;
  b->packMode = o.packMode;
  b->materialOrder = o.materialOrder;
  b->ownedBlock = DD_ALLOC(64);
  // Frames: 0 the lower bone, 1 the upper one.
  b->frameCount = 2;
  b->frames = Arena<ModelBaseFrame>(chain, 2);
  b->frames[0] = {};
  b->frames[0].parent = -1;
  // Both meshes hang on frame 0. Frame 1 has none and acts only through the vertex groups'
  // matrices.
  b->frames[0].meshCount = o.withQuad ? 2 : 1;
  b->frames[0].firstMesh = 0;
  // A box of plus or minus 1 holds the cube, the quad (x up to 0.9, z 0.7) and the cube's top when
  // the shape lifts it by 0.5, to y = 1.
  for (int a = 0; a < 3; ++a) {
    b->frames[0].boxMin[a] = -1.0f;
    b->frames[0].boxMax[a] = 1.0f;
  }
  b->frames[0].skinField = 54;
  b->frames[1] = {};
  b->frames[1].parent = 0;
  b->packMatrixCount = 2;
  b->firstFrameMatrix = 0;
  // Materials: 0 the cube's, 1 the quad's (half transparent).
  b->materialCount = 2;
  b->materials = Arena<ModelBaseMaterial>(chain, 2);
  for (int i = 0; i < 2; ++i) {
    ModelBaseMaterial& m = b->materials[i];
    m = {};
    m.type = i == 0 ? o.materialType : 0;
    const float d[4] = {i == 0 ? 0.9f : 0.2f, i == 0 ? 0.6f : 0.4f, i == 0 ? 0.3f : 0.9f, i == 0 ? 1.0f : 0.5f};
    std::memcpy(m.diffuse, d, sizeof d);
    const float a[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    std::memcpy(m.ambient, a, sizeof a);
    m.power = 10.0f;
    m.blendMode = 1;
    m.blendParam = 255;
    // An index into the base's textures, not a graph handle; the diffuse graph, when there is one,
    // is texture 0.
    m.diffuseTexture = i == 0 && o.diffuseTexture >= 0 ? 0 : -1;
    m.normalMap = m.specularMap = m.diffuseGradation = m.specularGradation = m.sphereMap = m.secondTexture = -1;
    m.diffuseGradationDefault = -1;
    m.specularGradationDefault = -2;
    m.outlineWidth = i == 0 ? o.outlineWidth : 0.0f;
    // The shifts are 16, 8 and 0, so red comes first: 0xFF8000 becomes 1.0, 0.502 and 0.
    for (int c = 0; c < 3; ++c)
      m.outlineColor[c] = static_cast<float>((o.outlineColour >> (16 - 8 * c)) & 0xFF) / 255.0f;
    m.outlineColor[3] = 1.0f;
    m.outlineMinWidth = 1.0f;
  }
  // Textures.
  b->textureCount = o.diffuseTexture >= 0 ? 1 : 0;
  while (b->textureCount > 0 && b->textureCount <= 5 && o.extraTextures[b->textureCount - 1] >= 0) ++b->textureCount;
  // The second texture follows the diffuse one and the extras, which are counted up to the first
  // negative entry and only when there is a diffuse texture. A diffuse texture and two extras make
  // the index 3 and the count 4; without a diffuse texture the index is 0.
  const int secondIndex = o.secondTexture >= 0 ? b->textureCount++ : -1;
  if (b->textureCount) {
    b->textures = Heap<ModelBaseTexture>(b->textureCount);
    b->texturesOwned = 1;
    for (int i = 0; i < b->textureCount; ++i) {
      ModelBaseTexture& t = b->textures[i];
      // The second texture has to be tested first: without a diffuse texture it sits at index 0
      // itself.
      t.graph = i == secondIndex ? o.secondTexture : i == 0 ? o.diffuseTexture : o.extraTextures[i - 1];
      t.alphaGraph = -1;
      t.addressU = t.addressV = 1;
      t.filterMode = 1;
      t.scaleU = t.scaleV = 1.0f;
    }
    ModelBaseTexture& t = b->textures[0];
    if (o.ownedExtras) {
      t.nameFlag = 1;
      t.names[0] = DD_ALLOC(8);
      t.names[1] = DD_ALLOC(8);
      t.further[0] = DD_ALLOC(8);
    }
  }
  if (secondIndex >= 0) {
    b->materials[0].secondTexture = secondIndex;
    b->materials[0].secondBlendMode = o.secondBlendMode;
  }
  // Meshes: 0 the cube, 1 the quad.
  b->meshCount = o.withQuad ? 2 : 1;
  b->meshes = Arena<ModelBaseMesh>(chain, b->meshCount);
  ModelBaseMesh& cube = b->meshes[0];
  Mesh(chain, &cube, 0, 24);
  cube.uv[0] = Arena<float>(chain, 48);
  cube.uvSetCount = 1;
  cube.cullMode = 1;
  // ModelBuilder_MakeModel reads this flag to decide whether the model's mesh gets work arrays.
  cube.hasShapes = o.withShapes ? 1 : 0;
  auto* cubeIdx = Arena<uint16_t>(chain, 36);
  Cube(cube.positions, cube.normals, cube.uv[0], cubeIdx);
  if (o.ownedExtras) {
    cube.ownedBuffer = DD_ALLOC(16);
    cube.ownedFlag = 1;
  }
  if (o.withQuad) {
    ModelBaseMesh& quad = b->meshes[1];
    Mesh(chain, &quad, 1, 4);
    // The corners run in the same order as a cube face's, seen from the negative z side, so the
    // same index pattern fits.
    const float qp[12] = {-0.9f, 0.3f, 0.7f, 0.9f, 0.3f, 0.7f, -0.9f, -0.3f, 0.7f, 0.9f, -0.3f, 0.7f};
    std::memcpy(quad.positions, qp, sizeof qp);
    // Only z is written; x and y rely on the arena handing out zeroed memory.
    for (int v = 0; v < 4; ++v) quad.normals[v * 3 + 2] = -1.0f;
    quad.cullMode = 0;
  }
  // Vertex groups: the cube's (bottom to bone 0, top to bone 1) and the quad's.
  b->vertexGroupCount = o.withQuad ? 2 : 1;
  b->vertexGroups = Arena<ModelVertexGroup>(chain, b->vertexGroupCount);
  // Group and mesh share one index. The quad's group is always of kind 0, whatever kind the
  // options ask for.
  for (int gi = 0; gi < b->vertexGroupCount; ++gi) {
    ModelVertexGroup& g = b->vertexGroups[gi];
    const ModelBaseMesh& mesh = b->meshes[gi];
    g = {};
    g.kind = static_cast<uint16_t>(gi == 0 ? o.groupKind : 0);
    g.mesh = gi;
    g.vertexCount = mesh.vertexCount;
    g.vertices = Heap<ModelGroupVertex>(g.vertexCount);
    g.owned[0] = g.vertices;
    g.ownedFlag[0] = 1;
    g.copyCount = o.packMode ? o.copies : 1;
    // Both frames are listed below whatever the kind, but kind 0 counts only the first, so such a
    // mesh follows frame 0 as a whole.
    g.matrixCount = g.kind == 0 ? 1 : 2;
    g.matrixFrames = Arena<int32_t>(chain, 2);
    g.matrixFrames[0] = 0;
    g.matrixFrames[1] = 1;
    // Inverse bind poses: bone 0 at the origin, bone 1 at y = 0 (both unit).
    g.bindInverse = Arena<float>(chain, 24);
    for (int k = 0; k < 2; ++k) Identity(reinterpret_cast<float(*)[4]>(g.bindInverse + 12 * k));
    for (int v = 0; v < g.vertexCount; ++v) {
      ModelGroupVertex& gv = g.vertices[v];
      gv.meshVertex = v;
      const float y = mesh.positions[v * 3 + 1];
      if (g.kind == 0) {
        gv.weight[0] = 1.0f;
      } else if (g.kind == 2) {
        // Eight weights spread over the two bones.
        for (int k = 0; k < 8; ++k) {
          gv.matrix[k] = static_cast<uint8_t>(k & 1);
          // Even entries belong to bone 0 and odd ones to bone 1. A top vertex gets 0.25 in
          // entries 1, 3, 5 and 7 and zero elsewhere, which adds up to 1.
          gv.weight[k] = (k & 1) == (y > 0 ? 1 : 0) ? 0.25f : 0.0f;
        }
      } else {
        gv.matrix[0] = y > 0 ? 1 : 0;
        gv.weight[0] = 1.0f;
      }
    }
    if (gi == 0) {
      g.triangleIndexCount = 36;
      g.triangleIndices = cubeIdx;
      // The outline draws the faces turned away (the pass culls the front).
      g.outlineIndexCount = 36;
      g.outlineIndices = cubeIdx;
    } else {
      static uint16_t quadIdx[6] = {0, 1, 2, 2, 1, 3};
      g.triangleIndexCount = 6;
      // This array is static and shared by every base built here, so it is not listed among the
      // group's owned blocks and must not be freed or changed through one base.
      g.triangleIndices = quadIdx;
    }
    g.owned[1] = DD_ALLOC(8);
    g.ownedFlag[1] = 1;
    b->meshes[gi].firstGroup = gi;
    b->meshes[gi].groupCount = 1;
  }
  if (o.withShapes) {
    b->shapeCount = 1;
    b->shapes = Arena<ModelBaseShape>(chain, 1);
    ModelBaseShape& s = b->shapes[0];
    s = {};
    s.frame = 0;
    s.mesh = 0;
    s.rate = 1.0f;
    // Room for all 24 corners, but only those above y = 0 are entered: four of the top face and
    // two on each of the four sides, 12 in all. The count starts at zero from the clearing above.
    s.vertices = Arena<ModelShapeVertex>(chain, 24);
    for (int v = 0; v < 24; ++v)
      if (cube.positions[v * 3 + 1] > 0) s.vertices[s.vertexCount++] = {v, {0, 0.5f, 0}, {0, 0, 0}};
    s.ownedBuffer = DD_ALLOC(8);
    s.ownedFlag = 1;
    b->frames[0].shapeCount = 1;
    b->frames[0].firstShape = 0;
  }
  // Only the counts are stored here. ModelBuilder_MakeModel creates the bodies and joints from the
  // options it is given, so both calls need the same options for the numbers to agree.
  b->rigidBodyCount = o.rigidBodies;
  b->jointCount = o.joints;
  if (o.ownedExtras) {
    b->sharedVertexData = DD_ALLOC(32);
    b->auxCount = 1;
    b->aux = Arena<ModelAuxRecord>(chain, 1);
    b->aux[0].flag = 1;
    b->aux[0].buffers[0] = DD_ALLOC(8);
    b->aux[0].buffers[1] = DD_ALLOC(8);
  }
  return handle;
}

// Returns the model's handle, or -1 when the base or the new entry cannot be had. Array sizes come
// from the base; the options decide only the extras and the physics.
int ModelBuilder_MakeModel(int baseHandle, const ModelBuildOptions& o) {
  ModelBaseEntry* b = ModelBase_GetEntry(baseHandle);
  if (!b) return -1;
  const int handle = Handle_Add(kHandleTypeModel, 0, -1);
  ModelEntry* m = Model_GetEntry(handle);
  if (!m) return -1;
  ModelArenaBlock** chain = &m->ownedBlock;
  m->baseHandle = baseHandle;
  m->base = b;
  // Taken only after both checks, so a failed call leaves the base's count and list as they were.
  ++b->refCount;
  // Appends to the end of the base's two-way list. With A in the list, B gets A as its previous
  // model, A gets B as its next, and B becomes the last; in an empty list B becomes the first as
  // well.
  m->prev = b->lastModel;
  if (b->lastModel)
    b->lastModel->next = m;
  else
    b->firstModel = m;
  b->lastModel = m;
  ++b->modelCount;
  m->state.visible = 1;
  m->state.opacity = 1.0f;
  m->depthTest = 1;
  m->depthWrite = 1;
  m->depthFunc = 4;
  m->maxAnisotropy = 1;
  // One word for the model, then one for each frame and mesh: 5 with the quad, 4 without. Only the
  // first starts with a bit set here.
  m->changeWordCount = 1 + b->frameCount + b->meshCount;
  m->changeWords = Arena<uint32_t>(chain, m->changeWordCount);
  m->changeWords[0] = kModelChangeDrawState;
  m->frames = Arena<ModelFrame>(chain, b->frameCount);
  for (int f = 0; f < b->frameCount; ++f) {
    ModelFrame& fr = m->frames[f];
    fr.base = &b->frames[f];
    fr.model = m;
    fr.parent = b->frames[f].parent >= 0 ? &m->frames[b->frames[f].parent] : nullptr;
    fr.state.visible = 1;
    fr.state.opacity = 1.0f;
    Identity(fr.matrix);
    // The second matrix repeats the first in its own number type; whoever changes one has to
    // change both, as ModelBuilder_Place does.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) fr.matrixD[r][c] = fr.matrix[r][c];
  }
  // Each frame is put at the front of its parent's child list, so going backwards leaves the
  // children in rising index order.
  for (int f = b->frameCount - 1; f >= 0; --f)
    if (ModelFrame* p = m->frames[f].parent) {
      m->frames[f].nextSibling = p->firstChild;
      p->firstChild = &m->frames[f];
    }
  m->meshes = Arena<ModelMesh>(chain, b->meshCount);
  for (int i = 0; i < b->meshCount; ++i) {
    ModelMesh& mesh = m->meshes[i];
    mesh.base = &b->meshes[i];
    mesh.frame = &m->frames[b->meshes[i].frame];
    mesh.material = &b->materials[b->meshes[i].material];
    mesh.state.visible = 1;
    mesh.state.opacity = 1.0f;
    mesh.blendModeOverride = -1;
    mesh.blendParamOverride = -1;
    if (b->meshes[i].hasShapes) {
      mesh.workPositions = Arena<float>(chain, b->meshes[i].vertexCount * 3);
      mesh.workNormals = Arena<float>(chain, b->meshes[i].vertexCount * 3);
    }
  }
  m->textures = Arena<ModelTexture>(chain, b->textureCount);
  for (int i = 0; i < b->textureCount; ++i) m->textures[i].replacementGraph = -1;
  m->groupSlots = Arena<ModelGroupSlot>(chain, b->vertexGroupCount);
  // The work arrays made above are still unfilled, so the model and frame 0 start out marked as
  // having shape changes.
  m->shapeChanged = b->shapeCount > 0 ? 1 : 0;
  if (b->shapeCount > 0) m->frames[0].shapeRefresh = 1;
  if (o.ownedExtras) {
    m->derived[0] = DD_ALLOC(8);
    m->frames[1].derived[3] = DD_ALLOC(8);
    // A cell structure: main block, header and a chain of two sub-blocks.
    auto* main = static_cast<void**>(DD_CALLOC(sizeof(void*) * 20));
    auto* header = static_cast<ModelCellBlock*>(DD_CALLOC(sizeof(ModelCellBlock)));
    auto* sub1 = static_cast<ModelCellBlock*>(DD_CALLOC(sizeof(ModelCellBlock)));
    auto* sub2 = static_cast<ModelCellBlock*>(DD_CALLOC(sizeof(ModelCellBlock)));
    // The header hangs on the last of the 20 pointers. Each block links to the next through word
    // 3, and the zeroed word 3 of the second sub-block ends the chain.
    main[19] = header;
    header->words[3] = sub1;
    sub1->words[3] = sub2;
    m->cellData = main;
    // One attachment slot in use, driving frame 1 and the shape.
    m->attachSlotCount = 2;
    m->attachSlots = Arena<ModelAttachmentSlot>(chain, 2);
    m->attachCells = Arena<ModelAttachmentCell>(chain, 2 * b->frameCount);
    auto* a = static_cast<ModelAttachment*>(DD_CALLOC(sizeof(ModelAttachment)));
    a->targetCount = 1;
    a->targets = static_cast<ModelFrame**>(DD_CALLOC(sizeof(ModelFrame*)));
    a->targets[0] = &m->frames[1];
    a->shapeRates = static_cast<float*>(DD_CALLOC(sizeof(float) * 2));
    m->attachSlots[0].inUse = 1;
    m->attachSlots[0].block = a;
    m->attachCells[0].flag = 1;
    m->attachCells[0].rate = 1.0f;
    m->attachInUse = 1;
  }
  if (o.rigidBodies > 0) {
    ModelPhysicsWorld& w = m->physics;
    // A Bullet world uses these four objects without owning them, so each is kept beside the world
    // for whoever takes it down, and they have to outlive it.
    w.configuration = new btDefaultCollisionConfiguration();
    w.dispatcher = new btCollisionDispatcher(w.configuration);
    w.broadphase = new btDbvtBroadphase();
    w.solver = new btSequentialImpulseConstraintSolver();
    auto* world = new btDiscreteDynamicsWorld(w.dispatcher, w.broadphase, w.solver, w.configuration);
    w.world = world;
    // A floor facing up at y = -2. Its body has mass 0, which Bullet treats as fixed.
    w.auxiliary = new btStaticPlaneShape(btVector3(0, 1, 0), -2);
    world->addRigidBody(new btRigidBody(0, new btDefaultMotionState(), w.auxiliary));
    m->rigidBodies = Arena<ModelRigidBody>(chain, o.rigidBodies);
    std::vector<btRigidBody*> bodies;
    for (int i = 0; i < o.rigidBodies; ++i) {
      ModelRigidBody& rb = m->rigidBodies[i];
      rb.shape = new btBoxShape(btVector3(0.5f, 0.5f, 0.5f));
      btTransform t;
      t.setIdentity();
      // Half extents of 0.5 make unit boxes, so neighbours placed one apart just touch: body 0
      // ends at x = 0.5, where body 1 begins.
      t.setOrigin(btVector3(static_cast<btScalar>(i), 0, 0));
      auto* body = new btRigidBody(1.0f, new btDefaultMotionState(t), rb.shape);
      world->addRigidBody(body);
      bodies.push_back(body);
      rb.extra[0] = body;
    }
    m->joints = Arena<ModelJoint>(chain, o.joints);
    // Joints link neighbours and start over when the pairs run out: with three bodies, joints 0, 1
    // and 2 link 0-1, 1-2 and 0-1. Needing two bodies also keeps the remainder from dividing by
    // zero. The two pivots name the same point, halfway between the bodies.
    for (int j = 0; j < o.joints && o.rigidBodies >= 2; ++j) {
      auto* c = new btPoint2PointConstraint(*bodies[j % (o.rigidBodies - 1)], *bodies[j % (o.rigidBodies - 1) + 1],
                                            btVector3(0.5f, 0, 0), btVector3(-0.5f, 0, 0));
      world->addConstraint(c);
      m->joints[j].pointer = c;
    }
    // One step runs before the handle is returned, so the bodies have already begun to fall under
    // Bullet's default gravity.
    world->stepSimulation(1.0f / 60.0f);
  }
  return handle;
}

// Poses the model by writing both frames' matrices outright: frame 0 unturned at (x, y, z), frame
// 1 at the same place turned by bend, in radians. Frame 1's matrix is complete in itself, not
// relative to its parent. A handle without a model is ignored.
void ModelBuilder_Place(int handle, float x, float y, float z, float bend) {
  ModelEntry* m = Model_GetEntry(handle);
  if (!m) return;
  ModelFrame& f0 = m->frames[0];
  Identity(f0.matrix);
  f0.matrix[0][3] = x;
  f0.matrix[1][3] = y;
  f0.matrix[2][3] = z;
  ModelFrame& f1 = m->frames[1];
  // With bend at a quarter turn, c is 0 and s is 1, so a point at (0, 0.5, 0) on the upper bone
  // lands at (x - 0.5, y, z).
  const float c = std::cos(bend), s = std::sin(bend);
  // Row i holds column i: a turn about z, then the lower bone's place.
  const float turn[3][4] = {{c, -s, 0, x}, {s, c, 0, y}, {0, 0, 1, z}};
  std::memcpy(f1.matrix, turn, sizeof turn);
  for (ModelFrame* f : {&f0, &f1})
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 4; ++col) f->matrixD[r][col] = f->matrix[r][col];
  if (m->base->packMode) return;
}

}  // namespace zorbe_test
