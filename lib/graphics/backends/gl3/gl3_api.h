// The GL 3.3 back end's call layer: the only code of the back end that calls
// GL. Every object the back end makes (buffers, textures, texture images,
// framebuffers, samplers, blend/depth/raster states, shaders, programs,
// vertex arrays) is a GL object or a small record of GL state made here and
// counted by kind;
// every release uncounts it. The end of the back end writes the counts to the
// log (Gl3Api_DumpObjectCounts), so a leaked object shows, and the tests check
// the total back at 0.
//
// Failure injection: Gl3Api_FailCreation(kind, n) makes the creation of the
// n-th next object of that kind fail (0: the very next), as a driver refusing
// it would, so every failure path of the device start can be run.
//
// Recording: while recording is on, every state-changing call is noted by
// its GL name (in order), so a test can count what reached GL.
//
// Creations and releases that a caller marks as coming from an asynchronous-
// load worker run on the main thread (ASyncLoad_RequestMainThread) and the
// worker waits for them; everything else runs on the caller's thread, which
// must be the one the context is current on.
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

enum class Gl3Kind : int {
  Buffer = 0,
  Texture2D,
  Texture3D,
  SampledImage,
  ColorAttachment,
  DepthAttachment,
  VertexArray,
  VertexShader,
  FragmentShader,
  Program,
  Framebuffer,
  BlendState,
  DepthState,
  RasterState,
  Sampler,
  Count
};
constexpr int kGl3KindCount = static_cast<int>(Gl3Kind::Count);

// Counts of live objects by kind, and their sum.
int Gl3Api_Count(Gl3Kind kind);
int Gl3Api_TotalCount();
// Writes the counts to the log: a heading, one line per kind above 0, the
// total.
void Gl3Api_DumpObjectCounts();
// Tests: forget the counts (after a test that leaked on purpose).
void Gl3Api_ResetCounts();

// Makes the creation of the `nth` next object of `kind` fail (0 = the next
// one); a negative n switches it off. Gl3Api_ClearFailures switches all off.
void Gl3Api_FailCreation(Gl3Kind kind, int nth);
void Gl3Api_ClearFailures();

// Recording of state-changing calls.
void Gl3Api_SetRecording(bool on);
const std::vector<std::string>& Gl3Api_Recorded();
void Gl3Api_ClearRecorded();
int Gl3Api_RecordedCount(const char* name);

// ---------------------------------------------------------------- records

// A texture and what the back end needs to know of it.
struct Gl3Texture {
  GLuint name;
  GLenum target;  // GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D or GL_TEXTURE_2D_MULTISAMPLE
  int32_t width, height, depth;
  int32_t mipLevels;
  GLenum internalFormat;
  int32_t samples;  // 1, or the samples of a multisampled texture
};

// An image of a texture: the texture as a whole to sample, or one mip level
// of one layer (or cube face) to attach to a framebuffer as its colour or
// depth attachment.
struct Gl3Image {
  Gl3Texture* texture;
  int32_t mipLevel;
  int32_t layer;
};

// The window's own framebuffer stands as a texture record of target
// kGl3WindowTarget and name 0: a colour image of it is the back buffer, a
// depth image (a depth internal format) the window's depth buffer. Such an
// image is bound, cleared, read and copied from as a texture's is, its first
// row at the top too: the calls turn GL's bottom-up rows and put the image
// where the screen lies in the window (Gl3Api::SetWindowPlacement), and
// drawing into it turns the clip origin so that the same projections serve
// both.
constexpr GLenum kGl3WindowTarget = GL_NONE;
inline bool Gl3Image_IsWindow(const Gl3Image* image) {
  return image && image->texture && image->texture->target == kGl3WindowTarget;
}

// One attribute of a vertex format (a vertex array's attribute pointer).
struct Gl3VertexAttribute {
  GLuint location;  // the attribute location the shaders bind the semantic to
  GLint components;
  GLenum type;
  GLboolean normalized;
  GLsizei offset;
};

// Blend, depth and raster states: records of GL state.
struct Gl3BlendDesc {
  int32_t enable;
  GLenum srcColor, destColor, colorOp;
  GLenum srcAlpha, destAlpha, alphaOp;
  int32_t writeMask;  // bit 0 red ... bit 3 alpha
};
struct Gl3DepthDesc {
  int32_t depthEnable;
  int32_t depthWrite;
  GLenum func;
};
struct Gl3RasterDesc {
  GLenum cullFace;     // GL_NONE (no culling), GL_FRONT or GL_BACK
  GLenum polygonMode;  // GL_LINE or GL_FILL
  int32_t frontCounterClockwise;
  int32_t depthBias;
  float depthBiasClamp;
  float slopeScaledDepthBias;
  int32_t depthClip;  // 0: GL_DEPTH_CLAMP
  int32_t scissor;
  int32_t multisample;
  int32_t antialiasedLine;
  bool operator==(const Gl3RasterDesc&) const = default;
};
// A sampler object's parameters.
struct Gl3SamplerDesc {
  GLenum minFilter, magFilter;  // GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER
  GLenum wrapS, wrapT, wrapR;   // GL_REPEAT, GL_MIRRORED_REPEAT, GL_CLAMP_TO_EDGE, ...
  float lodBias;
  float maxAnisotropy;  // 1: no anisotropic filtering (raised to the device's most no further)
  GLenum compareFunc;   // GL_NONE: no depth comparison, else GL_TEXTURE_COMPARE_FUNC
  float border[4];
  float minLod, maxLod;
  bool operator==(const Gl3SamplerDesc&) const = default;
};
struct Gl3BlendState {
  Gl3BlendDesc desc;
};
struct Gl3DepthState {
  Gl3DepthDesc desc;
};
struct Gl3RasterState {
  Gl3RasterDesc desc;
};
struct Gl3Sampler {
  GLuint name;
  Gl3SamplerDesc desc;
};

// Links a vertex and a fragment shader's attributes to locations (name,
// location pairs, null-terminated names).
struct Gl3AttributeBinding {
  const char* name;
  GLuint location;
};
// The attribute locations every program of the back end binds its vertex
// inputs to, by semantic: aPosition 0, aColor 1, aTexCoord0 2, aTexCoord1 3,
// aNormal 4, aSpecular 5, aBlendWeight 6, aBlendIndices 7.
extern const Gl3AttributeBinding kGl3Semantics[];
constexpr int kGl3SemanticCount = 8;

// What the present draws a frame into the window with where it shows the
// nearest dots: a program that draws the frame as a textured quad, an empty
// vertex array for it and a sampler that takes the nearest dot of level 0.
// Made on the context's thread; not counted as a creation that a test can
// make fail.
struct Gl3PresentObjects {
  GLuint program = 0, vertexArray = 0, sampler = 0;
  GLint source = -1;
};

// The layer's ledger: the counts, the failures, the recording, the errors
// and the context-thread gate (device_object_ledger.h).
class DeviceObjectLedger;
DeviceObjectLedger& Gl3Api_Ledger();
// Whether the calling thread owns the context (nothing is logged): the
// test of the back end's paths that reach the context through more than one
// call of this layer (a flush of the batch, a deletion).
bool Gl3Api_IsContextThread();
// The GL errors reported since the last reset (tests fail on any).
int Gl3Api_ErrorCount();
// The lines logged of them (one per error and call) and the last error.
int Gl3Api_ErrorLines();
std::string Gl3Api_LastError();
void Gl3Api_ResetErrors();

// The call layer of one context: made on the context's thread right after
// the context is made current (it takes the thread as the context's, drops
// the errors the new context holds, watches the driver's error messages in
// debug and test builds, and asks what the context can do), owned by the
// back end and ended with the context. It keeps one record of what it sent
// to GL (the framebuffer bound for drawing and the write masks, the
// scissor, the damage clip and the draws' own scissor, the colour image
// bound, the program in use, the clip origin, where the screen lies in the
// window and the window's colour buffer), so that a call that changes GL's
// state for a while puts back what the record says without asking GL; a
// new context is a new object, with nothing to forget. Every entry point
// opens with the context-thread gate: from another thread nothing reaches
// GL and nothing of the record changes.
class Gl3Api {
 public:
  // `damage`: the device's damage clip (gpu_draw2d.h), which scissors the
  // draws into its target while that image is the first colour image bound
  // (BindTargets), within their own scissor (SetDrawScissor).
  explicit Gl3Api(const GpuDamageClip& damage);
  ~Gl3Api();
  Gl3Api(const Gl3Api&) = delete;
  Gl3Api& operator=(const Gl3Api&) = delete;

  // ---------------------------------------------------------------- creation and release

  // 0 on success (the object in *out), -1 when GL refused it or an injected
  // failure struck (nothing counted, nothing left).
  int CreateBuffer(GLenum target, GLsizeiptr size, const void* data, GLenum usage, GLuint* out, int onWorker = 0);
  int ReleaseBuffer(GLuint buffer, int onWorker = 0);
  int CreateTexture2D(int width, int height, int mipLevels, GLenum internalFormat, Gl3Texture** out, int onWorker = 0);
  // Six square faces of `size` (counted with the 2D textures).
  int CreateTextureCube(int size, int mipLevels, GLenum internalFormat, Gl3Texture** out, int onWorker = 0);
  // A multisampled 2D texture of one level (counted with the 2D textures).
  int CreateTexture2DMultisample(int width, int height, int samples, GLenum internalFormat, Gl3Texture** out,
                                 int onWorker = 0);
  // Whether textures of `internalFormat` (and a 16-bit depth buffer beside
  // them) can have *count samples. Not strict, a count the device cannot take
  // is lowered one by one until it can (at worst to 1); strict, it is refused
  // (-1). GL has no quality levels: *quality becomes 0. 0 with *count the
  // samples to use.
  int CheckMultiSample(GLenum internalFormat, int* count, int* quality, int strict);
  int CreateTexture3D(int width, int height, int depth, GLenum internalFormat, const void* rgba8, Gl3Texture** out,
                      int onWorker = 0);
  int ReleaseTexture(Gl3Texture* texture, int onWorker = 0);
  int CreateSampledImage(Gl3Texture* texture, Gl3Image** out);
  int CreateColorAttachment(Gl3Texture* texture, int mipLevel, int layer, Gl3Image** out);
  int CreateDepthAttachment(Gl3Texture* texture, Gl3Image** out, int mipLevel = 0);
  int ReleaseImage(Gl3Kind kind, Gl3Image* image);
  int CreateVertexArray(const Gl3VertexAttribute* elements, int count, GLuint* out);
  int ReleaseVertexArray(GLuint vertexArray);
  // Points the attributes of a vertex array at a vertex buffer with the
  // given stride (the array keeps the buffer; a new buffer needs a new call).
  void AttachVertexBuffer(GLuint vertexArray, GLuint buffer, GLsizei stride, const Gl3VertexAttribute* elements,
                          int count);
  // Compiles GLSL; the compiler's log goes to the library log on failure.
  int CreateShader(Gl3Kind kind, const char* source, GLuint* out, int onWorker = 0);
  int ReleaseShader(Gl3Kind kind, GLuint shader, int onWorker = 0);
  // The serial of a live shader: a number given at its creation that no other
  // shader ever gets, even one that GL gives the same name after a release;
  // 0 for a name that is no live shader.
  uint64_t ShaderSerial(GLuint shader);
  // Links a vertex and a fragment shader; the shaders' attributes are bound
  // to the locations given.
  int CreateProgram(GLuint vertexShader, GLuint fragmentShader, const Gl3AttributeBinding* attributes,
                    int attributeCount, GLuint* out);
  int ReleaseProgram(GLuint program);
  int CreateFramebuffer(GLuint* out);
  int ReleaseFramebuffer(GLuint framebuffer);
  int CreateBlendState(const Gl3BlendDesc& desc, Gl3BlendState** out);
  int CreateDepthState(const Gl3DepthDesc& desc, Gl3DepthState** out);
  int CreateRasterState(const Gl3RasterDesc& desc, Gl3RasterState** out);
  int CreateSampler(const Gl3SamplerDesc& desc, Gl3Sampler** out);
  void ReleaseBlendState(Gl3BlendState* state);
  void ReleaseDepthState(Gl3DepthState* state);
  void ReleaseRasterState(Gl3RasterState* state);
  void ReleaseSampler(Gl3Sampler* state);

  // ---------------------------------------------------------------- state calls (recorded)

  void ApplyBlendState(const Gl3BlendState& state);
  void ApplyDepthState(const Gl3DepthState& state);
  void ApplyRasterState(const Gl3RasterState& state);
  void BindSampler(GLuint unit, const Gl3Sampler* state);
  void BindTexture(GLuint unit, const Gl3Image* image);
  void BindVertexArray(GLuint vertexArray);
  void BindArrayBuffer(GLuint buffer);
  void BindElementBuffer(GLuint buffer);
  void BindUniformBuffer(GLuint binding, GLuint buffer);
  void UseProgram(GLuint program);
  void Viewport(int x, int y, int width, int height);
  void DepthRange(float nearZ, float farZ);
  // Attaches the colour images (null: none) and the depth image to `framebuffer`
  // and binds it for drawing.
  void BindTargets(GLuint framebuffer, Gl3Image* const colours[8], const Gl3Image* depth);
  void BufferSubData(GLenum target, GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data);
  // Writes `size` bytes at `offset` of a stream buffer, a range that no draw
  // made since the buffer's last orphaning reads: the write does not wait for
  // the draws in flight (a buffer write that waited would end the driver's
  // batch of draws, on a software rasteriser a whole pass of its threads).
  // Falls back to BufferSubData where the range cannot be mapped.
  void BufferAppend(GLenum target, GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data);
  // Gives a buffer new storage holding `size` bytes of `data`: a write that
  // never waits for the draws in flight that read the old contents (they keep
  // them). For small buffers written whole, as the shader constants are.
  void BufferReplace(GLenum target, GLuint buffer, GLsizeiptr size, const void* data);
  // Gives a buffer new storage of `size` bytes (its old contents may still be
  // read by draws in flight; GL keeps them until those end).
  void BufferOrphan(GLenum target, GLuint buffer, GLsizeiptr size);
  // The draws' own scissor from now on (null: none): the rectangle of the
  // bound colour image (rows from the top) outside which no draw writes; the
  // damage clip applies within it.
  void SetDrawScissor(const GraphRect* rect);
  // Draws `count` vertices from `first` of the bound vertex array and program.
  void Draw(GLenum mode, GLint first, GLsizei count);
  // Draws `count` 16-bit indices from `firstIndex` of the bound element buffer,
  // each raised by `baseVertex`.
  void DrawIndexed(GLenum mode, GLsizei count, GLint firstIndex, GLint baseVertex);
  // Points the named sampler uniforms of a program at texture units 0, 1, ...
  // (a null or unknown name skips its unit).
  void SetSamplerUnits(GLuint program, const char* const* names, int count);
  // Binds a program's uniform block of that name to a buffer binding (a name
  // the program lacks is skipped).
  void BindUniformBlock(GLuint program, const char* name, GLuint binding);
  // Copies a rectangle of one colour image into another at (dx, dy); both keep
  // their first row at the top. Images of one texture may not overlap.
  void CopyImage(GLuint readFramebuffer, const Gl3Image* src, int sx, int sy, int width, int height,
                 const Gl3Image* dest, int dx, int dy);
  // Makes the mip chain of a 2D texture from its level 0.
  void GenerateMips(const Gl3Texture* texture);
  void ClearColorImage(GLuint framebuffer, const Gl3Image* image, const float rgba[4]);
  // The same for a rectangle of the image (rows from the top).
  void ClearColorRect(GLuint framebuffer, const Gl3Image* image, const float rgba[4], int x1, int y1, int x2, int y2);
  void ClearDepthImage(GLuint framebuffer, const Gl3Image* image, float depth);
  // The same for a rectangle of the image (rows from the top).
  void ClearDepthRect(GLuint framebuffer, const Gl3Image* image, float depth, int x1, int y1, int x2, int y2);
  // Resolves a multisampled colour image into a single-sampled image of the
  // same size (`readFramebuffer` and `drawFramebuffer` carry them meanwhile).
  void ResolveImage(GLuint readFramebuffer, GLuint drawFramebuffer, const Gl3Image* multisampled, const Gl3Image* dest);
  // Reads a rectangle of a depth image (single-sampled) as floats 0..1, rows
  // from the top.
  int ReadDepthImage(GLuint framebuffer, const Gl3Image* image, int x, int y, int width, int height, float* out);
  // Reads a rectangle of a colour image as 0xAARRGGBB dots, rows from the top
  // (the back end keeps every target with its first row at the top).
  int ReadImage(GLuint framebuffer, const Gl3Image* image, int x, int y, int width, int height, uint32_t* out);
  // Writes dots laid out as `format` and `type` (rows packed, no padding) into
  // a rectangle of a mip level of a face (0 for a 2D texture).
  void WriteTextureAs(const Gl3Texture* texture, int mipLevel, int face, int x, int y, int width, int height,
                      GLenum format, GLenum type, const void* data);
  // Samples only the first `levels` mip levels (those that were written).
  void SetLevelCount(const Gl3Texture* texture, int levels);
  // Writes whole compressed blocks (`bytes` of them) in the texture's format.
  void WriteCompressed(const Gl3Texture* texture, int mipLevel, int face, int x, int y, int width, int height,
                       int bytes, const void* blocks);
  // What the present draws a frame into the window with (Gl3PresentObjects),
  // made of the two sources (shaders/gl3/present.*).
  int CreatePresentObjects(const char* vertexSource, const char* fragmentSource, Gl3PresentObjects* out);
  void ReleasePresentObjects(Gl3PresentObjects* objects);
  // Copies a rectangle of a colour image into a rectangle of the default
  // framebuffer of height `drawableHeight` (rows counted from the top on both
  // sides; the copy turns the image's rows the way the window shows them).
  // With `part` (window dots, rows from the top) only the dots inside it are
  // written, each as the whole copy writes it. With `drawn` (made), a nearest
  // copy of a single-sampled image is a quad drawn with it (on a software
  // rasteriser cheaper than the blit); the GL state the draw changes is put
  // back.
  void PresentImage(GLuint readFramebuffer, const Gl3Image* image, const GraphRect& src, const GraphRect& dest,
                    int drawableHeight, bool nearest, const GraphRect* part = nullptr,
                    const Gl3PresentObjects* drawn = nullptr);
  void ClearDefaultFramebuffer(const float rgba[4]);
  // Where a window image lies in the window's framebuffer: its top-left dot at
  // column `left` and row `top` (rows from the top) of a framebuffer
  // `drawableWidth` x `drawableHeight`. A window larger than the screen that
  // shows it at its own size (a maximised window, a letterbox at scale one)
  // has the screen drawn straight into its middle; nothing drawn into the
  // image, and no clear of it, reaches the margins around it. Until set (and
  // with a height of 0) the image fills the framebuffer from its top-left
  // corner, which has the image's size.
  void SetWindowPlacement(int left, int top, int drawableWidth, int drawableHeight);
  // The window's column of the image's column `x`, and GL's first row (GL
  // counts the window's rows from the bottom) of the `height` rows of the
  // image from its row `y` down.
  int WindowColumn(int x) const { return WindowColumnOf(x); }
  int WindowRow(const Gl3Image* window, int y, int height) const { return WindowRowOf(window, y, height); }
  // Whether the window's framebuffer can be drawn into in place of a screen
  // texture: the clip origin can be turned (GL 4.5 or ARB_clip_control) and
  // the framebuffer has the 8 alpha bits and 16 depth bits the screen texture
  // and its depth buffer have. The bits found go to *alphaBits, *depthBits.
  bool WindowFramebufferUsable(int* alphaBits, int* depthBits);
  // A limit or binding of the context (glGetIntegerv): *value is left as it is
  // when GL does not know the name.
  void GetInteger(GLenum name, GLint* value);
  // How many times GL state was read back (glGet*, glIsEnabled) so far.
  int ReadBackCount() const { return readBacks_; }
  // The program in use, as this layer last sent it.
  GLuint Program() const { return program_; }
  // The context's GL version (major * 10 + minor) and whether it has an extension.
  int Version();
  bool HasExtension(const char* name);
  // The first GL error since the last call (GL_NO_ERROR when none); clears
  // them all, each reported (logged once with the call it followed).
  GLenum TakeError();

 private:
  class KeepBinding;
  class KeepDrawState;
  class KeepTexture2D;
  struct DrawTargetSent {
    GLuint framebuffer = 0;
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean depthMask = GL_TRUE;
  };
  // GL's scissor test and box as the draws last sent them; a box of -1s
  // where the test was sent alone.
  struct ScissorSent {
    bool on = false;
    GLint box[4] = {-1, -1, -1, -1};
  };
  struct WindowPlacement {
    int left = 0, top = 0, drawableWidth = 0, drawableHeight = 0;
  };

  void ReadInteger(GLenum name, GLint* value);
  void ReadBoolean(GLenum name, GLboolean* value);
  void SendDrawFramebuffer(GLuint framebuffer);
  void SendColourMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha);
  void SendDepthMask(GLboolean on);
  void SendProgram(GLuint program);
  float MaxAnisotropy();
  void ApplySamplerDesc(GLuint sampler, const Gl3SamplerDesc& d);
  int CreateTexture(GLenum target, int width, int height, int mipLevels, GLenum internalFormat, Gl3Texture** out,
                    int onWorker);
  bool TakesSamples(GLenum format, int samples);
  void SetClipTopDown(bool topDown);
  int WindowRowOf(const Gl3Image* image, int y, int height) const;
  int WindowColumnOf(int x) const { return windowPlacement_.left + x; }
  bool WindowHasMargins(const Gl3Image* image) const;
  void ScissorWindowRect(const Gl3Image* image, int x1, int y1, int x2, int y2);
  void ScissorToWindowImage(const Gl3Image* image);
  void BindWindowForDrawing();
  void BindForClear(GLuint framebuffer, const Gl3Image* image, bool depth);
  void ScissorForClear(const Gl3Image* image, bool rect, int x1, int y1, int x2, int y2);
  void SendDrawScissor();
  void SendScissorTest(bool on);
  void SendScissorBox(const GLint box[4]);

  // GL state read back (glGet*, glIsEnabled): each makes the driver catch up
  // with every call before it. Counted, so that a path that should read none
  // can be seen to.
  int readBacks_ = 0;
  // The draw framebuffer and the write masks as this layer last sent them:
  // every call of the layer that sets one goes through the senders, so a
  // call that changes them for a while (a clear, a copy, the present) puts
  // back what it finds here. A new context's: its window's framebuffer,
  // every mask on.
  DrawTargetSent drawSent_;
  // GL's scissor as last sent (a new context's test is off), and the draws'
  // own (SetDrawScissor: the bound image's dots, rows from the top).
  ScissorSent scissorSent_;
  bool ownScissorOn_ = false;
  GraphRect ownScissor_{};
  const GpuDamageClip& damage_;
  // The first colour image bound for drawing (BindTargets): the image, and
  // a copy of it.
  const Gl3Image* boundImage_ = nullptr;
  Gl3Image boundColour_{};
  // The program in use as last sent.
  GLuint program_ = 0;
  // The origin of clip space's y on the framebuffer drawn into: -1 unknown,
  // 0 GL's own (bottom-up; a texture's row 0 is the frame's top), 1 turned
  // for the window (its top row is GL's last). `clipControl_` says whether
  // the context can turn it.
  int clipTopDown_ = -1;
  bool clipControl_ = false;
  // The window's colour buffer: GL_BACK, or GL_FRONT where the framebuffer
  // has one buffer only (a pbuffer).
  GLenum windowBuffer_ = GL_BACK;
  // Where window images lie in the window's framebuffer
  // (SetWindowPlacement); a height of 0: they fill it.
  WindowPlacement windowPlacement_;
  // Whether the context filters anisotropically, and its largest
  // anisotropy (0 until first asked).
  bool anisotropy_ = false;
  float maxAnisotropy_ = 0.0f;
  // Live shaders by name, with their serials.
  std::unordered_map<GLuint, uint64_t> shaderSerials_;
  uint64_t nextShaderSerial_ = 1;
};

}  // namespace DaDor
