// The GL 2.1 back end's call layer: the only code of the back end that calls
// GL. Every object it makes (buffers, 2D and 3D textures, render buffers,
// framebuffers, shaders, programs) is counted by kind in a ledger; every
// release uncounts it. The end of the device writes the counts to the log
// (Gl2Api_DumpObjectCounts), so a leaked object shows, and the tests check
// the total back at 0.
//
// Failure injection: Gl2Api_FailCreation(kind, n) makes the creation of the
// n-th next object of that kind fail (0: the very next), as a driver refusing
// it would. Recording: while on, every state call is noted by its GL name.
//
// Creations and releases marked as coming from an asynchronous-load worker
// run on the main thread and the worker waits for them. Every call opens
// with the context-thread gate (Gl2Api_OnContextThread): on any other
// thread than the one that owns the context nothing reaches GL.
//
// The calls are members of one object per context (Gl2Api, below, in
// gl2_api.cpp and, for the model path's 3D calls, gl2_api3d.cpp); the
// ledger is the process's.
//
// Framebuffers come from GL_ARB_framebuffer_object (or GL 3.0): a 2.1
// context without it cannot hold the back end's targets
// (Gl2Api::HasFramebuffers).
#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/graphics/backends/gpu_draw2d.h"
#include "lib/graphics/graph_rect.h"

namespace DaDor {

enum class Gl2Kind : int {
  Buffer = 0,
  Texture2D,
  Texture3D,
  Renderbuffer,
  Framebuffer,
  VertexShader,
  FragmentShader,
  Program,
  Count
};
constexpr int kGl2KindCount = static_cast<int>(Gl2Kind::Count);
const char* Gl2Kind_Name(Gl2Kind kind);

int Gl2Api_Count(Gl2Kind kind);
int Gl2Api_TotalCount();
void Gl2Api_DumpObjectCounts();
void Gl2Api_ResetCounts();
void Gl2Api_FailCreation(Gl2Kind kind, int nth);
void Gl2Api_ClearFailures();
void Gl2Api_SetRecording(bool on);
const std::vector<std::string>& Gl2Api_Recorded();
void Gl2Api_ClearRecorded();
int Gl2Api_RecordedCount(const char* name);
// Notes a call by its GL name while recording is on (the call layer's
// sources).
void Gl2Api_Note(const char* name);
// The gate every entry point of the call layer opens with (`call`: its
// name, __func__): true on the thread that owns the context; on any other
// the call is refused, logged once and counted as an error.
bool Gl2Api_OnContextThread(const char* call);

// A texture and what the back end needs to know of it.
struct Gl2Texture {
  GLuint name;
  GLenum target;  // GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP or GL_TEXTURE_3D
  int32_t width, height, depth;
  GLenum internalFormat;
  GLuint framebuffer;                 // its draw framebuffer when made drawable, else 0
  mutable GLint filter = GL_NEAREST;  // the minifying filter last set on it
  mutable float anisotropy = 1.0f;    // the anisotropy last set on it
  mutable GLuint depthBuffer = 0;     // the depth buffer its framebuffer holds, 0 for none
  int levels = 1;                     // mip levels
  // A multisampled draw target draws into a work framebuffer of its own
  // (multisampled colour and depth render buffers), resolved into the
  // texture when the texture is read, copied or drawn with.
  GLuint workFramebuffer = 0, workColour = 0, workDepth = 0;
  int samples = 0;
  mutable bool workDirty = false;  // drawn into since the last resolve
  // A draw view: one level of one face of another texture, drawn into
  // through a framebuffer of its own (Gl2Api::CreateDrawView). It shares
  // the texture's name; its size is the level's.
  bool view = false;
  GLenum image = GL_TEXTURE_2D;  // the image its framebuffer holds (a cube face's target)
  int level = 0;
  GLuint ownDepth = 0;  // the depth buffer it was made with (Gl2Api::AttachDepth puts another in)
  // The window's framebuffer (framebuffer 0, no texture): draws, clears
  // and reads count its rows from the top as every target's, and turn
  // them to GL's bottom-up rows of the window.
  bool window = false;
};

// A row of the blend table: whether blending is on, the factors and the
// equation of colour and alpha.
struct Gl2BlendDesc {
  int32_t enable;
  GLenum srcColor, destColor, colorOp;
  GLenum srcAlpha, destAlpha, alphaOp;
  bool operator==(const Gl2BlendDesc&) const = default;
};

// The attribute locations every program of the back end binds: aPosition
// 0, aColor 1, aTexCoord0 2, aTexCoord1 3.
struct Gl2AttributeBinding {
  const char* name;
  GLuint location;
};
extern const Gl2AttributeBinding kGl2Attributes[];
constexpr int kGl2AttributeCount = 4;

// One attribute of a program's vertex for the model path's draws: where it
// is in the vertex (-1: not there, the attribute then takes `constant`).
struct Gl2VertexAttribute {
  GLint location;  // -1: the program has none
  GLint components;
  GLenum type;
  GLboolean normalised;
  int offset;
  float constant[4];
};

// A light of the fixed-function pipeline (GL 2.1's compatibility profile).
struct Gl2FixedLight {
  float position[4];  // w = 0: a direction towards the light
  float spotDirection[3];
  float spotCutoff;  // degrees; 180: no cone
  float spotExponent;
  float diffuse[4], specular[4], ambient[4];
  float attenuation[3];
};

// The fixed-function texture units the model path uses (0 .. count - 1).
constexpr int kGl2FixedTextureUnits = 4;

// The framebuffer draws into the texture go to (its work framebuffer when
// it has one).
GLuint Gl2Api_DrawFramebuffer(const Gl2Texture* texture);
// Whether a texture format has fewer than four channels or channels that
// are not 8-bit fixed point (float, 16-bit integer): its dots are read as
// floats.
bool Gl2Api_IsChannelFormat(GLenum internalFormat);
// Whether a texture format is block-compressed (S3TC).
bool Gl2Api_IsCompressedFormat(GLenum internalFormat);
// The layer's ledger: the counts, the failures, the recording, the errors
// and the context-thread gate (device_object_ledger.h).
class DeviceObjectLedger;
DeviceObjectLedger& Gl2Api_Ledger();
// Whether the calling thread owns the context (nothing is logged): the
// test of the back end's paths that reach the context through more than one
// call of this layer (a flush of the batch, a deletion).
bool Gl2Api_IsContextThread();
// The GL errors reported since the last reset (tests fail on any).
int Gl2Api_ErrorCount();
// The lines logged of them (one per error and call) and the last error.
int Gl2Api_ErrorLines();
std::string Gl2Api_LastError();
void Gl2Api_ResetErrors();

// The call layer of one context: made on the context's thread right after
// the context is made current (it takes the thread as the context's, drops
// the errors the new context holds and watches the driver's error messages
// in debug and test builds), owned by the back end and ended with the
// context. It keeps one record of what it sent to GL (the scissor, the
// draws' own scissor and the damage clip, the framebuffer bound for
// drawing, the program in use and the constant arrays each program
// declares, the texture each unit holds and the active unit, where the
// screen lies in the window, the fixed-function lights and texture units
// the model path turned on, the reads of GL state), so that neither a draw
// nor a call that changes one for a while and puts it back asks GL, and a
// bind of what a unit holds already is not sent; a new context is a new
// object, with nothing to forget. Every entry point opens with the
// context-thread gate: from another thread nothing reaches GL and nothing
// of the record changes.
//
// The model path's 3D calls are members too: two ways to draw a triangle
// list, from a vertex buffer with the attributes of a GLSL 1.20 program, or
// from client memory through the fixed-function pipeline (lights, material,
// texture environment, fog and matrices). GL 2.1 has no base vertex for
// indexed draws: the attribute pointers are moved by it instead. Every 3D
// call leaves GL as the 2D calls expect it: no buffer bound, every
// attribute and client array off, lighting, fog and texture units beyond
// the first off (EndFixedFunction, EndModelState).
class Gl2Api {
 public:
  // `damage`: the device's damage clip (gpu_draw2d.h), which scissors the
  // draws while its target's draw framebuffer is bound, within their own
  // scissor.
  explicit Gl2Api(const GpuDamageClip& damage);
  ~Gl2Api();
  Gl2Api(const Gl2Api&) = delete;
  Gl2Api& operator=(const Gl2Api&) = delete;

  // Whether the context has framebuffer objects.
  bool HasFramebuffers();

  // ---------------------------------------------------------------- creation and release
  // 0 on success, -1 when GL refused it or an injected failure struck
  // (nothing counted, nothing left).

  int CreateBuffer(GLenum target, GLsizeiptr size, const void* data, GLenum usage, GLuint* out);
  int ReleaseBuffer(GLuint buffer);
  // Writes `size` bytes at `offset` of a buffer made for `target`; the
  // target is left unbound.
  void BufferSubData(GLenum target, GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data);
  // A 2D texture of one level, its dots transparent black; `drawable` also
  // makes a framebuffer with the texture as its colour (and `depth`, a render
  // buffer, as its depth when given).
  int CreateTexture2D(int width, int height, GLenum internalFormat, Gl2Texture** out, int onWorker = 0);
  // A 2D texture of `levels` mip levels, or a cube map (six square faces)
  // of them, every dot of every level transparent black.
  int CreateTexture(int width, int height, GLenum internalFormat, int levels, bool cube, Gl2Texture** out,
                    int onWorker = 0);
  int CreateTexture3D(int width, int height, int depth, const void* rgba8, Gl2Texture** out);
  // Releases the texture and its framebuffer.
  int ReleaseTexture(Gl2Texture* texture, int onWorker = 0);
  // A depth renderbuffer (16 bits unless `format` names another).
  int CreateDepthBuffer(int width, int height, GLuint* out, GLenum format = GL_DEPTH_COMPONENT16);
  int ReleaseDepthBuffer(GLuint renderbuffer);
  // Gives a drawable texture a multisampled work framebuffer of `samples`
  // samples (lowered to what the device has; fewer than 2: none is made, 0)
  // with a multisampled depth buffer of `depthFormat` (0: none); -1 when GL
  // refuses it (nothing left).
  int MakeWorkSurface(Gl2Texture* texture, int samples, GLenum depthFormat);
  // Resolves what was drawn into the work framebuffer into the texture.
  void Resolve(const Gl2Texture* texture);
  // The most samples a render buffer can have (0 without multisampling).
  int MaxSamples();
  // Whether the window's framebuffer can stand for the screen: it has 8 bits
  // of alpha as the screen's texture has (blends read the target's alpha)
  // and a depth buffer of 16 bits or more (2D draws may test and write depth).
  bool WindowFramebufferUsable(int* alphaBits, int* depthBits);
  // Copies the window's framebuffer (`window`, its record) into the whole of
  // a drawable texture of its size, rows turned to the texture's.
  int CopyWindowToTexture(const Gl2Texture* window, const Gl2Texture* texture);
  // Gives `texture` a framebuffer (colour: the texture; depth: `depth`, 0
  // for none); -1 when the framebuffer is refused or incomplete.
  int MakeDrawable(Gl2Texture* texture, GLuint depth);
  // A draw view of level `level` of face `face` (0 for a 2D texture) of
  // `texture`, with `depth` (0: none) as its depth; -1 when the framebuffer
  // is refused or incomplete. Released with ReleaseTexture (its
  // framebuffer only), before the texture.
  int CreateDrawView(const Gl2Texture* texture, int face, int level, GLuint depth, Gl2Texture** out);
  // Puts `depth` (0: none) as the depth of the framebuffer draws into the
  // texture go to (not a work framebuffer's: it keeps its own); -1 when the
  // framebuffer would be incomplete, and the depth it had stays.
  int AttachDepth(const Gl2Texture* texture, GLuint depth);
  int CreateShader(Gl2Kind kind, const char* source, GLuint* out, int onWorker = 0);
  int ReleaseShader(Gl2Kind kind, GLuint shader, int onWorker = 0);
  int CreateProgram(GLuint vertexShader, GLuint fragmentShader, GLuint* out);
  int ReleaseProgram(GLuint program);

  // ---------------------------------------------------------------- state and transfer calls (recorded)

  void UseProgram(GLuint program);
  // Binds a texture (0: none) to a unit, unless the unit holds it already.
  void BindTexture(GLuint unit, GLenum target, GLuint texture);
  void BindFramebuffer(GLuint framebuffer);
  // Where the window target (Gl2Texture::window) lies in the window's
  // framebuffer: its top-left dot at column `left` and row `top` (rows from
  // the top) of a framebuffer `drawableWidth` x `drawableHeight`. A window
  // larger than the screen that shows it at its own size (a maximised window,
  // a letterbox at scale one) has the screen drawn straight into its middle.
  // `screenInWindow`: the screen is drawn there now, and no draw or clear of
  // the window target reaches the margins around it. Until set (and with a
  // height of 0) the target fills the framebuffer from its top-left corner.
  // A null `window` puts it back as it was before it was set.
  void SetWindowPlacement(const Gl2Texture* window, int left, int top, int drawableWidth, int drawableHeight,
                          bool screenInWindow);
  // The window's column of the window target's column `x`, and GL's first row
  // (GL counts the window's rows from the bottom) of the `height` rows of the
  // target from its row `y` down.
  int WindowColumn(int x) const { return WindowColumnOf(x); }
  int WindowRow(const Gl2Texture* window, int y, int height) const { return WindowRowOf(window->height, y, height); }
  void Viewport(int x, int y, int width, int height);
  void Blend(bool on, GLenum src, GLenum dest);
  void BlendRow(const Gl2BlendDesc& blend);
  // Binds a 2D texture to a unit with the filter asked for (linear or
  // nearest), set on the texture only when it changes; null unbinds. The
  // bind is sent only when the unit holds another texture (what a
  // multisampled target drew is resolved into it either way).
  void BindTexture2D(GLuint unit, const Gl2Texture* texture, bool linear);
  // The same by filter mode (0 point, 1 linear, 2 anisotropic: linear, from
  // the mip levels where the texture has them, with `anisotropy` as the most
  // where the device filters anisotropically; the others filter with 1).
  void BindTexture2DFiltered(GLuint unit, const Gl2Texture* texture, int mode, float anisotropy);
  // What GL holds of a 2D texture's filtering (tests): its minifying and
  // magnifying filters and its anisotropy (1 without the extension).
  void ReadTextureFilter(const Gl2Texture* texture, GLint* minFilter, GLint* magFilter, float* anisotropy);
  // Scissor and depth test off: what every draw and clear of the back end
  // expects.
  void PlainState();
  // Draws from now on write only inside `part` of the window's framebuffer of
  // height `drawableHeight` (window dots, rows from the top), until
  // PlainState.
  void ScissorWindowPart(const GraphRect& part, int drawableHeight);
  GLint UniformLocation(GLuint program, const char* name);
  void Uniform4f(GLint location, const float* v, int count);
  void Uniform1i(GLint location, int value);
  void Uniform4i(GLint location, const int32_t* v, int count);
  // Clears the texture's framebuffer: its colour, and with `depth` its depth
  // (to the far plane) when its framebuffer holds a depth buffer.
  void ClearTarget(const Gl2Texture* texture, const float rgba[4], bool depth);
  // Clears the rectangle [x1, x2) x [y1, y2) of the texture's framebuffer
  // (rows from the top), cut to the texture, as ClearTarget.
  void ClearTargetRect(const Gl2Texture* texture, const float rgba[4], int x1, int y1, int x2, int y2, bool depth);
  // Clears the depth alone (to the far plane) of the texture's framebuffer
  // (or the window's, where the screen lies in it), the rectangle
  // [x1, x2) x [y1, y2) (rows from the top) or, when `rect` is false, all of
  // it; nothing without a depth buffer.
  void ClearTargetDepth(const Gl2Texture* texture, bool rect, int x1, int y1, int x2, int y2);
  // The depth value (0..1) of one dot of a drawable texture with a depth
  // buffer (rows from the top); -1 without one (tests).
  float ReadDepth(const Gl2Texture* texture, int x, int y);
  // The textures drawn into beside `first` (its framebuffer's colour
  // attachment 0): extra[i] becomes colour attachment i + 1 (null: none),
  // and every attachment takes what a draw writes. count 0 leaves `first`
  // alone in its framebuffer again. -1 when the framebuffer is incomplete
  // with them (it is then left alone).
  int AttachDrawTargets(const Gl2Texture* first, const Gl2Texture* const* extra, int count);
  // Clears the window's framebuffer.
  void ClearWindow(const float rgba[4]);
  // Copies a rectangle of a drawable texture into another texture at
  // (destX, destY); -1 when the rectangle leaves either.
  int CopyTarget(const Gl2Texture* source, int x, int y, int width, int height, const Gl2Texture* dest, int destX,
                 int destY);
  // Writes 0xAARRGGBB dots into a rectangle of level 0 of a 2D texture or of
  // a cube map's face (rows from the top: row 0 of the texture is the
  // picture's first row).
  void WriteTexture(const Gl2Texture* texture, int x, int y, int width, int height, const uint32_t* argb, int face = 0);
  // Writes block-compressed data as it is into a rectangle of a level of a
  // face (the format's blocks, `bytes` of them).
  void WriteCompressed(const Gl2Texture* texture, int face, int level, int x, int y, int width, int height, int bytes,
                       const void* blocks);
  // The levels below level 0 made again from it (each the one above halved).
  void MakeLevels(const Gl2Texture* texture);
  // Reads a rectangle of one level of a face (0 for a 2D texture) as
  // ReadTarget does; -1 outside the level or for a face or level the
  // texture lacks.
  int ReadTextureLevel(const Gl2Texture* texture, int face, int level, int x, int y, int width, int height,
                       uint32_t* out);
  // The same through a pixel buffer of at least width x height x 4 bytes
  // (a transfer cache's object): the dots go into the buffer, the device
  // copies them into the texture.
  void WriteTextureThrough(GLuint pixelBuffer, const Gl2Texture* texture, int x, int y, int width, int height,
                           const uint32_t* argb, int face = 0);
  // Reads a rectangle of a drawable texture as 0xAARRGGBB dots, rows from the
  // top; -1 outside the texture or without a framebuffer. A channel the
  // format lacks reads 255; a channel of a float or 16-bit format becomes 0
  // at or below 0.0, 255 at or above 1.0, else the value x 255 rounded.
  int ReadTarget(const Gl2Texture* texture, int x, int y, int width, int height, uint32_t* out);
  // Draws `count` vertices of `mode` from client memory: each vertex is
  // `stride` bytes, attributes at the offsets given (-1: absent): position
  // (`positionComponents` floats: x, y and a depth), colour (4 unsigned
  // bytes, normalised), texture coordinate 0 (2 floats), texture coordinate
  // 1 (2 floats).
  void DrawArrays(GLenum mode, const void* vertices, int count, int stride, int positionOffset, int colorOffset,
                  int texOffset, int tex1Offset = -1, int positionComponents = 2);
  // The same vertices drawn by 16-bit indices from client memory.
  void DrawIndexed2D(GLenum mode, const void* vertices, int stride, int positionOffset, int colorOffset, int texOffset,
                     int tex1Offset, const uint16_t* indices, int indexCount, int positionComponents = 2);
  // Sends constant registers to the program in use: float and int kinds to
  // its vec4 / ivec4 arrays (uVertexF, uVertexI, uVertexB, uFragmentF,
  // uFragmentI, uFragmentB by kind 0..5), bools as ints; a program without
  // the array ignores them.
  void UploadConstants(int kind, int start, const void* values, int count);
  GLenum TakeError();

  // ---------------------------------------------------------------- queries

  bool HasExtension(const char* name);
  // One integer of the context's limits (glGetIntegerv; 0 when the name is
  // unknown to it), and one of its strings (glGetString; empty without).
  int GetInteger(GLenum name);
  std::string GetString(GLenum name);
  // How many times GL state was read back (glGetIntegerv, glGetTexParameter*)
  // so far.
  int ReadBackCount() const { return readBacks_; }
  int MaxTextureSize();
  // How many textures one framebuffer draws into at once (draw buffers and
  // colour attachments, the smaller), at most 8.
  int MaxDrawTargets();
  // Whether the current context takes a texture of the internal format (and
  // a complete framebuffer on it for a draw target; a depth format as a draw
  // target's depth buffer: complete, and granted the format's bits): a small
  // one is made and released again, uncounted.
  bool AcceptsFormat(GLenum format, bool drawTarget);

  // The program in use, as this layer last sent it.
  GLuint Program() const { return program_; }
  // Whether the layer holds a program's answer about its constant arrays
  // (tests: a deleted program's goes with it).
  bool KnowsConstantArrays(GLuint program) const { return constantArrays_.count(program) != 0; }

  // ---------------------------------------------------------------- the model path's 3D calls

  // ---------------------------------------------------------------- raster state

  // Depth test, depth write, compare function (GL enum) and depth bias (in
  // the depth buffer's units).
  void DepthState(bool test, bool write, GLenum func, int bias);
  // 0 none, 1 the back faces, 2 the front faces. Targets keep their first
  // row at the top, which mirrors every figure: the front winding turns with it.
  void CullMode(int mode);
  void FillMode(bool wireframe);
  // The scissor rectangle in target dots (rows from the top), or off.
  void Scissor(bool on, int x, int y, int width, int height);
  // The device's largest texture anisotropy, 1 without anisotropic filtering
  // (GL_EXT_texture_filter_anisotropic).
  float MaxAnisotropy();
  // The largest anisotropy `texture` is filtered with (at least 1; the caller
  // keeps it within the device's); nothing without anisotropic filtering.
  void TextureAnisotropy(GLuint unit, const Gl2Texture* texture, float value);
  // Texture addressing of a bound 2D texture: GL wrap modes for s and t.
  void TextureWrap(GLuint unit, const Gl2Texture* texture, GLenum s, GLenum t);
  // Binds a volume texture (or none) to a unit, sampled linearly and clamped
  // on every axis.
  void BindVolume(GLuint unit, const Gl2Texture* volume);
  // Everything the model state set goes back to what the 2D calls expect.
  void EndModelState();

  // ---------------------------------------------------------------- buffers and programs

  GLint AttribLocation(GLuint program, const char* name);

  // Draws `indexCount` 16-bit indices from `firstIndex` of `indexBuffer`
  // as a triangle list over the vertices of `vertexBuffer` from vertex
  // `baseVertex` on.
  void DrawIndexed(GLuint vertexBuffer, int stride, const Gl2VertexAttribute* attributes, int attributeCount,
                   GLuint indexBuffer, int firstIndex, int indexCount, int baseVertex);

  // ---------------------------------------------------------------- fixed function

  // The projection and the model-view matrices (GL's column order).
  void LoadMatrices(const float projection[16], const float modelView[16]);
  void Lighting(bool on);
  // Light `index` (0..7) on with these values (the position is taken through
  // the model-view matrix in force), or off.
  void Light(int index, const Gl2FixedLight* light);
  // The material; `vertexDiffuse` makes the vertex colour the diffuse and
  // ambient colour.
  void Material(const float diffuse[4], const float ambient[4], const float specular[4], const float emissive[4],
                float power, bool vertexDiffuse);
  // The alpha test: a GL compare function against `ref` (0..1), or off.
  void AlphaTest(bool on, GLenum func, float ref);
  // Fog: mode 0 off, 1 exponential, 2 squared exponential, 3 linear.
  void Fog(int mode, const float colour[4], float start, float end, float density);
  // Texture unit `unit` with `texture` (null: the unit off), its texture
  // coordinates from set `coordSet` of the vertex, combined with what comes
  // before by `envMode` (GL_MODULATE, GL_ADD ...); `sphereMap` generates the
  // coordinates from the eye-space normal instead.
  void TextureStage(GLuint unit, const Gl2Texture* texture, bool linear, GLenum envMode, int coordSet, bool sphereMap);
  // Texture unit `unit` multiplies what comes before by a constant colour
  // (GL_COMBINE: colour x colour.rgb, alpha x colour.a); `white` is a white
  // texture the unit needs bound to be on.
  void ConstantStage(GLuint unit, const Gl2Texture* white, const float colour[4]);
  // The texture matrix of unit 0 (GL's column order), or identity for null.
  void TextureMatrix(const float* m);
  // Draws a triangle list from client memory: vertices of `stride` bytes
  // holding position (3 floats), normal (3 floats), diffuse and specular
  // colours (4 bytes R, G, B, A each) and texture-coordinate sets of 4
  // floats from byte 32; `positions` (3 floats apart by `positionStride`)
  // replaces the vertices' own positions when given; without `colours` the
  // current colour `colour` is used.
  void DrawClient(const uint8_t* vertices, int stride, int textureSets, const float* positions, int positionStride,
                  bool colours, const float colour[4], const uint16_t* indices, int indexCount);
  // Every fixed-function switch the model path turned on goes off again.
  void EndFixedFunction();

 private:
  // GL's scissor (test and box) as the call layer sent it, and the draws'
  // own, which a draw's own scissor differs from only while the damage clip
  // or the window's margins narrow it.
  struct ScissorState {
    bool on = false;
    GLint box[4] = {-1, -1, -1, -1};
  };
  // Where the window target lies in the window's framebuffer
  // (SetWindowPlacement); a height of 0: it fills it.
  struct WindowPlacement {
    int width = 0, height = 0;  // the window target's
    int left = 0, top = 0, drawableWidth = 0, drawableHeight = 0;
    bool screenInWindow = false;
  };
  // What the fixed-function draw reads per texture unit.
  struct UnitUse {
    bool on = false;
    int coordSet = 0;
    bool sphereMap = false;
  };

  void ReadInteger(GLenum name, GLint* value);
  uint8_t DeclaredConstantArrays(GLuint program);
  // Every change the call layer makes of GL's scissor test, scissor box,
  // framebuffer bound for drawing and program in use goes through these,
  // which note it. The scissor they set is the draws' own (the plain
  // state's none, a model draw's narrowed area, a present's part): a draw is
  // scissored to it, and within it to the damage clip.
  void SendScissor(const ScissorState& want);
  void ScissorTest(bool on);
  void ScissorBox(GLint x, GLint y, GLsizei width, GLsizei height);
  void SendFramebuffer(GLenum target, GLuint framebuffer);
  void SendProgram(GLuint program);
  // Every glBindTexture and glActiveTexture of the call layer goes through
  // these. SendTexture binds `texture` to `target` of `unit` unless the
  // record has it there (noted when sent); SelectUnit makes
  // `unit` the active one, and every entry point leaves unit 0 active, as a
  // new context has it. WorkOn puts a texture on unit 0 for the calls that
  // work on the bound texture (its creation, parameters, uploads, reads and
  // copies): it stays bound there. ForgetTexture follows a texture's
  // deletion: GL unbinds it, and may give its name to the next texture
  // made, which must then be bound again.
  void SendTexture(GLuint unit, GLenum target, GLuint texture);
  void SelectUnit(GLuint unit);
  void WorkOn(GLenum target, GLuint texture);
  void ForgetTexture(GLuint texture);
  // Before a draw call: the scissor it needs (its own, within the damage
  // clip while the clip's framebuffer is bound, within the screen where it
  // lies in the window with margins around it), sent only where it differs
  // from GL's. It stays after the draw: every other call that a scissor
  // reaches sets its own.
  void SendDrawScissor();
  int WindowRowOf(int targetHeight, int y, int height) const;
  int WindowColumnOf(int x) const { return windowPlacement_.left + x; }
  bool WindowHasMargins(int width, int height) const;
  void ScissorWindowRect(const Gl2Texture* window, int x1, int y1, int x2, int y2);
  bool HasAnisotropy();

  // GL state read back (glGetIntegerv, glGetTexParameter*): each makes the
  // driver catch up with every call before it. Counted, so that a path that
  // should read none can be seen to.
  int readBacks_ = 0;
  ScissorState scissorSent_, scissorOwn_;
  // A new context's: its window's framebuffer bound, no program in use.
  GLuint drawFramebuffer_ = 0, readFramebuffer_ = 0;
  GLuint program_ = 0;
  WindowPlacement windowPlacement_;
  const GpuDamageClip& damage_;
  // The constant arrays a program declares (bit k: the k-th of uVertexF,
  // uVertexI, uVertexB, uFragmentF, uFragmentI, uFragmentB), asked of GL
  // once per program: the 2D programs declare none, and the registers that
  // change at every frame would otherwise cost a name lookup per run. An
  // array in use has an element 0 (GL trims only its end). Forgotten when
  // the program goes (GL may give its name to the next).
  std::unordered_map<GLuint, uint8_t> constantArrays_;
  // The texture each unit holds per target (2D, cube map, 3D), for the
  // units the back end binds on (the 2D draws' two, the model path's
  // eight; a bind on a unit beyond is always sent), and the active unit
  // (a new context's: none, and unit 0). kUnknownTexture: a unit whose
  // texture went (whatever it holds now, the next bind is sent).
  static constexpr GLuint kBoundUnits = 8;
  static constexpr GLuint kUnknownTexture = ~0u;
  GLuint bound_[kBoundUnits][3] = {};
  GLuint activeUnit_ = 0;
  // The fixed-function texture units and lights the model path turned on.
  UnitUse units_[kGl2FixedTextureUnits];
  int lightsOn_ = 0;  // bit per GL light
};

}  // namespace DaDor
