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
// Framebuffers come from GL_ARB_framebuffer_object (or GL 3.0): a 2.1
// context without it cannot hold the back end's targets
// (Gl2Api_HasFramebuffers).
#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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
// Notes a call by its GL name while recording is on (the back end's other
// call layers: gl2_api3d.h).
void Gl2Api_Note(const char* name);
// The gate every call of the back end's call layers opens with (`call`:
// its name, __func__): true on the thread that owns the context; on any
// other the call is refused, logged once and counted as an error.
bool Gl2Api_OnContextThread(const char* call);

// Whether the current context has framebuffer objects.
bool Gl2Api_HasFramebuffers();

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
  // through a framebuffer of its own (Gl2Api_CreateDrawView). It shares
  // the texture's name; its size is the level's.
  bool view = false;
  GLenum image = GL_TEXTURE_2D;  // the image its framebuffer holds (a cube face's target)
  int level = 0;
  GLuint ownDepth = 0;  // the depth buffer it was made with (Gl2Api_AttachDepth puts another in)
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

// ---------------------------------------------------------------- creation and release
// 0 on success, -1 when GL refused it or an injected failure struck
// (nothing counted, nothing left).

int Gl2Api_CreateBuffer(GLenum target, GLsizeiptr size, const void* data, GLenum usage, GLuint* out);
int Gl2Api_ReleaseBuffer(GLuint buffer);
// Writes `size` bytes at `offset` of a buffer made for `target`; the
// target is left unbound.
void Gl2Api_BufferSubData(GLenum target, GLuint buffer, GLintptr offset, GLsizeiptr size, const void* data);
// A 2D texture of one level, its dots transparent black; `drawable` also
// makes a framebuffer with the texture as its colour (and `depth`, a render
// buffer, as its depth when given).
int Gl2Api_CreateTexture2D(int width, int height, GLenum internalFormat, Gl2Texture** out, int onWorker = 0);
// A 2D texture of `levels` mip levels, or a cube map (six square faces)
// of them, every dot of every level transparent black.
int Gl2Api_CreateTexture(int width, int height, GLenum internalFormat, int levels, bool cube, Gl2Texture** out,
                         int onWorker = 0);
int Gl2Api_CreateTexture3D(int width, int height, int depth, const void* rgba8, Gl2Texture** out);
// Releases the texture and its framebuffer.
int Gl2Api_ReleaseTexture(Gl2Texture* texture, int onWorker = 0);
// A depth renderbuffer (16 bits unless `format` names another).
int Gl2Api_CreateDepthBuffer(int width, int height, GLuint* out, GLenum format = GL_DEPTH_COMPONENT16);
int Gl2Api_ReleaseDepthBuffer(GLuint renderbuffer);
// Gives a drawable texture a multisampled work framebuffer of `samples`
// samples (lowered to what the device has; fewer than 2: none is made, 0)
// with a multisampled depth buffer of `depthFormat` (0: none); -1 when GL
// refuses it (nothing left).
int Gl2Api_MakeWorkSurface(Gl2Texture* texture, int samples, GLenum depthFormat);
// The framebuffer draws into the texture go to (its work framebuffer when
// it has one).
GLuint Gl2Api_DrawFramebuffer(const Gl2Texture* texture);
// Resolves what was drawn into the work framebuffer into the texture.
void Gl2Api_Resolve(const Gl2Texture* texture);
// The most samples a render buffer can have (0 without multisampling).
int Gl2Api_MaxSamples();
// Whether the window's framebuffer can stand for the screen: it has 8 bits
// of alpha as the screen's texture has (blends read the target's alpha)
// and a depth buffer of 16 bits or more (2D draws may test and write depth).
bool Gl2Api_WindowFramebufferUsable(int* alphaBits, int* depthBits);
// Copies the window's framebuffer (`window`, its record) into the whole of
// a drawable texture of its size, rows turned to the texture's.
int Gl2Api_CopyWindowToTexture(const Gl2Texture* window, const Gl2Texture* texture);
// Gives `texture` a framebuffer (colour: the texture; depth: `depth`, 0
// for none); -1 when the framebuffer is refused or incomplete.
int Gl2Api_MakeDrawable(Gl2Texture* texture, GLuint depth);
// A draw view of level `level` of face `face` (0 for a 2D texture) of
// `texture`, with `depth` (0: none) as its depth; -1 when the framebuffer
// is refused or incomplete. Released with Gl2Api_ReleaseTexture (its
// framebuffer only), before the texture.
int Gl2Api_CreateDrawView(const Gl2Texture* texture, int face, int level, GLuint depth, Gl2Texture** out);
// Puts `depth` (0: none) as the depth of the framebuffer draws into the
// texture go to (not a work framebuffer's: it keeps its own); -1 when the
// framebuffer would be incomplete, and the depth it had stays.
int Gl2Api_AttachDepth(const Gl2Texture* texture, GLuint depth);
int Gl2Api_CreateShader(Gl2Kind kind, const char* source, GLuint* out, int onWorker = 0);
int Gl2Api_ReleaseShader(Gl2Kind kind, GLuint shader, int onWorker = 0);
int Gl2Api_CreateProgram(GLuint vertexShader, GLuint fragmentShader, GLuint* out);
int Gl2Api_ReleaseProgram(GLuint program);

// ---------------------------------------------------------------- state and transfer calls (recorded)

void Gl2Api_UseProgram(GLuint program);
void Gl2Api_BindTexture(GLuint unit, GLenum target, GLuint texture);
void Gl2Api_BindFramebuffer(GLuint framebuffer);
// Keeps the draws into `texture` (its draw framebuffer) inside the rectangle
// (left and top inside, right and bottom outside, rows from the top) from now
// on: every draw while that framebuffer is bound is scissored to it, within
// any scissor of its own; the call layer keeps the scissor and the bound
// framebuffer and sends the scissor only when it changes. A null texture
// or rectangle ends it.
void Gl2Api_SetDamageClip(const Gl2Texture* texture, const GraphRect* rect);
// Whether the damage clip scissors the draws into `target`, and its
// rectangle when it does.
bool Gl2Api_DamageClipOf(const Gl2Texture* target, GraphRect* rect);
// Where the window target (Gl2Texture::window) lies in the window's
// framebuffer: its top-left dot at column `left` and row `top` (rows from
// the top) of a framebuffer `drawableWidth` x `drawableHeight`. A window
// larger than the screen that shows it at its own size (a maximised window,
// a letterbox at scale one) has the screen drawn straight into its middle.
// `screenInWindow`: the screen is drawn there now, and no draw or clear of
// the window target reaches the margins around it. Until set (and with a
// height of 0) the target fills the framebuffer from its top-left corner.
// A null `window` puts it back as it was before it was set.
void Gl2Api_SetWindowPlacement(const Gl2Texture* window, int left, int top, int drawableWidth, int drawableHeight,
                               bool screenInWindow);
// The window's column of the window target's column `x`, and GL's first row
// (GL counts the window's rows from the bottom) of the `height` rows of the
// target from its row `y` down.
int Gl2Api_WindowColumn(int x);
int Gl2Api_WindowRow(const Gl2Texture* window, int y, int height);
void Gl2Api_Viewport(int x, int y, int width, int height);
void Gl2Api_Blend(bool on, GLenum src, GLenum dest);
void Gl2Api_BlendRow(const Gl2BlendDesc& blend);
// Binds a 2D texture to a unit with the filter asked for (linear or
// nearest), set on the texture only when it changes; null unbinds.
void Gl2Api_BindTexture2D(GLuint unit, const Gl2Texture* texture, bool linear);
// The same by filter mode (0 point, 1 linear, 2 anisotropic: linear, from
// the mip levels where the texture has them, with `anisotropy` as the most
// where the device filters anisotropically; the others filter with 1).
void Gl2Api_BindTexture2DFiltered(GLuint unit, const Gl2Texture* texture, int mode, float anisotropy);
// What GL holds of a 2D texture's filtering (tests): its minifying and
// magnifying filters and its anisotropy (1 without the extension).
void Gl2Api_ReadTextureFilter(const Gl2Texture* texture, GLint* minFilter, GLint* magFilter, float* anisotropy);
// Scissor and depth test off: what every draw and clear of the back end
// expects.
void Gl2Api_PlainState();
// Draws from now on write only inside `part` of the window's framebuffer of
// height `drawableHeight` (window dots, rows from the top), until
// Gl2Api_PlainState.
void Gl2Api_ScissorWindowPart(const GraphRect& part, int drawableHeight);
GLint Gl2Api_UniformLocation(GLuint program, const char* name);
void Gl2Api_Uniform4f(GLint location, const float* v, int count);
void Gl2Api_Uniform1i(GLint location, int value);
void Gl2Api_Uniform4i(GLint location, const int32_t* v, int count);
// Clears the texture's framebuffer: its colour, and with `depth` its depth
// (to the far plane) when its framebuffer holds a depth buffer.
void Gl2Api_ClearTarget(const Gl2Texture* texture, const float rgba[4], bool depth);
// Clears the rectangle [x1, x2) x [y1, y2) of the texture's framebuffer
// (rows from the top), cut to the texture, as Gl2Api_ClearTarget.
void Gl2Api_ClearTargetRect(const Gl2Texture* texture, const float rgba[4], int x1, int y1, int x2, int y2, bool depth);
// Clears the depth alone (to the far plane) of the texture's framebuffer
// (or the window's, where the screen lies in it), the rectangle
// [x1, x2) x [y1, y2) (rows from the top) or, when `rect` is false, all of
// it; nothing without a depth buffer.
void Gl2Api_ClearTargetDepth(const Gl2Texture* texture, bool rect, int x1, int y1, int x2, int y2);
// The depth value (0..1) of one dot of a drawable texture with a depth
// buffer (rows from the top); -1 without one (tests).
float Gl2Api_ReadDepth(const Gl2Texture* texture, int x, int y);
// Whether a texture format has fewer than four channels or channels that
// are not 8-bit fixed point (float, 16-bit integer): its dots are read as
// floats.
bool Gl2Api_IsChannelFormat(GLenum internalFormat);
// The textures drawn into beside `first` (its framebuffer's colour
// attachment 0): extra[i] becomes colour attachment i + 1 (null: none),
// and every attachment takes what a draw writes. count 0 leaves `first`
// alone in its framebuffer again. -1 when the framebuffer is incomplete
// with them (it is then left alone).
int Gl2Api_AttachDrawTargets(const Gl2Texture* first, const Gl2Texture* const* extra, int count);
// Clears the window's framebuffer.
void Gl2Api_ClearWindow(const float rgba[4]);
// Copies a rectangle of a drawable texture into another texture at
// (destX, destY); -1 when the rectangle leaves either.
int Gl2Api_CopyTarget(const Gl2Texture* source, int x, int y, int width, int height, const Gl2Texture* dest, int destX,
                      int destY);
// Writes 0xAARRGGBB dots into a rectangle of level 0 of a 2D texture or of
// a cube map's face (rows from the top: row 0 of the texture is the
// picture's first row).
void Gl2Api_WriteTexture(const Gl2Texture* texture, int x, int y, int width, int height, const uint32_t* argb,
                         int face = 0);
// Writes block-compressed data as it is into a rectangle of a level of a
// face (the format's blocks, `bytes` of them).
void Gl2Api_WriteCompressed(const Gl2Texture* texture, int face, int level, int x, int y, int width, int height,
                            int bytes, const void* blocks);
// Whether a texture format is block-compressed (S3TC).
bool Gl2Api_IsCompressedFormat(GLenum internalFormat);
// The levels below level 0 made again from it (each the one above halved).
void Gl2Api_MakeLevels(const Gl2Texture* texture);
// Reads a rectangle of one level of a face (0 for a 2D texture) as
// Gl2Api_ReadTarget does; -1 outside the level or for a face or level the
// texture lacks.
int Gl2Api_ReadTextureLevel(const Gl2Texture* texture, int face, int level, int x, int y, int width, int height,
                            uint32_t* out);
// The same through a pixel buffer of at least width x height x 4 bytes
// (a transfer cache's object): the dots go into the buffer, the device
// copies them into the texture.
void Gl2Api_WriteTextureThrough(GLuint pixelBuffer, const Gl2Texture* texture, int x, int y, int width, int height,
                                const uint32_t* argb, int face = 0);
// Reads a rectangle of a drawable texture as 0xAARRGGBB dots, rows from the
// top; -1 outside the texture or without a framebuffer. A channel the
// format lacks reads 255; a channel of a float or 16-bit format becomes 0
// at or below 0.0, 255 at or above 1.0, else the value x 255 rounded.
int Gl2Api_ReadTarget(const Gl2Texture* texture, int x, int y, int width, int height, uint32_t* out);
// Draws `count` vertices of `mode` from client memory: each vertex is
// `stride` bytes, attributes at the offsets given (-1: absent): position
// (`positionComponents` floats: x, y and a depth), colour (4 unsigned
// bytes, normalised), texture coordinate 0 (2 floats), texture coordinate
// 1 (2 floats).
void Gl2Api_DrawArrays(GLenum mode, const void* vertices, int count, int stride, int positionOffset, int colorOffset,
                       int texOffset, int tex1Offset = -1, int positionComponents = 2);
// The same vertices drawn by 16-bit indices from client memory.
void Gl2Api_DrawIndexed2D(GLenum mode, const void* vertices, int stride, int positionOffset, int colorOffset,
                          int texOffset, int tex1Offset, const uint16_t* indices, int indexCount,
                          int positionComponents = 2);
// Sends constant registers to the program in use: float and int kinds to
// its vec4 / ivec4 arrays (uVertexF, uVertexI, uVertexB, uFragmentF,
// uFragmentI, uFragmentB by kind 0..5), bools as ints; a program without
// the array ignores them.
void Gl2Api_UploadConstants(int kind, int start, const void* values, int count);
GLenum Gl2Api_TakeError();
// Whether the calling thread owns the context (nothing is logged): the
// test of the back end's paths that reach the context through more than one
// call of this layer (a flush of the batch, a deletion).
bool Gl2Api_IsContextThread();
// Runs such a path (`fn` answers 0 or -1) by the layer's gate: at once on
// the context's thread; on the main thread for a loader worker, which
// waits (`onWorker`: it says so; else it is logged once that it did not);
// from any other thread refused: -1, logged once and counted as an error,
// and `fn` never runs.
int Gl2Api_RunOnContextThread(const char* call, int onWorker, const std::function<int()>& fn);
// Debug and test builds: the driver's debug messages of type error are
// reported as they are raised (on the current context).
void Gl2Api_WatchErrors();
// Drops the errors a new context holds before the first call of ours.
void Gl2Api_DropStartErrors();
// The GL errors reported since the last reset (tests fail on any).
int Gl2Api_ErrorCount();
// The lines logged of them (one per error and call) and the last error.
int Gl2Api_ErrorLines();
std::string Gl2Api_LastError();
void Gl2Api_ResetErrors();

// ---------------------------------------------------------------- queries

bool Gl2Api_HasExtension(const char* name);
// One integer of the context's limits (glGetIntegerv; 0 when the name is
// unknown to it), and one of its strings (glGetString; empty without).
int Gl2Api_GetInteger(GLenum name);
std::string Gl2Api_GetString(GLenum name);
// How many times GL state was read back (glGetIntegerv, glGetTexParameter*)
// so far.
int Gl2Api_ReadBackCount();
int Gl2Api_MaxTextureSize();
// How many textures one framebuffer draws into at once (draw buffers and
// colour attachments, the smaller), at most 8.
int Gl2Api_MaxDrawTargets();
// Whether the current context takes a texture of the internal format (and
// a complete framebuffer on it for a draw target): a small one is made and
// released again, uncounted.
bool Gl2Api_AcceptsFormat(GLenum format, bool drawTarget);

}  // namespace DaDor
