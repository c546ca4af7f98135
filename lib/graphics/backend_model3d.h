// The model module's 3D draw path on a device back end: what the model
// module (lib/model) asks of a device to keep its vertices and draw them.
// A back end that draws models gives one Model3DBackend, reached through
// GraphicsBackend::Model3D() (the `model3D` member of GraphicsBackendParts)
// and, for the active device, GraphicsDevice_Model3D(); a device without a
// model path (the software slot, the null back end) answers null there.
//
// The calls are in the model path's own terms: the module chooses the
// material, textures, matrices and shader variant of every draw, skins on
// the processor where a group needs it and keeps the outline rule; the back
// end turns those choices into device state and draws. One model's draw is
//   Begin, then for each mesh SetMaterial, SetTextures and Draw (or
//   DrawProcessorVertices) for each group, then End.
// Buffers and programs live across draws.
#pragma once
#include <cstddef>
#include <cstdint>

#include "lib/graphics/transform.h"

namespace DaDor {

struct GRAPHRECORD;

// Shader dialects a model path's programs are written in.
enum class Model3DDialect : int32_t {
  None = 0,     // no programmable shaders: every group is drawn from processor vertices
  Glsl330 = 1,  // GLSL 3.30 programs, uniform blocks
  Glsl120 = 2,  // GLSL 1.20 programs, register files
};

// The vertex layouts a device reads from its buffers (the module writes
// them; colours as bytes B, G, R, A, coordinate sets of four floats).
enum class Model3DVertexLayout : int32_t {
  // Position, normal, diffuse, specular, two sets, then with tangents the
  // tangent and binormal, then bone indices (bytes, one a matrix) and
  // weights, four or eight: 64, 84, 104 bytes (+24 with tangents).
  Blocks = 0,
  // Position, bone indices (bytes, three registers a matrix) and weights,
  // tangent and binormal, normal, diffuse, specular, then the texture sets
  // of the key (the rigid layout keeps room for two more sets).
  Registers = 1,
};

// Where the Registers layout puts each part of a vertex (bytes from its
// start; -1: not in the layout), for `weights` 0 (rigid), 1 (four) or 2
// (eight), with or without tangents, and `sets` texture sets.
struct Model3DRegistersLayout {
  int32_t position, indices, indices2, weights, weights2, tangent, binormal, normal, diffuse, specular, sets, stride;
};
inline Model3DRegistersLayout Model3D_RegistersLayout(int weights, int tangents, int sets) {
  Model3DRegistersLayout l{};
  l.indices = l.indices2 = l.weights = l.weights2 = l.tangent = l.binormal = -1;
  int o = 12;
  if (weights >= 1) {
    l.indices = o;
    if (weights == 2) l.indices2 = o + 4;
    o += weights == 2 ? 8 : 4;
    l.weights = o;
    if (weights == 2) l.weights2 = o + 16;
    o += weights == 2 ? 32 : 16;
  }
  if (tangents) {
    l.tangent = o;
    l.binormal = o + 12;
    o += 24;
  }
  l.normal = o;
  l.diffuse = o + 12;
  l.specular = o + 16;
  l.sets = o + 20;
  l.stride = o + 20 + 16 * sets;
  // The rigid layout without tangents keeps room for two more sets.
  if (weights == 0 && !tangents) l.stride += 32;
  return l;
}

struct Model3DCaps {
  Model3DDialect dialect;
  Model3DVertexLayout layout;
  // 1: groups skinned on the processor (kind 3) keep their vertices in a
  // device buffer; 0: they are drawn with DrawProcessorVertices.
  int32_t processorKindOnDevice;
  // The texture units of DrawProcessorVertices (0: it does not draw).
  int32_t processorTextureUnits;
};

// The texture slots of a model draw: 0 diffuse, 1 normal map, 2 specular
// map, 3 diffuse gradation, 4 specular gradation, 5 sphere map, 6 the
// maximum-brightness volume, 7 the second diffuse texture.
constexpr int kModel3DTextureSlots = 8;
constexpr int kModel3DVolumeSlot = 6;
// The bone matrices one draw can carry (4x3, row i = column i of the 4x4).
constexpr int kModel3DMaxBones = 54;

// The GLSL 1.20 programs read their constants from two register files,
// vec4 arrays of the back end's constant-array names ("uVertexF",
// "uFragmentF"), a value at a fixed register: the registers of the back
// end's shader-constant cache, whose device copy the model path uploads
// into each program. The library's own set (0) holds the transforms, fog,
// material and lights as the state cache writes them, and the model's
// matrices and premultiplied switch; the model's set (2) the rest.
namespace ModelRegister {
// Vertex registers.
constexpr int kProjection = 2;       // 4: the projection's columns (row-vector form)
constexpr int kView = 6;             // 4: the view's columns (the programs read three)
constexpr int kFog = 10;             // end / range, -1 / range, density, e
constexpr int kOutline = 42;         // set 2: the outline width, in all four components
constexpr int kVertexSwitches = 43;  // vertex diffuse, vertex specular
constexpr int kTexTransform = 88;    // set 2, 2: the texture-coordinate transform's u and v rows
constexpr int kMatrices = 94;        // 3 a matrix (its rows): the rigid world, or the bones
constexpr int kVertexCount = 256;    // the matrices fill the file
// Fragment registers.
constexpr int kMatAmbientEmissive = 1;  // the global ambient x the material's, + emissive
constexpr int kMatDiffuse = 2;
constexpr int kMatSpecular = 3;
constexpr int kMatPower = 4;  // x: the power
// Registers 5 and 6 take the vertex registers kFog and kVertexSwitches
// when the model path uploads (a fragment stage reads no vertex register).
constexpr int kFogCopy = 5;
constexpr int kVertexSwitchesCopy = 6;
constexpr int kSwitches = 7;  // set 2: specular on, light mask, sphere-map mode, second set
constexpr int kFogColor = 8;
constexpr int kFactor = 21;         // set 2: the factor colour (its alpha: the opacity)
constexpr int kPremultiplied = 22;  // x: 1 when the textures hold premultiplied colour
constexpr int kLightTypes = 23;     // set 2, 6: x the type of light i
constexpr int kAlphaTest = 29;      // set 2: reference (-1: off), compare code
constexpr int kLights = 32;         // 7 a light: position, direction, diffuse, specular,
constexpr int kLightRegisters = 7;  // ambient x the material's, (range squared, falloff,
                                    // attenuation 0, 1), (attenuation 2, cos(phi / 2),
                                    // spot scale (0: none), 0)
constexpr int kFragmentCount = kLights + 6 * kLightRegisters;
}  // namespace ModelRegister

// ---------------------------------------------------------------- buffers

// A device buffer of `bytes` bytes, its contents undefined until updated.
// Vertex and index buffers are made alike (the index kind comes with the
// draw that reads it).
struct Model3DBufferCreation {
  size_t bytes;
  int32_t dynamic;   // 1: rewritten often (a model's own shaped vertices)
  int32_t onWorker;  // 1: made inside an asynchronous-load job
};
struct Model3DBufferUpdate {
  uint32_t buffer;
  size_t offset;  // bytes into the buffer
  const void* data;
  size_t bytes;
};

// ---------------------------------------------------------------- programs

// The texts of a shader variant's two stages and the names of its eight
// samplers (unit i samples `samplerNames[i]`); the names stay valid for as
// long as the program lives.
struct Model3DProgramTexts {
  int32_t variant;
  const char* vertex;
  const char* fragment;
  const char* const* samplerNames;
  int32_t samplerCount;
};
// What MakeProgram answers.
enum Model3DProgramResult : int32_t {
  kModel3DProgramMade = 0,
  kModel3DVertexStageFailed = 1,
  kModel3DFragmentStageFailed = 2,
  kModel3DLinkFailed = 3,
};

// ---------------------------------------------------------------- one model's draw

struct Model3DBegin {
  int32_t depthTest, depthWrite;
  int32_t depthFunc;  // compare code, 4 less or equal
  int32_t depthBias;
  int32_t wireframe;  // 1: fill mode wireframe, else solid
  int32_t maxAnisotropy;
  int32_t premultipliedAlpha;
  // Puts the library's own 3D state (its fog switch and transforms) on the
  // device. A back end whose device must be made ready for it first calls
  // it once inside Begin, and reads what it answers after it; the module
  // calls it after Begin when the back end has not.
  void (*applyLibrary3D)();
};
// What the draw found on the device: the lights the front end has enabled
// (bit i: light slot i of 6, none while lighting is off) and, for a device
// that lights on the processor's behalf, their parameters as sent (a device
// whose programs read the lights themselves may leave them).
constexpr int kModel3DLights = 6;
struct Model3DBeginAnswer {
  int32_t lightMask;
  LightParams lights[kModel3DLights];
  // The device's lighting switch and fog mode (0 none, 1 exponential,
  // 2 squared, 3 linear) where a shader variant of this draw must follow
  // them; -1: the variant's own choice.
  int32_t lighting;
  int32_t fogMode;
  // The camera's place in the world (the view's translation taken back
  // through its turn), for lighting on the processor (left 0, as the
  // lights are, by a device whose programs light).
  float eye[3];
  // 1: the texture transform of SetTextures stays the model path's own (the
  // library's transform on the device is left as it is); 0: it takes the
  // library's place, which the library sends again after the draw.
  int32_t ownTextureTransform;
  // A device that picks its model programs by the lights, the fog and the
  // shadow maps: the combination indices of gpu_model_combination.h
  // (vertex, special, fragment, depth), and whether any of lights 3 to 5 is
  // on; -1: the device does not pick them so.
  int32_t shaderIndices[4] = {-1, -1, -1, -1};
  int32_t extraLights = 0;
};

// The material of a mesh, or (outline = 1) of its outline pass: the outline
// sets the colours, its width, the cull mode, the factor, the blend and
// specular off, and leaves the vertex colour sources and the alpha test.
struct Model3DMaterial {
  MaterialParams colours;
  // The program's material switches: lights mask, sphere-map mode, the
  // second texture reading coordinate set 1.
  float switches[4];
  int32_t cullMode;                       // 0 none, 1 back faces, 2 front faces (the state caches' codes)
  float factorAlpha;                      // the blend factor's alpha
  int32_t blendMode;                      // the material blend mode (0 none ... 14); others leave the blend
  int32_t specular;                       // 1: specular on
  int32_t vertexDiffuse, vertexSpecular;  // 1: the colour comes from the vertices
  int32_t alphaTest;                      // 1: alphaFunc / alphaRef test the alpha
  int32_t alphaFunc, alphaRef;
  int32_t outline;
  float outlineWidth;
};

// One texture slot: its graph (null: none) and, with setModes, its address
// modes (1 wrap, 2 mirror, 3 clamp) and filter (0 nearest, 1 bilinear,
// 2 anisotropic with the draw's anisotropy).
struct Model3DTextureSlot {
  GRAPHRECORD* graph;
  int32_t setModes;
  int32_t addressU, addressV;
  int32_t filter;
};
struct Model3DTextures {
  uint32_t slotMask;  // bit i: slot i is set
  Model3DTextureSlot slots[kModel3DTextureSlots];
  // Slot 6 shows the device's maximum-brightness volume (its graph unread).
  int32_t brightnessVolume;
  // -1 leaves the texture-coordinate transform, 0 none, 1 `transform`.
  int32_t transformMode;
  float transform[16];
};

// A group drawn from device buffers with a program.
struct Model3DDraw {
  int32_t variant;  // the program (made by MakeProgram)
  // The vertex layout: 0 rigid, 1 four weights, 2 eight weights; with
  // tangents (tangent and binormal after the texture sets).
  int32_t weights;
  int32_t tangents;
  int32_t textureSets;  // the Registers layout's sets (the key's)
  int32_t stride;       // bytes a vertex
  // 1: the outline pass (a device that binds its textures at the draw
  // leaves the second diffuse texture out of it).
  int32_t outline;
  uint32_t vertexBuffer, indexBuffer;
  int32_t firstIndex, indexCount;  // 16-bit indices
  int32_t baseVertex;
  // Queued copies drawn in batches (pack mode): the batch's number in its
  // group, 0 the first; a further batch changes only the bones.
  int32_t batch;
  // 1: `world` (row-major 4x4) is the world matrix of the draw.
  int32_t setWorld;
  float world[16];
  // Bone matrices written into the first slots before the draw.
  int32_t boneCount;
  const float (*bones)[3][4];
  // 1: the view is the identity during the draw (the matrices carry it);
  // `viewAfter` (row-major 4x4) is sent as the view after it.
  int32_t viewIdentity;
  const float* viewAfter;
};

// A group drawn from vertices in processor memory (a device without the
// group's kind in buffers, without programs, or without the group's
// program), skinned and, for toon materials, lit by the module: positions,
// normals, diffuse and specular bytes R, G, B, A, `textureSets` coordinate
// sets from byte 32, `stride` bytes a vertex. After an outline material the
// draw is the outline pass: its moved positions from `positions` (16 bytes
// apart), unlit, in `colour` alone on the outline's white; its stages,
// factor, alpha test and fog are not read.
enum class Model3DCombine : int32_t { Modulate = 0, Add = 1, Decal = 2 };
// A texture stage: the slot of the last SetTextures it shows, how it
// combines with the stages before, the coordinate set it reads (or the
// sphere map's coordinates).
struct Model3DStage {
  int32_t slot;
  Model3DCombine combine;
  int32_t coordSet;
  int32_t sphereMap;
};
struct Model3DProcessorDraw {
  const uint8_t* vertices;
  int32_t vertexCount;
  int32_t stride;
  int32_t textureSets;
  const float* positions;  // null: the vertices' own
  const uint16_t* indices;
  int32_t indexCount;
  // 0: `matrix` is the world (null: the identity), then the device's view;
  // 1: `matrix` is the whole model-view (the view carried in doubles, or
  // the identity for vertices already in the view).
  int32_t carriesView;
  const float* matrix;    // row-major 4x4
  int32_t lit;            // 1: the device's lights and the material light the vertices
  int32_t vertexColours;  // 1: the diffuse bytes colour the vertices, else `colour`
  float colour[4];
  int32_t stageCount;  // after stage 0, the diffuse slot modulated
  Model3DStage stages[4];
  // Below 1: the colour (and with premultiplied colour the rest) scaled by
  // it in a stage of its own, when a unit is left for it.
  float factorAlpha;
  // A white texture for that stage (the unit needs one bound to be on).
  GRAPHRECORD* white;
  int32_t alphaTest, alphaFunc, alphaRef;
};

// The library's own settings that come back after a model's draw.
struct Model3DEnd {
  const float* world;  // row-major 4x4
  DepthSettings depth;
  int32_t cullMode;
  int32_t fillMode;
};

class Model3DBackend {
 public:
  virtual ~Model3DBackend() = default;
  virtual Model3DCaps Caps() = 0;

  // Buffers: 0 and the buffer's name, or -1 (nothing made).
  virtual int CreateBuffer(const Model3DBufferCreation& creation, uint32_t* buffer) = 0;
  virtual int UpdateBuffer(const Model3DBufferUpdate& update) = 0;
  virtual void ReleaseBuffer(uint32_t buffer, int32_t onWorker) = 0;

  // Programs by shader-variant index: 1 made, 0 not yet asked for, -1 it
  // could not be made (it is not tried again).
  virtual int ProgramState(int32_t variant) = 0;
  virtual int MakeProgram(const Model3DProgramTexts& texts) = 0;
  // Every program and vertex layout goes (with the device, or forgotten
  // when it is gone).
  virtual void ReleasePrograms() = 0;

  // 0, or -1 when nothing can be drawn (no target); the answer tells the
  // lights in use.
  virtual int Begin(const Model3DBegin& begin, Model3DBeginAnswer* answer) = 0;
  virtual int SetMaterial(const Model3DMaterial& material) = 0;
  virtual int SetTextures(const Model3DTextures& textures) = 0;
  virtual int Draw(const Model3DDraw& draw) = 0;
  // -1 on a device without processorTextureUnits.
  virtual int DrawProcessorVertices(const Model3DProcessorDraw& draw) = 0;
  virtual int End(const Model3DEnd& end) = 0;

  // Puts a made program in use outside a model's draw (the shader
  // selection); -1 where the device does not select programs this way.
  virtual int UseProgram(int32_t variant) {
    (void)variant;
    return -1;
  }
  // The numbered shader code of the device's store (the light-set code of
  // a combination number); null where it has none.
  virtual const char* NumberedCode(int32_t number) {
    (void)number;
    return nullptr;
  }
};

}  // namespace DaDor
