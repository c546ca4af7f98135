// The records of the model module: the model base (handle type 13
// "ModelBase"), the shared data of one model, and the model (handle type 14
// "Model"), one drawable instance of a base with its own frames, meshes,
// textures, attachments and physics world.
//
// The records are plain blocks: the handle manager hands them out
// zero-filled, and whoever fills them (tests/support/model_builder.h; the
// program has no loader) allocates every array through Memory_Alloc. The
// arrays a record does not own one by one (frames, meshes, groups ...) live
// in the base's chain of extra allocations (ModelArena_Alloc) or in the
// model's owned chain, which deletion frees in one sweep; every buffer that
// a per-item "owned" flag guards is freed on its own.
#pragma once
#include <cstdint>

#include "lib/base/handle.h"

class btCollisionConfiguration;
class btDispatcher;
class btBroadphaseInterface;
class btConstraintSolver;
class btDynamicsWorld;
class btCollisionShape;

namespace DaDor {

struct ModelEntry;
struct ModelFrame;
struct ModelVertexRecord;

constexpr int kModelMaxHandles = 32768;
// Vertex-kind keys: texture-set count (0..8) + 9 x (tangent + 2 x kind key).
constexpr int kModelVertexKeys = 54;
// A record holds fewer indices and vertices than these.
constexpr int kModelRecordIndexLimit = 0xC0000;
constexpr int kModelRecordVertexLimit = 0x60000;
// Bone matrices one skinned draw can carry (the skinning constant block).
constexpr int kModelMaxSkinMatrices = 54;

// ---------------------------------------------------------------- allocation chains

// One block of a chain: the third word links the next block.
struct ModelArenaBlock {
  uint64_t bytes;
  uint64_t reserved;
  ModelArenaBlock* next;
  uint64_t pad;  // keeps the payload 16-byte aligned
};
// A zero-filled payload of `bytes` linked at the head of `*chain`; null when
// memory runs out.
void* ModelArena_Alloc(ModelArenaBlock** chain, size_t bytes);
void ModelArena_FreeAll(ModelArenaBlock** chain);

// ---------------------------------------------------------------- base records

struct ModelBaseFrame {
  int32_t parent;  // index, -1 at the top; parents come before their children
  int32_t meshCount;
  int32_t firstMesh;  // meshes of the frame: firstMesh .. firstMesh + meshCount - 1
  float boxMin[3], boxMax[3];
  int32_t noCulling;
  int32_t shapeCount;
  int32_t firstShape;
  int32_t skinField;  // software skinning blends only above 53
  void* ownedBuffer;
  int32_t ownedFlag;
};

struct ModelBaseMaterial {
  int32_t type;  // 0 normal, 1 and 2 toon, 3..8 own shader sets
  float diffuse[4], ambient[4], specular[4], emissive[4];
  float power;
  int32_t blendMode, blendParam;
  int32_t alphaTest, alphaFunc, alphaRef;
  int32_t diffuseTexture;  // texture index, -1 none (also below)
  int32_t normalMap;
  int32_t specularMap;
  int32_t diffuseGradation, diffuseGradationDefault;  // default code -1 four-step, -2 smooth
  int32_t specularGradation, specularGradationDefault;
  int32_t sphereMap, sphereMode;  // mode 1 multiply, 2 add
  int32_t secondTexture, secondBlendMode;
  float outlineColor[4];
  float outlineWidth, outlineMinWidth;
};

struct ModelBaseTexture {
  int32_t nameFlag;
  void* names[2];
  int32_t graph;  // the loaded image
  int32_t secondFlag;
  void* second[2];
  int32_t thirdFlag;
  void* third[2];
  void* further[2];
  int32_t alphaGraph;          // the alpha-file image, -1 none
  int32_t addressU, addressV;  // 1 wrap, 2 mirror, 3 clamp
  int32_t filterMode;          // 0 nearest, 1 bilinear, 2 anisotropic
  float scaleU, scaleV;
  int32_t defaultOnly;  // a sphere map that names no image
};

struct ModelBaseMesh {
  int32_t frame;
  int32_t material;
  int32_t vertexCount;
  float* positions;    // 3 per vertex
  float* normals;      // 3 per vertex
  uint8_t* diffuse;    // R, G, B, A per vertex
  uint8_t* specular;   // R, G, B, A per vertex
  int32_t uvSetCount;  // 0..2
  float* uv[2];        // 2 per vertex
  float* tangents;     // with a normal map
  float* binormals;
  int32_t firstGroup, groupCount;
  uint8_t useVertexDiffuse, useVertexSpecular, translucentVertexColor, drawLast;
  uint8_t cullMode;  // 0 none, 1 back, 2 front
  uint8_t hasShapes;
  void* ownedBuffer;
  int32_t ownedFlag;
};

// One vertex of a shape: what it adds to its target vertex at rate 1.
struct ModelShapeVertex {
  int32_t target;  // vertex index in the mesh
  float position[3];
  float normal[3];
};

struct ModelBaseShape {
  int32_t frame;
  int32_t mesh;
  float rate;  // its own rate
  int32_t vertexCount;
  ModelShapeVertex* vertices;
  void* ownedBuffer;
  int32_t ownedFlag;
};

// One vertex of a vertex group: the mesh vertex it draws and its matrices.
struct ModelGroupVertex {
  int32_t meshVertex;
  uint8_t matrix[8];  // local matrix numbers (kinds 1 and 2)
  float weight[8];
};

struct ModelVertexGroup {
  uint16_t kind;  // 0 rigid, 1 up to four weights, 2 up to eight, 3 rigid drawn from the processor
  int32_t mesh;
  int32_t vertexCount;
  ModelGroupVertex* vertices;
  int32_t matrixCount;
  int32_t* matrixFrames;  // local matrix number -> frame whose matrix it is
  float* bindInverse;     // 12 floats per local matrix: the frame's inverse bind pose
  uint16_t triangleIndexCount;
  uint16_t* triangleIndices;
  uint16_t outlineIndexCount;
  uint16_t* outlineIndices;
  int32_t copyCount;  // pack mode
  void* owned[2];
  int32_t ownedFlag[2];
  // Placed by the buffer set-up.
  ModelVertexRecord* record;
  int32_t firstVertex;
  int32_t firstTriangleIndex;
  int32_t firstOutlineIndex;
  // The back end's per-group memory.
  void* softBlock;
  void* softExtra;
  uint8_t softDone;
};

struct ModelAuxRecord {
  int32_t flag;
  void* buffers[2];
};

// A device buffer pair that groups of one vertex kind share.
struct ModelVertexRecord {
  int32_t vertexCount;
  int32_t indexCount;
  void* vertexData;
  void* indexData;
  int32_t stride;
  uint32_t vertexBuffer;
  uint32_t indexBuffer;
  ModelVertexRecord* next;
  ModelVertexRecord* prev;
};

struct ModelBufferState {
  int32_t recordCount;
  int32_t built;
  int32_t keyCount[kModelVertexKeys];
  ModelVertexRecord* head[kModelVertexKeys];
  ModelVertexRecord* tail[kModelVertexKeys];
};

struct ModelBaseEntry {
  HandleEntryHeader header;
  void* ownedBlock;
  int32_t modelCount;
  ModelEntry* firstModel;
  ModelEntry* lastModel;
  int32_t packMode;
  int32_t packMatrixCount;  // matrices per queued instance
  int32_t materialOrder;
  int32_t refCount;
  int32_t frameCount;
  ModelBaseFrame* frames;
  int32_t materialCount;
  ModelBaseMaterial* materials;
  int32_t textureCount;
  ModelBaseTexture* textures;
  int32_t texturesOwned;
  int32_t meshCount;
  ModelBaseMesh* meshes;
  int32_t firstFrameMatrix;
  int32_t shapeCount;
  ModelBaseShape* shapes;
  int32_t rigidBodyCount;
  int32_t jointCount;
  int32_t vertexGroupCount;
  ModelVertexGroup* vertexGroups;
  void* sharedVertexData;
  int32_t sharedVertexFields[9];
  int32_t auxCount;
  ModelAuxRecord* aux;
  ModelBufferState buffers;
  ModelArenaBlock* extraChain;
  // The base's own handle was deleted while models still used it.
  int32_t ownHandleReleased;
};

// ---------------------------------------------------------------- model records

// Bits of a frame's and a mesh's change word.
constexpr uint32_t kModelChangeDrawState = 1;  // effective colour and visibility
constexpr uint32_t kModelChangeMatrix = 2;     // the frame's matrices

// The draw state a frame or mesh inherits: own values and effective ones.
struct ModelDrawState {
  uint8_t visible;
  uint8_t override;
  float scale[16];  // diffuse, ambient, specular, emissive (RGBA each)
  float opacity;
  uint8_t effVisible;
  uint8_t effOverride;
  float effScale[16];
  float effOpacity;
};

struct ModelFrame {
  const ModelBaseFrame* base;
  ModelEntry* model;
  ModelFrame* parent;
  ModelFrame* firstChild;
  ModelFrame* nextSibling;
  float matrix[3][4];  // 4x3: row i holds column i of the 4x4 form
  double matrixD[3][4];
  ModelDrawState state;
  uint8_t drawByte;
  uint8_t shapeRefresh;
  uint8_t textureTransformOn;
  float textureTransform[16];
  void* derived[4];
  uint8_t derivedValid[4];
  void* cellData;
};

struct ModelMesh {
  const ModelBaseMesh* base;
  ModelFrame* frame;
  const ModelBaseMaterial* material;
  ModelDrawState state;
  uint8_t semiDecided;
  uint8_t semiResult;
  int32_t blendModeOverride;   // -1 = the material's
  int32_t blendParamOverride;  // -1 = the material's
  float* workPositions;        // shaped meshes: positions and normals after the shapes
  float* workNormals;
};

struct ModelTexture {
  int32_t useOwnGraph;
  int32_t ownGraph;
  int32_t replaced;
  void* replacement[6];
  int32_t replacementGraph;
};

// A slot of the per-model vertex buffers of shaped groups.
struct ModelGroupSlot {
  uint32_t vertexBuffer;
  void* heap;
};

struct ModelAttachmentSlot {
  uint8_t inUse;
  uint8_t suspended;
  struct ModelAttachment* block;
};

// What an attachment drives: the frames it targets and the shape rates it
// holds (one per base shape).
struct ModelAttachment {
  int32_t targetCount;
  ModelFrame** targets;
  float* shapeRates;
};

struct ModelAttachmentCell {
  uint8_t flag;
  float rate;
  void* word;
};

// The body itself lives in the world; the record owns its collision shape.
struct ModelRigidBody {
  int32_t mode;  // 0: driven by the physics
  btCollisionShape* shape;
  void* extra[2];
};

struct ModelJoint {
  int32_t mode;
  void* pointer;
};

struct ModelPhysicsWorld {
  btCollisionConfiguration* configuration;
  btDispatcher* dispatcher;
  btBroadphaseInterface* broadphase;
  btConstraintSolver* solver;
  btDynamicsWorld* world;
  btCollisionShape* auxiliary;  // the shape of the world's ground
};

// The cell structure: the main block's twentieth word points to a header
// whose fourth word starts a chain of sub-blocks linked by their fourth word.
struct ModelCellBlock {
  void* words[4];
};

struct ModelEntry {
  HandleEntryHeader header;
  ModelArenaBlock* ownedBlock;
  ModelEntry* next;
  ModelEntry* prev;
  int32_t baseHandle;
  ModelBaseEntry* base;
  ModelFrame* frames;
  float (*matrices)[3][4];
  int32_t queuedCount;
  int32_t queueCapacity;
  float (*instanceMatrices)[3][4];
  uint8_t shapeChanged;
  uint8_t shapesOff;
  ModelRigidBody* rigidBodies;
  ModelJoint* joints;
  ModelMesh* meshes;
  ModelTexture* textures;
  int32_t texturesOwned;
  void* derived[4];
  uint8_t derivedValid[4];
  void* cellData;
  int32_t attachInUse;
  int32_t attachSlotCount;
  ModelAttachmentSlot* attachSlots;
  ModelAttachmentCell* attachCells;  // frameCount rows of attachSlotCount cells
  uint8_t updateBytes[3];
  ModelDrawState state;
  uint8_t premultipliedAlpha;
  int32_t outlineOnly;
  int32_t noOutline;
  int32_t depthTest, depthWrite, depthFunc, depthBias;
  uint8_t wireframe;
  int32_t maxAnisotropy;
  ModelPhysicsWorld physics;
  uint32_t* changeWords;  // word 0: the model; then one per frame, then one per mesh
  int32_t changeWordCount;
  ModelGroupSlot* groupSlots;  // one per base vertex group
};

inline uint32_t* ModelFrame_ChangeWord(ModelFrame* f) { return &f->model->changeWords[1 + (f - f->model->frames)]; }
inline uint32_t* ModelMesh_ChangeWord(ModelEntry* m, ModelMesh* mesh) {
  return &m->changeWords[1 + m->base->frameCount + (mesh - m->meshes)];
}

}  // namespace DaDor
